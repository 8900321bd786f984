// The scroll bar control: the operator's gestures as scroll codes to the parent, the thumb
// showing only the program's position; and push buttons that show an icon.
#include "platform/Button.h"
#include "platform/Icon.h"
#include "platform/InputSimulation.h"
#include "platform/ScrollBar.h"
#include "tests/support/PlatformTest.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// A parent that writes every scroll message as "<H|V> <code> <position>" and may answer it.
class CScrollParent : public CWnd
{
public:
    // Messages in order of arrival; tests clear it just before the gesture they check.
    std::vector<std::string> log;
    // Runs after the message is logged, so the log is complete even when the handler moves the
    // bar. Left empty, the parent ignores the scrolling.
    std::function<void(UINT code, UINT pos, CWnd* bar)> onScroll;

protected:
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override { Record("H", code, pos, bar); }
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override { Record("V", code, pos, bar); }

private:
    // Both directions come through here, so horizontal and vertical bars differ in the log only by
    // the leading letter.
    void Record(const char* kind, UINT code, UINT pos, CWnd* bar)
    {
        // Only the thumb codes carry a position.
        const bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
        // For other codes the position is left out of the entry, so a test can't come to depend on
        // it.
        log.push_back(std::string(kind) + " " + std::to_string(code) + (thumb ? " " + std::to_string(pos) : ""));
        // Calling an empty std::function throws, hence the check.
        if (onScroll)
            onScroll(code, pos, bar);
    }
};

// Gives the tests a visible parent with a horizontal bar at 50 in a range of 0 to 100. No handler
// is set, so a test starts with a parent that only records.
class ScrollBarTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_parent.Create(nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 120), nullptr, 0));
        ASSERT_TRUE(m_bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(10, 10, 210, 26), &m_parent, 1022));
        // The range comes before the position because a position is held to the range in force.
        m_bar.SetScrollRange(0, 100);
        m_bar.SetScrollPos(50);
    }

    // Builds the entry that Record writes for the horizontal bar. The default of -1 means no
    // position, which keeps 0 usable as a real one: Code(SB_THUMBTRACK, 0) ends in " 0".
    static std::string Code(UINT code, int pos = -1)
    {
        return "H " + std::to_string(code) + (pos >= 0 ? " " + std::to_string(pos) : "");
    }

    // Declared before the bar, so the bar is destroyed first, while its parent still exists.
    CScrollParent m_parent;
    CScrollBar m_bar;
};

TEST_F(ScrollBarTest, GesturesReachTheParentAndEndWithEndScroll)
{
    struct SCase
    {
        const char* name;
        // Returns FALSE when the gesture could not be made, which ends the test before the log is
        // compared.
        std::function<BOOL(CWnd*)> gesture;
        std::vector<std::string> codes;
    };
    const SCase cases[] = {
        {"line left", [](CWnd* bar) { return SimulateScrollClick(bar, SB_LINELEFT); },
         {Code(SB_LINELEFT), Code(SB_ENDSCROLL)}},
        {"line right", [](CWnd* bar) { return SimulateScrollClick(bar, SB_LINERIGHT); },
         {Code(SB_LINERIGHT), Code(SB_ENDSCROLL)}},
        {"page left", [](CWnd* bar) { return SimulateScrollClick(bar, SB_PAGELEFT); },
         {Code(SB_PAGELEFT), Code(SB_ENDSCROLL)}},
        {"page right", [](CWnd* bar) { return SimulateScrollClick(bar, SB_PAGERIGHT); },
         {Code(SB_PAGERIGHT), Code(SB_ENDSCROLL)}},
        {"thumb", [](CWnd* bar) { return SimulateThumbDrag(bar, {60, 75}); },
         {Code(SB_THUMBTRACK, 60), Code(SB_THUMBTRACK, 75), Code(SB_THUMBPOSITION, 75), Code(SB_ENDSCROLL)}},
    };
    // The picture at 50, taken before any gesture, is what the bar must look like again after each
    // of them.
    const SRgbImage atFifty = GetWindowImage(&m_bar);
    for (const SCase& c : cases) {
        // The bar is shared by the cases, so entries of the previous gesture must go first.
        m_parent.log.clear();
        ASSERT_TRUE(c.gesture(&m_bar)) << c.name;
        EXPECT_EQ(m_parent.log, c.codes) << c.name;
        // Nobody moved it: the bar shows the program's position as before.
        EXPECT_EQ(m_bar.GetScrollPos(), 50) << c.name;
        // The position alone would not reveal a thumb drawn where the mouse left it. The drag to
        // 75 is the telling case: the parent ignores it, so the thumb has to be back at 50.
        EXPECT_TRUE(GetWindowImage(&m_bar) == atFifty) << c.name;
    }
}

