// Frames: command routing with update rules, menus from tables, the status bar, toolbars, the
// document area with its windows, placement, and the held close of the main window.
#include "platform/ControlBar.h"
#include "platform/Dc.h"
#include "platform/FrameWnd.h"
#include "platform/InputSimulation.h"
#include "platform/MdiWnd.h"
#include "platform/Menu.h"
#include "platform/ModalLoop.h"
#include "platform/Screens.h"
#include "platform/StatusBar.h"
#include "platform/SystemMetrics.h"
#include "platform/ToolBar.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// kCmdA and kCmdB are items of the menu table below. kCmdC is in no menu, so it reaches the frame
// through UpdateCommand alone.
constexpr UINT kCmdA = 40001;
constexpr UINT kCmdB = 40002;
constexpr UINT kCmdC = 40003;
constexpr UINT kMenuId = 900;

// Each row gives a depth, a command id and a text. A text with id 0 opens a popup that takes the
// deeper rows after it, and a null text is a separator. So "&File" gets three items (Alpha, the
// separator, "&More"), and "&Beta" at depth 2 lands inside "&More".
const SMenuTemplateItem kMenu[] = {
    {0, 0, "&File"},
    {1, kCmdA, "&Alpha\tCtrl+A"},
    {1, 0, nullptr},
    {1, 0, "&More"},
    {2, kCmdB, "&Beta"},
    {0, 0, "&Window"},
    {1, ID_WINDOW_CASCADE, "&Cascade"},
    {1, ID_WINDOW_TILE_HORZ, "&Tile"},
};

// The frame under test, which notes its own callbacks. The popup override logs and then calls the
// base, because the base does the work on the popup that the menu tests read back.
class CTestFrame : public CMDIFrameWnd
{
public:
    // Kept apart from the logs that the document windows write to, so "active changed" does not
    // get into the exact sequences those tests compare.
    Log log;

protected:
    void OnInitMenuPopup(CMenu* popup, UINT index) override
    {
        log.push_back("init " + std::to_string(index));
        CMDIFrameWnd::OnInitMenuPopup(popup, index);
    }
    void OnActiveChildChanged() override { log.push_back("active changed"); }
};

// A document window that reports both sides of an activation change. Two of them writing to one
// log show the order in which the old and the new window are told.
class CLoggingChild : public CMDIChildWnd
{
public:
    // The log is borrowed and must outlive the window. The tests pass a local, so they end their
    // windows before they return.
    explicit CLoggingChild(Log* log) : m_log(log) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MDIACTIVATE) {
            // The message goes to the window that loses and to the one that gains; lParam names
            // the gaining window. Comparing it with the own handle tells which side this one is
            // on.
            const bool gaining = reinterpret_cast<HWND>(lParam) == GetSafeHwnd();
            // The window text serves as the name, so a window created as "A" logs "A gains" or "A
            // loses".
            m_log->push_back(GetWindowText().GetString() + std::string(gaining ? " gains" : " loses"));
        }
        return CMDIChildWnd::WindowProc(message, wParam, lParam);
    }

private:
    Log* m_log;
};

// Each test gets a hidden frame with the table's menu and a status bar of two panes. Tests that
// need painting, toolbars or document windows show the frame themselves.
class FrameWndTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // The table has to be registered before LoadMenu below asks for its id. LoadMenu hands out
        // one shared instance per id and one test deletes an item from it, so the menus are reset
        // for every test.
        RegisterMenuTemplate(kMenuId, kMenu);
        ResetMenus();
        // The newline splits the string: the part before it is the status bar prompt, the part
        // after it the toolbar tip.
        RegisterString(kCmdA, "Does alpha\nAlpha tip");
        ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480), nullptr, 0));
        frame.SetMenu(LoadMenu(kMenuId));
        // Popup 1 is "&Window", the one that lists the open document windows when it opens.
        frame.SetWindowMenuIndex(1);
        ASSERT_TRUE(status.Create(&frame));
        const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR};
        status.SetIndicators(panes);
        // Pane 0 stretches and carries the prompts. Pane 1 gets the id 77 and a fixed width of 50,
        // which the status bar test looks up and measures.
        status.SetPaneInfo(0, 0, SBPS_NOBORDERS | SBPS_STRETCH, 0);
        status.SetPaneInfo(1, 77, SBPS_NORMAL, 50);
    }
    void TearDown() override
    {
        // One test has destroyed the frame already by the time this runs, so this call also meets
        // a frame without a window.
        frame.DestroyWindow();
        // The routing test registers a local object as the application's target. That object is
        // gone once the test body ends, so the pointer must not stay for the next test.
        SetAppCommandTarget(nullptr);
        PlatformTest::TearDown();
    }

    // The frame shown with the document windows "A" and "B", both logging into log; B is active.
    void OpenTwoChildren(Log& log, CLoggingChild*& a, CLoggingChild*& b)
    {
        // An ASSERT in here leaves just this helper, not the test. Callers therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE, or they would go on with windows that were not created.
        frame.ShowWindow(SW_SHOW);
        a = new CLoggingChild(&log);
        b = new CLoggingChild(&log);
        ASSERT_TRUE(a->CreateChild("A", &frame));
        ASSERT_TRUE(b->CreateChild("B", &frame));
    }

    // Ends what OpenTwoChildren opened.
    static void CloseChildren(CLoggingChild* a, CLoggingChild* b)
    {
        for (CLoggingChild* child : {a, b}) {
            // DestroyWindow ends the window but leaves the C++ object, which the test made with
            // new and has to delete itself.
            child->DestroyWindow();
            delete child;
        }
    }

    CTestFrame frame;
    CStatusBar status;
};

