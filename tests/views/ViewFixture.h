// ViewFixture: data-set and buffer views over a small data set, inside the hidden main window.
#pragma once

#include "app/MainFrame.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"

#include <functional>
#include <memory>

class ViewFixture : public TessaroTest
{
protected:
    // "ForwardScan" and "BackwardScan", each with two frames of points x lines buffers.
    void MakeDataSet(WORD points = 64, WORD lines = 4)
    {
        m_dataSet = std::make_unique<CDataSet>();
        m_dataSet->AddChannel("ForwardScan", -1, 0);
        m_dataSet->AddChannel("BackwardScan", -1, 0);
        for (int channel = 0; channel < 2; ++channel) {
            m_dataSet->SetFrameCount(channel, 2);
            for (int frame = 0; frame < 2; ++frame) {
                m_dataSet->CreateBuffer(channel, frame, points, lines, 0);
                m_dataSet->GetBuffer(channel, frame)->SetDimName(2, "Topography");
            }
        }
    }

    void TearDown() override
    {
        if (m_host.GetSafeHwnd())
            m_host.DestroyWindow();
        m_dataSet.reset();
        TessaroTest::TearDown();
    }

    // A selectable data-set view with border, without document, in the main window.
    static CDataSetView* NewDataSetView() { return new CDataSetView(MainFrame(), TRUE, TRUE, FALSE); }

    // A shown data-set view over the data set with one buffer view of the kind (Raw, the Z
    // range, the image size, the graph mode) in a palette of paletteLength entries, painted once
    // (an image view's first paint renders). The set view goes to *set.
    // makeView builds the buffer view on the set view when the test needs one of its own.
    CBufferView* ShowView(CDataSetView** set, WORD kind, int graph, UINT paletteLength, CByteRange range,
                          WORD size = 256, const std::function<CBufferView*(CDataSetView*)>& makeView = {})
    {
        *set = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
        (*set)->Resize(700, 600);
        CColorPalette palette;
        palette.SetLength(paletteLength);
        (*set)->SetPalette(palette);
        (*set)->SetDataSet(m_dataSet.get());
        CBufferView* view = makeView ? makeView(*set) : new CBufferView(*set, nullptr);
        (*set)->AddView(view, nullptr);
        view->SetLineOperation(0);
        view->SetZRange(range);
        view->SetViewSize(size);
        view->SetGraphMode(graph);
        view->SetViewKind(kind);
        (*set)->ShowWindow(SW_SHOW);
        PaintPending();
        return view;
    }

    // Handles what waits, paints included, as often as a render's own repaints need.
    static void PaintPending()
    {
        for (int i = 0; i < 3; ++i)
            App().ProcessPendingMessages();
    }
    // The colour of an entry of the buffer view's palette.
    static COLORREF EntryOf(CBufferView* view, int index)
    {
        PALETTEENTRY e;
        view->GetPalette()->GetPalette()->GetPaletteEntries(static_cast<UINT>(index), 1, &e);
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }

    // A shown top-level window for views that must paint (the main frame stays hidden).
    CWnd* ShownHost()
    {
        if (!m_host.GetSafeHwnd())
            m_host.Create(nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 700), nullptr, 0);
        return &m_host;
    }

    // A buffer view of that kind and image size in graph mode 0, appended to the data-set view.
    static CBufferView* AddLineView(CDataSetView* set, WORD viewSize, WORD kind = 0)
    {
        auto* view = new CBufferView(set, nullptr);
        view->SetLineOperation(0);
        view->SetViewSize(viewSize);
        view->SetViewKind(kind);
        set->AddView(view, nullptr);
        return view;
    }

    std::unique_ptr<CDataSet> m_dataSet;
    CWnd m_host;
};
