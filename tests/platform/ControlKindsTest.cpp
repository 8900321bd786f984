// Radio groups, the progress bar, the list box with item data, and the picture of a window.
#include "platform/Button.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/ListBox.h"
#include "platform/ProgressCtrl.h"
#include "platform/Static.h"
#include "platform/WindowImage.h"
#include "platform/Icon.h"
#include "platform/SystemMetrics.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/platform/TestDialogs.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives radio buttons, a progress bar, list boxes and window pictures as children of one popup
// that logs the commands it receives. Tests change a control either by program calls or by
// simulated input, then read its state, the parent's log or the drawn pixels. The log is what
// tells the two apart, since only the operator's input may notify the parent. Tests move the clock
// between clicks at one place, so that two clicks don't become a double click. The resize test
// uses a top-level window and a log of its own.
class ControlKindsTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_parent.Create(nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
        m_log.clear();
    }

    // The parent's notifications of one code.
    CLog Notices(int code) const
    {
        CLog lines;
        // The leading space makes the code match as a whole word: looking for 0 must not accept a
        // line that ends in 10.
        const std::string suffix = " " + std::to_string(code);
        // The length is tested before the subtraction, which is unsigned and would wrap round for
        // a line shorter than the suffix.
        for (const std::string& line : m_log)
            if (line.rfind("P command", 0) == 0 && line.size() > suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                lines.push_back(line);
        return lines;
    }

    // Outlives the parent window, which holds its address, because members are destroyed in
    // reverse order.
    CLog m_log;
    CRecordingWnd m_parent{&m_log, "P"};
};

TEST_F(ControlKindsTest, RadioGroupsRunFromOneGroupControlToTheNext)
{
    struct SCase
    {
        DWORD kind;
        // Checks of buttons 1..3 after clicking 1, then 3.
        UINT afterFirst[3];
        UINT afterThird[3];
    };
    // Button 2 starts checked. With the automatic kind the check goes from 2 to 1 and then to 3;
    // with the plain kind it stays on 2 throughout.
    const SCase cases[] = {
        {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}, {BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED}},
        // The plain kind moves nothing by itself: a click keeps every check as it was.
        {BS_RADIOBUTTON, {BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}, {BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}},
    };
    for (const SCase& c : cases) {
        // Held by pointer, so that a button keeps its address while the vector grows; the buttons
        // go at the end of the pass, which frees the ids for the next kind.
        std::vector<std::unique_ptr<CButton>> buttons;
        // Group one: 1 (WS_GROUP), 2, 3; group two: 4 (WS_GROUP), 5.
        for (int id = 1; id <= 5; ++id) {
            auto button = std::make_unique<CButton>();
            // WS_GROUP opens a group that runs up to the next control with the style, so 1 to 3
            // and 4 to 5 belong together.
            const DWORD group = id == 1 || id == 4 ? WS_GROUP : 0;
            ASSERT_TRUE(button->Create("r", WS_CHILD | WS_VISIBLE | c.kind | group, CRect(10, id * 20, 90, id * 20 + 16),
                                       &m_parent, static_cast<UINT>(id)));
            buttons.push_back(std::move(button));
        }
        m_parent.CheckDlgButton(2, BST_CHECKED);
        m_parent.CheckDlgButton(4, BST_CHECKED);
        EXPECT_TRUE(Notices(BN_CLICKED).empty());
        // The check is set before the parent hears of the click.
        std::vector<UINT> atNotice;
        // The low word of wParam is the button's id; reading its check here records the state at
        // the moment of the notice, not after the click.
        m_parent.onCommand = [&](WPARAM wParam, LPARAM) {
            atNotice.push_back(m_parent.IsDlgButtonChecked(LOWORD(wParam)));
            return TRUE;
        };
        SimulateClick(buttons[0].get(), CPoint(6, 8));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_parent.IsDlgButtonChecked(i + 1), c.afterFirst[i]) << c.kind << " button " << i + 1;
        AdvanceClock(1000);
        SimulateClick(buttons[2].get(), CPoint(6, 8));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_parent.IsDlgButtonChecked(i + 1), c.afterThird[i]) << c.kind << " button " << i + 1;
        EXPECT_EQ(m_parent.IsDlgButtonChecked(4), BST_CHECKED) << "the other group stays";
        // Both kinds notify on a click, even the plain one whose checks don't move.
        EXPECT_EQ(Notices(BN_CLICKED), (CLog{"P command 1 0", "P command 3 0"}));
        // The plain kind is left out, because buttons 1 and 3 are still unchecked when their
        // notices arrive.
        if (c.kind == BS_AUTORADIOBUTTON) {
            EXPECT_EQ(atNotice, (std::vector<UINT>{BST_CHECKED, BST_CHECKED}));
        }
        // The handler refers to atNotice, which ends with this pass, so it must not stay
        // installed.
        m_parent.onCommand = nullptr;

        // The program's changes send nothing; none checked stays possible.
        m_log.clear();
        // Arguments are the first id, the last id and the one to check: 2 gets the check and 3
        // loses it.
        m_parent.CheckRadioButton(1, 3, 2);
        EXPECT_EQ(m_parent.IsDlgButtonChecked(2), BST_CHECKED);
        EXPECT_EQ(m_parent.IsDlgButtonChecked(3), BST_UNCHECKED);
        m_parent.CheckDlgButton(2, BST_UNCHECKED);
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(m_parent.IsDlgButtonChecked(id), BST_UNCHECKED);
        EXPECT_TRUE(Notices(BN_CLICKED).empty());
        AdvanceClock(1000);
        // The next pass expects no click notices before its first click, so the log has to be
        // empty by then.
        m_log.clear();
    }
}

