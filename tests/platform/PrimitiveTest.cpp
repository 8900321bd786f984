// The pixel sets of the drawing primitives on memory bitmaps: each primitive sets every pixel
// once (so XOR twice restores), lines walk by one rule in 64 bits, PolylineTo is LineTo point by
// point, wide pens lay squares, pattern brushes anchor at the brush origin, raised edges use the
// 3-D colours.
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "platform/SystemMetrics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using CPixels = std::set<std::pair<int, int>>;

// Both sizes have to stay at 26 or less for the gradient's 10 * x + 1 and 10 * y + 1 to fit a
// byte. Here red ends at 231 and green at 191.
constexpr int kWidth = 24;
constexpr int kHeight = 20;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory context on a 32-bit bitmap with a gradient (every pixel different from its
// neighbours, none white or black).
class CCanvas
{
public:
    CCanvas()
    {
        EXPECT_TRUE(m_dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(m_bitmap.CreateCompatibleBitmap(&m_dc, kWidth, kHeight));
        m_old = m_dc.SelectObject(&m_bitmap);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                m_dc.SetPixel(x, y, RGB(static_cast<BYTE>(10 * x + 1), static_cast<BYTE>(10 * y + 1), 77));
    }
    // Members die in reverse order, the bitmap before the context, so the old bitmap goes back in
    // first; otherwise m_bitmap would be deleted while still selected.
    ~CCanvas() { m_dc.SelectObject(m_old); }
    CDC& Dc() { return m_dc; }
    SRgbImage Image() const { return GetBitmapRgb(m_bitmap); }
    // The bitmap's bytes as they are stored.
    std::vector<uint32_t> Bytes()
    {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = kWidth;
        // A negative height asks for the rows top-down. At 32 bits a row needs no padding, so
        // kWidth * kHeight elements hold the whole picture.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> bytes(kWidth * kHeight);
        EXPECT_EQ(GetDIBits(m_dc, m_bitmap, 0, kHeight, bytes.data(), &info, DIB_RGB_COLORS), kHeight);
        return bytes;
    }
    // A blank white canvas instead of the gradient.
    void Clear(COLORREF color = kWhite)
    {
        const CRect all(0, 0, kWidth, kHeight);
        m_dc.FillSolidRect(&all, color);
    }
    CPixels Where(COLORREF color) const
    {
        CPixels pixels;
        const SRgbImage image = Image();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (image.At(x, y) == color)
                    pixels.insert({x, y});
        return pixels;
    }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

// Both images must have the same size, as the loops run over that of the first. A pixel redrawn in
// its own colour does not count as changed, so callers choose backgrounds the drawing cannot
// match.
CPixels Changed(const SRgbImage& before, const SRgbImage& after)
{
    CPixels pixels;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            if (before.At(x, y) != after.At(x, y))
                pixels.insert({x, y});
    return pixels;
}

// The line rule, written out: of n = max(|dx|, |dy|) steps, step i moves the minor
// coordinate by i |d_minor| / n rounded with halves toward the start; the end is left out.
// Steps for which keep(i) is false are skipped (the dots of a dotted pen).
CPixels Line(int ax, int ay, int bx, int by, const std::function<bool(int)>& keep = nullptr)
{
    CPixels pixels;
    const int dx = bx - ax;
    const int dy = by - ay;
    // With equal end points n is 0, the loop does not run and the set is empty, which also keeps
    // the division by 2 * n from seeing zero.
    const int n = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < n; ++i) {
        // An exact diagonal counts as x-major; there dm equals n and the offset is simply i.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int dm = xMajor ? std::abs(dy) : std::abs(dx);
        // Adding n - 1 instead of n is what sends halves toward the start. For (20, 18) to (15,
        // 2), n is 16 and dm is 5; step 8 is at 2.5, and (80 + 15) / 32 gives 2, so the pixel is
        // (18, 10).
        const int offset = (2 * i * dm + n - 1) / (2 * n);
        // The signs are applied after rounding, so a line and its reverse can differ: from (15, 2)
        // to (20, 18) step 8 gives (17, 10), not (18, 10). This is why the cases give direction
        // its due.
        const int sx = dx < 0 ? -1 : 1;
        const int sy = dy < 0 ? -1 : 1;
        const int x = xMajor ? ax + sx * i : ax + sx * offset;
        const int y = xMajor ? ay + sy * offset : ay + sy * i;
        if (!keep || keep(i))
            pixels.insert({x, y});
    }
    return pixels;
}

// The pixels of a set that lie on the canvas.
CPixels OnCanvas(const CPixels& pixels)
{
    // Filtering follows a walk from the true start, so the visible part keeps the rounding of the
    // whole line. Starting anew at the canvas edge could shift pixels.
    CPixels inside;
    for (const auto& [x, y] : pixels)
        if (0 <= x && x < kWidth && 0 <= y && y < kHeight)
            inside.insert({x, y});
    return inside;
}

// Right and bottom are exclusive, and a reversed or empty range yields an empty set. Ring relies
// on that.
CPixels Box(int left, int top, int right, int bottom)
{
    CPixels pixels;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            pixels.insert({x, y});
    return pixels;
}

CPixels Union(std::initializer_list<CPixels> sets)
{
    CPixels all;
    for (const CPixels& s : sets)
        all.insert(s.begin(), s.end());
    return all;
}

// A rectangle's ring through its corner pixels.
CPixels Ring(int left, int top, int right, int bottom)
{
    // For a rectangle one or two pixels wide or high the inside comes out empty, so the whole box
    // is the ring.
    CPixels inside = Box(left + 1, top + 1, right - 1, bottom - 1);
    CPixels ring;
    for (const auto& p : Box(left, top, right, bottom))
        if (!inside.count(p))
            ring.insert(p);
    return ring;
}

// Squares of a width-w pen over the pixels of the thin line, end point included.
CPixels Squares(const CPixels& thin, int w)
{
    // Halving rounds down, so an odd width is centred and an even one leans left and up: width 3
    // covers x - 1 to x + 1, width 4 covers x - 2 to x + 1. Line leaves its end out, so callers
    // add that pixel themselves.
    CPixels pixels;
    for (const auto& [x, y] : thin)
        for (const auto& p : Box(x - w / 2, y - w / 2, x - w / 2 + w, y - w / 2 + w))
            pixels.insert(p);
    return pixels;
}

// The draw function runs three times per case, twice on one canvas and once on another, so it must
// set its own start position and take its pens and brushes out again before they are destroyed. An
// empty expected set skips the comparison with exact pixels.
struct SXorCase
{
    const char* name;
    std::function<void(CDC&)> draw;
    CPixels expected;
};

TEST(PrimitiveTest, EveryPrimitiveSetsItsPixelsOnceSoXorTwiceRestores)
{
    auto line = [](int ax, int ay, int bx, int by) {
        return [=](CDC& dc) {
            dc.MoveTo(ax, ay);
            dc.LineTo(bx, by);
        };
    };
    auto dotted = [](bool opaque) {
        return [=](CDC& dc) {
            CPen pen(PS_DOT, 0, kWhite);
            CPen* old = dc.SelectObject(&pen);
            // In opaque mode the gaps are drawn in the background colour. Green flips one channel
            // under XOR, so gap pixels change too and the full lines are expected; in transparent
            // mode just the dots are.
            dc.SetBkMode(opaque ? OPAQUE : TRANSPARENT);
            dc.SetBkColor(RGB(0, 255, 0));
            const CPoint points[] = {{2, 2}, {20, 2}, {20, 15}};
            dc.Polyline(points, 3);
            dc.SelectObject(old);
        };
    };
    // Three steps on, three off, counted from each line's start. From (2, 2) to (20, 2) the dots
    // are columns 2 to 4, 8 to 10 and 14 to 16.
    auto dots = [](int ax, int ay, int bx, int by) { return Line(ax, ay, bx, by, [](int i) { return i % 6 < 3; }); };
    auto rectangle = [](int l, int t, int r, int b, bool brush) {
        return [=](CDC& dc) {
            CBrush white(kWhite);
            // One of the two old pointers stays null and shows which kind of brush to put back.
            // This happens before the local white brush is destroyed.
            CGdiObject* old = brush ? nullptr : dc.SelectStockObject(NULL_BRUSH);
            CBrush* oldBrush = brush ? dc.SelectObject(&white) : nullptr;
            dc.Rectangle(l, t, r, b);
            if (old)
                dc.SelectObject(static_cast<CBrush*>(old));
            if (oldBrush)
                dc.SelectObject(oldBrush);
        };
    };
    const CPoint star[] = {{3, 3}, {18, 14}, {18, 3}, {3, 14}};      // crosses itself
    const std::vector<SXorCase> cases = {
        // The eight octants, forwards and backwards.
        {"octant 1", line(2, 2, 20, 7), Line(2, 2, 20, 7)},
        {"octant 2", line(2, 2, 7, 18), Line(2, 2, 7, 18)},
        {"octant 3", line(20, 2, 15, 18), Line(20, 2, 15, 18)},
        {"octant 4", line(20, 2, 2, 7), Line(20, 2, 2, 7)},
        {"octant 5", line(20, 18, 2, 13), Line(20, 18, 2, 13)},
        {"octant 6", line(20, 18, 15, 2), Line(20, 18, 15, 2)},
        {"octant 7", line(2, 18, 7, 2), Line(2, 18, 7, 2)},
        {"octant 8", line(2, 18, 20, 13), Line(2, 18, 20, 13)},
        // Lines that enter and leave the canvas keep the rule's pixels on it.
        {"across the canvas", line(-5, 3, 30, 25), OnCanvas(Line(-5, 3, 30, 25))},
        {"across the canvas, backwards", line(28, -6, -7, 17), OnCanvas(Line(28, -6, -7, 17))},
        {"in from the left", line(-9, 4, 15, 12), OnCanvas(Line(-9, 4, 15, 12))},
        // PolylineTo is a LineTo to each point: every segment leaves its end out and starts its
        // dots afresh, and the position ends at the last point.
        {"polyline-to, dotted",
         [](CDC& dc) {
             CPen pen(PS_DOT, 0, kWhite);
             CPen* old = dc.SelectObject(&pen);
             dc.SetBkMode(TRANSPARENT);
             dc.MoveTo(2, 2);
             // The first leg has 18 steps, three whole dot periods, so the second starts on a dot
             // either way. The second has 13, so the third leg would begin one step into the
             // pattern if the dots did not restart.
             const CPoint points[] = {{20, 2}, {20, 15}, {4, 18}};
             dc.PolylineTo(points, 3);
             EXPECT_EQ(dc.GetCurrentPosition(), CPoint(4, 18));
             dc.SelectObject(old);
         },
         Union({dots(2, 2, 20, 2), dots(20, 2, 20, 15), dots(20, 15, 4, 18)})},
        {"dotted opaque", dotted(true), Union({Line(2, 2, 20, 2), Line(20, 2, 20, 15)})},
        {"dotted transparent", dotted(false), Union({dots(2, 2, 20, 2), dots(20, 2, 20, 15)})},
        {"rectangle, solid brush", rectangle(2, 3, 9, 8, true), Box(2, 3, 9, 8)},
        {"rectangle, null brush", rectangle(2, 3, 9, 8, false), Ring(2, 3, 9, 8)},
        {"column", rectangle(3, 1, 4, 5, true), Box(3, 1, 4, 5)},
        {"row", rectangle(1, 6, 8, 7, false), Box(1, 6, 8, 7)},
        {"one pixel", rectangle(5, 5, 6, 6, true), Box(5, 5, 6, 6)},
        {"two wide", rectangle(10, 2, 12, 9, true), Box(10, 2, 12, 9)},
        {"polygon",
         [](CDC& dc) {
             // Fill and outline meet along the edges, where a pixel set by both would flip back.
             // No pixels are listed for this case; it rests on the restore and on agreement with
             // copy mode.
             CBrush white(kWhite);
             CBrush* old = dc.SelectObject(&white);
             const CPoint arrow[] = {{10, 2}, {4, 10}, {16, 10}};
             dc.Polygon(arrow, 3);
             dc.SelectObject(old);
         },
         {}},
        {"self-crossing polyline", [&](CDC& dc) { dc.Polyline(star, 4); },
         Union({Line(3, 3, 18, 14), Line(18, 14, 18, 3), Line(18, 3, 3, 14)})},
        {"width-3 line",
         [](CDC& dc) {
             // Squares of neighbouring steps overlap in two columns, yet each pixel of their union
             // may flip just once. The end point gets a square too, unlike the end of a thin line.
             CPen wide(PS_SOLID, 3, kWhite);
             CPen* old = dc.SelectObject(&wide);
             dc.MoveTo(3, 4);
             dc.LineTo(16, 11);
             dc.SelectObject(old);
         },
         Squares(Union({Line(3, 4, 16, 11), CPixels{{16, 11}}}), 3)},
    };
    for (const SXorCase& c : cases) {
        CCanvas canvas;
        CDC& dc = canvas.Dc();
        CPen white(PS_SOLID, 0, kWhite);
        dc.SelectObject(&white);
        // XOR with white inverts every channel, so a pixel hit once is sure to change: (21, 21,
        // 77) at (2, 2) becomes (234, 234, 178).
        dc.SetROP2(R2_XORPEN);
        const SRgbImage before = canvas.Image();
        const std::vector<uint32_t> bytes = canvas.Bytes();
        c.draw(dc);
        const SRgbImage once = canvas.Image();
        c.draw(dc);
        // Restoring is not enough to prove single hits, since a pixel hit twice per drawing is
        // flipped four times and also comes back. The comparison with copy mode below settles
        // that.
        EXPECT_EQ(canvas.Bytes(), bytes) << c.name;
        // Drawn once in copy mode, the primitive sets the same pixels.
        CCanvas copy;
        // Neither the white pen nor the green gap colour equals this grey, so each pixel drawn in
        // copy mode shows up as changed.
        copy.Clear(RGB(9, 9, 9));
        const SRgbImage blank = copy.Image();
        copy.Dc().SelectObject(&white);
        c.draw(copy.Dc());
        const CPixels changed = Changed(before, once);
        // A pixel hit twice in one XOR drawing looks untouched in the first set but is present in
        // the copy-mode set, so the two would differ.
        EXPECT_EQ(changed, Changed(blank, copy.Image())) << c.name;
        copy.Dc().SelectStockObject(BLACK_PEN);
        if (!c.expected.empty()) {
            EXPECT_EQ(changed, c.expected) << c.name;
        }
        // The pen is declared after the canvas and is destroyed before it, so it has to leave the
        // context here.
        dc.SelectStockObject(BLACK_PEN);
    }
}

TEST(PrimitiveTest, RectanglesAreNormalised)
{
    CCanvas a;
    CCanvas b;
    a.Dc().Rectangle(5, 4, 1, 1);
    b.Dc().Rectangle(1, 1, 5, 4);
    EXPECT_EQ(a.Image(), b.Image());
    // The first rectangle has its x coordinates swapped and the second its y coordinates; both
    // stand for (8, 2) to (12, 9).
    a.Dc().Rectangle(12, 2, 8, 9);
    b.Dc().Rectangle(8, 9, 12, 2);
    EXPECT_EQ(a.Image(), b.Image());
    // Outline black, inside white, one pixel in.
    CCanvas c;
    // The grey keeps the untouched surroundings apart from the default black pen and white brush,
    // which the two checks below look up by colour.
    c.Clear(RGB(9, 9, 9));
    c.Dc().Rectangle(5, 4, 1, 1);
    EXPECT_EQ(c.Where(RGB(0, 0, 0)), Ring(1, 1, 5, 4));
    EXPECT_EQ(c.Where(kWhite), Box(2, 2, 4, 3));
}

TEST(PrimitiveTest, LinesOfExtremeCoordinatesWalkOnlyTheirVisiblePixels)
{
    CCanvas canvas;
    canvas.Clear();
    CDC& dc = canvas.Dc();
    // The length, 2^32 - 1, does not fit 32 bits, and visiting each step would take over four
    // billion rounds for 24 visible pixels.
    dc.MoveTo(INT_MIN, 5);
    dc.LineTo(INT_MAX, 5);
    EXPECT_EQ(canvas.Where(RGB(0, 0, 0)), Box(0, 5, kWidth, 6));
    // Under a viewport origin that would overflow 32 bits, and through the corner diagonal.
    canvas.Clear();
    dc.SetViewportOrg(3, -2);
    dc.MoveTo(INT_MIN, INT_MIN);
    dc.LineTo(INT_MAX, INT_MAX);
    CPixels diagonal;
    for (int i = 0; i < kHeight; ++i)
        diagonal.insert({i + 5, i});       // device x - 3 = device y + 2
    // Row 19 would need column 24, which is off the canvas, so 19 of the 20 diagonal pixels
    // remain.
    CPixels inside;
    for (const auto& p : diagonal)
        if (p.first < kWidth)
            inside.insert(p);
    EXPECT_EQ(canvas.Where(RGB(0, 0, 0)), inside);
    dc.SetViewportOrg(0, 0);
    // A shallow line from far away lands on the rule's pixels.
    canvas.Clear();
    dc.MoveTo(-1000000, 0);
    dc.LineTo(1000000, 19);
    CPixels expected;
    const int64_t n = 2000000;
    for (int x = 0; x < kWidth; ++x) {
        // Evaluates the rule at the 24 visible steps alone. Column 0 is step 1000000, exactly 9.5
        // rows down, and rounds back to row 9; column 1 already lies on row 10.
        const int64_t i = x + 1000000;
        expected.insert({x, static_cast<int>((2 * i * 19 + n - 1) / (2 * n))});
    }
    EXPECT_EQ(canvas.Where(RGB(0, 0, 0)), expected);
    // Rectangles, clips and clip boxes under origins at the ends of the range.
    canvas.Clear();
    dc.SetViewportOrg(INT_MAX, INT_MAX);
    const CRect everything(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // Black goes down first, so the white found at the end proves that the rectangle's brush
    // reached every pixel.
    dc.FillSolidRect(&everything, RGB(0, 0, 0));
    dc.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(dc.IntersectClipRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), SIMPLEREGION);
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    // The clip box comes back in logical coordinates, device minus origin, so the canvas corner 0
    // reads as -INT_MAX.
    EXPECT_EQ(box, CRect(-INT_MAX, -INT_MAX, kWidth - INT_MAX, kHeight - INT_MAX));
    // Its outline lies at device -1, just outside: the inside covers everything.
    EXPECT_EQ(canvas.Where(kWhite), Box(0, 0, kWidth, kHeight));
}

TEST(PrimitiveTest, WidePensLaySquaresOverTheThinLine)
{
    CCanvas canvas;
    canvas.Clear();
    CDC& dc = canvas.Dc();
    CPen wide(PS_SOLID, 3, RGB(0, 0, 0));
    dc.SelectObject(&wide);
    dc.MoveTo(5, 5);
    // A line of no length sets nothing with a thin pen, but a wide pen still lays the square of
    // its end point.
    dc.LineTo(5, 5);
    EXPECT_EQ(canvas.Where(RGB(0, 0, 0)), Box(4, 4, 7, 7));
    canvas.Clear();
    CPen four(PS_SOLID, 4, RGB(0, 0, 0));
    dc.SelectObject(&four);
    dc.MoveTo(4, 12);
    dc.LineTo(18, 3);
    EXPECT_EQ(canvas.Where(RGB(0, 0, 0)), Squares(Union({Line(4, 12, 18, 3), CPixels{{18, 3}}}), 4));
    // A wide polyline sets its joints once.
    canvas.Clear(RGB(0, 0, 0));
    // R2_NOT inverts whatever is there and ignores the pen colour. On black, a joint set twice
    // would turn black again and be missing from the white pixels.
    dc.SetROP2(R2_NOT);
    const CPoint zigzag[] = {{3, 3}, {10, 10}, {17, 3}, {17, 15}};
    dc.Polyline(zigzag, 4);
    EXPECT_EQ(canvas.Where(kWhite),
              Squares(Union({Line(3, 3, 10, 10), Line(10, 10, 17, 3), Line(17, 3, 17, 15), CPixels{{17, 15}}}), 4));
    dc.SelectStockObject(BLACK_PEN);
}

TEST(PrimitiveTest, PatternBrushesAnchorAtTheBrushOrigin)
{
    // Rows alternating 0xBB and 0xEE; 0 bits show the text colour, 1 bits the background.
    WORD rows[8];
    // Each row takes one WORD, whose low byte comes first in memory and holds the eight pixels,
    // leftmost in the top bit. 0xBB has its zeros in columns 1 and 5, 0xEE in columns 3 and 7.
    for (int i = 0; i < 8; ++i)
        rows[i] = i % 2 == 0 ? 0x00BB : 0x00EE;
    CBitmap pattern;
    ASSERT_TRUE(pattern.CreateBitmap(8, 8, 1, 1, rows));
    CBrush hatch;
    ASSERT_TRUE(hatch.CreatePatternBrush(&pattern));
    LOGBRUSH info;
    ASSERT_TRUE(GetBrushInfo(hatch, &info));
    EXPECT_EQ(info.lbStyle, BS_PATTERN);
    pattern.DeleteObject();          // the brush keeps its own copy
    const COLORREF text = RGB(200, 0, 0);
    const COLORREF back = RGB(0, 0, 200);
    auto expected = [&](int x, int y, int ox, int oy) {
        // The remainder of a negative number is negative in C++, so 8 is added before the second
        // one: x = 1 with origin 3 gives -2, then column 6.
        const int row = ((y - oy) % 8 + 8) % 8;
        const int bit = ((x - ox) % 8 + 8) % 8;
        const int bits = row % 2 == 0 ? 0xBB : 0xEE;
        return (bits >> (7 - bit)) & 1 ? back : text;
    };
    for (const CPoint origin : {CPoint(0, 0), CPoint(3, 2)}) {
        // Both modes share one expectation: the 1 bits are painted in the background colour even
        // when the mode is TRANSPARENT.
        for (const int mode : {OPAQUE, TRANSPARENT}) {
            CCanvas canvas;
            CDC& dc = canvas.Dc();
            dc.SetTextColor(text);
            dc.SetBkColor(back);
            dc.SetBkMode(mode);
            // GDI gives the origin to the brush selected next, so it is set before the brush goes
            // in.
            dc.SetBrushOrg(origin.x, origin.y);
            dc.SelectObject(&hatch);
            dc.SelectStockObject(NULL_PEN);
            // Without a pen the rectangle ends one pixel earlier on the right and at the bottom,
            // which is why the loops stop before 19 and 16.
            dc.Rectangle(3, 2, 20, 17);
            const SRgbImage image = canvas.Image();
            for (int y = 2; y < 16; ++y)
                for (int x = 3; x < 19; ++x)
                    ASSERT_EQ(image.At(x, y), expected(x, y, origin.x, origin.y)) << x << "," << y;
            // FillRect paints the same pattern.
            const CRect cell(0, 18, 8, 20);
            dc.FillRect(&cell, &hatch);
            EXPECT_EQ(canvas.Image().At(1, 18), expected(1, 18, origin.x, origin.y));
            dc.SelectStockObject(WHITE_BRUSH);
            dc.SelectStockObject(BLACK_PEN);
        }
    }
    CBitmap deep;
    ASSERT_TRUE(deep.CreateBitmap(8, 8, 1, 32, nullptr));
    // A 32-bit bitmap is refused with a null handle instead of being reduced to two colours.
    EXPECT_EQ(CreatePatternBrush(deep), nullptr);
}

TEST(PrimitiveTest, PaletteIndicesInPatternsAndFills)
{
    std::vector<unsigned char> memory(sizeof(LOGPALETTE) + 1024 * sizeof(PALETTEENTRY));
    auto* record = reinterpret_cast<LOGPALETTE*>(memory.data());
    record->palVersion = kLogPaletteVersion;
    record->palNumEntries = 1024;
    PALETTEENTRY* entries = record->palPalEntry;
    // Red and green together spell out the index, so a pixel tells which entry was used: entry 700
    // is (188, 2, 50).
    for (int i = 0; i < 1024; ++i)
        entries[i] = PALETTEENTRY{static_cast<BYTE>(i % 256), static_cast<BYTE>(i / 256), 50, 0};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(record));
    const WORD rows[8] = {0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0};
    CBitmap pattern;
    pattern.CreateBitmap(8, 8, 1, 1, rows);
    CBrush hatch;
    hatch.CreatePatternBrush(&pattern);
    CCanvas canvas;
    CDC& dc = canvas.Dc();
    dc.SelectPalette(&palette, TRUE);
    dc.SetTextColor(PALETTEINDEX(700));
    // This index lies past the 1024 entries and is expected to fall back to the last one, 1023.
    dc.SetBkColor(PALETTEINDEX(40000));
    const CRect area(0, 0, 8, 1);
    dc.FillRect(&area, &hatch);
    EXPECT_EQ(canvas.Image().At(0, 0), RGB(1023 % 256, 3, 50));      // 1 bits: the last entry
    EXPECT_EQ(canvas.Image().At(4, 0), RGB(700 % 256, 2, 50));
    CBrush solid(PALETTEINDEX(1000));
    dc.SelectObject(&solid);
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(0, 2, 3, 5);
    EXPECT_EQ(canvas.Image().At(1, 3), RGB(1000 % 256, 3, 50));
    // The solid brush is declared after the canvas and dies before it, so a stock brush replaces
    // it first.
    dc.SelectStockObject(WHITE_BRUSH);
    dc.SelectStockObject(BLACK_PEN);
}

TEST(PrimitiveTest, RaisedEdgesInTheThreeDColours)
{
    const COLORREF light = GetSysColor(COLOR_3DLIGHT);
    const COLORREF hilight = GetSysColor(COLOR_3DHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    for (const bool soft : {false, true}) {
        CCanvas canvas;
        canvas.Clear(RGB(1, 1, 1));
        CDC& dc = canvas.Dc();
        dc.SetROP2(R2_XORPEN);           // ignored, as pen and brush are
        CRect r(2, 3, 10, 9);
        // BF_MIDDLE is not asked for, so the inside must keep the colour of the clear.
        ASSERT_TRUE(dc.DrawEdge(&r, EDGE_RAISED, BF_RECT | (soft ? BF_SOFT : 0)));
        // Soft edges swap the two light colours of the left and top sides; the dark right and
        // bottom sides stay the same.
        const COLORREF outer = soft ? hilight : light;
        const COLORREF inner = soft ? light : hilight;
        const SRgbImage image = canvas.Image();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                COLORREF expected = RGB(1, 1, 1);
                // The dark test comes first, so the right column and bottom row own the shared
                // corners: (9, 3) and (2, 8) are dark, not light. The inner ring follows the same
                // order with the shadow colour.
                if (Box(2, 3, 10, 9).count({x, y}))
                    expected = x == 9 || y == 8 ? dark : x == 2 || y == 3 ? outer : expected;
                if (Box(3, 4, 9, 8).count({x, y}))
                    expected = x == 8 || y == 7 ? shadow : x == 3 || y == 4 ? inner : expected;
                ASSERT_EQ(image.At(x, y), expected) << soft << " " << x << "," << y;
            }
        }
        canvas.Clear(RGB(1, 1, 1));
        CRect caption(1, 2, 12, 7);
        // With the bottom side alone, both rows run the full width, columns 1 to 11, without
        // stepping in at the ends. That makes the 22 pixels subtracted below.
        ASSERT_TRUE(dc.DrawEdge(&caption, EDGE_RAISED, BF_BOTTOM | (soft ? BF_SOFT : 0)));
        EXPECT_EQ(canvas.Where(dark), Box(1, 6, 12, 7));
        EXPECT_EQ(canvas.Where(shadow), Box(1, 5, 12, 6));
        EXPECT_EQ(canvas.Where(RGB(1, 1, 1)).size(), static_cast<size_t>(kWidth * kHeight - 22));
    }
}
} // namespace
