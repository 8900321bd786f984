// The three view panels in the application: made by the main frame as view panels 1 to 3,
// attached to every document's data-set view, restored from a workspace, and gone before the
// document windows when the frame goes.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/RecordingTools.h"
#include "tests/support/app/TessaroTest.h"
#include "views/BufferView.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewPanel.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <string>

namespace
{
// Checks the view, data info and tool info panels over the life of the application: creation and
// destruction by the main frame, following the active document, loading from a workspace file, and
// shutdown with a tool still set. The tests compare what the frame's accessors return with what
// the panel manager finds by number, and what the panels show with the active data-set view.
// NewDocument supplies documents that close without a question.
class ViewPanelsAppTest : public TessaroTest
{
protected:
    CString Path(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
    static CPanelManager& Panels() { return *App().GetViewPanels(); }

    // A document whose data set has one 32 x 8 buffer, shown in a TopView.
    static TessaroView* NewDocument()
    {
        TessaroView* view = App().NewDocumentView();
        if (!view)
            return nullptr;
        CDataSet* data = view->GetDocument()->GetDataSet();
        data->AddChannel("Topography");
        data->SetFrameCount(0, 1);
        data->CreateBuffer(0, 0, 32, 8, 0);
        auto* buffer = new CBufferView(view->GetDataSetView(), nullptr);
        buffer->SetViewKind(CViewTypes::kTopView);
        // Adding a view marks the document modified, so this has to come before the flag is
        // cleared.
        view->GetDataSetView()->AddView(buffer, nullptr);
        // Taken as saved, so closing it asks nothing.
        view->GetDocument()->SetModifiedFlag(FALSE);
        return view;
    }
};

TEST_F(ViewPanelsAppTest, TheMainFrameMakesThePanelsHiddenAsViewPanelsOneToThree)
{
    CMainFrame* frame = MainFrame();
    ASSERT_NE(frame->GetViewPanel(), nullptr);
    EXPECT_EQ(Panels().FindPanel(CPanelManager::kViewPanel), frame->GetViewPanel());
    EXPECT_EQ(Panels().FindPanel(CPanelManager::kDataInfoPanel), frame->GetDataInfoPanel());
    EXPECT_EQ(Panels().FindPanel(CPanelManager::kToolInfoPanel), frame->GetToolInfoPanel());
    for (CPanel* panel : {static_cast<CPanel*>(frame->GetViewPanel()), static_cast<CPanel*>(frame->GetDataInfoPanel()),
                          static_cast<CPanel*>(frame->GetToolInfoPanel())})
        EXPECT_FALSE(panel->IsWindowVisible());
    // Made only where missing.
    CViewPanel* view = frame->GetViewPanel();
    // A second call must keep the existing panels: the pointer stays the same and the count does
    // not grow.
    frame->CreatePanels();
    EXPECT_EQ(frame->GetViewPanel(), view);
    // The three and the Result panel.
    EXPECT_EQ(Panels().GetCount(), 4);

    frame->DestroyPanels();
    EXPECT_EQ(frame->GetViewPanel(), nullptr);
    EXPECT_EQ(frame->GetToolInfoPanel(), nullptr);
    EXPECT_EQ(Panels().GetCount(), 0);
    // Destroying twice must do no harm, and creating afterwards must build all four again, which
    // also leaves the frame with its panels at the end of the test.
    frame->DestroyPanels();
    frame->CreatePanels();
    EXPECT_EQ(Panels().GetCount(), 4);
}

TEST_F(ViewPanelsAppTest, DocumentsAreFollowedAndClosingOneReturnsToTheActiveView)
{
    CMainFrame* frame = MainFrame();
    TessaroView* first = NewDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CDataSetView::GetActive(), first->GetDataSetView());
    EXPECT_EQ(frame->GetViewPanel()->GetDataSetView(), first->GetDataSetView());
    EXPECT_EQ(frame->GetDataInfoPanel()->GetShownView(), first->GetDataSetView());
    TessaroView* second = NewDocument();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(frame->GetViewPanel()->GetDataSetView(), second->GetDataSetView());
    EXPECT_EQ(frame->GetDataInfoPanel()->GetDataSet(), second->GetDocument()->GetDataSet());