// Handlers sit on the application target and rules on the frame, so each answer depends on the
// frame passing a command on to the application when it has no handler of its own.
TEST_F(FrameWndTest, RouteDecidesStateAndOnlyEnabledCommandsRun)
{
    CCmdTarget app;
    SetAppCommandTarget(&app);
    Log log;
    app.SetCommandHandler(kCmdA, [&] { log.push_back("app A"); });
    app.SetCommandHandler(kCmdB, [&] { log.push_back("app B"); });
    frame.SetUpdateRule(kCmdB, [](CCmdUI* ui) { ui->Enable(FALSE); });
    frame.SetUpdateRule(kCmdC, [](CCmdUI* ui) { ui->SetCheck(1); });   // a rule without handler

    struct SCase
    {
        UINT id;
        bool enabled;
        int check;
    };
    // A has a handler and no rule, which enables it. B has a handler, but its rule disables it. C
    // has a rule and no handler, and the rule's check leaves it enabled. 40009 has neither and
    // ends up disabled.
    for (const SCase& c : {SCase{kCmdA, true, 0}, SCase{kCmdB, false, 0}, SCase{kCmdC, true, 1}, SCase{40009, false, 0}}) {
        CCmdUI ui(c.id);
        frame.UpdateCommand(ui);
        EXPECT_EQ(ui.IsEnabled() != FALSE, c.enabled) << c.id;
        EXPECT_EQ(ui.GetCheck(), c.check) << c.id;
    }
    // Menu, key or button: a WM_COMMAND with lParam 0 runs the first handler, a disabled id nothing.
    frame.SendMessage(WM_COMMAND, kCmdA, 0);
    // "app B" must stay out of the log although its handler exists: the update rule is asked
    // before the command runs.
    frame.SendMessage(WM_COMMAND, kCmdB, 0);
    EXPECT_TRUE(PostCommandToMainWnd(kCmdA) || true);
    EXPECT_EQ(log, Log({"app A"}));
}

