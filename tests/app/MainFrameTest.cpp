// The main frame: its menus, update rules, status bar, toolbar, placement and bar state; the
// About box texts and the module functions.
#include "app/MainFrame.h"
#include "app/MainToolBar.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/FxValue.h"
#include "control/MeassureSystem.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "core/EventSource.h"
#include "core/RegistrySettings.h"
#include "panels/HeadCalibPanel.h"
#include "platform/ModalLoop.h"
#include "views/ColorPalette.h"
#include "views/ColorPaletteDlg.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/SystemMetrics.h"
#include "tests/support/AsUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A block of any kind whose parameters are plain values by id; a change notifies 1003.
class CValueBlock : public CFxFactoryBlock
{
public:
    explicit CValueBlock(DWORD kind) : CFxFactoryBlock(kind, "Values") {}

    // Goes past SetParameter, so the count in writes stays as it is and a test can tell its own
    // setup from a write by the code it tests. Listeners are notified all the same.
    void Put(int id, LONG value)
    {
        // The whole CFxValue is replaced, so an id may change between a long and a double from one
        // call to the next.
        m_values.insert_or_assign(id, CFxValue(static_cast<long>(value)));
        NotifyValue(id);
    }
    void PutDouble(int id, double value)
    {
        m_values.insert_or_assign(id, CFxValue(value));
        NotifyValue(id);
    }
    // Reads either kind as a double, so a test need not know which kind the writer chose: a long 1
    // compares equal to 1.0. An id never set reads as 0.
    double Value(int id)
    {
        const CFxValue& v = Get(id);
        return v.GetKind() == CFxValue::KindDouble ? v.GetDouble() : v.GetLong();
    }
    // Counts the calls of SetParameter; Put and PutDouble leave it alone.
    int writes = 0;

protected:
    void SetDefaults() override {}
    // An unchanged value is counted, stored and notified like a new one, so a needless write shows
    // up in the count.
    void SetParameter(int id, const CFxValue& value) override
    {
        ++writes;
        m_values.insert_or_assign(id, value);
        NotifyValue(id);
    }
    void GetParameter(CFxValue& out, int id) override { out = Get(id); }
    int ExecuteCommand(int) override { return 0; }
    void ParameterUnit(CString& out, int, int) override { out.Empty(); }
    const CFxTableEntry* NameTable(int) override
    {
        // Static, so that the pointer stays good after the return. The one entry has no name and
        // ends the table at once.
        static const CFxTableEntry none[] = {{0, nullptr, 0, 0}};
        return none;
    }

private:
    const CFxValue& Get(int id)
    {
        // try_emplace keeps a value that is there and adds a long 0 where there is none, so there
        // is something to refer to for any id. A map's elements do not move, so later ids leave
        // the reference valid.
        return m_values.try_emplace(id, CFxValue(0L)).first->second;
    }
    std::map<int, CFxValue> m_values;
};

class MainFrameTest : public TessaroTest
{
protected:
    void TearDown() override
    {
        // The blocks are members of this fixture, so the network goes while they and the
        // application still exist. TearDown also runs after a failed assert, which keeps a test
        // that stopped early from leaving its network or screen size to the next.
        RemoveNetwork();
        SetScreenSizeOverride(0, 0);
        TessaroTest::TearDown();
    }

    // A network of value blocks standing in for MeassureSystem, TipScan and TipApproach.
    void InstallNetwork()
    {
        // Remove an installed network before calling this again: the assignment destroys the old
        // net while the application still holds its pointer. The blocks keep their values from one
        // network to the next.
        m_net = std::make_unique<CFxNet>();
        for (CValueBlock* block : {&m_system, &m_scan, &m_approach})
            m_net->AddBlock(block);
        App().SetFxNet(m_net.get());
    }
    void RemoveNetwork()
    {
        // A test may have removed the network itself, and TearDown calls this again.
        if (!m_net)
            return;
        // The application lets go first, so it does not hold the net while its blocks are taken
        // out and it is destroyed.
        App().SetFxNet(nullptr);
        for (CValueBlock* block : {&m_system, &m_scan, &m_approach})
            m_net->RemoveBlock(block);
        m_net.reset();
    }
    // Asks the frame's update rules about one command without a menu or button to carry it; the
    // command itself is not run.
    static CCmdUI Update(UINT id)
    {
        CCmdUI ui(id);
        MainFrame()->UpdateCommand(ui);
        return ui;
    }
    static CString Pane(int index) { return MainFrame()->GetStatusBarControl().GetPaneText(index); }
    // LoadMenu hands out the very menu the frame uses, so this is the live popup, with whatever
    // earlier openings have changed in it.
    static CMenu* PopupOf(UINT menu, UINT index) { return LoadMenu(menu)->GetSubMenu(static_cast<int>(index)); }
    // A separator becomes "-", so a single comparison checks texts, order and grouping.
    static std::vector<std::string> Texts(CMenu* popup)
    {
        std::vector<std::string> texts;
        for (const CMenu::SItem& item : popup->Items())
            texts.push_back(item.separator ? "-" : item.text.GetString());
        return texts;
    }

    // The blocks are declared before m_net, so that a net still there at the end is destroyed
    // before the blocks it points to.
    CValueBlock m_system{CFxBlock::kMeassureSystem};
    CValueBlock m_scan{CFxBlock::kTipScan};
    CValueBlock m_approach{CFxBlock::kTipApproach};
    std::unique_ptr<CFxNet> m_net;
};

