// Device contexts on a window's surface: the pixel rules, objects, raster operations and state.
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/WndClass.h"
#include "tests/support/PixelRows.h"
#include "tests/support/PlatformTest.h"

#include <string>
#include <vector>

namespace
{
// Picture tells these three colours and black apart by exact value, so a shade that is off by one
// shows as '?' and fails the comparison.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Each test here draws through its own CClientDC on m_wnd, a child of the main window 16 pixels
// wide and 12 high, and reads the result back from the window's pixels. A picture row is therefore
// 16 characters long, and valid rows are 0 to 11.
class DcTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        const char* cls = RegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(m_wnd.Create(cls, "", WS_CHILD, CRect(0, 0, 16, 12), MainWindow(), 1));
        CClientDC dc(&m_wnd);
        const CRect all(0, 0, 16, 12);
        // A known white ground: a '.' in an expected picture is a pixel that the drawing under
        // test did not colour.
        dc.FillSolidRect(&all, kWhite);
    }

    // The surface as rows of '.' (white), 'R', 'B', '#' (black) and '?' (other colours).
    std::vector<std::string> Picture()
    {
        // Reads the window, not the context, so a context's origin and clip have no part in what
        // is seen.
        return PixelRows(16, 12, [this](int x, int y) { return GetWindowPixel(&m_wnd, CPoint(x, y)); },
                         [](COLORREF c) { return c == kWhite ? '.' : c == kRed ? 'R' : c == kBlue ? 'B' : c == 0 ? '#' : '?'; });
    }

    // Takes the whole picture for one row and does not check y, which must be 0 to 11. Tests that
    // look at several rows call Picture once and index the result.
    std::string Row(int y) { return Picture()[static_cast<size_t>(y)]; }

    CWnd m_wnd;
};

TEST_F(DcTest, LineLeavesOutItsEndPoint)
{
    CClientDC dc(&m_wnd);
    CPen red(PS_SOLID, 0, kRed);
    dc.SelectObject(&red);
    dc.MoveTo(2, 2);
    // From x 2 to x 6 the pixels 2, 3, 4 and 5 are painted; the current position still moves on to
    // the unpainted end, so a following LineTo starts there.
    EXPECT_TRUE(dc.LineTo(6, 2));
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(6, 2));
    EXPECT_EQ(Row(2), "..RRRR..........");
    // Vertical, diagonal, and backwards lines alike.
    dc.MoveTo(1, 4);
    dc.LineTo(1, 7);
    dc.MoveTo(10, 4);
    dc.LineTo(13, 7);
    dc.MoveTo(9, 10);
    // The end left out is the one drawn towards, not the right one: from 9 to 5 the pixels 9 down
    // to 6 are painted and 5 stays white.
    dc.LineTo(5, 10);
    const std::vector<std::string> picture = Picture();
    EXPECT_EQ(picture[4], ".R........R.....");
    EXPECT_EQ(picture[5], ".R.........R....");
    EXPECT_EQ(picture[6], ".R..........R...");
    EXPECT_EQ(picture[7], "................");
    EXPECT_EQ(picture[10], "......RRRR......");
}

TEST_F(DcTest, DottedPenPaintsItsGapsOnlyInAnOpaqueContext)
{
    CClientDC dc(&m_wnd);
    CPen dotted(PS_DOT, 0, kRed);
    ASSERT_NE(dotted.GetSafeHandle(), nullptr);
    dc.SelectObject(&dotted);
    dc.SetBkColor(kBlue);
    // Three on, three off from the start, end point left out; opaque is the default.
    dc.MoveTo(0, 1);
    // The 14 pixels 0 to 13 take two whole periods of six and two pixels of a third: RRRBBB,
    // RRRBBB, RR. The gaps take the background colour, blue.
    dc.LineTo(14, 1);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 3);
    dc.LineTo(14, 3);
    // Each line starts its pattern anew, also through a polyline's corners.
    dc.SetBkMode(OPAQUE);
    // The first segment paints x 0 to 3 as RRRB and leaves its end (4, 5) to the second, which
    // starts anew there: red at y 5, 6 and 7, blue at y 8, and y 9 left out. A pattern carried
    // round the corner would make (4, 5) blue.
    const CPoint corner[] = {{0, 5}, {4, 5}, {4, 9}};
    dc.Polyline(corner, 3);
    const std::vector<std::string> picture = Picture();
    EXPECT_EQ(picture[1], "RRRBBBRRRBBBRR..");
    EXPECT_EQ(picture[3], "RRR...RRR...RR..");
    EXPECT_EQ(picture[5], "RRRBR...........");
    EXPECT_EQ(picture[6], "....R...........");
    EXPECT_EQ(picture[8], "....B...........");
    EXPECT_EQ(picture[9], "................");
}

