// ViewFixture: data-set and buffer views over a small data set, inside the hidden main window.
#pragma once

#include "app/MainFrame.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/app/TessaroTest.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"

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