TEST_F(MainFrameTest, MenusAreTheTablesAndPruneOnceOpened)
{
    using Texts_ = std::vector<std::string>;
    // The tables are compared before any popup is opened, because an opening takes items out or
    // puts them in.
    CMenu* bar = LoadMenu(kMainFrameResource);
    ASSERT_EQ(MainFrame()->GetMenu(), bar);
    Texts_ titles;
    for (const CMenu::SItem& item : bar->Items())
        titles.push_back(item.text.GetString());
    EXPECT_EQ(titles, Texts_({"&File", "&Panels", "&Tools", "&Options", "&Window", "&?"}));
    EXPECT_EQ(Texts(PopupOf(kMainFrameResource, 0)),
              Texts_({"&Open...\tCtrl+O", "-", "&Export", "-", "P&rint Setup...", "-", "&Workspace", "Para&meters", "-",
                      "Recent File", "-", "E&xit"}));
    EXPECT_EQ(Texts(PopupOf(kDocumentMenu, 0)),
              Texts_({"&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "&Close", "-", "&Export", "-",
                      "&Print...\tCtrl+P", "Print Pre&view", "P&rint Setup...", "-", "&Workspace", "Para&meters", "-",
                      "Recent File", "-", "E&xit"}));
    EXPECT_EQ(Texts(PopupOf(kMainFrameResource, 2)),
              Texts_({"Measure &Length", "Measure &Distance", "Measure &Angle", "-", "Create a Cross-&Section",
                      "&Cut out Area", "-", "Calc Line R&oughness", "Calc Area &Roughness", "-",
                      "Correct Scan Line Levels "}));
    // Without a document the popup begins with its separator; the four window commands above it
    // are in the document menu alone.
    EXPECT_EQ(Texts(PopupOf(kMainFrameResource, 4)), Texts_({"-", "Tool&bar", "&Status Bar"}));
    EXPECT_EQ(Texts(PopupOf(kDocumentMenu, 4)),
              Texts_({"&New Window", "&Cascade", "&Tile", "&Arrange Icons", "-", "Tool&bar", "&Status Bar"}));
    EXPECT_EQ(Texts(PopupOf(kMainFrameResource, 5)), Texts_({"&About Tessaro..."}));
    // Still there, as its popup has not been opened yet; the same id is asked for again below.
    EXPECT_EQ(bar->GetMenuString(Cmd::ShowTraceWindow), "Show &Trace Window");

    // Neither setting is on: both items go once their popups open, in both menus, for good.
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kPanelsPopup));
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kOptionsPopup));
    EXPECT_EQ(bar->GetMenuState(Cmd::HeadCalibPanel), kMenuItemMissing);
    EXPECT_EQ(bar->GetMenuState(Cmd::ShowTraceWindow), kMenuItemMissing);
    // Items of later work are there and disabled; the simulation item carries its mark.
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(0));
    EXPECT_EQ(bar->GetMenuState(Cmd::FileRecent), MF_GRAYED);
    // A state of 0 is neither grayed nor checked.
    for (UINT id : {Cmd::WorkspaceLoad, Cmd::WorkspaceSave, Cmd::WorkspaceSaveAs, Cmd::ParametersLoad,
                    Cmd::ParametersSave, Cmd::ParametersSaveAs})
        EXPECT_EQ(bar->GetMenuState(id), 0u) << id;
    EXPECT_EQ(bar->GetMenuState(Cmd::AppExit), 0u);
    EXPECT_EQ(bar->GetMenuState(Cmd::Simulate), MF_CHECKED);

    // A document window brings menu 129 with itself listed and checked.
    TessaroView* view = App().NewDocumentView();
    ASSERT_NE(view, nullptr);
    CMenu* document = LoadMenu(kDocumentMenu);
    EXPECT_EQ(MainFrame()->GetMenu(), document);
    EXPECT_EQ(MainFrame()->GetWindowText(), "Veltrion Tessaro DFM - tqData1");
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kWindowPopup));
    // The listed text is the window's number as its access key, then the document's title.
    EXPECT_EQ(document->GetMenuString(AFX_IDM_FIRST_MDICHILD), "&1 tqData1");
    EXPECT_EQ(document->GetMenuState(AFX_IDM_FIRST_MDICHILD), MF_CHECKED);
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kOptionsPopup));
    EXPECT_EQ(document->GetMenuState(Cmd::ShowTraceWindow), kMenuItemMissing);
    // The view's parent is the document window. With its last document gone the frame takes back
    // the first menu and the bare title.
    view->GetParent()->SendMessage(WM_CLOSE);
    EXPECT_EQ(MainFrame()->GetMenu(), bar);
    EXPECT_EQ(MainFrame()->GetWindowText(), "Veltrion Tessaro DFM");
}

// Every switch between the two menus and every opening of "&File" rebuilds Qt menus; the old
// ones go, so a long session holds as many as the first minute did.
TEST_F(MainFrameTest, MenuSwitchesAndFileMenuOpeningsLeaveNoMenusBehind)
{
    // One round goes through both menus and opens "&File" in each. An assert in here leaves just
    // the lambda, which is why the long loop below asks HasFatalFailure after each call.
    const auto cycle = [] {
        TessaroView* view = App().NewDocumentView();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(MainFrame()->GetMenu(), LoadMenu(kDocumentMenu));
        ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kFilePopup));
        view->GetParent()->SendMessage(WM_CLOSE);
        ASSERT_EQ(MainFrame()->GetMenu(), LoadMenu(kMainFrameResource));
        ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kFilePopup));
    };
    cycle();
    // Counted after a full round, so the first and the last count are taken in the same state: the
    // main menu in place and its "&File" just opened.
    const int alive = GetLiveBarMenuCount();
    // The bar's six popups and the three submenus of "&File".
    EXPECT_EQ(alive, 9);
    for (int i = 0; i < 1000; ++i) {
        cycle();
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(GetLiveBarMenuCount(), alive);
    // Opened again and again with no close and no change of menu between, so the rebuild of
    // "&File" is tested alone.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kFilePopup));
    EXPECT_EQ(GetLiveBarMenuCount(), alive);
    MainFrame()->CloseMenuPopup();
}

