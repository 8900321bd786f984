// ToolFixture: the data and views the markers and tools are tried on.
//
// F64: one 64 x 64 buffer, dimensions 0 "X" "um" 0 6.4, 1 "Y" "um" 0 6.4, 2 "Z" "nm" -128 254
// (so a sample s reads s nm), every sample of line l being l - 32, in a TopView of view size 64,
// graph mode 0, "Raw": pixel (x, y) of the area maps to (0.1 x, 0.1 (64 - y), 32 - y) for
// x <= 63 and 1 <= y <= 64. The palette has 256 entries over the full range, so the image is a
// vertical gradient with one colour per line.
// A300: the same data view resized to 300 x 200, so the area is 300 x 200.
#pragma once

#include "core/DataSet.h"
#include "platform/Wnd.h"
#include "tests/support/app/TessaroTest.h"

#include <memory>

class CBufferView;
class CDataSetView;
class CDataView;
class CViewArea;

class ToolFixture : public TessaroTest
{
protected:
    static constexpr int kF64Side = 64;
    static constexpr int kA300Width = 300;
    static constexpr int kA300Height = 200;

    void TearDown() override;

    // The F64 data set alone (no view yet); made again on every call.
    CDataSet* MakeF64DataSet();
    // F64 shown in a data-set view inside a shown window, in a view of the kind (a TopView
    // unless told), painted once. Makes the data set when there is none yet.
    CBufferView* ShowF64(WORD kind = 1);
    // The shown data view resized to 300 x 200 (A300), painted.
    void ResizeToA300();

    CDataSet* DataSet() const { return m_dataSet.get(); }
    CDataSetView* SetView() const { return m_set; }
    CBufferView* BufferView() const { return m_bufferView; }
    CDataView* DataView() const;
    CViewArea* Area() const;

    // Handles what waits, paints included, as often as a render's own repaints need.
    static void PaintPending();

    std::unique_ptr<CDataSet> m_dataSet;
    CDataSetView* m_set = nullptr;
    CBufferView* m_bufferView = nullptr;
    CWnd m_host;
};
