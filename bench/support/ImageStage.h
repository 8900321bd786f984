// What the image views' benchmarks show: a data set of one "ForwardScan" frame filled by a
// formula, and a data-set view showing it through one buffer view in 256 colours, on its own
// shown window or on another.
#pragma once

#include "bench/support/AppBenchMain.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"
#include "platform/Wnd.h"

#include <cmath>
#include <memory>
#include <utility>

// One frame of points x lines, each sample the rounded sample(x, line).
template <class Sample>
std::unique_ptr<CDataSet> MakeImageData(WORD points, WORD lines, Sample sample)
{
    auto data = std::make_unique<CDataSet>();
    data->AddChannel("ForwardScan", -1, 0);
    data->SetFrameCount(0, 1);
    data->CreateBuffer(0, 0, points, lines, 0);
    CDataBuffer* buffer = data->GetBuffer(0, 0);
    for (WORD line = 0; line < lines; ++line)
        for (WORD x = 0; x < points; ++x)
            buffer->GetLine(line)[x] = static_cast<signed char>(std::lround(sample(x, line)));
    buffer->SetDataChanged();
    return data;
}

// One side x side frame.
template <class Sample>
std::unique_ptr<CDataSet> MakeImageData(WORD side, Sample sample)
{
    return MakeImageData(side, side, sample);
}

// A smooth image: slanted waves over most of the sample range.
inline double SmoothWaves(WORD x, WORD line)
{
    return 120.0 * std::sin(x * 0.013 + line * 0.007);
}

// The colour palette on setView, data into it and one buffer view of it without a line
// operation; the view kind is left to the caller.
inline CBufferView* AddColourBufferView(CDataSetView* setView, CDataSet* data)
{
    CColorPalette palette;
    palette.SetLength(256);
    palette.SetMode(CColorPalette::kModeColor);
    setView->SetPalette(palette);
    setView->SetDataSet(data);
    auto* view = new CBufferView(setView, nullptr);
    setView->AddView(view, nullptr);
    view->SetLineOperation(0);
    return view;
}

// A shown popup window of hostSide pixels square holding a data-set view of viewSide that shows
// data through one buffer view; the view kind is left to the caller.
struct SShownImage
{
    std::unique_ptr<CDataSet> data;
    CWnd host;
    CDataSetView* setView = nullptr;
    CBufferView* view = nullptr;

    SShownImage(std::unique_ptr<CDataSet> shown, int hostSide, int viewSide) : data(std::move(shown))
    {
        host.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, hostSide, hostSide), nullptr, 0);
        setView = new CDataSetView(&host, TRUE, TRUE, FALSE);
        setView->Resize(viewSide, viewSide);
        view = AddColourBufferView(setView, data.get());
    }
    ~SShownImage()
    {
        host.DestroyWindow();
        PumpPendingMessages();
    }
};