TEST_F(ControlKindsTest, ProgressBarHoldsItsPositionWithinItsRange)
{
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &m_parent, 7));
    EXPECT_EQ(bar.GetPos(), 0);
    // Pairs of the position set and the position read back. The bar starts with the range 0 to
    // 100, so 101 becomes 100 and -3 becomes 0.
    const std::pair<int, int> cases[] = {{50, 50}, {100, 100}, {101, 100}, {-3, 0}, {0, 0}};
    for (const auto& [set, expected] : cases) {
        bar.SetPos(set);
        EXPECT_EQ(bar.GetPos(), expected) << set;
    }
    // The lower end need not be zero: 5 lies below 10 and is raised to it.
    bar.SetRange(10, 20);
    bar.SetPos(5);
    EXPECT_EQ(bar.GetPos(), 10);

    // A full bar fills its inside with one colour and an empty one does not.
    bar.SetRange(0, 100);
    bar.SetPos(100);
    // Taken while the bar is full; the position changes right after, so the picture has to be made
    // first.
    const CWindowImage full(&bar);
    bar.SetPos(0);
    const CWindowImage empty(&bar);
    ASSERT_FALSE(full.IsEmpty());
    EXPECT_EQ(full.GetWidth(), 200);
    // The point lies three quarters along the bar and halfway down its 20 pixels, inside the
    // filled part at 100 and outside it at 0.
    EXPECT_NE(full.GetPixel(150, 10), empty.GetPixel(150, 10));
}

