// Mapping modes on every context: the mapping itself, drawing, clips and text through it, and
// saving and restoring it.
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "tests/support/PixelRows.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

class MappingTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(m_bitmap.CreateCompatibleBitmap(&m_dc, 24, 16));
        m_dc.SelectObject(&m_bitmap);
        const CRect all(0, 0, 24, 16);
        m_dc.FillSolidRect(&all, kWhite);
    }

    // Rows of the bitmap: '.' white, 'R' red, '#' other.
    std::vector<std::string> Picture()
    {
        // Read in device pixels, whatever the context's mapping.
        const int saved = m_dc.SaveDC();
        m_dc.SetMapMode(MM_TEXT);
        m_dc.SetViewportOrg(0, 0);
        m_dc.SetWindowOrg(0, 0);
        std::vector<std::string> rows = PixelRows(
            24, 16, [this](int x, int y) { return m_dc.GetPixel(x, y); },
            [](COLORREF c) { return c == kWhite ? '.' : c == kRed ? 'R' : '#'; });
        m_dc.RestoreDC(saved);
        return rows;
    }

    CDC m_dc;
    CBitmap m_bitmap;
};

struct SMapCase
{
    CSize windowExt;
    CSize viewportExt;
    CPoint logical;
    CPoint device;
};

TEST_F(MappingTest, AnisotropicPointsRoundHalvesAwayFromZero)
{
    const SMapCase cases[] = {
        {{2, 2}, {1, 1}, {1, 3}, {1, 2}},          // 0.5 -> 1, 1.5 -> 2
        {{2, 2}, {1, 1}, {-1, -3}, {-1, -2}},      // -0.5 -> -1, -1.5 -> -2
        {{3, 3}, {1, 1}, {1, -1}, {0, 0}},         // a third either way
        {{1, 1}, {-2, 3}, {5, 5}, {-10, 15}},      // signs turn axes
        // Far beyond 32 bits before the division.
        {{1, 1}, {1 << 30, 1}, {1 << 20, 0}, {INT32_MAX, 0}},
    };
    ASSERT_EQ(m_dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    for (const SMapCase& c : cases) {
        m_dc.SetWindowExt(c.windowExt.cx, c.windowExt.cy);
        m_dc.SetViewportExt(c.viewportExt.cx, c.viewportExt.cy);
        CPoint p = c.logical;
        ASSERT_TRUE(m_dc.LPtoDP(&p));
        EXPECT_EQ(p, c.device) << c.logical.x << "," << c.logical.y;
    }
}

TEST_F(MappingTest, OriginsMoveBothWaysAndSurviveSaveAndRestore)
{
    m_dc.SetMapMode(MM_ANISOTROPIC);
    m_dc.SetWindowExt(10, 10);
    m_dc.SetViewportExt(20, -20);
    m_dc.SetWindowOrg(5, 5);
    m_dc.SetViewportOrg(100, 200);
    CPoint p(15, 10);
    m_dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(120, 190));
    m_dc.DPtoLP(&p);
    EXPECT_EQ(p, CPoint(15, 10));

    const int saved = m_dc.SaveDC();
    m_dc.SetMapMode(MM_TEXT);
    m_dc.SetWindowOrg(0, 0);
    m_dc.SetViewportOrg(0, 0);
    m_dc.RestoreDC(saved);
    EXPECT_EQ(m_dc.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(m_dc.GetViewportExt(), CSize(20, -20));
    p = CPoint(15, 10);
    m_dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(120, 190));
}

TEST_F(MappingTest, IsotropicTakesTheSmallerScaleKeepingSigns)
{
    m_dc.SetMapMode(MM_ISOTROPIC);
    m_dc.SetWindowExt(100, 50);
    m_dc.SetViewportExt(300, 200);
    EXPECT_EQ(m_dc.GetViewportExt(), CSize(300, 150));
    CPoint p(10, 10);
    m_dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(30, 30));
    m_dc.SetViewportExt(-600, 150);
    EXPECT_EQ(m_dc.GetViewportExt(), CSize(-300, 150));
    // Extents belong to the two scalable modes and are never zero.
    EXPECT_EQ(m_dc.SetWindowExt(0, 5), CSize());
    m_dc.SetMapMode(MM_TEXT);
    EXPECT_EQ(m_dc.SetViewportExt(3, 3), CSize());
    EXPECT_EQ(m_dc.GetViewportExt(), CSize(1, 1));
}

