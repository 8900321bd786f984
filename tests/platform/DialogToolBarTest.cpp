// A text toolbar in a dialog (placed by the dialog, clicks to the owner, tool tips asked of the
// owner, states kept over mouse input), the size limits of sizable windows, and bringing a
// window to the foreground.
#include "platform/ControlBar.h"
#include "platform/Dialog.h"
#include "platform/InputSimulation.h"
#include "platform/Static.h"
#include "platform/SystemMetrics.h"
#include "platform/ToolBar.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives a dialog that hosts a toolbar through simulated mouse input and compares what the dialog
// recorded with what the bar reports. The fixture registers the templates, then creates the
// dialog, whose OnInitDialog builds and places the bar. Clicks, tip requests and size-limit
// requests come back to the dialog's handlers, which store them in public members for the tests to
// read. Those members add up over a test, so a test clears or zeroes them before the step it
// measures. The last two tests also use plain windows of their own, to compare frame styles and to
// compete for activation.
constexpr UINT IDD_BAR_DIALOG = 190;
constexpr UINT kBarResource = 191;
constexpr UINT kFirst = 40001;
constexpr UINT kSecond = 40002;
constexpr UINT kThird = 40003;
constexpr int IDC_NOTE = 1001;
constexpr int kBarHeight = 31;
// The 0 makes a separator, and it takes up an index: kSecond is button 2 and kThird is button 3.
// Calls by index and calls by command must not be mixed up.
const UINT kCommands[] = {kFirst, 0, kSecond, kThird};

class CBarDialog : public CDialog
{
public:
    CBarDialog() : CDialog(IDD_BAR_DIALOG) {}

    CToolBar bar;
    std::vector<UINT> commands;
    std::vector<UINT> asked;       // tool-tip requests by command
    CRect freeArea;
    // Only cx switches the limit on, so a test has to give a positive width for the height to
    // count.
    CSize minimum{0, 0};           // WM_GETMINMAXINFO answer; 0: none
    int limitRequests = 0;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The bar must exist before its buttons are loaded, and the buttons before their texts are
        // set. CBRS_TOOLTIPS is what makes the bar ask for tips, which OnNotify answers.
        bar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOP | CBRS_TOOLTIPS);
        bar.LoadToolBar(kBarResource);
        bar.SetSizes(CSize(37, 26), CSize(1, 1));
        bar.SetHeight(kBarHeight);
        // Texts go by index, so index 1, the separator, is skipped and its text stays empty.
        bar.SetButtonText(0, "One");
        bar.SetButtonText(2, "Two");
        bar.SetButtonText(3, "Three");
        // The first pass only computes the area the bars leave free and moves nothing; the second
        // pass places the bar. With a height of 31 the free area starts at y = 31.
        RepositionBars(this, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, reposQuery, &freeArea);
        RepositionBars(this, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A control's notification carries its window handle in lParam, so zero singles out
        // commands such as the bar's. The range test relies on the three identifiers being
        // consecutive; anything else goes on to the base class.
        if (lParam == 0 && LOWORD(wParam) >= kFirst && LOWORD(wParam) <= kThird) {
            commands.push_back(LOWORD(wParam));
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // The cast is made before the kind of notification is known. This works because every
        // notification starts with the same header, and only that header is read until the code
        // has matched.
        auto* tip = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        if (tip->hdr.code != TTN_NEEDTEXT)
            return CDialog::OnNotify(wParam, lParam, result);
        asked.push_back(static_cast<UINT>(tip->hdr.idFrom));
        const std::string text = "Tip " + std::to_string(tip->hdr.idFrom);
        // The text, for example "Tip 40003", is far shorter than the buffer, and strncpy fills the
        // rest with zeros, which ends the string.
        std::strncpy(tip->szText, text.c_str(), sizeof(tip->szText) - 1);
        return TRUE;
    }
    void OnGetMinMaxInfo(MINMAXINFO* info) override
    {
        // Counted even when no minimum is set, so a test sees that the question was asked and not
        // just that a limit was applied.
        ++limitRequests;
        if (minimum.cx > 0)
            info->ptMinTrackSize = CPoint(minimum.cx, minimum.cy);
    }
};

class DialogToolBarTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        static const SDialogItem items[] = {
            {"Static", "Note", IDC_NOTE, 4, 4, 60, 8, SS_LEFT | WS_VISIBLE},
        };
        // Both registrations come before Create, because Create looks up the dialog template and
        // runs OnInitDialog, which loads the toolbar resource.
        RegisterDialogTemplate({IDD_BAR_DIALOG, "Bar dialog", 0, 0, 200, 100,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, items});
        RegisterToolBarResource(kBarResource, kCommands, CSize(1, 1), nullptr);
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The dialog object outlives TearDown as a member of the fixture, so its window is
        // destroyed here, while the base fixture is still set up.
        dialog.DestroyWindow();
        PlatformTest::TearDown();
    }

    // Takes a button index, not a command, and so can also aim at the separator. The point is in
    // the bar's own coordinates, as SimulateMouse gets it together with the bar.
    CPoint Centre(int index)
    {
        CRect r;
        dialog.bar.GetItemRect(index, &r);
        return r.CenterPoint();
    }

    CBarDialog dialog;
};

TEST_F(DialogToolBarTest, TheBarTakesItsHeightAtTheTopAndItsButtonsTheirSize)
{
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(dialog.freeArea, CRect(0, kBarHeight, client.right, client.bottom));
    CRect bar;
    dialog.bar.GetWindowRect(&bar);
    // GetWindowRect answers in screen coordinates; the expected rectangle is relative to the
    // dialog's client area.
    dialog.ScreenToClient(&bar);
    EXPECT_EQ(bar, CRect(0, 0, client.right, kBarHeight));
    ASSERT_EQ(dialog.bar.GetCount(), 4);
    EXPECT_EQ(dialog.bar.GetItemID(1), 0u);
    CRect first, second;
    dialog.bar.GetItemRect(0, &first);
    dialog.bar.GetItemRect(2, &second);
    EXPECT_EQ(first.Size(), CSize(37, 26));
    EXPECT_EQ(second.Size(), CSize(37, 26));
    EXPECT_GT(second.left, first.right);   // the separator's gap
    EXPECT_EQ(dialog.bar.GetButtonText(2), CString("Two"));
    EXPECT_EQ(dialog.bar.GetButtonText(1), CString(""));
}

