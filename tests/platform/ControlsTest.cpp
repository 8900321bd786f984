// The standard controls: buttons, check boxes, group boxes, edits, static texts, combo boxes.
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/ComboBox.h"
#include "platform/Edit.h"
#include "platform/InputSimulation.h"
#include "platform/Static.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/WindowImage.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Exercises the standard controls as children of one popup that logs the commands it receives.
// Simulated mouse and keyboard input plays the user, while direct calls play the program; the
// parent's log shows which of the two was reported. Controls are local to their test and go before
// the fixture's parent and log do. The last test leaves the controls aside and posts a command to
// a main window it sets up itself.
class ControlsTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_parent.Create(nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        m_log.clear();
    }

    // Log lines of the parent's clicks (BN_CLICKED) and selection changes (CBN_SELCHANGE).
    CLog Commands() const
    {
        CLog commands;
        for (const std::string& line : m_log) {
            const bool command = line.rfind("P command", 0) == 0;
            // The code is the last word of a line. Keeping only 0 and 1 drops other notices, such
            // as an edit's change code 768.
            const std::string code = line.substr(line.rfind(' ') + 1);
            if (command && (code == "0" || code == "1"))
                commands.push_back(line);
        }
        return commands;
    }

    // Declared before the parent, which holds its address, so that it is destroyed last.
    CLog m_log;
    CRecordingWnd m_parent{&m_log, "P"};
};

TEST_F(ControlsTest, PushButtonNotifiesItsParentOnEveryKindOfClick)
{
    CButton button;
    ASSERT_TRUE(button.Create("&Start", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 90, 30), &m_parent, 11));
    EXPECT_EQ(button.GetWindowText(), "&Start");
    SimulateClick(&button);
    EXPECT_EQ(CWnd::GetFocus(), &button);             // a click takes the focus
    // Pressed and released elsewhere: no click.
    AdvanceClock(1000);
    SimulateMouse(&button, WM_LBUTTONDOWN, CPoint(5, 5));
    // The button is 80 wide, so x 200 lies outside it and the release cancels the press.
    SimulateMouse(&button, WM_LBUTTONUP, CPoint(200, 5));
    // Reaches the button through the focus that the first click gave it.
    SimulateKey(VK_SPACE);
    button.Click();
    // The three lines come from the mouse click, the space key and Click(); the cancelled press
    // adds none.
    EXPECT_EQ(Commands(), (CLog{"P command 11 0", "P command 11 0", "P command 11 0"}));
    // The answer to WM_GETDLGCODE tells a dialog whether this is its default button, so it has to
    // follow the style changed below.
    EXPECT_EQ(button.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON));
    button.SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_EQ(button.GetButtonStyle() & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(button.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
    button.SetState(TRUE);
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    // Disabled, the button ignores even the program's Click(), which did notify the parent above.
    button.EnableWindow(FALSE);
    m_log.clear();
    button.Click();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ControlsTest, CheckBoxesMoveOnByThemselvesOnlyWhenAutomatic)
{
    struct SCase
    {
        DWORD style;
        // The state expected after each of three clicks in a row, starting from unchecked.
        UINT afterClicks[3];
    };
    const SCase cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
    };
    for (const SCase& c : cases) {
        CButton check;
        ASSERT_TRUE(check.Create("Check", WS_CHILD | WS_VISIBLE | c.style, CRect(10, 40, 90, 60), &m_parent, 12));
        m_log.clear();
        for (const UINT expected : c.afterClicks) {
            // Keeps each click a single one; clicks at the same place and time would pair up.
            AdvanceClock(1000);
            SimulateClick(&check);
            EXPECT_EQ(static_cast<UINT>(check.GetCheck()), expected) << c.style;
        }
        // The plain check box never changes its state but still reports each click, leaving the
        // change to the parent.
        EXPECT_EQ(Commands().size(), 3u);
        check.SetCheck(BST_CHECKED);
        EXPECT_EQ(check.GetCheck(), static_cast<int>(BST_CHECKED));
        EXPECT_EQ(check.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_BUTTON));
    }
    // A group box is only a frame with a title.
    CButton group;
    ASSERT_TRUE(group.Create("Tessaro Electronics connection", WS_CHILD | WS_VISIBLE | BS_GROUPBOX,
                             CRect(0, 0, 200, 100), &m_parent, 13));
    m_log.clear();
    // The middle of the box; a click there neither notifies the parent nor counts as a button's.
    SimulateClick(&group, CPoint(100, 50));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(group.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_STATIC));
    EXPECT_EQ(group.GetWindowText(), "Tessaro Electronics connection");
}