TEST_F(ControlKindsTest, ListBoxKeepsItemDataAndTellsOnlyTheOperatorsChoice)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY, CRect(10, 10, 160, 160), &m_parent, 9));
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    const char* names[] = {"X-Axis", "Y-Axis", "Z-Axis"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.AddString(names[i]), i);
        // Item data of 10, 11 and 12 differ from the indexes, so a mix-up of the two would show.
        list.SetItemData(i, 10 + i);
    }
    EXPECT_EQ(list.GetCount(), 3);
    CString text;
    list.GetText(1, text);
    EXPECT_EQ(text, "Y-Axis");
    // An index past the end empties the string, which still held the text of item 1.
    list.GetText(7, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(list.GetItemData(2), 12);
    EXPECT_EQ(list.GetItemData(3), LB_ERR);

    EXPECT_EQ(list.SetCurSel(2), 2);
    EXPECT_EQ(list.GetCurSel(), 2);
    // -1 removes the selection; LB_ERR is the normal answer here and no sign of failure.
    EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    EXPECT_TRUE(Notices(LBN_SELCHANGE).empty());

    // A click on an item selects it and tells; a click on the same one again does not.
    CRect item;
    ASSERT_EQ(list.GetItemRect(1, &item), 0);
    // The clicks below aim at the middle of this rectangle, which must therefore have a height.
    ASSERT_GT(item.bottom, item.top);
    SimulateClick(&list, CPoint(item.left + 5, (item.top + item.bottom) / 2));
    EXPECT_EQ(list.GetCurSel(), 1);
    AdvanceClock(1000);
    SimulateClick(&list, CPoint(item.left + 5, (item.top + item.bottom) / 2));
    // The key goes to the list because the click gave it the focus, and moves the selection from 1
    // to 2.
    SimulateKey(VK_DOWN);
    EXPECT_EQ(list.GetCurSel(), 2);
    // One line for the first click and one for the key. In each, 9 is the list's id and 1 is
    // LBN_SELCHANGE.
    EXPECT_EQ(Notices(LBN_SELCHANGE), (CLog{"P command 9 1", "P command 9 1"}));

    // Disabled, it takes no choice.
    list.EnableWindow(FALSE);
    AdvanceClock(1000);
    SimulateClick(&list, CPoint(item.left + 5, (item.top + item.bottom) / 2));
    EXPECT_EQ(list.GetCurSel(), 2);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
}

TEST_F(ControlKindsTest, WindowImageShowsTheControlsAndSavesAsPng)
{
    // The pixels carry alpha in the top byte and red in the next, so this is opaque red. A
    // COLORREF keeps red in its lowest byte, hence RGB in the comparison below.
    std::vector<DWORD> red(16 * 16, 0xFFFF0000);
    HICON icon = RegisterIcon(4711, 16, 16, red.data());
    CStatic picture;
    ASSERT_TRUE(picture.Create("", WS_CHILD | WS_VISIBLE | SS_ICON, CRect(20, 20, 36, 36), &m_parent, 5));
    picture.SetIcon(icon);
    // The icon covers 20 to 35 both ways, so 28,28 lies inside it and 100,100 well outside.
    const CWindowImage image(&m_parent);
    ASSERT_EQ(image.GetWidth(), 300);
    ASSERT_EQ(image.GetHeight(), 300);
    EXPECT_EQ(image.GetPixel(28, 28), RGB(255, 0, 0));
    EXPECT_NE(image.GetPixel(100, 100), RGB(255, 0, 0));
    // Valid columns are 0 to 299; a point outside gives CLR_INVALID instead of a colour.
    EXPECT_EQ(image.GetPixel(300, 0), CLR_INVALID);
    EXPECT_TRUE(image.SavePng("window.png"));
    // The folder doesn't exist and saving doesn't create it, so the call reports failure.
    EXPECT_FALSE(image.SavePng("missing-folder/window.png"));
    EXPECT_TRUE(CWindowImage(nullptr).IsEmpty());

    // A captioned top-level window: its client area fills the picture from the corner on.
    RegisterTestDialogs();
    CDialog dialog(IDD_TEST);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    dialog.UpdateWindow();
    const CWindowImage client(&dialog);
    CRect rect;
    dialog.GetClientRect(&rect);
    ASSERT_EQ(client.GetWidth(), rect.Width());
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Opposite corners both show the dialog's face colour, so neither caption nor border is part
    // of the picture.
    EXPECT_EQ(client.GetPixel(0, 0), face);
    EXPECT_EQ(client.GetPixel(rect.Width() - 1, rect.Height() - 1), face);
    dialog.DestroyWindow();
}
} // namespace