TEST_F(MainFrameTest, UpdateRulesFollowTheHeadTypeAndTheOptions)
{
    struct SRow
    {
        int head;            // -1: no network
        bool diagnosis;      // 32850 and 32824
        bool dfmModes;       // 32854
        bool cameras;        // 32833, 32832
    };
    // Heads 4 and 9 have diagnosis and cameras but no DFM modes, 6 and 7 have all three, and 0, 2
    // and 5 have none, just as when there is no network.
    const SRow rows[] = {
        {-1, false, false, false}, {0, false, false, false}, {2, false, false, false}, {4, true, false, true},
        {5, false, false, false},  {6, true, true, true},    {7, true, true, true},    {9, true, false, true},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.head);
        // Needed before each installation, and it gives the first row its missing network.
        RemoveNetwork();
        if (row.head >= 0) {
            InstallNetwork();
            m_system.Put(CMeassureSystem::ParamHeadType, row.head);
            // The source is 1 for every head, so for heads 0, 2 and 5 the top view button must
            // stay unchecked although the value selects it: the check depends on the head as well.
            m_system.Put(CMeassureSystem::ParamVideoSource, 1);
        }
        EXPECT_EQ(Update(Cmd::Diagnosis).IsEnabled() != FALSE, row.diagnosis);
        EXPECT_EQ(Update(Cmd::ConfigSensor).IsEnabled() != FALSE, row.diagnosis);
        EXPECT_EQ(Update(Cmd::DfmModes).IsEnabled() != FALSE, row.dfmModes);
        EXPECT_EQ(Update(Cmd::SideViewCamera).IsEnabled() != FALSE, row.cameras);
        EXPECT_EQ(Update(Cmd::TopViewCamera).GetCheck(), row.cameras ? 1 : 0);
        EXPECT_EQ(Update(Cmd::SideViewCamera).GetCheck(), 0);
    }

    // AutoZMode: checked at 1 only; the command gives 1, 0, 1 from 0, 1, 2.
    for (const auto& [held, checked, written] : {std::tuple{0L, 0, 1.0}, {1L, 1, 0.0}, {2L, 0, 1.0}}) {
        // The network of the last row, head 9, is still installed and serves all the checks down
        // to its removal.
        m_scan.Put(CTipScan::ParamAutoZMode, held);
        EXPECT_TRUE(Update(Cmd::AutoZOffset).IsEnabled());
        EXPECT_EQ(Update(Cmd::AutoZOffset).GetCheck(), checked);
        MainFrame()->SendMessage(WM_COMMAND, Cmd::AutoZOffset, 0);
        EXPECT_EQ(m_scan.Value(CTipScan::ParamAutoZMode), written);
    }
    for (UINT command : {Cmd::AutoStartStop, Cmd::AutoReloadWorkspace, Cmd::AutoReloadParameter}) {
        const CCmdUI before = Update(command);
        EXPECT_TRUE(before.IsEnabled());
        EXPECT_EQ(before.GetCheck(), 0);
        MainFrame()->SendMessage(WM_COMMAND, command, 0);
        EXPECT_EQ(Update(command).GetCheck(), 1);
    }
    // Cameras: the command writes the source, the buttons follow the block's change.
    MainFrame()->SendMessage(WM_COMMAND, Cmd::SideViewCamera, 0);
    // The last row left the source at 1, so a 0 here can come from the command alone.
    EXPECT_EQ(m_system.Value(CMeassureSystem::ParamVideoSource), 0.0);
    // Panels: enabled only when registered; the frame made the View panel, no block panel is here.
    EXPECT_TRUE(Update(Cmd::ViewPanel).IsEnabled());
    EXPECT_FALSE(Update(Cmd::ScanPanel).IsEnabled());
    // The trace window's item: checked while it shows.
    EXPECT_EQ(Update(Cmd::ShowTraceWindow).GetCheck(), 0);
    // The option for automatic start and stop was switched on above; without a network its item is
    // disabled all the same.
    RemoveNetwork();
    EXPECT_FALSE(Update(Cmd::AutoZOffset).IsEnabled());
    EXPECT_FALSE(Update(Cmd::AutoStartStop).IsEnabled());
}

TEST_F(MainFrameTest, StatusBarPanesAndHeadLabels)
{
    CStatusBar& bar = MainFrame()->GetStatusBarControl();
    ASSERT_EQ(bar.GetCount(), CMainFrame::kPaneCount);
    // The size travels in one parameter, width in the low word and height in the high one.
    MainFrame()->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 600));
    for (const auto& [pane, id, width] : {std::tuple{1, Pane::Connection, 100}, {2, Pane::Workspace, 100},
                                          {3, Pane::Parameters, 100}, {4, Pane::Calibration, 100}, {5, Pane::Head, 50}}) {
        UINT gotId = 0, style = 0;
        int gotWidth = 0;
        bar.GetPaneInfo(pane, gotId, style, gotWidth);
        EXPECT_EQ(gotId, id);
        EXPECT_EQ(gotWidth, width) << pane;
    }
    // At another width the fixed panes must keep their 100 and 50; pane 0 has the stretch style
    // and takes up the difference.
    MainFrame()->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1009, 600));
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 100);
    bar.GetPaneInfo(5, id, style, width);
    EXPECT_EQ(width, 50);
    bar.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style, SBPS_NOBORDERS | SBPS_STRETCH);

    // No network: simulator, no head label, "unknown" calibration, the files' names.
    MainFrame()->UpdateStatusBar();
    EXPECT_EQ(Pane(1), "Simulation");
    EXPECT_EQ(Pane(2), "unknown");
    EXPECT_EQ(Pane(4), "unknown");
    EXPECT_EQ(Pane(5), "");
    // A HeadType change reaches pane 5 at once through the frame's listener.
    InstallNetwork();
    // The handler runs inside Put, so the pane can be read right after it with no idle round
    // between. A listener is known by its object and method, so the removal further down builds an
    // equal one.
    m_system.AddListener(CEventListener(MainFrame(), &CMainFrame::OnMeassureSystemEvent));
    m_system.Put(CMeassureSystem::ParamHeadType, 9);
    EXPECT_EQ(Pane(5), "R-AFM");
    m_system.Put(CMeassureSystem::ParamHeadType, 5);
    EXPECT_EQ(Pane(5), "SPM");
    // Pane 5 shares its id with the Spectroscopy panel's command: panes take no rules.
    MainFrame()->OnIdleUpdateCmdUI();
    EXPECT_EQ(Pane(5), "SPM");
    m_system.RemoveListener(CEventListener(MainFrame(), &CMainFrame::OnMeassureSystemEvent));
    // HeadLabel needs no network. Heads 6 and 7 share a label, and 0 gets the same "SPM" as 5.
    for (const auto& [head, label] : std::map<LONG, const char*>{{2, "R-STM"}, {4, "AFM"}, {6, "DFM"}, {7, "DFM"}, {9, "R-AFM"}, {0, "SPM"}})
        EXPECT_STREQ(CMainFrame::HeadLabel(head), label);

    // The pointer on a button shows its prompt, then "Ready".
    MainFrame()->HoverMenuItem(Cmd::CutOutArea);
    // The two spaces before "into" belong to the text; closing them up would break the comparison.
    EXPECT_EQ(Pane(0), "Copy a rectangular area  into a new Image");
    MainFrame()->HoverMenuItem(0);
    EXPECT_EQ(Pane(0), "Ready");
}