// Dialog templates place a group's first control about a line below the box's top: the etched
// frame's top line runs through the middle of the title, the title breaks it, and the box fills
// nothing inside.
TEST_F(ControlsTest, GroupBoxFrameRunsThroughTheMiddleOfItsTitle)
{
    CButton group;
    ASSERT_TRUE(group.Create("Signal", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(10, 20, 170, 120), &m_parent, 13));
    const CWindowImage image(&m_parent);
    // A point left of and above the box, so it shows the parent's own background.
    const COLORREF back = image.GetPixel(5, 5);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The frame's top line, looked for in column 160: right of the title and left of the box's
    // right edge.
    int line = -1;
    for (int y = 20; y < 120 && line < 0; ++y)
        if (image.GetPixel(160, y) == shadow)
            line = y;
    // First and last row with ink in columns 17 to 39, where the title begins.
    int inkTop = -1;
    int inkBottom = -1;
    for (int y = 20; y < 60; ++y)
        for (int x = 17; x < 40; ++x)
            if (image.GetPixel(x, y) != back) {
                // The first row found is kept, while the last is overwritten until the rows run
                // out.
                inkTop = inkTop < 0 ? y : inkTop;
                inkBottom = y;
            }
    // Also stops the test when no ink was found, since inkTop is then still -1.
    ASSERT_GE(inkTop, 20);
    EXPECT_GT(line, inkTop);
    EXPECT_LT(line, inkBottom);
    EXPECT_LE(inkBottom, 20 + 13);
    // The etched look is a shadow line with a light line directly beneath it.
    EXPECT_EQ(image.GetPixel(160, line + 1), light);
    EXPECT_EQ(image.GetPixel(10, line), shadow);
    // Right and bottom are exclusive, so the box ends at column 169 and row 119: light lies there
    // and shadow one pixel before it. Inside the box and just above its top line the background
    // shows through.
    for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, COLORREF>>{
             {10, 70, shadow}, {11, 70, light}, {90, 118, shadow}, {90, 119, light},
             {168, 70, shadow}, {169, 70, light}, {90, 70, back}, {90, line - 2, back}})
        EXPECT_EQ(image.GetPixel(x, y), colour) << x << "," << y;
}

TEST_F(ControlsTest, EditKeepsAModifiedMarkAndARightMargin)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 130, 33), &m_parent, 21));
    edit.SetWindowText("12.5 \xB0");
    EXPECT_FALSE(edit.GetModify());
    EXPECT_EQ(edit.GetWindowText(), "12.5 \xB0");
    // Four characters for the number, a space and the single byte B0 make six.
    EXPECT_EQ(edit.GetWindowTextLength(), 6);
    edit.SetFocus();
    // 0 to -1 selects the whole text, so the typed 7 replaces it instead of joining it.
    edit.SetSel(0, -1);
    SimulateText("7");
    EXPECT_TRUE(edit.GetModify());
    EXPECT_EQ(edit.GetWindowText(), "7");
    // Setting the text by program clears the mark that typing had set.
    edit.SetWindowText("8");
    EXPECT_FALSE(edit.GetModify());
    edit.SetModify(TRUE);
    EXPECT_TRUE(edit.GetModify());
    SimulateKey(VK_BACK);
    EXPECT_EQ(edit.GetWindowText(), "");
    // Two calls of SetWindowText, the typed 7 and the backspace make four; SetModify sends
    // nothing.
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "P command 21 768"), 4);   // EN_CHANGE each time

    edit.SetMargins(0, 15);
    // The left margin is in the low word and the right one in the high word.
    EXPECT_EQ(edit.GetMargins(), static_cast<DWORD>(MAKELPARAM(0, 15)));
    // Only the right margin is flagged, so the 3 given for the left is ignored and both end at
    // zero.
    edit.SendMessage(EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(3, 0));
    EXPECT_EQ(edit.GetMargins(), 0u);
    EXPECT_EQ(edit.SendMessage(WM_GETDLGCODE) & DLGC_WANTARROWS, static_cast<LRESULT>(DLGC_WANTARROWS));
    // Reading a number from an edit.
    edit.SetWindowText(" -42 ");
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(m_parent.GetDlgItemInt(21, &ok)), -42);
    EXPECT_TRUE(ok);
    edit.SetWindowText("42x");
    m_parent.GetDlgItemInt(21, &ok);
    EXPECT_FALSE(ok);
    // The value passes through as unsigned but is written as signed, so -7 comes out again.
    m_parent.SetDlgItemInt(21, static_cast<UINT>(-7));
    EXPECT_EQ(edit.GetWindowText(), "-7");
}