TEST_F(MappingTest, ShapesPensClipsAndPixelsAreMapped)
{
    m_dc.SetMapMode(MM_ANISOTROPIC);
    m_dc.SetWindowExt(1, 1);
    m_dc.SetViewportExt(2, 2);
    const CRect box(1, 1, 3, 2);
    m_dc.FillSolidRect(&box, kRed);
    CPen wide(PS_SOLID, 1, kRed);
    m_dc.SelectObject(&wide);
    m_dc.MoveTo(1, 5);
    m_dc.LineTo(4, 5);
    m_dc.SetPixel(10, 1, kRed);
    // The clip in logical units: only its part of a later fill shows.
    const int saved = m_dc.SaveDC();
    m_dc.IntersectClipRect(9, 6, 11, 7);
    const CRect all(0, 0, 100, 100);
    m_dc.FillSolidRect(&all, kRed);
    CRect clip;
    m_dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(9, 6, 11, 7));
    m_dc.RestoreDC(saved);
    const std::vector<std::string> picture = Picture();
    EXPECT_EQ(picture[1], "........................");
    EXPECT_EQ(picture[2], "..RRRR..............R...");
    EXPECT_EQ(picture[3], "..RRRR..................");
    EXPECT_EQ(picture[4], "........................");
    // A logical width of 1 is two pixels here, its squares a pixel above and left.
    EXPECT_EQ(picture[9], ".RRRRRRRR...............");
    EXPECT_EQ(picture[10], ".RRRRRRRR...............");
    EXPECT_EQ(picture[12], "..................RRRR..");
    EXPECT_EQ(picture[13], "..................RRRR..");
}

TEST_F(MappingTest, WindowOriginMovesTheInlinePixelPathToo)
{
    m_dc.SetWindowOrg(10, 5);
    m_dc.SetPixel(12, 6, kRed);
    EXPECT_EQ(m_dc.GetPixel(12, 6), kRed);
    m_dc.SetWindowOrg(0, 0);
    EXPECT_EQ(m_dc.GetPixel(2, 1), kRed);
    EXPECT_EQ(Picture()[1], "..R.....................");
}

TEST_F(MappingTest, FontHeightsAreLogicalAndTextStaysUpright)
{
    // y upwards at twice the pixels: a 10-unit cell is 20 pixels high, drawn below its point.
    m_dc.SetMapMode(MM_ANISOTROPIC);
    m_dc.SetWindowExt(1, 1);
    m_dc.SetViewportExt(2, -2);
    CFont font;
    ASSERT_TRUE(font.CreateFont(6, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial"));
    m_dc.SelectObject(&font);
    TEXTMETRIC metrics;
    ASSERT_TRUE(m_dc.GetTextMetrics(&metrics));
    EXPECT_EQ(metrics.tmHeight, 6);
    const CSize extent = m_dc.GetTextExtent("L");
    EXPECT_EQ(extent.cy, 6);
    m_dc.SetTextColor(kRed);
    m_dc.SetBkMode(TRANSPARENT);
    m_dc.TextOut(1, -1, "L");
    const std::vector<std::string> picture = Picture();
    int first = -1, last = -1;
    for (int y = 0; y < 16; ++y) {
        if (picture[static_cast<size_t>(y)].find('R') != std::string::npos) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    // Ink only inside the 12-pixel cell below (2, 2); the L's foot is its widest row.
    ASSERT_GE(first, 2);
    ASSERT_LT(last, 14);
    const auto ink = [&](int y) { return std::count(picture[static_cast<size_t>(y)].begin(), picture[static_cast<size_t>(y)].end(), 'R'); };
    EXPECT_GT(ink(last), ink(first));
}
} // namespace