TEST_F(ScrollBarTest, ThumbShowsWhatTheProgramSetsDuringAndAfterAGesture)
{
    // The parent moves the bar as the Approach panel does: by ten for a page.
    m_parent.onScroll = [this](UINT code, UINT pos, CWnd* bar) {
        EXPECT_EQ(bar, &m_bar);
        if (code == SB_PAGERIGHT)
            m_bar.SetScrollPos(m_bar.GetScrollPos() + 10);
        // The final SB_THUMBPOSITION needs no answer here, since the last tracking message already
        // set that position.
        if (code == SB_THUMBTRACK)
            m_bar.SetScrollPos(static_cast<int>(pos));
    };
    // One page takes the bar from 50 to 60, moved by the parent's handler alone.
    ASSERT_TRUE(SimulateScrollClick(&m_bar, SB_PAGERIGHT));
    EXPECT_EQ(m_bar.GetScrollPos(), 60);
    const SRgbImage afterPage = GetWindowImage(&m_bar);
    // Moving away and back shows that the picture follows the position: 0 must look different, and
    // 60 set directly must look the same as 60 reached by the gesture.
    m_bar.SetScrollPos(0);
    EXPECT_FALSE(GetWindowImage(&m_bar) == afterPage);
    m_bar.SetScrollPos(60);
    EXPECT_TRUE(GetWindowImage(&m_bar) == afterPage);

    // Held, the thumb follows the tracking the program accepted; released it stays there.
    ASSERT_TRUE(SimulateThumbDrag(&m_bar, {80}, FALSE));
    EXPECT_EQ(m_bar.GetScrollPos(), 80);
    // Drops the tracking entries of the drag, so that only what the release sends is compared.
    m_parent.log.clear();
    CRect client;
    m_bar.GetClientRect(&client);
    // The button goes up at the middle of the bar, away from where the drag ended, yet 80 is
    // reported: the release takes the last tracked position, not the mouse point.
    ASSERT_TRUE(SimulateMouse(&m_bar, WM_LBUTTONUP, client.CenterPoint()));
    EXPECT_EQ(m_parent.log, (std::vector<std::string>{Code(SB_THUMBPOSITION, 80), Code(SB_ENDSCROLL)}));
    EXPECT_EQ(m_bar.GetScrollPos(), 80);
}

TEST_F(ScrollBarTest, PositionStaysInTheRangeAndVerticalBarsSendVScroll)
{
    int low = -1, high = -1;
    m_bar.GetScrollRange(&low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    // SetScrollPos returns the position before the call, here 50, while the 150 asked for is cut
    // to 100.
    EXPECT_EQ(m_bar.SetScrollPos(150), 50);
    EXPECT_EQ(m_bar.GetScrollPos(), 100);
    m_bar.SetScrollPos(-5);
    EXPECT_EQ(m_bar.GetScrollPos(), 0);
    m_bar.SetScrollPos(80);
    // Narrowing the range moves a position that no longer fits: 80 becomes 40, the new upper end.
    m_bar.SetScrollRange(10, 40);
    EXPECT_EQ(m_bar.GetScrollPos(), 40);

    CScrollBar vertical;
    ASSERT_TRUE(vertical.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(250, 5, 266, 105), &m_parent, 7));
    vertical.SetScrollRange(0, 100);
    // The parent is shared with the fixture's horizontal bar; the log must hold the vertical bar's
    // entries only.
    m_parent.log.clear();
    ASSERT_TRUE(SimulateScrollClick(&vertical, SB_LINEDOWN));
    EXPECT_EQ(m_parent.log, (std::vector<std::string>{"V " + std::to_string(SB_LINEDOWN), "V " + std::to_string(SB_ENDSCROLL)}));
}

class IconButtonTest : public PlatformTest
{
};

TEST_F(IconButtonTest, AnIconButtonShowsItsIconInsteadOfItsText)
{
    constexpr UINT kIconId = 9143;
    // Pixels have alpha on top, then red, green and blue, so this is opaque red. A COLORREF keeps
    // red in the lowest byte, which is why the checks below use RGB(255, 0, 0) and not the same
    // number.
    std::vector<DWORD> red(16 * 16, 0xFFFF0000);
    const HICON icon = RegisterIcon(kIconId, 16, 16, red.data());
    ASSERT_NE(icon, nullptr);

    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 60), nullptr, 0));
    CButton withIcon, plain;
    ASSERT_TRUE(withIcon.Create("Up", WS_CHILD | WS_VISIBLE | BS_ICON, CRect(5, 5, 45, 45), &parent, 1));
    ASSERT_TRUE(plain.Create("Up", WS_CHILD | WS_VISIBLE, CRect(60, 5, 100, 45), &parent, 2));
    // The middle of the 40 by 40 buttons, a point the icon covers.
    const CPoint centre(20, 20);
    // Without an icon the point must not be red already, or the check after SetIcon would prove
    // nothing. The picture also serves to compare with once the icon is removed.
    const SRgbImage before = GetWindowImage(&withIcon);
    EXPECT_NE(before.At(centre.x, centre.y), RGB(255, 0, 0));

    // SetIcon returns the icon it replaces: nullptr the first time, and the red one when it is
    // taken away below.
    EXPECT_EQ(withIcon.SetIcon(icon), nullptr);
    EXPECT_EQ(withIcon.GetIcon(), icon);
    EXPECT_EQ(GetWindowImage(&withIcon).At(centre.x, centre.y), RGB(255, 0, 0));
    // The text stays the window's; only the picture shows.
    EXPECT_EQ(withIcon.GetWindowText(), "Up");
    EXPECT_EQ(withIcon.SetIcon(nullptr), icon);
    EXPECT_TRUE(GetWindowImage(&withIcon) == before);

    // A button without the style keeps showing its text.
    const SRgbImage text = GetWindowImage(&plain);
    // Without BS_ICON, setting an icon must leave the picture unchanged.
    plain.SetIcon(icon);
    EXPECT_TRUE(GetWindowImage(&plain) == text);
}
} // namespace