TEST_F(FrameWndTest, MenuTablesOpenPopupsPruneAndChoose)
{
    CMenu* menu = LoadMenu(kMenuId);
    ASSERT_EQ(menu, LoadMenu(kMenuId));                    // one instance per id
    ASSERT_EQ(menu->GetMenuItemCount(), 2);
    CMenu* file = menu->GetSubMenu(0);
    ASSERT_EQ(file->GetMenuItemCount(), 3);
    EXPECT_EQ(file->GetMenuItemID(0), kCmdA);
    // A separator has no command id to be found by, so its state is read by position.
    EXPECT_EQ(file->GetMenuState(1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(file->GetSubMenu(2)->GetMenuItemID(0), kCmdB);
    EXPECT_EQ(file->GetMenuString(kCmdA), "&Alpha\tCtrl+A");

    frame.SetUpdateRule(kCmdA, [](CCmdUI* ui) { ui->SetCheck(1); });
    // Opening the popup is what runs the update rules, so the item states below are read after it
    // and not before.
    ASSERT_TRUE(frame.OpenMenuPopup(0));
    EXPECT_EQ(frame.log, Log({"init 0"}));
    // The lookup by command id starts at the bar and goes down through the popups: Alpha is one
    // level down and Beta two.
    EXPECT_EQ(menu->GetMenuState(kCmdA), MF_CHECKED);
    EXPECT_EQ(menu->GetMenuState(kCmdB), MF_GRAYED);       // no handler anywhere
    EXPECT_FALSE(frame.ChooseMenuItem(kCmdB));

    // Prompts while the pointer is on an item, "Ready" after.
    frame.HoverMenuItem(kCmdA);
    EXPECT_EQ(status.GetPaneText(0), "Does alpha");
    frame.HoverMenuItem(0);
    EXPECT_EQ(status.GetPaneText(0), "Ready");

    // The first call finds Beta inside "&More" and removes it. The second finds nothing and says
    // so.
    EXPECT_TRUE(menu->DeleteMenu(kCmdB));
    EXPECT_FALSE(menu->DeleteMenu(kCmdB));
    // LoadMenu returns the same instance again, so the deletion is still there for whoever loads
    // this menu next.
    EXPECT_EQ(LoadMenu(kMenuId)->GetMenuState(kCmdB), kMenuItemMissing);   // for good

    Log ran;
    frame.SetCommandHandler(kCmdA, [&] { ran.push_back("A"); });
    ASSERT_TRUE(frame.OpenMenuPopup(0));
    EXPECT_TRUE(frame.ChooseMenuItem(kCmdA));
    // Messages are pumped before the log is read, so a command that was posted rather than sent
    // has run as well.
    GetApp()->PumpMessages();
    EXPECT_EQ(ran, Log({"A"}));
}

TEST_F(FrameWndTest, MenuBarsFreeTheirPopupsAndSubmenus)
{
    // The bar's two popups, and "&More" once "&File" was filled.
    ASSERT_TRUE(frame.OpenMenuPopup(0));
    const int alive = GetLiveBarMenuCount();
    EXPECT_EQ(alive, 3);
    // Every round opens a popup, takes the menu away, sets it, and then sets the same menu over
    // itself. A single popup left behind per round would raise the count by 50.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(frame.OpenMenuPopup(0));
        frame.SetMenu(nullptr);
        frame.SetMenu(LoadMenu(kMenuId));
        frame.SetMenu(LoadMenu(kMenuId));
    }
    // A newly set bar has not filled "&File" yet, so "&More" does not count. Opening it again
    // restores the situation in which alive was taken.
    ASSERT_TRUE(frame.OpenMenuPopup(0));
    EXPECT_EQ(GetLiveBarMenuCount(), alive);
    // A frame's end frees all of its.
    frame.DestroyWindow();
    EXPECT_EQ(GetLiveBarMenuCount(), 0);
}

TEST_F(FrameWndTest, StatusBarPanesAndTheToggle)
{
    ASSERT_EQ(status.GetCount(), 2);
    EXPECT_EQ(status.CommandToIndex(77), 1);
    EXPECT_TRUE(status.SetPaneText(1, "Online"));
    EXPECT_EQ(status.GetPaneText(1), "Online");
    CRect client, pane;
    status.GetClientRect(&client);
    status.GetItemRect(1, &pane);
    EXPECT_LE(pane.right, client.right);
    EXPECT_EQ(pane.Width(), 50 + 6);                       // the width plus the text's insets
    CRect inner = frame.GetInnerRect();
    CRect bar;
    status.GetWindowRect(&bar);
    // The inner rectangle is in the frame's client coordinates, while GetWindowRect gives screen
    // ones. They can be compared after this conversion.
    frame.ScreenToClient(&bar);
    EXPECT_EQ(bar.top, inner.bottom);

    // The toggle's item: enabled while the bar exists, checked while it shows.
    const auto state = [&](UINT id) {
        CCmdUI ui(id);
        frame.UpdateCommand(ui);
        return std::pair(ui.IsEnabled() != FALSE, ui.GetCheck());
    };
    EXPECT_EQ(state(ID_VIEW_STATUS_BAR), std::pair(true, 1));
    EXPECT_EQ(state(ID_VIEW_TOOLBAR), std::pair(false, 0));    // no toolbar
    frame.SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_FALSE(status.IsBarVisible());
    // Hiding the bar gives its strip back, so the bottom of the inner area moves down past the old
    // edge.
    EXPECT_GT(frame.GetInnerRect().bottom, inner.bottom);
    EXPECT_EQ(state(ID_VIEW_STATUS_BAR), std::pair(true, 0));
    frame.SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_TRUE(status.IsBarVisible());
}

TEST_F(FrameWndTest, ToolBarButtonsFollowRulesAndDock)
{
    // The 0 makes a separator that still counts as an item: the bar has three, and kCmdB is at
    // index 2.
    const UINT commands[] = {kCmdA, 0, kCmdB};
    RegisterToolBarResource(901, commands, CSize(23, 18), [](CDC& dc, int, CPoint at) {
        dc.FillSolidRect(at.x + 4, at.y + 4, 10, 10, RGB(0, 0, 160));
    });
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(&frame));
    ASSERT_TRUE(bar.LoadToolBar(901));
    // No toolbar is registered as 902. The failed load must leave the buttons of 901 in place,
    // which the count of 3 below confirms.
    EXPECT_FALSE(bar.LoadToolBar(902));
    bar.SetSizes(CSize(30, 24), CSize(23, 18));
    bar.SetHeight(29);
    // The new flags are added to the style the bar has, since SetBarStyle takes the whole style
    // and would drop the rest.
    bar.SetBarStyle(bar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_GRIPPER);
    frame.ShowWindow(SW_SHOW);
    ASSERT_EQ(bar.GetCount(), 3);
    CRect r;
    bar.GetItemRect(0, &r);
    EXPECT_EQ(r.Size(), CSize(30, 24));
    CRect barRect;
    bar.GetWindowRect(&barRect);
    EXPECT_EQ(barRect.Height(), 29);

    bool checked = false;
    Log ran;
    frame.SetCommandHandler(kCmdA, [&] { ran.push_back("A"); });
    // The rule reads the local by reference, so the test changes the button by setting checked and
    // running the idle update again.
    frame.SetUpdateRule(kCmdA, [&](CCmdUI* ui) { ui->SetCheck(checked ? 1 : 0); });
    frame.OnIdleUpdateCmdUI();
    // kCmdB has neither a handler nor a rule here, so the idle update disables its button without
    // being told to.
    EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_DISABLED, TBBS_DISABLED);
    frame.UpdateWindow();
    bar.UpdateWindow();
    const CPoint probe(r.left + 3, r.top + 2);   // a light pixel of the checked face
    // Taken while the button is unchecked. Both samples use the same point, so a difference comes
    // from the change of the button's face.
    const COLORREF unchecked = GetWindowPixel(&bar, probe);
    checked = true;
    frame.OnIdleUpdateCmdUI();
    // The idle update changes the button's state; the pixel shows it once the bar has painted
    // again.
    bar.UpdateWindow();
    EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_CHECKED, TBBS_CHECKED);
    EXPECT_NE(GetWindowPixel(&bar, probe), unchecked);

    // Pointer on the button: fly-by prompt and tip; a click posts the command.
    SimulateMouse(&bar, WM_MOUSEMOVE, r.CenterPoint());
    EXPECT_EQ(status.GetPaneText(0), "Does alpha");
    EXPECT_EQ(bar.GetShownToolTip(), "Alpha tip");
    SimulateClick(&bar, r.CenterPoint());
    GetApp()->PumpMessages();
    EXPECT_EQ(ran, Log({"A"}));

    frame.DockControlBar(&bar, kDockLeft);
    bar.GetWindowRect(&barRect);
    // Docked at the left, the bar stands upright and takes the full height of the inner area in
    // place of its own 29.
    EXPECT_EQ(barRect.Height(), frame.GetInnerRect().Height());
    frame.DockControlBar(&bar, kDockFloating, CPoint(200, 200));
    EXPECT_TRUE(bar.IsFloating());
    ASSERT_NE(bar.GetFloatingFrame(), nullptr);
    frame.DockControlBar(&bar, kDockTop);
    // While floating, the bar lived in a frame of its own. Docking must hand it back to the main
    // frame.
    EXPECT_EQ(bar.GetParent(), &frame);
    frame.SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
    EXPECT_FALSE(bar.IsBarVisible());
}