TEST_F(MainFrameTest, ToolbarItemsSizesAndTheIlluminationBox)
{
    CMainToolBar& bar = MainFrame()->GetToolBar();
    ASSERT_EQ(bar.GetCount(), 27);
    // A 0 is a separator. Separators take up positions too: six of them and 21 commands make the
    // 27, and the illumination box comes last at index 26.
    const UINT expected[] = {Cmd::FileOpen, Cmd::FileSave, Cmd::FilePrint, 0, Cmd::ApproachPanel, Cmd::ScanPanel,
                             Cmd::FeedbackPanel, Cmd::SpectroscopyPanel, 0, Cmd::ViewPanel, Cmd::DataInfoPanel,
                             Cmd::ToolInfoPanel, Cmd::ResultPanel, 0, Cmd::MeasureLength, Cmd::MeasureDistance,
                             Cmd::MeasureAngle, 0, Cmd::CrossSection, Cmd::CutOutArea, 0, Cmd::LineRoughness,
                             Cmd::AreaRoughness, 0, Cmd::SideViewCamera, Cmd::TopViewCamera, Cmd::Illumination};
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(bar.GetItemID(i), expected[i]) << i;
    EXPECT_EQ(bar.GetButtonSize(), CSize(30, 24));
    EXPECT_EQ(bar.GetHeight(), 29);
    EXPECT_EQ(bar.GetWindowText(), "Tessaro Tools");
    CRect item;
    bar.GetItemRect(CMainToolBar::kIlluminationItem, &item);
    EXPECT_EQ(item.Width(), 70);
    CComboBox& box = bar.GetIlluminationBox();
    // From 100% down to 0% in steps of ten, so an entry's index is ten less its tens. The texts
    // are padded with spaces to four characters.
    ASSERT_EQ(box.GetCount(), 11);
    CString first, ninety, last;
    box.GetLBText(0, first);
    box.GetLBText(1, ninety);
    box.GetLBText(10, last);
    EXPECT_EQ(first, "100%");
    EXPECT_EQ(ninety, " 90%");
    EXPECT_EQ(last, "  0%");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The light is rounded to the nearest ten, halves upwards: 54 goes to 50%, index 5, while 55
    // goes to 60%, index 4. Values above the range stay at index 0. A light of -5 still rounds to
    // 0%, index 10, but -15 rounds to -10%, which has no entry and gives -1. NaN ends at 0%.
    for (const auto& [value, index] : std::vector<std::pair<double, int>>{
             {100, 0}, {54, 5}, {55, 4}, {45, 5}, {44.9, 6}, {95, 0}, {1e300, 0}, {0, 10}, {-5, 10}, {-15, -1},
             {-1e300, -1}, {nan, 10}})
        EXPECT_EQ(CMainToolBar::IlluminationIndex(value, TRUE), index) << value;
    EXPECT_EQ(CMainToolBar::IlluminationIndex(3, FALSE), 0);     // disabled: 100

    // Subscribed once at the first idle update with a network; a selection writes the light.
    App().OnIdle(0);
    EXPECT_FALSE(bar.IsSubscribed());
    InstallNetwork();
    m_system.Put(CMeassureSystem::ParamHeadType, 6);
    m_system.Put(CMeassureSystem::ParamVideoSource, 1);
    // The two lights differ so that the box shows which one it follows: with source 1 the top
    // light, 80% at index 2, and with source 0 the side light, 30% at index 7.
    m_system.PutDouble(CMeassureSystem::ParamVideoTopLight, 80.0);
    m_system.PutDouble(CMeassureSystem::ParamVideoSideLight, 30.0);
    // Taken with the network in place but before the first idle round, so the difference is the
    // toolbar's own listener. Five rounds follow, because a subscription in each would add five.
    const int listeners = m_system.GetListenerCount();
    for (int i = 0; i < 5; ++i)
        App().OnIdle(0);
    EXPECT_TRUE(bar.IsSubscribed());
    EXPECT_EQ(m_system.GetListenerCount(), listeners + 1);
    EXPECT_EQ(box.GetCurSel(), 2);
    // No idle round follows this change; the box moves through the listener.
    m_system.Put(CMeassureSystem::ParamVideoSource, 0);
    EXPECT_EQ(box.GetCurSel(), 7);
    const int writes = m_system.writes;
    box.SetCurSel(10);                                           // by code: nothing written
    EXPECT_EQ(m_system.writes, writes);
    // Setting the selection from code does not raise the change a user's choice does, so the
    // handler is called by hand. Index 10 is 0%, and with source 0 it goes to the side light.
    bar.OnIlluminationSelChange();
    EXPECT_EQ(m_system.writes, writes + 1);
    EXPECT_EQ(m_system.Value(CMeassureSystem::ParamVideoSideLight), 0.0);
    EXPECT_EQ(box.GetCurSel(), 10);
    // An AFM head: disabled, at 100 %.
    m_system.Put(CMeassureSystem::ParamHeadType, 4);
    bar.UpdateIllumination();
    EXPECT_FALSE(box.IsWindowEnabled());
    EXPECT_EQ(box.GetCurSel(), 0);
    // The toolbar takes its listener along even when the network went first.
    RemoveNetwork();
    ShutDownApplication();
    EXPECT_EQ(m_system.GetListenerCount(), listeners);
    RestartApplication();
}