TEST_F(ControlsTest, StaticTextsAndTheirTextsAtRunTime)
{
    CStatic label;
    ASSERT_TRUE(label.Create("COM Port =", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(0, 0, 80, 16), &m_parent, 31));
    label.SetWindowText("No connection to microscope!");
    EXPECT_EQ(label.GetWindowText(), "No connection to microscope!");
    // One byte above ASCII, a three-byte sequence, an ampersand and the empty text must all come
    // back unchanged.
    const char* texts[] = {"\xB0", "\xE2\x82\xAC", "a&b", ""};
    for (const char* text : texts) {
        label.SetWindowText(text);
        EXPECT_EQ(label.GetWindowText(), text);
    }
    EXPECT_EQ(label.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_STATIC));
}

TEST_F(ControlsTest, DropDownListKeepsItsItemsAndTellsOnlyTheUsersChoices)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 110), &m_parent, 41));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    for (const char* port : {"COM1", "COM2", "COM3"})
        combo.AddString(port);
    EXPECT_EQ(combo.GetCount(), 3);
    // Inserting at the front moves the ports to 1, 2 and 3, which the indexes below rely on.
    EXPECT_EQ(combo.InsertString(0, "\xB0"), 0);
    EXPECT_EQ(combo.SetCurSel(3), 3);
    CString text;
    combo.GetLBText(3, text);
    EXPECT_EQ(text, "COM3");
    EXPECT_EQ(combo.GetWindowText(), "COM3");
    combo.GetLBText(0, text);
    EXPECT_EQ(text, "\xB0");
    // -1 searches from the first item, and case doesn't matter.
    EXPECT_EQ(combo.FindStringExact(-1, "com2"), 2);
    EXPECT_EQ(combo.FindStringExact(-1, "COM9"), CB_ERR);
    // An index past the end fails and also removes the selection that was on 3.
    EXPECT_EQ(combo.SetCurSel(9), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.SetItemData(1, 77), 0);
    EXPECT_EQ(combo.GetItemData(1), 77);
    EXPECT_TRUE(Commands().empty());           // the program's changes tell nothing
    combo.SetCurSel(1);
    combo.SetFocus();
    // Moves the selection from 1 to 2 as a user would, which gives the single notice expected.
    SimulateKey(VK_DOWN);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(Commands(), (CLog{"P command 41 1"}));
    // Returns how many items are left: three of four.
    EXPECT_EQ(combo.DeleteString(0), 3);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    // Sorted lists insert in order.
    CComboBox sorted;
    ASSERT_TRUE(sorted.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 0, 50, 50), &m_parent, 42));
    sorted.AddString("b");
    sorted.AddString("C");
    // The position returned is the sorted one. Case is ignored, giving a, b, C; by byte value C
    // would come before both.
    EXPECT_EQ(sorted.AddString("a"), 0);
    sorted.GetLBText(2, text);
    EXPECT_EQ(text, "C");
}

TEST_F(ControlsTest, CommandsPostedToTheMainWindow)
{
    CRecordingWnd frame(&m_log, "M");
    ASSERT_TRUE(frame.Create(nullptr, "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    GetApp()->SetMainWnd(&frame);
    EXPECT_TRUE(PostCommandToMainWnd(32863));
    // Cleared after posting but before delivery, so the line below can only come from the posted
    // message.
    m_log.clear();
    // No time passes, but the waiting message is delivered.
    AdvanceClock(0);
    EXPECT_EQ(m_log, (CLog{"M command 32863 0"}));
    // The frame is local, so the application must not keep pointing to it. Without a main window,
    // posting reports failure.
    GetApp()->SetMainWnd(nullptr);
    EXPECT_FALSE(PostCommandToMainWnd(32863));
}
} // namespace
