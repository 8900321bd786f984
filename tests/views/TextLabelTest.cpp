// Text labels around their anchor points, the mouse-notify window's callbacks, the position
// marker's outline and drawing, and the view-kind table.
#include "tests/views/ViewFixture.h"

#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "views/MouseNotifyWnd.h"
#include "views/TextLabel.h"
#include "views/DataView.h"
#include "views/ViewTypes.h"

#include <memory>

namespace
{
// Gives the labels a plain popup window as parent, filled with the face colour so that pixels
// around and behind a label have a known value.
class TextLabelTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        const char* face = RegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_3DFACE));
        // A popup without a border has a client area equal to its window, so positions in it match
        // the window image.
        ASSERT_TRUE(m_host.Create(face, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override
    {
        m_host.DestroyWindow();
        ViewFixture::TearDown();
    }

    // The extent of text in the label font of that size, measured on the host.
    CSize Measure(const CString& text, WORD size)
    {
        CClientDC dc(&m_host);
        CFont font;
        // A negative height asks for the character height without internal leading, here nine
        // tenths of the size: 20 gives -18. The expected rectangles hold only as long as the label
        // builds its font the same way.
        font.CreateFont(-static_cast<int>(size * 0.9), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
        dc.SelectObject(&font);
        TEXTMETRIC metrics;
        dc.GetTextMetrics(&metrics);
        // The width allows for the font's overhang plus 5 pixels; the height is the full line
        // height and does not depend on the text.
        return CSize(dc.GetTextExtent(text).cx + metrics.tmOverhang + 5, metrics.tmHeight);
    }

    CWnd m_host;
};

TEST_F(TextLabelTest, EachAnchorPlacesTheMeasuredRectangle)
{
    const CSize size = Measure("12.5um", CTextLabel::kDefaultFontSize);
    for (int anchor = 0; anchor < 9; ++anchor) {
        CTextLabel label;
        // The label lives on the stack, so it must not delete itself when its window is destroyed.
        label.SetAutoDelete(FALSE);
        ASSERT_TRUE(label.Create(&m_host, anchor, FALSE, "", "Arial"));
        // The anchor is set while the label is still empty, so SetText has to move the window as
        // well as resize it.
        label.SetAnchorPosition(100, 50);
        label.SetText("12.5um");
        // Anchors count along rows of three: left, centre, right, then top, middle, bottom. Anchor
        // 5 is column 2 and row 1, so the label's right edge lies at x = 100 and its middle at y =
        // 50.
        const int column = anchor % 3;
        const int row = anchor / 3;
        const int left = column == 0 ? 100 : column == 1 ? 100 - size.cx / 2 : 100 - size.cx;
        const int top = row == 0 ? 50 : row == 1 ? 50 - size.cy / 2 : 50 - size.cy;
        EXPECT_EQ(label.GetPosition(), CPoint(left, top)) << anchor;
        EXPECT_EQ(GetWindowSize(&label), size) << anchor;
        // The anchor point computed back; for even sizes exactly the point set.
        if (size.cx % 2 == 0 && size.cy % 2 == 0) {
            EXPECT_EQ(label.GetAnchorPoint(), CPoint(100, 50)) << anchor;
        }
    }
}

TEST_F(TextLabelTest, ACentredLabelStaysCentredAsItsTextGrows)
{
    CTextLabel label;
    label.SetAutoDelete(FALSE);
    ASSERT_TRUE(label.Create(&m_host, CTextLabel::kCentre, FALSE, "ab", "Arial"));
    label.SetFontSize(20);
    label.SetAnchorPosition(100, 50);
    // Read back from the window instead of taken as (100, 50), since halving an odd extent can
    // already shift it by a pixel.
    const CPoint before = label.GetAnchorPoint();
    label.SetText("a much longer text");
    const CPoint after = label.GetAnchorPoint();
    EXPECT_LE(std::abs(after.x - before.x), 1);
    EXPECT_LE(std::abs(after.y - before.y), 1);
    EXPECT_EQ(GetWindowSize(&label), Measure("a much longer text", 20));
}

TEST_F(TextLabelTest, AVerticalLabelIsAsWideAsTheFontIsHigh)
{
    CTextLabel label;
    label.SetAutoDelete(FALSE);
    ASSERT_TRUE(label.Create(&m_host, CTextLabel::kTopLeft, TRUE, "Topography", "Arial"));
    const CSize horizontal = Measure("Topography", CTextLabel::kDefaultFontSize);
    // Turning the text swaps the measured width and height.
    EXPECT_EQ(GetWindowSize(&label), CSize(horizontal.cy, horizontal.cx));
}

TEST_F(TextLabelTest, TheSameTextNeitherMovesNorRepaints)
{
    CTextLabel label;
    label.SetAutoDelete(FALSE);
    ASSERT_TRUE(label.Create(&m_host, CTextLabel::kTopLeft, FALSE, "same", "Arial"));
    label.MoveTo(30, 40);
    // Paints what creating and moving the label left pending, so an update region found later
    // could only come from SetText.
    label.UpdateWindow();
    label.SetText("same");
    CRect update;
    EXPECT_FALSE(label.GetUpdateRect(&update));
    EXPECT_EQ(label.GetPosition(), CPoint(30, 40));
}

TEST_F(TextLabelTest, ALabelOverTheFaceShowsBlackTextOnTheFaceInTheWindowImage)
{
    CTextLabel label;
    label.SetAutoDelete(FALSE);
    ASSERT_TRUE(label.Create(&m_host, CTextLabel::kTopLeft, FALSE, "WWW", "Arial"));
    label.SetFontSize(24);
    label.MoveTo(20, 20);
    // Both windows are painted before the image is taken, the host first because the label lies
    // over it.
    m_host.UpdateWindow();
    label.UpdateWindow();
    const SRgbImage image = GetWindowImage(&m_host);
    const CSize size = GetWindowSize(&label);
    int black = 0;
    int other = 0;
    for (int y = 20; y < 20 + size.cy; ++y) {
        for (int x = 20; x < 20 + size.cx; ++x) {
            const COLORREF c = image.At(x, y);
            if (c == RGB(0, 0, 0))
                ++black;
            else if (c != GetSysColor(COLOR_3DFACE))
                ++other;
        }
    }
    EXPECT_GT(black, 20);
    // No third colour inside the label means that its background matches the host and that the
    // glyph edges are not smoothed.
    EXPECT_EQ(other, 0);
    EXPECT_EQ(image.At(19, 19), GetSysColor(COLOR_3DFACE));
}

class CNotifyCounter
{
public:
    void OnLeftDown(SMouseNotify* notice)
    {
        ++leftDowns;
        // Copies the notice, because the test reads it after the callback has returned.
        last = *notice;
    }
    void OnChar(SCharNotify* notice) { chars.push_back(notice->character); }
    int leftDowns = 0;
    SMouseNotify last;
    std::vector<UINT> chars;
};

TEST_F(TextLabelTest, TheMouseNotifyWindowCallsOnlyTheSlotsThatAreSet)
{
    CNotifyCounter counter;
    CMouseNotifyWnd wnd;
    wnd.SetAutoDelete(FALSE);
    ASSERT_TRUE(wnd.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &m_host));
    // Only the left-down slot is filled. The button release sent below finds its slot empty and
    // has to be passed over without a call.
    wnd.SetLeftDownCallback(CMouseNotifyCallback(&counter, &CNotifyCounter::OnLeftDown));
    SimulateMouse(&wnd, WM_LBUTTONDOWN, CPoint(4, 5), MK_SHIFT);
    SimulateMouse(&wnd, WM_LBUTTONUP, CPoint(6, 7));
    EXPECT_EQ(counter.leftDowns, 1);
    EXPECT_EQ(counter.last.point, CPoint(4, 5));
    EXPECT_TRUE(counter.last.flags & MK_SHIFT);
    // The last message is kept whether a slot took it or not.
    EXPECT_EQ(wnd.GetLastPoint(), CPoint(6, 7));
}

TEST_F(TextLabelTest, ThePositionMarkerIsATriangleDrawnWhereAsked)
{
    CPosMarkerWnd marker;
    marker.SetAutoDelete(FALSE);
    ASSERT_TRUE(marker.Create(&m_host));
    // For 5 by 9 pixels the tip is at the left, halfway down at (0, 4), and the opposite side runs
    // along x = 4 from row 0 to row 8. The fourth point repeats the first to close the outline.
    marker.CBaseWnd::SetClientSize(5, 9);
    const CPoint* outline = marker.GetOutline();
    EXPECT_EQ(outline[0], CPoint(0, 4));
    EXPECT_EQ(outline[1], CPoint(4, 0));
    EXPECT_EQ(outline[2], CPoint(4, 8));
    EXPECT_EQ(outline[3], CPoint(0, 4));

    CClientDC screen(&m_host);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, 40, 40);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    marker.Draw(&memory, 10, 20, FALSE);
    // The offset (10, 20) moves the tip to (10, 24) and the upright side to x = 14, rows 20 to 28.
    EXPECT_EQ(memory.GetPixel(10, 24), RGB(0, 0, 0));
    for (int y = 20; y <= 28; ++y)
        EXPECT_EQ(memory.GetPixel(14, y), RGB(0, 0, 0)) << y;
    // The pixels just left of the tip and just right of the upright side must stay untouched.
    EXPECT_EQ(memory.GetPixel(9, 24), RGB(255, 255, 255));
    EXPECT_EQ(memory.GetPixel(15, 24), RGB(255, 255, 255));
    // The bitmap is taken out of the DC before it is destroyed, as GDI keeps an object that is
    // still selected.
    memory.SelectObject(old);
}