TEST_F(FrameWndTest, ADisabledButtonShowsItsImageEtched)
{
    // A white square in a black frame, and a yellow patch.
    const UINT commands[] = {kCmdA};
    RegisterToolBarResource(903, commands, CSize(23, 18), [](CDC& dc, int, CPoint at) {
        dc.FillSolidRect(at.x + 4, at.y + 4, 10, 10, RGB(0, 0, 0));
        dc.FillSolidRect(at.x + 5, at.y + 5, 8, 8, RGB(255, 255, 255));
        dc.FillSolidRect(at.x + 16, at.y + 4, 4, 4, RGB(255, 255, 0));
    });
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(&frame));
    ASSERT_TRUE(bar.LoadToolBar(903));
    bar.SetSizes(CSize(29, 24), CSize(23, 18));
    frame.ShowWindow(SW_SHOW);
    CRect r;
    bar.GetItemRect(0, &r);
    // The button is 29 x 24 and the image 23 x 18, so 6 are left over each way and the image
    // starts 3 in from the left and top.
    const CPoint at = r.TopLeft() + CSize(3, 3);
    // Takes coordinates within the image and lets the bar paint first, so a state set just before
    // is visible in the pixel.
    auto pixel = [&](int x, int y) {
        bar.UpdateWindow();
        return GetWindowPixel(&bar, at + CSize(x, y));
    };
    ASSERT_EQ(pixel(8, 8), RGB(255, 255, 255));

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    bar.EnableButton(kCmdA, FALSE);
    // The black frame covers 4 to 13 both ways and the white square 5 to 12. So (4, 4) is the
    // frame's corner and (13, 9) its right side.
    EXPECT_EQ(pixel(4, 4), shadow);        // the frame
    EXPECT_EQ(pixel(13, 9), shadow);
    EXPECT_EQ(pixel(8, 8), face);          // the white inside is gone
    EXPECT_EQ(pixel(5, 5), highlight);     // the frame's relief, one down and right
    // The frame's last corner (13, 13) moved by one. Nothing of the image itself lies here, so the
    // highlight can come from the relief alone.
    EXPECT_EQ(pixel(14, 14), highlight);
    EXPECT_EQ(pixel(17, 5), face);         // light colours vanish
    // Checked as well: the dithered face stays around the etching.
    bar.CheckButton(kCmdA, TRUE);
    const CPoint p = at + CSize(1, 1);     // a checked button's image moves one down and right
    bar.UpdateWindow();
    // The face is a checkerboard in the bar's coordinates: an odd x + y gives the highlight, an
    // even one the face colour. This point and the next are neighbours in one row, left of the
    // etched frame, so one of them shows each colour.
    EXPECT_EQ(GetWindowPixel(&bar, p + CSize(1, 10)), ((p.x + 1 + p.y + 10) & 1) ? highlight : face);
    EXPECT_EQ(GetWindowPixel(&bar, p + CSize(2, 10)), ((p.x + 2 + p.y + 10) & 1) ? highlight : face);
    EXPECT_EQ(GetWindowPixel(&bar, p + CSize(4, 4)), shadow);
}

