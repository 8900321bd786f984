// DocumentToolFixture: the image P (s = x + line - 63) in a document window, the way the tools
// meet measured data: a 64 x 64 buffer of the channel "Topography" whose heights in nm equal its
// samples over 6.4 um square, shown by a TopView of view size 64 in graph mode 0 ("Raw"), so
// that the image area is 64 by 64 pixels and a pixel is a sample. The data set holds two info
// groups. The Result and Tool Info panels are the main frame's.
#pragma once

#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "platform/InputSimulation.h"
#include "tests/support/app/TessaroTest.h"
#include "tests/tools/HeightImages.h"
#include "tools/ResultPanel.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The Result panel's rows as (name, value).
using Rows = std::vector<std::pair<std::string, std::string>>;

// The Result rows of the whole image P (area) and of a row of Q (line roughness).
inline const Rows kAreaRowsOfP{
    {"Area", "40.96um^2"}, {"Sa", "21.3nm"}, {"Sq", "26.1nm"}, {"Sy", "126nm"},
    {"Sp", "63nm"},        {"Sv", "-63nm"},  {"Sm", "0nm"},
};
inline const Rows kLineRowsOfQ{
    {"Length", "6.401um"}, {"Ra", "100nm"}, {"Rq", "100nm"}, {"Ry", "200nm"},
    {"Rp", "100nm"},       {"Rv", "-100nm"}, {"Rm", "0nm"},
};

class DocumentToolFixture : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        m_document = App().NewDocumentView();
        ASSERT_NE(m_document, nullptr);
        m_data = m_document->GetDocument()->GetDataSet();
        m_data->AddChannel("Topography", -1, 0);
        m_data->SetFrameCount(0, 1);
        m_data->CreateBuffer(0, 0, 64, 64, 0);
        m_buffer = m_data->GetBuffer(0, 0);
        m_buffer->SetDimName(0, "X");
        m_buffer->SetDimName(1, "Y");
        m_buffer->SetDimName(2, "Topography");
        SetHeightDimensions(*m_buffer);
        FillImage(*m_buffer, SampleP);
        m_buffer->SetDataChanged();
        m_data->SelectGroup("Scan");
        m_data->SetInfo("Points", CStringValue("64"));
        m_data->SelectGroup("Sample");
        m_data->SetInfo("Name", CStringValue("grating"));
        m_set = m_document->GetDataSetView();
        m_source = new CBufferView(m_set, nullptr);
        m_set->AddView(m_source, nullptr);
        m_source->SetLineOperation(CLineOperationList::kRaw);
        m_source->SetViewSize(64);
        m_source->SetGraphMode(0);
        m_source->SetViewKind(CViewTypes::kTopView);
        Pump();
        ASSERT_NE(Area(), nullptr);
    }
    void TearDown() override
    {
        CloseDocuments();
        TessaroTest::TearDown();
    }

    // Every document window closed, unmodified.
    static void CloseDocuments()
    {
        while (App().GetDocumentCount() > 0) {
            TessaroDoc* document = App().GetDocument(App().GetDocumentCount() - 1);
            document->SetModifiedFlag(FALSE);
            TessaroView* view = document->GetView();
            if (!view || !view->GetParent())
                break;
            view->GetParent()->DestroyWindow();
            Pump();
        }
    }

    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            App().ProcessPendingMessages();
    }

    CViewArea* Area() const { return m_source->GetView() ? m_source->GetView()->GetArea() : nullptr; }
    static CResultPanel* Results()
    {
        return dynamic_cast<CResultPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel));
    }
    static CToolInfoPanel* ToolInfo()
    {
        return dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
    }
    // The document opened last, when it is not the fixture's.
    TessaroView* NewDocument() const
    {
        const int count = App().GetDocumentCount();
        TessaroView* view = count > 0 ? App().GetDocument(count - 1)->GetView() : nullptr;
        return view == m_document ? nullptr : view;
    }

    // A drag on the area from one pixel to another with the left button (and the keys given).
    void Drag(CPoint from, CPoint to, UINT keys = 0) const
    {
        SimulateMouse(Area(), WM_LBUTTONDOWN, from, keys);
        SimulateMouse(Area(), WM_MOUSEMOVE, to, MK_LBUTTON | keys);
        SimulateMouse(Area(), WM_LBUTTONUP, to, keys);
    }

    static Rows ResultRows()
    {
        Rows rows;
        for (const CResultEntry& entry : Results()->GetRows())
            rows.emplace_back(entry.name.GetString(), entry.value.GetString());
        return rows;
    }

    // A double click off the grips applies the running tool: the tool is gone and the data set
    // of the document it opened is given (NULL without one).
    CDataSet* ApplyByDoubleClick(CPoint point) const
    {
        SimulateDoubleClick(Area(), point);
        EXPECT_EQ(Area()->GetTool(), nullptr);
        TessaroView* view = NewDocument();
        return view ? view->GetDocument()->GetDataSet() : nullptr;
    }

    TessaroView* m_document = nullptr;
    CDataSet* m_data = nullptr;
    CDataBuffer* m_buffer = nullptr;
    CDataSetView* m_set = nullptr;
    CBufferView* m_source = nullptr;
};