TEST_F(MainFrameTest, PlacementIsClampedAndBarStateSurvivesARestart)
{
    // The expected places below are worked out for this size.
    SetScreenSizeOverride(1024, 768);
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    // The four numbers are edges, not a corner and a size: x2 and y2 are the right and the bottom.
    const auto store = [&](int flags, int show, CRect r) {
        profile.SetInt(CMainFrame::kPositionSection, "flags", flags);
        profile.SetInt(CMainFrame::kPositionSection, "showCmd", show);
        profile.SetInt(CMainFrame::kPositionSection, "x1", r.left);
        profile.SetInt(CMainFrame::kPositionSection, "y1", r.top);
        profile.SetInt(CMainFrame::kPositionSection, "x2", r.right);
        profile.SetInt(CMainFrame::kPositionSection, "y2", r.bottom);
    };
    EXPECT_FALSE(MainFrame()->RestoreWindowPlacement());         // nothing stored
    struct SCase
    {
        CRect stored;
        CRect restored;
    };
    // A window off the screen is moved and keeps its size. The first is 400 wide, so its right
    // edge goes to 1024 and its left to 624. The second is 1000 wide and comes in from the left to
    // 0. The third fits and stays.
    for (const SCase& c : {SCase{CRect(5000, 10, 5400, 300), CRect(624, 10, 1024, 300)},
                           SCase{CRect(-2000, 10, -1000, 500), CRect(0, 10, 1000, 500)},
                           SCase{CRect(10, 20, 610, 420), CRect(10, 20, 610, 420)}}) {
        store(0, SW_SHOWNORMAL, c.stored);
        ASSERT_TRUE(MainFrame()->RestoreWindowPlacement());
        WINDOWPLACEMENT wp;
        MainFrame()->GetWindowPlacement(&wp);
        EXPECT_EQ(wp.rcNormalPosition, c.restored);
    }
    // One edge of -1 is enough to refuse the placement, although the other five keys still hold
    // the good values of the last case.
    profile.SetInt(CMainFrame::kPositionSection, "y2", -1);
    EXPECT_FALSE(MainFrame()->RestoreWindowPlacement());

    // Floating toolbar and hidden status bar come back; garbage gives the default.
    MainFrame()->DockControlBar(&MainFrame()->GetToolBar(), kDockFloating, CPoint(300, 200));
    MainFrame()->SendMessage(WM_COMMAND, Cmd::ViewStatusBar, 0);
    // The end of the old application stores the bar state and the new start reads it, so this one
    // call tests both.
    RestartApplication();
    EXPECT_TRUE(MainFrame()->GetToolBar().IsFloating());
    EXPECT_FALSE(MainFrame()->GetStatusBarControl().IsBarVisible());
    // The end stores the bar state, so the bad values have to go in after it or they would be
    // overwritten.
    ShutDownApplication();
    profile.SetString(CMainFrame::kToolBarStateSection, "ToolBarDock", "garbage7");
    profile.SetString(CMainFrame::kToolBarStateSection, "StatusBarVisible", "1");
    ASSERT_TRUE(App().StartUp(SW_HIDE));
    EXPECT_EQ(MainFrame()->GetToolBar().GetDockSide(), static_cast<UINT>(kDockTop));
    EXPECT_TRUE(MainFrame()->GetStatusBarControl().IsBarVisible());
}

TEST_F(MainFrameTest, AStoredPlacementGivesAWindowOnTheScreenAndIsWrittenBackAsItIs)
{
    SetScreenSizeOverride(1600, 1200);
    const CRect screen(0, 0, 1600, 1200);
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    struct SCase
    {
        const char* what;
        // Kept as a string so that a value that is no number can be stored as well.
        const char* showCmd;
        CRect stored;
        CRect shown;
    };
    // A window that fits is moved whole: 2500 to 3400 is 900 wide and lands at 700 to 1600. One
    // larger than the screen gets the screen. In the row with both ends of the range the width is
    // 4000000000, more than a 32-bit int can hold, so it tests the arithmetic as well as the
    // clamping.
    const SCase cases[] = {
        {"a gone screen", "1", CRect(2500, 100, 3400, 870), CRect(700, 100, 1600, 870)},
        {"past the corner", "1", CRect(100000, 100000, 100800, 100600), CRect(800, 600, 1600, 1200)},
        {"huge", "1", CRect(0, 0, INT_MAX, INT_MAX), screen},
        {"both ends of the range", "1", CRect(-2000000000, -2000000000, 2000000000, 2000000000), screen},
        {"hidden", "0", CRect(10, 20, 610, 420), CRect(10, 20, 610, 420)},
        {"no show state", "99", CRect(10, 20, 610, 420), CRect(10, 20, 610, 420)},
        {"text", "hidden", CRect(10, 20, 610, 420), CRect(10, 20, 610, 420)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ShutDownApplication();
        profile.SetInt(CMainFrame::kPositionSection, "flags", 0);
        profile.SetString(CMainFrame::kPositionSection, "showCmd", c.showCmd);
        profile.SetInt(CMainFrame::kPositionSection, "x1", c.stored.left);
        profile.SetInt(CMainFrame::kPositionSection, "y1", c.stored.top);
        profile.SetInt(CMainFrame::kPositionSection, "x2", c.stored.right);
        profile.SetInt(CMainFrame::kPositionSection, "y2", c.stored.bottom);
        // The start asks for a maximised window, but the stored placement decides. A stored state
        // of hidden, an unknown number or a text gives a normal, visible window, so the operator
        // cannot be left without one.
        ASSERT_TRUE(App().StartUp(SW_SHOWMAXIMIZED));
        EXPECT_TRUE(MainFrame()->IsWindowVisible());
        CRect window;
        MainFrame()->GetWindowRect(&window);
        EXPECT_EQ(window, c.shown);
        // The end writes the window as it is.
        MainFrame()->SendMessage(WM_CLOSE);
        App().DiscardMessages();
        // What is written is the corrected place and a normal show state, not the values read. No
        // expected value is -1, so a key that was not written fails too.
        const std::pair<const char*, int> written[] = {{"showCmd", SW_SHOWNORMAL}, {"x1", c.shown.left},
                                                       {"y1", c.shown.top},        {"x2", c.shown.right},
                                                       {"y2", c.shown.bottom}};
        for (const auto& [key, value] : written)
            EXPECT_EQ(profile.GetInt(CMainFrame::kPositionSection, key, -1), value) << key;
    }
    RestartApplication();
}

// The settings folder takes no new file, the store in it may be written, and no lock lies
// beside it: the operator's moved window is in the settings after the close, or the close says
// why it is not; it is never lost in silence.
TEST_F(MainFrameTest, AMovedWindowsPlaceIsSavedOrToldWhenTheSettingsFolderTakesNoNewFile)
{
    SetScreenSizeOverride(1600, 1200);
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    // Makes sure that the store's file exists before its folder is closed to new ones. The 0 also
    // differs from the moved window's 130, so a save can be told from a value left over.
    ASSERT_TRUE(profile.SetInt(CMainFrame::kPositionSection, "x1", 0));
    const CString store = CRegistryStore(CRegistryStore::User).GetFilePath();
    const std::string folder = GetFolderOfPath(store).Str();
    ::unlink((store + ".lock").GetString());
    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    // The other user needs a runtime folder of its own; by the XDG rules it belongs to that user
    // with mode 0700.
    const std::string runtime = Environment().GetRoot().Str() + "/saver-run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    for (const std::string& path : {store.Str(), folder, runtime})
        ASSERT_EQ(::chown(path.c_str(), saver->uid, saver->gid), 0) << path;
    // Without the write bit not even the owner can create, rename or remove an entry here, while
    // the store, which the saver owns, may still be written in place.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_TRUE(OpenWayTo(folder));

    const CRect moved(130, 140, 930, 740);
    // Permission bits do not hold root back, so the close has to run as an ordinary user. The
    // report says which of the two ways it went, and is shown if the run fails.
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string& report) {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // In place before the close, so that a message raised by it is recorded.
        CMessageBoxResponder boxes;
        MainFrame()->MoveWindow(moved);
        MainFrame()->SendMessage(WM_CLOSE);
        App().DiscardMessages();
        std::vector<CString> told;
        for (const CMessageBoxResponder::SRecord& box : boxes.GetRecords())
            told.push_back(box.text);
        // Either outcome passes, but no mixture: saved without a word, or not saved with exactly
        // one message that names the store.
        if (profile.GetInt(CMainFrame::kPositionSection, "x1", -1) == moved.left) {
            report = "saved";
            // The left edge alone could have got in with the rest lost, so the bottom one is
            // checked as well.
            EXPECT_EQ(profile.GetInt(CMainFrame::kPositionSection, "y2", -1), moved.bottom);
            EXPECT_EQ(told, std::vector<CString>{});
        }
        else {
            report = "told";
            EXPECT_EQ(told, std::vector<CString>{"Access denied - " + store});
        }
        // Neither way may leave a lock or a temporary file beside the store.
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"registry.ini"});
    });
    EXPECT_TRUE(run.Passed()) << run.report;
    ::chmod(folder.c_str(), 0755);
    RestartApplication();
}

