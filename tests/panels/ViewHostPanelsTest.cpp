// What the Scan and Spectroscopy panels share: the workspace section (expander and view
// layout), the layout of view and control block, the keys a panel takes, and the shut-down.
#include "control/FxBlock.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "core/BaseWnd.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "platform/InputSimulation.h"
#include "tests/panels/DialogsTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "views/BufferView.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"
#include "views/ViewPanel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// One row per panel under test; each test runs once per row, so what differs between the panels
// belongs here and not in the test bodies.
struct SPanelKind
{
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    DWORD kind;
    const char* section;      // of the version message
    // The top of this control and the bottom of the next one bound the whole block; lastCollapsed
    // ends the part still visible when collapsed.
    int firstControl;
    int lowestControl;
    int lastCollapsed;
    int apply;
    int more;
    int field;                // a field the Enter key applies
    // Here -1 means the field is no double parameter of its own: Enter is then checked through the
    // z of vector parameter 2.
    int param;                // its block parameter (a double)
    int run;                  // the block's command that starts a run
};

const SPanelKind kKinds[] = {
    {"Scan", CFxBlock::kTipScan, "ScanPanel", CScanPanel::IDC_ZRANGE, CScanPanel::IDC_SAMPLES, CScanPanel::IDC_SCANRANGE,
     CScanPanel::IDC_APPLY, CScanPanel::IDC_MORE, CScanPanel::IDC_ZOFFSET, -1, 3},
    {"Spectroscopy", CFxBlock::kSpectroscopy, "SpecPanel", CSpecPanel::IDC_OUTPUT, CSpecPanel::IDC_YFROM,
     CSpecPanel::IDC_AVERAGES, CSpecPanel::IDC_APPLY, CSpecPanel::IDC_MORE, CSpecPanel::IDC_OFFSET, 14, 1},
};

class ViewHostPanelsTest : public CSimulatorFixture, public ::testing::WithParamInterface<SPanelKind>
{
protected:
    // Looked up anew on every call, so it gives the new panel after an engine rebuild; a pointer
    // kept across TearDownEngine would not.
    CViewHostPanel* Panel() const
    {
        return dynamic_cast<CViewHostPanel*>(Block(GetParam().kind)->GetPanel());
    }
    CWnd* Item(int id) const { return Panel()->GetDlgItem(id); }
    int Top(int id) const { return ChildTop(Panel(), Item(id)); }
    int Bottom(int id) const { return Top(id) + GetWindowSize(Item(id)).cy; }
};

TEST_P(ViewHostPanelsTest, TheViewFillsTheRoomAboveTheControlBlock)
{
    CViewHostPanel* panel = Panel();
    ASSERT_NE(panel, nullptr);
    panel->Show();
    const SPanelKind& k = GetParam();
    // The block is measured from its controls plus a margin, 6 whole and 3 collapsed: controls
    // from 400 to 520 make a full height of 126.
    EXPECT_EQ(panel->GetFullHeight(), Bottom(k.lowestControl) - Top(k.firstControl) + 6);
    EXPECT_EQ(panel->GetCollapsedHeight(), Bottom(k.lastCollapsed) - Top(k.firstControl) + 3);

    // A resize: the view takes what is left, the block sits at the bottom.
    ASSERT_TRUE(SimulateOperatorResize(panel, 700, 600));
    CSize client = GetClientSize(panel);
    const int bar = CViewHostPanel::kToolBarHeight;
    // With a client height of 600, a block of 200 and a bar of 30, the view gets 600 - 200 - 30 -
    // 10 = 360.
    EXPECT_EQ(GetWindowSize(panel->GetDataSetView()), CSize(client.cx - 4, client.cy - panel->GetFullHeight() - bar - 10));
    EXPECT_EQ(panel->GetDataSetView()->GetPosition(), CPoint(1, bar + 1));
    EXPECT_EQ(Top(k.firstControl), client.cy - panel->GetFullHeight());

    // Never narrower than Apply's right edge + 10, never lower than the block, bar and 50.
    ASSERT_TRUE(SimulateOperatorResize(panel, 50, 50));
    // Read again because the panel did not take the 50 x 50 asked for; the limits apply to the
    // client area.
    client = GetClientSize(panel);
    CRect apply;
    // The rectangle comes in screen coordinates and must be converted before its right edge can be
    // compared with the client width.
    Item(k.apply)->GetWindowRect(&apply);
    panel->ScreenToClient(&apply);
    EXPECT_EQ(client.cx, apply.right + 10);
    // By the view formula above, this leaves a view 50 - 10 = 40 high.
    EXPECT_EQ(client.cy, panel->GetFullHeight() + bar + 50);

    // Collapsed: the first two rows stay in the client area, the rest lies below it.
    ASSERT_TRUE(SimulateOperatorResize(panel, 700, 600));
    // Both sizes are taken before collapsing: the window must lose exactly the height of the
    // hidden rows, and the view none of its own.
    const CSize whole = GetWindowSize(panel);
    const CSize view = GetWindowSize(panel->GetDataSetView());
    panel->GetMoreButton().SetExpanded(FALSE);
    EXPECT_EQ(GetWindowSize(panel).cy, whole.cy - (panel->GetFullHeight() - panel->GetCollapsedHeight()));
    EXPECT_EQ(GetWindowSize(panel->GetDataSetView()), view);
    client = GetClientSize(panel);
    EXPECT_LE(Bottom(k.lastCollapsed), client.cy);
    // The lower controls are neither moved nor needed to be hidden: the client area simply ends
    // above their bottom.
    EXPECT_GT(Bottom(k.lowestControl), client.cy);
    EXPECT_EQ(Item(k.more)->GetWindowText(), CString(">>"));
}