TEST_F(TextLabelTest, TheViewKindTableAndItsFactory)
{
    const CViewTypes types;
    EXPECT_EQ(types.GetCount(), 5);
    EXPECT_EQ(types.GetName(5), CString(""));
    EXPECT_EQ(types.FindIndex("topview"), -1);
    EXPECT_EQ(types.FindIndex("3DView"), 2);
    MakeDataSet();
    auto* set = NewDataSetView();
    auto* view = new CBufferView(set, nullptr);
    set->AddView(view, nullptr);
    // An index past the five kinds gives no view, so a caller has to check for null.
    EXPECT_EQ(types.CreateView(7, view), nullptr);
    for (WORD kind : {CViewTypes::kTopView, CViewTypes::k3DView, CViewTypes::kShadeView}) {
        CDataView* made = types.CreateView(kind, view);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetKind(), kind);
        EXPECT_EQ(made->GetName(), types.GetName(kind));
        // These kinds need more room across than the line view: 66 pixels against 30, with the
        // same 45 down.
        EXPECT_EQ(made->GetMarginSize(256), CSize(66, 45));
        // Each view is destroyed before the next is made, so the buffer view never holds two of
        // them from this loop.
        made->DestroyWindow();
    }
    set->DestroyWindow();
}
} // namespace