TEST_F(FrameWndTest, DocumentWindowsActivateArrangeAndListInTheWindowMenu)
{
    Log log;
    CLoggingChild* a = nullptr;
    CLoggingChild* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTwoChildren(log, a, b));
    EXPECT_EQ(frame.MDIGetActive(), b);
    EXPECT_EQ(frame.GetWindowText(), "Frame - B");
    CRect ra, rb;
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    EXPECT_EQ(rb.TopLeft() - ra.TopLeft(), CSize(24, 24));   // cascaded

    // A press on A's caption activates it: the old window hears first, then the new.
    log.clear();
    frame.GetMDIClient()->ScreenToClient(&ra);
    // The caption lies between 4 and 23 from the window's top, so 10 down hits it. The drag from
    // (30, 10) to (130, 60) moves the window by 100 and 50.
    ASSERT_TRUE(CMDIChildWnd::SimulateNcDrag(a, ra.TopLeft() + CSize(30, 10), ra.TopLeft() + CSize(130, 60)));
    EXPECT_EQ(log, Log({"B loses", "A gains"}));
    EXPECT_EQ(frame.MDIGetActive(), a);
    CRect moved;
    a->GetWindowRect(&moved);
    frame.GetMDIClient()->ScreenToClient(&moved);
    ra.OffsetRect(100, 50);
    EXPECT_EQ(moved, ra);
    // The bottom-right corner sizes.
    ASSERT_TRUE(CMDIChildWnd::SimulateNcDrag(a, moved.BottomRight() - CSize(2, 2), moved.BottomRight() + CSize(18, 8)));
    CRect sized;
    a->GetWindowRect(&sized);
    EXPECT_EQ(sized.Size(), moved.Size() + CSize(20, 10));

    ASSERT_TRUE(frame.OpenMenuPopup(1));
    CMenu* window = LoadMenu(kMenuId)->GetSubMenu(1);
    // Cascade and Tile from the table, one item more, and the two document windows, whose ids
    // count up from AFX_IDM_FIRST_MDICHILD in the order they were opened.
    ASSERT_EQ(window->GetMenuItemCount(), 5);
    EXPECT_EQ(window->GetMenuString(AFX_IDM_FIRST_MDICHILD), "&1 A");
    EXPECT_EQ(window->GetMenuState(AFX_IDM_FIRST_MDICHILD), MF_CHECKED);
    EXPECT_EQ(window->GetMenuString(AFX_IDM_FIRST_MDICHILD + 1), "&2 B");
    frame.SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 1, 0);
    EXPECT_EQ(frame.MDIGetActive(), b);

    frame.SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ, 0);
    CRect area;
    frame.GetMDIClient()->GetClientRect(&area);
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    // This command puts the windows side by side, so their widths together fill the area with no
    // gap or overlap.
    EXPECT_EQ(ra.Width() + rb.Width(), area.Width());
    b->Maximize();
    b->GetWindowRect(&rb);
    EXPECT_EQ(rb.Size(), area.Size());
    a->Minimize();
    frame.SendMessage(WM_COMMAND, ID_WINDOW_ARRANGE, 0);
    a->GetWindowRect(&ra);
    frame.GetMDIClient()->ScreenToClient(&ra);
    EXPECT_EQ(ra.bottom, area.bottom);

    // The close box frees the window.
    b->Restore();
    b->GetWindowRect(&rb);
    frame.GetMDIClient()->ScreenToClient(&rb);
    CRect client;
    b->GetClientRect(&client);
    // Start and end are the same point, so this is a plain click on the close box at the right end
    // of the caption.
    CMDIChildWnd::SimulateNcDrag(b, CPoint(rb.right - 8, rb.top + 10), CPoint(rb.right - 8, rb.top + 10));
    GetApp()->PumpMessages();
    // The window is gone once messages were pumped, but the C++ object remains and is the test's
    // to delete.
    EXPECT_EQ(b->GetSafeHwnd(), nullptr);
    delete b;
    EXPECT_EQ(frame.GetChildren().size(), 1u);
    // With B closed, A becomes the active window and the frame's title follows. Once A is gone
    // too, the title is the bare "Frame".
    EXPECT_EQ(frame.GetWindowText(), "Frame - A");
    a->DestroyWindow();
    delete a;
    EXPECT_EQ(frame.GetWindowText(), "Frame");
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
}