TEST_F(DcTest, DefaultFontHasFixedMetrics)
{
    CClientDC dc(&m_wnd);
    TEXTMETRIC metrics;
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    EXPECT_EQ(metrics.tmHeight, 16);
    EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, 16);
    const CSize one = dc.GetTextExtent("Views");
    const CSize two = dc.GetTextExtent("Views, Views");
    EXPECT_EQ(one.cy, 16);
    // The height is exact but the width only bounded, so the test does not hang on the advance of
    // single letters.
    EXPECT_GT(one.cx, 20);
    EXPECT_LT(one.cx, 60);
    // The longer text holds the word twice and a comma and a space besides, so it must be wider
    // than two words.
    EXPECT_GT(two.cx, 2 * one.cx);
    EXPECT_EQ(dc.GetTextExtent(CString()).cx, 0);
    // A context that was never attached to a window: measuring fails with FALSE or a size of zero
    // in both directions.
    CDC dead;
    EXPECT_FALSE(dead.GetTextMetrics(&metrics));
    EXPECT_EQ(dead.GetTextExtent("Views"), CSize(0, 0));
}

TEST_F(DcTest, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    CClientDC dc(&m_wnd);
    CBrush red(kRed);
    CBrush blue(kBlue);
    // Right and bottom are exclusive: this fills x 1 to 3 and y 1 to 2, three pixels by two. The
    // frame below covers x 6 to 9 and y 0 to 3 by the same rule, one pixel thick.
    const CRect fill(1, 1, 4, 3);
    dc.FillRect(&fill, &red);
    const CRect frame(6, 0, 10, 4);
    dc.FrameRect(&frame, &blue);
    // Rectangle: outline with the pen, inside with the brush; a null pen fills one pixel less.
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectObject(&red);
    dc.Rectangle(11, 0, 15, 4);
    dc.SelectStockObject(NULL_PEN);
    dc.SelectObject(&blue);
    // With a pen, this rectangle would reach x 4 and y 8. The null pen gives up that last column
    // and row, so blue covers x 1 to 3 and y 6 to 7.
    dc.Rectangle(1, 6, 5, 9);
    const std::vector<std::string> expected = {
        "......BBBB.####.",
        ".RRR..B..B.#RR#.",
        ".RRR..B..B.#RR#.",
        "......BBBB.####.",
        "................",
        "................",
        ".BBB............",
        ".BBB............",
        "................",
        "................",
        "................",
        "................",
    };
    EXPECT_EQ(Picture(), expected);
}

TEST_F(DcTest, PolygonFillsItsInsideAndOutlinesIt)
{
    CClientDC dc(&m_wnd);
    CPen blue(PS_SOLID, 1, kBlue);
    CBrush red(kRed);
    dc.SelectObject(&blue);
    dc.SelectObject(&red);
    // An arrow like the spin control's: tip (7, 2), base corners (4, 5) and (10, 5).
    const CPoint arrow[] = {{7, 2}, {4, 5}, {10, 5}};
    // Three points are enough, as Polygon closes the figure from the last point back to the first.
    // The outline lies over the fill: row 3 has one red pixel between two blue ones, and row 5,
    // the base, is all outline.
    EXPECT_TRUE(dc.Polygon(arrow, 3));
    const std::vector<std::string> picture = Picture();
    EXPECT_EQ(picture[1], "................");
    EXPECT_EQ(picture[2], ".......B........");
    EXPECT_EQ(picture[3], "......BRB.......");
    EXPECT_EQ(picture[4], ".....BRRRB......");
    EXPECT_EQ(picture[5], "....BBBBBBB.....");
    EXPECT_EQ(picture[6], "................");
}