TEST_P(ViewHostPanelsTest, TheWorkspaceSectionKeepsExpanderAndViewLayout)
{
    const SPanelKind& k = GetParam();
    const DWORD kind = k.kind;
    Panel()->GetMoreButton().SetExpanded(FALSE);
    Panel()->GetDataSetView()->Resize(640, 300);
    {
        // The scope ends the profile object before the file is opened as plain text below.
        CProfileSection profile("layout.tqw");
        ASSERT_TRUE(App().GetFxPanels()->WriteIni(&profile, "FxPanels"));
    }
    std::ifstream written("layout.tqw");
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // The kind in the name keeps the views of different panels apart in one file; the panel's
    // SetView key points to that section.
    const std::string view = "SetView-" + std::to_string(kind);
    EXPECT_NE(text.find("SetView=" + view), std::string::npos) << text;
    EXPECT_NE(text.find("MoreButtonState=0"), std::string::npos);
    EXPECT_NE(text.find("[" + view + "]"), std::string::npos);

    // A fresh rig reads it back.
    TearDownEngine();
    BuildEngine();
    Bind();
    // A fresh panel starts expanded, so the collapsed state found after ReadIni can only come from
    // the file.
    ASSERT_TRUE(Panel()->GetMoreButton().IsExpanded());
    {
        CProfileSection profile("layout.tqw");
        EXPECT_TRUE(App().GetFxPanels()->ReadIni(&profile, "FxPanels", TRUE)) << App().GetFxPanels()->TakeLastError();
    }
    EXPECT_FALSE(Panel()->GetMoreButton().IsExpanded());
    // The view's resize fitted the panel around it, and the panel's layout the view in it, at
    // the size it was stored with: read back again and again, the panel keeps its size.
    const CSize client = GetClientSize(Panel());
    // The panel is collapsed now, so the collapsed height counts, not the full one.
    const int control = Panel()->GetCollapsedHeight();
    // The layout formula turned round: a view of 640 x 300 needs a client 644 wide and 310 high
    // plus bar and block.
    EXPECT_EQ(client, CSize(640 + 4, control + CViewHostPanel::kToolBarHeight + 300 + 10));
    EXPECT_EQ(GetWindowSize(Panel()->GetDataSetView()), CSize(640, 300));

    struct SCase
    {
        const char* name;
        const char* keys;
        BOOL result;
        std::string error;
    };
    // Missing keys are no error. A version that is too new fails the read, and so does one in the
    // view's section, which the panel passes on with the view's own error text.
    const SCase cases[] = {
        {"no keys", "", TRUE, ""},
        {"a newer version", "Version=2\r\n", FALSE,
         "Sorry. The file version 2 for [" + std::string(k.section) +
             "]\nis not supproted by this version.\nTry www.veltrion.example to load an update."},
        {"a view section of a newer version", "SetView=Bad\r\n", FALSE,
         "Sorry. The file version 5 for [DataSetView]\nis not supproted by this version.\nTry www.veltrion.example to load "
         "an update."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case starts from an emptied file, and the scope closes the stream so that
            // everything is on disk before the profile reads it.
            std::ofstream file("case.tqw", std::ios::trunc);
            // The Bad section is there in every case, but matters only when SetView names it: the
            // case without keys still succeeds.
            file << "[Panel]\r\n" << c.keys << "[Bad]\r\nVersion=5\r\n";
        }
        CProfileSection profile("case.tqw");
        EXPECT_EQ(Panel()->ReadIni(&profile, "Panel"), c.result);
        EXPECT_EQ(std::string(Panel()->TakeLastError().GetString()), c.error);
    }
}