    // The close goes to the document's frame window, the view's parent. The document counts as
    // unmodified, so no message box holds up the test.
    second->GetParent()->SendMessage(WM_CLOSE);
    // The panels are compared with whatever view is active now, not with the first document's
    // view: the rule checked is that they agree with GetActive, whichever view that is.
    EXPECT_EQ(frame->GetViewPanel()->GetDataSetView(), CDataSetView::GetActive());
    EXPECT_EQ(frame->GetDataInfoPanel()->GetShownView(), CDataSetView::GetActive());
    first->GetParent()->SendMessage(WM_CLOSE);
    // With the last document closed there is no view left to follow, so the panel must hold null
    // and not the destroyed view.
    EXPECT_EQ(frame->GetViewPanel()->GetDataSetView(), nullptr);
}

TEST_F(ViewPanelsAppTest, AWorkspacePlacesShowsAndSetsUpThePanels)
{
    // ViewPanels names the section that lists the panels. Each PanelN entry there holds a panel
    // number, and the panel's own section joins index and number: Panel1=2 leads to [Panel1-2],
    // the data info panel.
    WriteFileBytes(Path("panels.tqw").GetString(),
                   "[Workspace]\r\nViewPanels=ViewPanels\r\n"
                   "[ViewPanels]\r\nPanelCount=3\r\nPanel0=1\r\nPanel1=2\r\nPanel2=3\r\n"
                   "[Panel0-1]\r\nPanelShown=1\r\nPanelPos=100,120\r\nMoreButtonState=0\r\n"
                   "[Panel1-2]\r\nPanelShown=1\r\nPanelPos=300,130\r\nWindowWidth=260\r\nWindowHeight=200\r\n"
                   "[Panel2-3]\r\nPanelShown=1\r\nPanelPos=500,140\r\nPopup=0\r\n");
    // Hidden, whatever the call asks for the block panels.
    EXPECT_TRUE(App().LoadWorkspace(Path("panels.tqw"), FALSE));
    CMainFrame* frame = MainFrame();
    CRect rect;
    frame->GetViewPanel()->GetWindowRect(&rect);
    EXPECT_EQ(rect.TopLeft(), CPoint(100, 120));
    EXPECT_TRUE(frame->GetViewPanel()->IsWindowVisible());
    EXPECT_FALSE(frame->GetViewPanel()->MoreButton().IsExpanded());
    frame->GetDataInfoPanel()->GetWindowRect(&rect);
    // Position and size combine to the right and bottom edges: 300 + 260 = 560 and 130 + 200 =
    // 330.
    EXPECT_EQ(rect, CRect(300, 130, 560, 330));
    EXPECT_TRUE(frame->GetDataInfoPanel()->IsWindowVisible());
    EXPECT_TRUE(frame->GetToolInfoPanel()->IsWindowVisible());
    EXPECT_FALSE(frame->GetToolInfoPanel()->IsPopup());

    // The version entry in the tool info panel's section makes this load fail, with one message
    // box that names the panel and the version.
    WriteFileBytes(Path("newer.tqw").GetString(),
                   "[Workspace]\r\nViewPanels=ViewPanels\r\n"
                   "[ViewPanels]\r\nPanelCount=1\r\nPanel0=3\r\n"
                   "[Panel0-3]\r\nPanelShown=1\r\nPanelPos=0,0\r\nVersion=2\r\n");
    // The responder has to exist before the load, since the box comes up inside that call.
    CMessageBoxResponder boxes;
    EXPECT_FALSE(App().LoadWorkspace(Path("newer.tqw"), TRUE));
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_NE(std::string(boxes.GetRecords()[0].text.GetString())
                  .find("Sorry. The file version 2 for [ToolInfoPanel]\nis not supproted by this version."),
              std::string::npos);
    // The failed load still leaves its path as the workspace name.
    EXPECT_EQ(App().GetWorkspaceName(), Path("newer.tqw"));
    frame->GetViewPanel()->MoreButton().SetExpanded(TRUE);
}

TEST_F(ViewPanelsAppTest, ShuttingDownWithAToolOnADocumentTouchesNoFreedPanel)
{
    TessaroView* view = NewDocument();
    ASSERT_NE(view, nullptr);
    CBufferView* buffer = view->GetDataSetView()->GetCurrentView();
    ASSERT_NE(buffer, nullptr);
    CViewArea* area = buffer->GetView()->GetArea();
    // The tool keeps a pointer to this log and writes to it when it is deleted during shutdown, so
    // the log must outlive the application's windows.
    CToolLog log;
    area->SetTool(new CRecordingTool(&log));
    // The area must really be linked to the frame's panel here; otherwise the shutdown below would
    // have no link to a destroyed panel to put to the test.
    EXPECT_EQ(area->GetToolInfoPanel(), MainFrame()->GetToolInfoPanel());
    // The frame takes its panels down before the document windows (the address sanitizer
    // would catch a readout reached after that).
    ShutDownApplication();
    // One entry means the tool was neither leaked nor deleted twice, although the test itself
    // never deletes it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "tool deleted"), 1);
    RestartApplication();
    EXPECT_EQ(Panels().GetCount(), 4);
}
} // namespace