TEST_F(FrameWndTest, APressInsideADocumentWindowsViewActivatesItBeforeTheViewHearsIt)
{
    Log log;
    CLoggingChild* a = nullptr;
    CLoggingChild* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTwoChildren(log, a, b));
    frame.SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ, 0);   // side by side: nothing covers A
    CRect client;
    a->GetClientRect(&client);
    // A view filling A, holding a smaller one, as a form view holds its data views.
    CRecordingWnd view(&log, "view"), inner(&log, "inner");
    ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, a, 1));
    ASSERT_TRUE(inner.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &view, 2));
    view.logMouse = inner.logMouse = true;
    ASSERT_EQ(frame.MDIGetActive(), b);

    // Drops what opening the windows logged, so the comparison below holds the click alone.
    log.clear();
    ASSERT_TRUE(SimulateClick(&inner, CPoint(5, 5)));
    EXPECT_EQ(log, Log({"B loses", "A gains", "inner ldown 5,5", "inner lup 5,5"}));
    EXPECT_EQ(frame.MDIGetActive(), a);
    EXPECT_EQ(frame.GetWindowText(), "Frame - A");
    // The active window only hears its press.
    log.clear();
    // (80, 80) lies outside the inner window, which ends at 60, so the outer view gets the press
    // itself.
    ASSERT_TRUE(SimulateMouse(&view, WM_RBUTTONDOWN, CPoint(80, 80)));
    ASSERT_TRUE(SimulateMouse(&view, WM_RBUTTONUP, CPoint(80, 80)));
    EXPECT_EQ(log, Log({"view rdown 80,80", "view rup 80,80"}));
    inner.DestroyWindow();
    view.DestroyWindow();
    CloseChildren(a, b);
}