// A stored placement smaller than a window can be: the window is held to the desktop's minimum
// and to its own, shown with a client area on the screen, in the show state stored (a minimised
// one minimised), and the end writes back the size it showed.
TEST_F(MainFrameTest, APlacementTooSmallToShowGivesAWindowAtLeastTheMinimum)
{
    SetScreenSizeOverride(1600, 1200);
    const CRect screen(0, 0, 1600, 1200);
    const CSize minimum(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    CRect frameAlone;
    // Grown from an empty client area, this is the size of the window's frame with nothing inside
    // it, which makes it a case of its own among the sizes. It is read from the running window,
    // before the loop shuts the application down.
    ASSERT_TRUE(AdjustWindowRectEx(&frameAlone, MainFrame()->GetStyle(), FALSE, MainFrame()->GetExStyle()));
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    const CSize sizes[] = {CSize(0, 0), CSize(1, 1), CSize(20, 20), CSize(100, 40), frameAlone.Size()};
    struct SShow
    {
        int stored;
        UINT shown;
    };
    // The three ways to store a minimised window come back as one, SW_SHOWMINIMIZED, which is also
    // the value written at the end.
    const SShow shows[] = {{SW_SHOWNORMAL, SW_SHOWNORMAL},
                           {SW_SHOWMINIMIZED, SW_SHOWMINIMIZED},
                           {SW_MINIMIZE, SW_SHOWMINIMIZED},
                           {SW_SHOWMINNOACTIVE, SW_SHOWMINIMIZED},
                           {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED}};
    for (const CSize& size : sizes) {
        for (const SShow& show : shows) {
            SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << ", show " << show.stored);
            ShutDownApplication();
            // Built from a corner and a size: 20 x 20 is stored as 100, 100, 120, 120.
            const CRect stored(CPoint(100, 100), size);
            profile.SetInt(CMainFrame::kPositionSection, "flags", 0);
            profile.SetInt(CMainFrame::kPositionSection, "showCmd", show.stored);
            profile.SetInt(CMainFrame::kPositionSection, "x1", stored.left);
            profile.SetInt(CMainFrame::kPositionSection, "y1", stored.top);
            profile.SetInt(CMainFrame::kPositionSection, "x2", stored.right);
            profile.SetInt(CMainFrame::kPositionSection, "y2", stored.bottom);
            ASSERT_TRUE(App().StartUp(SW_SHOWNORMAL));
            EXPECT_TRUE(MainFrame()->IsWindowVisible());
            WINDOWPLACEMENT wp;
            ASSERT_TRUE(MainFrame()->GetWindowPlacement(&wp));
            EXPECT_EQ(wp.showCmd, show.shown);
            // The normal position is where the window goes when restored, so the minimum can be
            // checked for the minimised and maximised states as well.
            const CRect normal = wp.rcNormalPosition;
            EXPECT_GE(normal.Width(), minimum.cx);
            EXPECT_GE(normal.Height(), minimum.cy);
            CRect onScreen;
            onScreen.IntersectRect(normal, screen);
            // A rectangle equal to its own intersection with the screen lies wholly on it.
            EXPECT_EQ(onScreen, normal);
            // Minimised or maximised, the window does not stand at its normal position, so the two
            // are compared for the normal state alone.
            if (show.shown == SW_SHOWNORMAL) {
                CRect window;
                MainFrame()->GetWindowRect(&window);
                EXPECT_EQ(window, normal);
                CRect client;
                MainFrame()->GetClientRect(&client);
                EXPECT_GT(client.Width(), 0);
                EXPECT_GT(client.Height(), 0);
            }
            // The end writes the window as it showed.
            MainFrame()->SendMessage(WM_CLOSE);
            App().DiscardMessages();
            // Compared with the place held to the minimum, not with the stored one: after one run
            // the settings no longer hold a size too small to show.
            const std::pair<const char*, int> written[] = {{"showCmd", static_cast<int>(show.shown)},
                                                           {"x1", normal.left},  {"y1", normal.top},
                                                           {"x2", normal.right}, {"y2", normal.bottom}};
            for (const auto& [key, value] : written)
                EXPECT_EQ(profile.GetInt(CMainFrame::kPositionSection, key, -1), value) << key;
        }
    }
    RestartApplication();
}