TEST_F(DcTest, RasterOperationsApplyToThePen)
{
    CClientDC dc(&m_wnd);
    CPen red(PS_SOLID, 0, kRed);
    dc.SelectObject(&red);
    struct SCase
    {
        int rop;
        COLORREF onWhite;
    };
    // The expected colours follow bit by bit from a red pen on white. XOR clears the red channel
    // and leaves (0, 255, 255), NOT ignores the pen and gives black, NOTXOR inverts the XOR back
    // to red, MASKPEN is pen AND white, and MERGEPEN is pen OR white.
    const SCase cases[] = {
        {R2_COPYPEN, kRed},
        {R2_XORPEN, RGB(0, 255, 255)},
        {R2_NOT, RGB(0, 0, 0)},
        {R2_NOTXORPEN, kRed},
        {R2_NOP, kWhite},
        {R2_BLACK, RGB(0, 0, 0)},
        {R2_MASKPEN, kRed},
        {R2_MERGEPEN, kWhite},
    };
    int y = 0;
    for (const SCase& c : cases) {
        // SetROP2 returns the mode before it, and modes start at 1, so 0 can only mean a refusal.
        EXPECT_NE(dc.SetROP2(c.rop), 0);
        EXPECT_EQ(dc.GetROP2(), c.rop);
        dc.MoveTo(0, y);
        dc.LineTo(3, y);
        // Each case has a row of its own, numbered as in the table; the loop further down relies
        // on that to find the colour a row should have.
        EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(1, y)), c.onWhite) << "rop " << c.rop;
        ++y;
    }
    // XOR twice restores every pixel, whatever was there.
    dc.SetROP2(R2_XORPEN);
    dc.MoveTo(0, 0);
    // The line runs down column 0 through rows 0 to 7, one for each case. Row 0, for example, goes
    // from red to black with the first pass and back to red with the second.
    dc.LineTo(0, 8);
    dc.MoveTo(0, 0);
    dc.LineTo(0, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(GetWindowPixel(&m_wnd, CPoint(0, i)), cases[i].onWhite) << i;
    // The values just outside the valid range of 1 to 16 are refused and leave the mode as it was.
    EXPECT_EQ(dc.SetROP2(0), 0);
    EXPECT_EQ(dc.SetROP2(17), 0);
    EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
}

TEST_F(DcTest, PixelsOriginsAndClipping)
{
    CClientDC dc(&m_wnd);
    EXPECT_EQ(dc.SetPixel(3, 3, kBlue), kBlue);
    EXPECT_EQ(dc.GetPixel(3, 3), kBlue);
    // Column 16 is the first one past the right edge. Reading or setting a pixel outside the
    // surface gives CLR_INVALID.
    EXPECT_EQ(dc.GetPixel(16, 0), CLR_INVALID);
    EXPECT_EQ(dc.SetPixel(-1, 0, kBlue), CLR_INVALID);
    // Logical coordinates follow the viewport origin; the clip cuts drawing in device space.
    dc.SetViewportOrg(4, 2);
    // With the origin at (4, 2), logical (-1, 1) is device (3, 3), the pixel set before the origin
    // moved.
    EXPECT_EQ(dc.GetPixel(-1, 1), kBlue);
    // The box is given and read back in logical coordinates; on the surface it covers x 4 to 5 and
    // y 2 to 3.
    EXPECT_EQ(dc.IntersectClipRect(0, 0, 2, 2), SIMPLEREGION);
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 2, 2));
    // Unclipped, this would paint device x 0 to 13 of row 2; the clip leaves just 4 and 5.
    const CRect wide(-4, 0, 10, 1);
    dc.FillSolidRect(&wide, kRed);
    EXPECT_EQ(Row(2), "....RR..........");
    // Logical (5, 5) is device (9, 7), well on the surface, so the clip alone makes it invalid.
    EXPECT_EQ(dc.GetPixel(5, 5), CLR_INVALID);    // outside the clip
}