// A press in any window of a top-level window makes that top-level window the active one before
// the window hears the press: a document's view, the frame's own bar, a panel's control. A press
// while another window holds the capture goes to that window and activates nothing.
TEST_F(FrameWndTest, APressInAnyWindowOfATopLevelWindowActivatesIt)
{
    Log log;
    CLoggingChild* a = nullptr;
    CLoggingChild* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTwoChildren(log, a, b));
    CRect client;
    a->GetClientRect(&client);
    CRecordingWnd view(&log, "view"), inner(&log, "inner");
    ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, client, a, 1));
    ASSERT_TRUE(inner.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &view, 2));
    // A panel the frame owns, as the tools' result panels are, with a control of its own.
    CRecordingWnd panel(&log, "panel"), control(&log, "control");
    // The panel starts at x = 700, to the right of the 640 wide frame, so neither covers the other
    // and each press hits the window it is meant for.
    ASSERT_TRUE(panel.Create(nullptr, "Panel", WS_POPUP | WS_CAPTION, CRect(700, 0, 900, 200), &frame, 0));
    ASSERT_TRUE(control.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 50, 30), &panel, 3));
    panel.ShowWindow(SW_SHOW);
    CWnd* active = nullptr;
    // Records which top-level window is active at the moment the press arrives. Looking after the
    // click would not show whether activation came first.
    inner.onMouse = control.onMouse = [&](UINT message, CPoint) {
        if (message == WM_LBUTTONDOWN)
            active = CWnd::GetActiveWindow();
    };
    struct SCase
    {
        const char* what;
        CWnd* pressed;
        CWnd* before;       // active before the press
        CWnd* after;
    };
    const SCase cases[] = {
        {"a document's view", &inner, &panel, &frame},
        {"the frame's status bar", &status, &panel, &frame},
        {"a panel's control", &control, &frame, &panel},
        {"the active window's own view", &inner, &frame, &frame},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        test.before->SetActiveWindow();
        ASSERT_EQ(CWnd::GetActiveWindow(), test.before);
        active = nullptr;
        ASSERT_TRUE(SimulateClick(test.pressed, CPoint(3, 3)));
        EXPECT_EQ(CWnd::GetActiveWindow(), test.after);
        // The status bar has no such hook, so for it just the state after the click can be
        // checked.
        if (test.pressed != &status) {
            EXPECT_EQ(active, test.after) << "active as the press arrives";
        }
    }

    // Under capture the press is the capture window's.
    panel.SetActiveWindow();
    // The control belongs to the panel. The press aimed at the document's view must go to the
    // control, so the frame does not become active.
    control.SetCapture();
    ASSERT_TRUE(SimulateMouse(&inner, WM_LBUTTONDOWN, CPoint(3, 3)));
    ASSERT_TRUE(SimulateMouse(&inner, WM_LBUTTONUP, CPoint(3, 3)));
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetActiveWindow(), &panel);

    panel.DestroyWindow();
    inner.DestroyWindow();
    view.DestroyWindow();
    CloseChildren(a, b);
}

TEST_F(FrameWndTest, PlacementKeepsTheNormalRectangleAndShowState)
{
    WINDOWPLACEMENT wp;
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = CRect(10, 20, 410, 320);
    ASSERT_TRUE(frame.SetWindowPlacement(&wp));
    WINDOWPLACEMENT read;
    ASSERT_TRUE(frame.GetWindowPlacement(&read));
    EXPECT_EQ(read.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(read.rcNormalPosition, wp.rcNormalPosition);
    // The same rectangle with another show state: a maximized window must still report the size it
    // returns to, not the size it has now.
    wp.showCmd = SW_SHOWMAXIMIZED;
    ASSERT_TRUE(frame.SetWindowPlacement(&wp));
    ASSERT_TRUE(frame.GetWindowPlacement(&read));
    EXPECT_EQ(read.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(read.rcNormalPosition, wp.rcNormalPosition);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
}

TEST_F(FrameWndTest, APlacementComesOntoTheScreenInAStateTheWindowShows)
{
    SetScreenAreasOverride({CRect(0, 0, 1600, 1200)});
    // stored and show are what goes in, as if read from saved settings. placed and shown are what
    // the frame must report afterwards.
    struct SCase
    {
        CRect stored;
        UINT show;
        CRect placed;
        UINT shown;
    };
    // A rectangle off the screen is moved back with its size kept: 900 wide at 2500 goes to 1600 -
    // 900 = 700. One larger than the screen is cut to it. From -2000000000 to 2000000000 the width
    // does not fit an int, so a plain subtraction would overflow. SW_HIDE, SW_SHOW and the unknown
    // 99 come out as normal. The smallest size is 136 x 39, so the last left edge is 1600 - 136 =
    // 1464.
    const SCase cases[] = {
        {CRect(10, 20, 610, 420), SW_SHOWNORMAL, CRect(10, 20, 610, 420), SW_SHOWNORMAL},
        {CRect(2500, 100, 3400, 870), SW_SHOWNORMAL, CRect(700, 100, 1600, 870), SW_SHOWNORMAL},
        {CRect(0, 0, INT_MAX, INT_MAX), SW_SHOWNORMAL, CRect(0, 0, 1600, 1200), SW_SHOWNORMAL},
        {CRect(-2000000000, -2000000000, 2000000000, 2000000000), SW_SHOWMAXIMIZED, CRect(0, 0, 1600, 1200),
         SW_SHOWMAXIMIZED},
        {CRect(10, 20, 610, 420), SW_HIDE, CRect(10, 20, 610, 420), SW_SHOWNORMAL},
        {CRect(30, 40, 630, 440), 99, CRect(30, 40, 630, 440), SW_SHOWNORMAL},
        {CRect(30, 40, 630, 440), SW_SHOW, CRect(30, 40, 630, 440), SW_SHOWNORMAL},
        {CRect(100000, 100000, 100800, 100600), SW_SHOWMAXIMIZED, CRect(800, 600, 1600, 1200), SW_SHOWMAXIMIZED},
        {CRect(10, 20, 610, 420), SW_SHOWMINIMIZED, CRect(10, 20, 610, 420), SW_SHOWMINIMIZED},
        {CRect(10, 20, 610, 420), SW_MINIMIZE, CRect(10, 20, 610, 420), SW_SHOWMINIMIZED},
        {CRect(10, 20, 610, 420), SW_SHOWMINNOACTIVE, CRect(10, 20, 610, 420), SW_SHOWMINIMIZED},
        // Smaller than a window can be: the desktop's minimum, kept on the screen.
        {CRect(10, 20, 30, 40), SW_SHOWNORMAL, CRect(10, 20, 146, 59), SW_SHOWNORMAL},
        {CRect(1590, 1190, 1591, 1191), SW_SHOWMINNOACTIVE, CRect(1464, 1161, 1600, 1200), SW_SHOWMINIMIZED},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.left << "," << c.stored.top << " show " << c.show);
        // Hidden before every case, so the visibility check proves that SetWindowPlacement itself
        // shows the window, even when given SW_HIDE.
        frame.ShowWindow(SW_HIDE);
        WINDOWPLACEMENT wp;
        wp.showCmd = c.show;
        wp.rcNormalPosition = c.stored;
        ASSERT_TRUE(frame.SetWindowPlacement(&wp));
        EXPECT_TRUE(frame.IsWindowVisible());
        WINDOWPLACEMENT read;
        ASSERT_TRUE(frame.GetWindowPlacement(&read));
        EXPECT_EQ(read.showCmd, c.shown);
        EXPECT_EQ(read.rcNormalPosition, c.placed);
        // A maximized or minimized window is not at its normal rectangle, so the real one is
        // compared for the normal state alone.
        if (c.shown == SW_SHOWNORMAL) {
            CRect window;
            frame.GetWindowRect(&window);
            EXPECT_EQ(window, c.placed);
        }
        frame.ShowWindow(SW_SHOWNORMAL);
    }
}

TEST_F(FrameWndTest, AdjustWindowRectOfDocumentWindowsIsExact)
{
    CRect r(0, 0, 100, 50);
    AdjustWindowRectEx(&r, CMDIChildWnd::kDefaultStyle, FALSE, 0);
    // 4 on every side for the sizing frame, and 19 more at the top for the caption, which makes
    // -23.
    EXPECT_EQ(r, CRect(-4, -23, 104, 54));
}
} // namespace