// The floating toolbar's frame asked to be smaller than a window can be is held to the minimum
// with a client area, shown; the end writes back the corner it showed at, and the next start
// shows it there again, held the same way.
TEST_F(MainFrameTest, TheFloatingToolBarIsNeverTooSmallToShow)
{
    SetScreenSizeOverride(1600, 1200);
    const CSize minimum(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    // Returns the window's place for further checks. The checks in it are EXPECTs because an
    // ASSERT can be used only in a function that returns nothing.
    const auto expectShownAtLeastTheMinimum = [&](CWnd* floating) {
        EXPECT_TRUE(floating->IsWindowVisible());
        CRect place;
        floating->GetWindowRect(&place);
        EXPECT_GE(place.Width(), minimum.cx);
        EXPECT_GE(place.Height(), minimum.cy);
        CRect client;
        floating->GetClientRect(&client);
        EXPECT_FALSE(client.IsRectEmpty());
        return place;
    };
    for (const CSize& size : {CSize(0, 0), CSize(1, 1), CSize(20, 20), CSize(100, 40)}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        // Floats the bar afresh at the same corner in each round, since the round before left it
        // at 700, 500.
        MainFrame()->DockControlBar(&MainFrame()->GetToolBar(), kDockFloating, CPoint(300, 200));
        CWnd* floating = MainFrame()->GetToolBar().GetFloatingFrame();
        ASSERT_NE(floating, nullptr);
        floating->MoveWindow(700, 500, size.cx, size.cy);
        const CRect place = expectShownAtLeastTheMinimum(floating);
        // The window grows to the right and downwards, so the corner asked for stays.
        EXPECT_EQ(place.TopLeft(), CPoint(700, 500));
        ShutDownApplication();
        EXPECT_EQ(profile.GetInt(CMainFrame::kToolBarStateSection, "ToolBarX", -1), place.left);
        EXPECT_EQ(profile.GetInt(CMainFrame::kToolBarStateSection, "ToolBarY", -1), place.top);
        ASSERT_TRUE(App().StartUp(SW_SHOWNORMAL));
        // The old frame ended with the application, so its pointer must be fetched again.
        floating = MainFrame()->GetToolBar().GetFloatingFrame();
        ASSERT_NE(floating, nullptr);
        EXPECT_EQ(expectShownAtLeastTheMinimum(floating).TopLeft(), place.TopLeft());
    }
    RestartApplication();
}

TEST_F(MainFrameTest, AFloatingToolBarStoredOffEveryScreenComesOntoIt)
{
    SetScreenSizeOverride(1600, 1200);
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    struct SCase
    {
        CPoint stored;
        CPoint corner;      // where the window's corner goes
        bool bottomRight;   // the corner meant: the bottom right one (else the top left)
    };
    // The bar's size is not known here, so each case compares the corner that is fixed. Stored too
    // far right and down, the bar ends with its bottom right at the screen's; too far left and up,
    // with its top left at 0, 0. The third case moves x and keeps its y of 300, and the last is on
    // the screen and stays.
    const SCase cases[] = {{CPoint(INT_MAX, INT_MAX), CPoint(1600, 1200), true},
                           {CPoint(INT_MIN, INT_MIN), CPoint(0, 0), false},
                           {CPoint(-2000000000, 300), CPoint(0, 300), false},
                           {CPoint(300, 200), CPoint(300, 200), false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x << "," << c.stored.y);
        // The running application would store its own corner at its end, over the values set here.
        ShutDownApplication();
        profile.SetInt(CMainFrame::kToolBarStateSection, "ToolBarDock", static_cast<int>(kDockFloating));
        profile.SetInt(CMainFrame::kToolBarStateSection, "ToolBarX", c.stored.x);
        profile.SetInt(CMainFrame::kToolBarStateSection, "ToolBarY", c.stored.y);
        ASSERT_TRUE(App().StartUp(SW_HIDE));
        const CWnd* floating = MainFrame()->GetToolBar().GetFloatingFrame();
        ASSERT_NE(floating, nullptr);
        CRect place;
        floating->GetWindowRect(&place);
        // Lower bounds, so that an empty window at the right corner does not pass.
        EXPECT_GT(place.Width(), 100);
        EXPECT_GT(place.Height(), 20);
        EXPECT_EQ(c.bottomRight ? place.BottomRight() : place.TopLeft(), c.corner);
        ShutDownApplication();
        // The corrected corner is written back, so an extreme value does not stay in the settings.
        EXPECT_EQ(profile.GetInt(CMainFrame::kToolBarStateSection, "ToolBarX", -1), place.left);
        EXPECT_EQ(profile.GetInt(CMainFrame::kToolBarStateSection, "ToolBarY", -1), place.top);
    }
    RestartApplication();
}

TEST_F(MainFrameTest, EveryEndStoresTheBarStateDefaultsIncluded)
{
    // Bars never moved: the state is stored all the same, as the placement is.
    CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    ShutDownApplication();
    // The corner at 100, 100 is stored although the toolbar is docked at the top and does not use
    // it.
    const std::pair<const char*, int> stored[] = {
        {"ToolBarVisible", 1}, {"ToolBarDock", static_cast<int>(kDockTop)}, {"ToolBarX", 100}, {"ToolBarY", 100},
        {"StatusBarVisible", 1}};
    for (const auto& [key, value] : stored) {
        EXPECT_TRUE(profile.Exists(CMainFrame::kToolBarStateSection, key)) << key;
        EXPECT_EQ(profile.GetInt(CMainFrame::kToolBarStateSection, key, -1), value) << key;
    }
    RestartApplication();
}

TEST_F(MainFrameTest, AboutTextsAndModuleFunctions)
{
    // Eight hex digits, lowest first, in groups of 3, 2 and 3. Each is added to the character '0',
    // so 8 and 9 come out as digits and the values from 10 to 15 as ':' to '?'. A value of 1
    // therefore begins with the 1.
    EXPECT_EQ(TessaroApp::SerialText(0xFEDCBA98), "SerialNr: 89:-;<-=>?");
    EXPECT_EQ(TessaroApp::SerialText(1), "SerialNr: 100-00-000");
    EXPECT_EQ(TessaroApp::SerialText(0xFFFFFFFF), "SerialNr: ??" "?-??" "-??" "?");
    // Heads 2 and 9 share a text here, while HeadLabel tells them apart as "R-STM" and "R-AFM".
    for (const auto& [head, text] : std::map<LONG, const char*>{{2, "Tessaro R-Line System"}, {9, "Tessaro R-Line System"},
                                                               {4, "Tessaro AFM System"}, {6, "Tessaro DFM System"},
                                                               {7, "Tessaro DFM System"}, {5, "Tessaro SPM System"}})
        EXPECT_EQ(TessaroApp::SystemText(head), text);

    // Cuts at the last separator, slash or backslash. With none the path comes back whole, and a
    // name right under the root gives an empty string, not "/".
    EXPECT_EQ(GetParentPath("/a/b/c.tqd"), "/a/b");
    EXPECT_EQ(GetParentPath("c.tqd"), "c.tqd");
    EXPECT_EQ(GetParentPath("C:\\x\\y"), "C:\\x");
    EXPECT_EQ(GetParentPath("/a"), "");

    const CString root = Environment().GetRoot();
    // An empty path and a folder that exists count as success. Missing parents are made on the
    // way, and a file in the place of a parent makes the call fail.
    EXPECT_TRUE(CreateDirectoryPath(""));
    EXPECT_TRUE(CreateDirectoryPath(root));
    EXPECT_TRUE(CreateDirectoryPath(root + "/n1/n2/n3"));
    EXPECT_TRUE(DirectoryExists(root + "/n1/n2/n3"));
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the next line uses it.
    std::ofstream(root + "/afile") << "x";
    EXPECT_FALSE(CreateDirectoryPath(root + "/afile/sub"));

    const CString data = root + "/missing-data";
    ::setenv("XDG_DATA_HOME", data.GetString(), 1);
    // The folder did not exist before: the call makes it as well as naming it. The second setting
    // leads to a plain file, where no folder can be made, so the answer is empty and one message
    // is shown.
    EXPECT_EQ(GetShellFolder(0x1C), data);
    EXPECT_TRUE(DirectoryExists(data));
    ::setenv("XDG_DATA_HOME", (root + "/afile").GetString(), 1);
    CMessageBoxResponder responder;
    EXPECT_EQ(GetShellFolder(0x1C), "");
    ASSERT_EQ(responder.GetRecords().size(), 1u);
    EXPECT_EQ(responder.GetRecords()[0].text, "SHGetFolderPath() returned not S_OK");
}

TEST_F(MainFrameTest, ColorPaletteCommandReplacesThePaletteOnlyOnOk)
{
    std::vector<int> events;
    struct SListener
    {
        std::vector<int>* events;
        void OnEvent(CEventInfo* info) { events->push_back(info->GetId()); }
    } listener{&events};
    App().AddListener(CEventListener(&listener, &SListener::OnEvent));
    ASSERT_EQ(App().GetColorPalette()->GetMode(), CColorPalette::kModeColor);
    // Cancel has to come first: it expects the colour mode to be still there, and OK changes it
    // for good.
    for (const int answer : {IDCANCEL, IDOK}) {
        // Runs while the SendMessage below is still inside the dialog; EndDialog is what lets that
        // call return.
        CModalScriptScope script([answer](CWnd* dialog, CModalLoop&) {
            auto* palette = dynamic_cast<CColorPaletteDlg*>(dialog);
            ASSERT_NE(palette, nullptr);
            // A copy is edited and handed to the dialog, so the application's own palette stays
            // untouched until the dialog is accepted.
            CColorPalette edited(palette->GetPalette());
            edited.SetMode(CColorPalette::kModeBW);
            palette->SetPalette(edited);
            palette->EndDialog(answer);
        });
        MainFrame()->SendMessage(WM_COMMAND, Cmd::ColorPalette, 0);
        EXPECT_EQ(App().GetColorPalette()->GetMode(), answer == IDOK ? CColorPalette::kModeBW : CColorPalette::kModeColor);
    }
    // The listener lives on this function's stack, so it must be taken off before the function
    // ends.
    App().RemoveListener(CEventListener(&listener, &SListener::OnEvent));
    // Two rounds but a single event: a cancelled dialog announces nothing.
    EXPECT_EQ(events, std::vector<int>({CAppServices::kPaletteReplaced}));
}

TEST_F(MainFrameTest, HeadCalibrationPanelOnlyWhenOffered)
{
    EXPECT_EQ(MainFrame()->GetHeadCalibPanel(), nullptr);
    ShutDownApplication();
    // Set while the application is down, so that the next start finds it and makes the panel.
    CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("Application", "ShowCalibPanel", 1);
    ASSERT_TRUE(App().StartUp(SW_HIDE));
    ASSERT_NE(MainFrame()->GetHeadCalibPanel(), nullptr);
    // The handle is kept because the panel object will be gone after the shutdown, while a plain
    // handle can still be asked about.
    const HWND panel = MainFrame()->GetHeadCalibPanel()->GetSafeHwnd();
    ASSERT_TRUE(MainFrame()->OpenMenuPopup(CMainFrame::kPanelsPopup));
    // Asked after the popup was opened, since the opening is what takes the item out when the
    // panel is not offered.
    EXPECT_NE(LoadMenu(kMainFrameResource)->GetMenuState(Cmd::HeadCalibPanel), kMenuItemMissing);
    EXPECT_TRUE(Update(Cmd::HeadCalibPanel).IsEnabled());
    MainFrame()->SendMessage(WM_COMMAND, Cmd::HeadCalibPanel, 0);
    EXPECT_TRUE(MainFrame()->GetHeadCalibPanel()->IsWindowVisible());
    // The frame's end takes the panel along.
    ShutDownApplication();
    EXPECT_FALSE(IsWindow(panel));
    RestartApplication();
}
} // namespace