TEST_F(DcTest, SaveAndRestoreBringBackTheWholeState)
{
    CClientDC dc(&m_wnd);
    CPen red(PS_SOLID, 1, kRed);
    // Kept to be selected back at the end, which frees the red pen for deletion.
    CPen* old = dc.SelectObject(&red);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetSafeHandle(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentPen(), &red);
    // Saved with the red pen already selected, so the restore must bring back the state at the
    // save and not a new context's defaults.
    const int saved = dc.SaveDC();
    ASSERT_NE(saved, 0);
    // From here to the restore each setting moves away from its saved value, so one that the
    // restore missed would show in the checks after it.
    dc.SelectStockObject(WHITE_PEN);
    dc.SetBkColor(kBlue);
    dc.SetBkMode(TRANSPARENT);
    dc.SetROP2(R2_XORPEN);
    dc.SetViewportOrg(3, 3);
    dc.IntersectClipRect(0, 0, 1, 1);
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetCurrentPen(), &red);
    EXPECT_EQ(dc.GetBkColor(), kWhite);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    CRect box;
    dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 16, 12));
    EXPECT_FALSE(dc.RestoreDC(saved));             // used up
    // An object selected into a live context is not deleted from under it.
    EXPECT_FALSE(DeleteObject(red.GetSafeHandle()));
    // Once the old pen is back in the context, nothing holds the red one and its deletion
    // succeeds.
    dc.SelectObject(old);
    EXPECT_TRUE(red.DeleteObject());
}

// A plain TEST without the fixture: colours, pens and brushes need no window.
TEST(GdiObjectTest, PensBrushesAndTheFixedColourTable)
{
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWFRAME), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    LOGBRUSH brush;
    ASSERT_TRUE(GetBrushInfo(GetSysColorBrush(COLOR_BTNSHADOW), &brush));
    EXPECT_EQ(brush.lbColor, RGB(128, 128, 128));
    // The class-brush form of a system colour is the same brush.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // System colour brushes and stock objects are shared, so deleting them is refused.
    EXPECT_FALSE(DeleteObject(GetSysColorBrush(COLOR_BTNFACE)));
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
    // Only what is drawn exactly: solid pens of any width, null pens, and dotted ones of width 0.
    EXPECT_EQ(CreatePen(PS_DOT, 1, 0), nullptr);
    EXPECT_EQ(CreatePen(PS_DASH, 0, 0), nullptr);
    EXPECT_EQ(CreatePen(PS_SOLID, -1, 0), nullptr);
    EXPECT_EQ(CreatePen(PS_SOLID, kMaxPenWidth + 1, 0), nullptr);
    CPen pen;
    EXPECT_TRUE(pen.CreatePen(PS_SOLID, 0, kRed));
    LOGPEN info;
    ASSERT_TRUE(GetPenInfo(pen, &info));
    EXPECT_EQ(info.lopnColor, kRed);
    // Taken before the deletion, since the handle is needed afterwards to look up an object that
    // no longer exists.
    const HGDIOBJ handle = pen.GetSafeHandle();
    // The map from handles leads back to the very object that made the pen, and loses the entry
    // when the pen is deleted.
    EXPECT_EQ(CGdiObject::FromHandle(handle), &pen);
    EXPECT_TRUE(pen.DeleteObject());
    EXPECT_FALSE(GetPenInfo(static_cast<HPEN>(handle), nullptr));
    EXPECT_EQ(CGdiObject::FromHandle(handle), nullptr);
}
} // namespace