namespace
{
// The first column, from x on, of row y whose pixel is darker than mid-grey; -1 when none.
int FirstDarkColumn(const SRgbImage& image, int x, int y)
{
    for (; x < image.width; ++x) {
        // Compares the sum of the channels with 384: black gives 0 and is dark, white gives 765
        // and is not.
        const COLORREF c = image.At(x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128)
            return x;
    }
    return -1;
}

TEST_F(ControlKindsTest, ListBoxTabStopsPutTheTextAfterATabAtTheStop)
{
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL,
                            CRect(10, 10, 290, 200), &m_parent, 9));
    list.AddString("-- Scan --");
    list.AddString("A\t= 1");
    list.AddString("LongerName\t= 2");
    // The default stops lie every 32 dialog units.
    EXPECT_EQ(GetListBoxTabTextX(&list, 1), 48);
    // In dialog units, which become pixels as units * 6 / 4: the default 32 gives 48 and this 40
    // gives 60. The longer name passes 60, so its text starts at 120.
    const int stop = 40;
    EXPECT_TRUE(list.SetTabStops(1, &stop));
    CString text;
    list.GetText(1, text);
    EXPECT_EQ(text, "A\t= 1");
    // -1 stands for an item without a tab, and further down also for an index past the last item.
    EXPECT_EQ(GetListBoxTabTextX(&list, 0), -1);
    EXPECT_EQ(GetListBoxTabTextX(&list, 1), stop * 6 / 4);
    // A name wider than the stop takes the text to the stop's next multiple.
    EXPECT_EQ(GetListBoxTabTextX(&list, 2), 2 * stop * 6 / 4);
    EXPECT_EQ(GetListBoxTabTextX(&list, 3), -1);
    // A stop must lie to the right of the start, so zero is refused.
    const int bad = 0;
    EXPECT_FALSE(list.SetTabStops(1, &bad));

    // Drawn: nothing between the short name and the stop, the "=" right after the stop.
    CRect item;
    ASSERT_EQ(list.GetItemRect(1, &item), 0);
    const SRgbImage image = GetWindowImage(&list);
    ASSERT_GT(image.width, 0);
    // Becomes the leftmost dark column after the name over all rows of the item; -1 until one is
    // found.
    int firstAfterName = -1;
    for (int y = item.top; y < item.bottom; ++y) {
        const int name = FirstDarkColumn(image, item.left, y);
        if (name < 0)
            continue;
        // Starts 20 pixels in, past the one-letter name, so that its ink isn't taken for the text
        // after the tab.
        const int after = FirstDarkColumn(image, item.left + 20, y);
        if (after >= 0 && (firstAfterName < 0 || after < firstAfterName))
            firstAfterName = after;
    }
    // Text begins two pixels inside the item, and the stops count from there.
    const int textLeft = item.left + 2;
    EXPECT_GE(firstAfterName, textLeft + stop * 6 / 4);
    // Up to three pixels of slack, since the ink of a character need not start at its very left
    // edge.
    EXPECT_LE(firstAfterName, textLeft + stop * 6 / 4 + 3);

    // Without the style a tab moves nothing to a stop.
    CListBox plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(0, 200, 100, 290), &m_parent, 10));
    plain.AddString("A\tB");
    EXPECT_EQ(GetListBoxTabTextX(&plain, 0), -1);
}

TEST_F(ControlKindsTest, AnOperatorResizeKeepsTheCornerAndSendsTheSizeAtOnce)
{
    CLog log;
    CRecordingWnd window(&log, "W");
    window.logSizes = true;
    ASSERT_TRUE(window.Create(nullptr, "sized", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE,
                              CRect(40, 50, 240, 200), nullptr, 0));
    CRect before;
    window.GetWindowRect(&before);
    log.clear();
    ASSERT_TRUE(SimulateOperatorResize(&window, 300, 250));
    CRect after;
    window.GetWindowRect(&after);
    // Only the right and bottom edges move; the size given is that of the whole window, frame
    // included.
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    EXPECT_EQ(after.Width(), 300);
    EXPECT_EQ(after.Height(), 250);
    CRect client;
    window.GetClientRect(&client);
    EXPECT_LT(client.Width(), 300);
    // The logged size is the client area's, not the 300 by 250 asked for. The line must be there
    // without moving the clock or running messages first.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "W size " + std::to_string(client.Width()) + "x" + std::to_string(client.Height())),
              log.end());
    // Children are not resized by the operator.
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &window, 1));
    EXPECT_FALSE(SimulateOperatorResize(&child, 20, 20));
    window.DestroyWindow();
}
} // namespace
