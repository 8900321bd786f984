// The main window's menus by the keyboard: Alt and a title's letter, F10 and the arrows, Enter
// and the items' letters, Escape; the main window's keys beside them.
#include "app/MainFrame.h"
#include "app/resources/CommandIds.h"
#include "platform/InputSimulation.h"
#include "platform/ModalLoop.h"
#include "platform/WinApp.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/TessaroTest.h"
#include "views/ViewPanel.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Drives the main window's menu bar with simulated keys and, after a step, asks the frame which
// popup is open, which title is selected and which item is active. Popups and titles are indexes
// into the bar, with -1 for none. The fixture shows and activates the frame before each test, and
// Leave brings both indexes back to -1 so that one case does not start inside the menu of the one
// before. Where a chosen item runs a command, the tests call RunFor before they look at its
// effect.
class MainFrameMenuKeysTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        MainFrame()->ShowWindow(SW_SHOW);
        MainFrame()->SetActiveWindow();
    }

    static int Shown() { return MainFrame()->GetShownMenuPopup(); }
    static int Selected() { return MainFrame()->GetSelectedMenuBarItem(); }
    static CString Active() { return MainFrame()->GetActiveMenuItemText(); }
    // One Escape can close the popup and leave its title selected, so it may take a second to
    // leave the bar. The limit of three keeps a menu that will not close from looping for ever. A
    // failed assert returns from Leave alone; the calling test goes on.
    static void Leave()
    {
        for (int i = 0; i < 3 && (Shown() >= 0 || Selected() >= 0); ++i)
            SimulateKey(VK_ESCAPE);
        ASSERT_EQ(Shown(), -1);
        ASSERT_EQ(Selected(), -1);
    }
};

TEST_F(MainFrameMenuKeysTest, AltAndATitlesLetterOpensThatMenu)
{
    struct SCase
    {
        UINT key;
        BYTE modifiers;
        int popup;
        // Null skips the check of the active item; an empty string is a real expectation, that no
        // item is active.
        const char* active;
    };
    // The last row's letter belongs to no title on the bar, so nothing may open.
    const SCase cases[] = {
        {'F', FALT, CMainFrame::kFilePopup, "&Open...\tCtrl+O"},
        {'P', FALT, CMainFrame::kPanelsPopup, nullptr},
        {'T', FALT, 2, nullptr},
        {'O', FALT, CMainFrame::kOptionsPopup, "&Operating Mode..."},
        {'W', FALT, CMainFrame::kWindowPopup, "Tool&bar"},
        {VK_OEM_2, FALT | FSHIFT, 5, "&About Tessaro..."},    // Alt+?
        {'X', FALT, -1, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.popup);
        SimulateKey(c.key, c.modifiers);
        EXPECT_EQ(Shown(), c.popup);
        if (c.active) {
            EXPECT_EQ(Active(), c.active);
        }
        Leave();
    }
}

TEST_F(MainFrameMenuKeysTest, F10SelectsTheBarTheArrowsMoveAndEscapeLeaves)
{
    SimulateKey(VK_F(10));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Shown(), -1);
    // Three steps from "&File" at 0 pass 1 and 2 and end on "&Options" at 3.
    for (int i = 0; i < 3; ++i)
        SimulateKey(VK_RIGHT);
    EXPECT_EQ(Selected(), static_cast<int>(CMainFrame::kOptionsPopup));
    SimulateKey(VK_DOWN);
    EXPECT_EQ(Shown(), static_cast<int>(CMainFrame::kOptionsPopup));
    EXPECT_EQ(Active(), "&Operating Mode...");
    // With a popup open the arrow opens the neighbour's popup as well, 3 to 2.
    SimulateKey(VK_LEFT);
    EXPECT_EQ(Shown(), 2);
    SimulateKey(VK_ESCAPE);
    EXPECT_EQ(Shown(), -1);
    EXPECT_EQ(Selected(), 2);
    SimulateKey(VK_ESCAPE);
    EXPECT_EQ(Selected(), -1);
    // Alt alone selects it too.
    SimulateKey(VK_MENU, FALT);
    EXPECT_EQ(Selected(), 0);
    SimulateKey(VK_ESCAPE);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(MainFrameMenuKeysTest, TheArrowsAndEnterOrALetterChooseAnItem)
{
    CControlBar& toolBar = MainFrame()->GetToolBar();
    CControlBar& statusBar = MainFrame()->GetStatusBarControl();
    ASSERT_TRUE(toolBar.IsBarVisible());
    ASSERT_TRUE(statusBar.IsBarVisible());
    SimulateKey('W', FALT);
    SimulateKey(VK_DOWN);
    EXPECT_EQ(Active(), "&Status Bar");
    SimulateKey(VK_RETURN);
    EXPECT_EQ(Shown(), -1);
    RunFor(20);
    EXPECT_FALSE(statusBar.IsBarVisible());
    EXPECT_TRUE(toolBar.IsBarVisible());
    // From the selected bar: to "&Window", into it, its item's letter.
    SimulateKey(VK_F(10));
    // Two steps left from 0 wrap past "&?" at 5 to "&Window" at 4.
    SimulateKey(VK_LEFT);
    SimulateKey(VK_LEFT);
    SimulateKey(VK_RETURN);
    SimulateKey('B');
    RunFor(20);
    EXPECT_EQ(Shown(), -1);
    EXPECT_FALSE(toolBar.IsBarVisible());
    EXPECT_EQ(Selected(), -1);
}

TEST_F(MainFrameMenuKeysTest, TheMainWindowsKeysStayAndAModalDialogKeepsTheMenusShut)
{
    ASSERT_NE(MainFrame()->GetViewPanel(), nullptr);
    MainFrame()->GetViewPanel()->ShowWindow(SW_HIDE);
    SimulateKey('F', FALT);
    Leave();
    SimulateKey(VK_F(5), FCONTROL);
    RunFor(20);
    EXPECT_TRUE(MainFrame()->GetViewPanel()->IsWindowVisible());
    EXPECT_EQ(Shown(), -1);

    // The About box over it: its keys are its own.
    bool ran = false;
    // The script has to be in place before the command is sent, because SendMessage does not
    // return until the dialog has ended.
    CModalScriptScope script([&](CWnd* dialog, CModalLoop&) {
        for (const UINT key : {UINT('F'), UINT('O')}) {
            SimulateKey(key, FALT);
            EXPECT_EQ(Shown(), -1);
        }
        SimulateKey(VK_F(10));
        EXPECT_EQ(Selected(), -1);
        ran = true;
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    MainFrame()->SendMessage(WM_COMMAND, Cmd::AppAbout, 0);
    // Without this a script that was never called would pass unseen.
    EXPECT_TRUE(ran);
}
} // namespace