TEST_F(DialogToolBarTest, AClickSendsTheCommandToTheOwnerAndKeepsEveryState)
{
    struct SCase
    {
        const char* name;
        bool enabled, checked, pressed;
        // Whether the click is expected to reach the owner. Only the disabled button keeps it
        // back; checked and pressed buttons still send.
        bool commands;
    };
    const SCase cases[] = {
        {"plain", true, false, false, true},
        {"checked", true, true, false, true},
        {"checked and pressed", true, true, true, true},
        {"disabled", false, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.commands.clear();
        dialog.bar.EnableButton(kSecond, c.enabled);
        dialog.bar.CheckButton(kSecond, c.checked);
        dialog.bar.PressButton(kSecond, c.pressed);
        // Set after the three states, so the checks below also show that a new text leaves them
        // alone.
        dialog.bar.SetButtonText(2, "Kept");
        // TRUE says the button was found, not that a command was sent: the disabled case also
        // returns TRUE, while the unknown command 12345 gives FALSE further down.
        ASSERT_TRUE(SimulateToolBarClick(&dialog.bar, kSecond));
        EXPECT_EQ(dialog.commands, c.commands ? std::vector<UINT>{kSecond} : std::vector<UINT>{});
        // Comparing with FALSE turns the BOOL into a bool, so any nonzero answer matches true.
        EXPECT_EQ(dialog.bar.IsButtonEnabled(kSecond) != FALSE, c.enabled);
        EXPECT_EQ(dialog.bar.IsButtonChecked(kSecond) != FALSE, c.checked);
        EXPECT_EQ(dialog.bar.IsButtonPressed(kSecond) != FALSE, c.pressed);
        EXPECT_EQ(dialog.bar.GetButtonText(2), CString("Kept"));
    }
    // A press released elsewhere is no click; separators and unknown commands have no state.
    dialog.commands.clear();
    // The last case left kSecond disabled.
    dialog.bar.EnableButton(kSecond, TRUE);
    SimulateMouse(&dialog.bar, WM_LBUTTONDOWN, Centre(3));
    SimulateMouse(&dialog.bar, WM_LBUTTONUP, Centre(0));
    EXPECT_TRUE(dialog.commands.empty());
    EXPECT_FALSE(dialog.bar.CheckButton(0, TRUE));
    EXPECT_FALSE(dialog.bar.IsButtonEnabled(12345));
    EXPECT_FALSE(SimulateToolBarClick(&dialog.bar, 12345));
}

TEST_F(DialogToolBarTest, ToolTipsAreAskedOfTheOwnerForTheButtonUnderThePointer)
{
    ASSERT_TRUE(SimulateToolBarHover(&dialog.bar, kThird));
    EXPECT_EQ(dialog.asked, std::vector<UINT>{kThird});
    EXPECT_EQ(dialog.bar.GetShownToolTip(), CString("Tip 40003"));
    // One pixel right of the centre is still inside a button 37 wide.
    SimulateMouse(&dialog.bar, WM_MOUSEMOVE, Centre(3) + CSize(1, 0));
    EXPECT_EQ(dialog.asked.size(), 1u);   // the same button: no new request
    SimulateMouse(&dialog.bar, WM_MOUSEMOVE, Centre(1));   // the separator
    EXPECT_EQ(dialog.bar.GetShownToolTip(), CString(""));
    SimulateMouse(&dialog.bar, WM_MOUSEMOVE, Centre(0));
    EXPECT_EQ(dialog.bar.GetShownToolTip(), CString("Tip 40001"));
}

TEST_F(DialogToolBarTest, ASizableWindowIsAskedItsLimitsBeforeEachSizeChange)
{
    dialog.minimum = CSize(300, 200);
    CRect before;
    dialog.GetWindowRect(&before);
    // Creating and showing the dialog may already have asked for the limits, so counting starts
    // here.
    dialog.limitRequests = 0;
    // By the program: smaller than the minimum gives the minimum, the corner stays.
    dialog.SetWindowPos(nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER);
    CRect now;
    dialog.GetWindowRect(&now);
    EXPECT_EQ(now.Size(), CSize(300, 200));
    EXPECT_EQ(now.TopLeft(), before.TopLeft());
    EXPECT_EQ(dialog.limitRequests, 1);
    // A move alone asks nothing.
    dialog.SetWindowPos(nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(dialog.limitRequests, 1);
    // By the window manager.
    ASSERT_TRUE(SimulateOperatorResize(&dialog, 120, 90));
    dialog.GetWindowRect(&now);
    EXPECT_EQ(now.Size(), CSize(300, 200));
    // A lower bound, since the number of requests during a resize by the window manager is not
    // fixed; the program's own change above counts exactly one.
    EXPECT_GE(dialog.limitRequests, 2);
    ASSERT_TRUE(SimulateOperatorResize(&dialog, 420, 260));
    dialog.GetWindowRect(&now);
    EXPECT_EQ(now.Size(), CSize(420, 260));

    // A window with a caption but no sizing frame keeps a size above the desktop's minimum as
    // asked, and one below it is held to that minimum, never to less than its frame.
    CWnd fixed;
    ASSERT_TRUE(fixed.Create(nullptr, "Fixed", WS_POPUP | WS_CAPTION, CRect(0, 0, 200, 100), nullptr, 0));
    fixed.SetWindowPos(nullptr, 0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER);
    CRect small;
    fixed.GetWindowRect(&small);
    EXPECT_EQ(small.Size(), CSize(150, 60));
    fixed.SetWindowPos(nullptr, 0, 0, 50, 10, SWP_NOMOVE | SWP_NOZORDER);
    fixed.GetWindowRect(&small);
    EXPECT_EQ(small.Size(), CSize(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)));
    // A window the window manager does not frame keeps any size.
    CWnd bare;
    ASSERT_TRUE(bare.Create(nullptr, "Bare", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    bare.SetWindowPos(nullptr, 0, 0, 5, 4, SWP_NOMOVE | SWP_NOZORDER);
    bare.GetWindowRect(&small);
    EXPECT_EQ(small.Size(), CSize(5, 4));
}

TEST_F(DialogToolBarTest, SetForegroundWindowRaisesAndActivatesTheTopLevelWindow)
{
    CWnd other;
    ASSERT_TRUE(other.Create(nullptr, "Other", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    other.ShowWindow(SW_SHOW);
    // Makes sure the dialog is not active beforehand, so that its activation below is a real
    // change.
    ASSERT_EQ(CWnd::GetActiveWindow(), &other);
    // Through a child: its top-level window comes first.
    EXPECT_TRUE(dialog.GetDlgItem(IDC_NOTE)->SetForegroundWindow());
    EXPECT_EQ(CWnd::GetActiveWindow(), &dialog);
    // GW_HWNDPREV gives the window directly above in the Z order, so this checks the raising apart
    // from the activation.
    EXPECT_EQ(other.GetWindow(GW_HWNDPREV), &dialog);
    CWnd none;
    EXPECT_FALSE(none.SetForegroundWindow());
}
} // namespace