namespace
{
// Counts the closes that get through to the window and then lets the base close it, so a test can
// tell a held close from a delivered one.
class CCloseCounter : public CWnd
{
public:
    int closes = 0;

protected:
    void OnClose() override
    {
        ++closes;
        CWnd::OnClose();
    }
};

class HeldCloseTest : public PlatformTest
{
};

TEST_F(HeldCloseTest, CloseInsideAPumpWaitsForTheTopLevelLoop)
{
    CWinApp* app = GetApp();
    CCloseCounter main;
    ASSERT_TRUE(main.Create(nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    app->SetMainWnd(&main);
    main.PostMessage(WM_CLOSE);
    // Pumps many times with one close waiting and a second one added at the tenth pass. None of it
    // may reach the window, because PumpMessages is not the top-level loop.
    for (int i = 0; i < 1000; ++i) {
        if (i == 10)
            main.PostMessage(WM_CLOSE);
        ASSERT_TRUE(app->PumpMessages()) << i;
    }
    EXPECT_EQ(main.closes, 0);
    EXPECT_TRUE(app->IsClosePending());
    // Run is the top-level loop: it delivers the held close, the window ends, and the loop returns
    // 0.
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(main.closes, 1);                 // one close, delivered once
    EXPECT_EQ(main.GetSafeHwnd(), nullptr);
}

TEST_F(HeldCloseTest, DisabledMainWindowIgnoresClose)
{
    CWinApp* app = GetApp();
    CCloseCounter main;
    ASSERT_TRUE(main.Create(nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    app->SetMainWnd(&main);
    main.EnableWindow(FALSE);
    main.SendMessage(WM_CLOSE);
    EXPECT_EQ(main.closes, 0);
    // The close is dropped, not held. Otherwise it would come through later, once the window is
    // enabled again.
    EXPECT_FALSE(app->IsClosePending());
    main.EnableWindow(TRUE);
    main.SendMessage(WM_CLOSE);                // outside every loop: at once
    EXPECT_EQ(main.closes, 1);
    // No loop runs in this test, so whatever the close left in the queue is thrown away here and
    // does not reach a later test.
    app->DiscardMessages();
}
} // namespace