TEST_P(ViewHostPanelsTest, EscapeAndTheCloseBoxHideEnterApplies)
{
    CViewHostPanel* panel = Panel();
    panel->Show();
    TypeInto(panel, GetParam().field, "3");
    SimulateKey(VK_RETURN);
    // The Spectroscopy field maps to double parameter 14; the Scan field is one component of a
    // vector, so only its z is compared.
    if (GetParam().param > 0) {
        CFxValue value(0L);
        EXPECT_NEAR(Block(GetParam().kind)->GetValue(value, GetParam().param).GetDouble(), 3.0, 1e-3);
    } else {
        CFxValue value(0L);
        CVector3 v;
        EXPECT_NEAR(Block(GetParam().kind)->GetValue(value, 2).GetVector(v).z, 3.0, 1e-3);
    }
    // Enter applies and must leave the panel open; only Escape and the close box hide it.
    EXPECT_TRUE(panel->IsWindowVisible());
    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(panel->IsWindowVisible());
    panel->Show();
    EXPECT_EQ(CDataSetView::GetActive(), panel->GetDataSetView());
    ASSERT_TRUE(SimulateCloseBox(panel));
    EXPECT_FALSE(panel->IsWindowVisible());
    // Closing hides the panel without destroying it: the manager still finds the same object.
    EXPECT_EQ(App().GetFxPanels()->FindPanel(GetParam().kind), panel);
}

TEST_P(ViewHostPanelsTest, AtTheEndNoPanelOrViewIsLeftBehind)
{
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "mid-run" : "idle");
        // The idle pass has torn down the fixture's engine, so the second pass needs one of its
        // own.
        if (running) {
            BuildEngine();
            Bind();
        }
        StartReady();
        // A fatal failure inside StartReady returns only from that helper, so the test has to stop
        // itself here.
        ASSERT_FALSE(HasFatalFailure());
        Panel()->Show();
        // Kept only to compare addresses after the teardown; it must not be dereferenced then.
        CDataSetView* view = Panel()->GetDataSetView();
        // Makes the view current first, so that the checks for stale pointers below have something
        // to find.
        view->GetViewAt(0)->Activate();
        if (running) {
            // Starts a run and lets 300 ms pass, so the teardown meets a block at work.
            Block(GetParam().kind)->Trigger(GetParam().run);
            RunFor(300);
        }
        TearDownEngine();
        EXPECT_EQ(App().GetFxPanels()->FindPanel(GetParam().kind), nullptr);
        // The view list, the active view and the main frame's panels outlive the engine, so each
        // is checked for the old address.
        for (int i = 0; i < CDataSetView::GetViewListCount(); ++i)
            EXPECT_NE(CDataSetView::GetViewListAt(i), view);
        EXPECT_NE(CDataSetView::GetActive(), view);
        EXPECT_NE(MainFrame()->GetViewPanel()->GetDataSetView(), view);
        EXPECT_NE(MainFrame()->GetDataInfoPanel()->GetShownView(), view);
    }
}

// The row's name replaces the index in the test name, as in
// Panels/ViewHostPanelsTest.EscapeAndTheCloseBoxHideEnterApplies/Scan.
INSTANTIATE_TEST_SUITE_P(Panels, ViewHostPanelsTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<SPanelKind>& info) { return std::string(info.param.name); });
} // namespace
