// Fonts and text: which family a font draws with, the metrics from design metrics, extents as
// sums of rounded advances, and TextOut's pixels (cell, colours, turn, bytes).
#include "platform/Button.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/InputSimulation.h"
#include "platform/WndClass.h"
#include "tests/support/PlatformTest.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Ground, text and text background have colours of their own, so one pixel's value tells which of
// them was drawn last.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The size of the test window. Drawn reads exactly this area, so anything drawn outside it goes
// unseen.
constexpr int kWidth = 120;
constexpr int kHeight = 100;

// The design metrics of the families: units per em, ascender, descender.
struct SDesign
{
    const char* family;
    BYTE pitchAndFamily;
    int unitsPerEm;
    int ascender;
    int descender;
};
// The ascender's share of the cell follows from these numbers: for the sans family 1854 / (1854 +
// 434), about 0.81.
constexpr SDesign kSans = {"Liberation Sans", FF_SWISS, 2048, 1854, 434};
constexpr SDesign kSerif = {"Liberation Serif", FF_ROMAN, 2048, 1825, 443};
constexpr SDesign kMono = {"Liberation Mono", FF_MODERN, 2048, 1705, 615};

// round(a / b), halves up, for a >= 0.
LONG Round(long long a, long long b)
{
    // Doubling both sides keeps the half in whole numbers: 5 / 2 gives (10 + 2) / 4 = 3. Integer
    // division cuts towards zero, which is why a must not be negative.
    return static_cast<LONG>((2 * a + b) / (2 * b));
}

using Pixels = std::set<std::pair<int, int>>;

// Gives each test a white child window. Tests draw into it through a client context and then read
// its pixels back one by one, so they judge the result on the surface and not the calls that made
// it.
class FontTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        // Comes first, because the window created below needs the main window as its parent.
        PlatformTest::SetUp();
        const char* cls = RegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // A failed ASSERT in SetUp keeps the test body from running, so tests can rely on the
        // window.
        ASSERT_TRUE(m_wnd.Create(cls, "", WS_CHILD, CRect(0, 0, kWidth, kHeight), MainWindow(), 1));
        Clear();
    }

    // Paints through a context of its own, so the colours, clip and font that a test has set on
    // its context stay as they are.
    void Clear()
    {
        CClientDC dc(&m_wnd);
        dc.FillSolidRect(0, 0, kWidth, kHeight, kWhite);
    }

    // The pixels that are not white, with their colours.
    std::vector<std::pair<std::pair<int, int>, COLORREF>> Drawn()
    {
        std::vector<std::pair<std::pair<int, int>, COLORREF>> drawn;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Everything but white counts as drawn, so text in white would be missed.
                const COLORREF c = GetWindowPixel(&m_wnd, CPoint(x, y));
                if (c != kWhite)
                    drawn.push_back({{x, y}, c});
            }
        }
        return drawn;
    }

    // The pixels of one colour.
    Pixels InColour(COLORREF colour)
    {
        Pixels pixels;
        for (const auto& [point, c] : Drawn())
            if (c == colour)
                pixels.insert(point);
        return pixels;
    }

    // The rectangle's right and bottom edges are outside, as PtInRect has it. An empty set gives
    // true, so a test must check for itself that something was drawn.
    static bool Inside(const Pixels& pixels, const CRect& rect)
    {
        for (const auto& [x, y] : pixels)
            if (!rect.PtInRect(CPoint(x, y)))
                return false;
        return true;
    }

    CWnd m_wnd;
};

TEST_F(FontTest, FacesAndFamiliesPickTheLiberationFamilies)
{
    struct SCase
    {
        const char* face;
        BYTE pitchAndFamily;
        int weight;
        const char* family;
        LONG tmWeight;
    };
    // In these cases the family bits decide, with FF_DONTCARE and FF_SCRIPT giving the sans
    // family. Arial keeps the sans family even against FF_ROMAN, while "Times New Roman" becomes
    // serif only through FF_ROMAN. FW_DONTCARE is reported as the normal weight.
    const SCase cases[] = {
        {"Arial", FF_SWISS, FW_NORMAL, "Liberation Sans", FW_NORMAL},
        {"Arial", FF_ROMAN, FW_BOLD, "Liberation Sans", FW_BOLD},
        {"", FF_SWISS, FW_BOLD, "Liberation Sans", FW_BOLD},
        {"Times New Roman", FF_DONTCARE, FW_NORMAL, "Liberation Sans", FW_NORMAL},
        {"MS Sans Serif", FF_SCRIPT, FW_DONTCARE, "Liberation Sans", FW_NORMAL},
        {"Times New Roman", FF_ROMAN | VARIABLE_PITCH, FW_NORMAL, "Liberation Serif", FW_NORMAL},
        {"", FF_ROMAN, FW_BOLD, "Liberation Serif", FW_BOLD},
        {"Courier New", FF_MODERN | FIXED_PITCH, FW_NORMAL, "Liberation Mono", FW_NORMAL},
        {"", FF_MODERN, FW_BOLD, "Liberation Mono", FW_BOLD},
    };
    CClientDC dc(&m_wnd);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.pitchAndFamily) + " " + std::to_string(c.weight));
        CFont font;
        ASSERT_TRUE(font.CreateFont(-12, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, c.pitchAndFamily, c.face));
        // The earlier font is selected again at the end of each round, since this one is destroyed
        // there and must not still be in use by the context.
        CFont* old = dc.SelectObject(&font);
        CString face;
        dc.GetTextFace(face);
        // A family missing on this machine shows here as the name of what stands in for it.
        EXPECT_STREQ(face, c.family);
        TEXTMETRIC metrics;
        ASSERT_TRUE(dc.GetTextMetrics(&metrics));
        EXPECT_EQ(metrics.tmWeight, c.tmWeight);
        dc.SelectObject(old);
    }
}

TEST_F(FontTest, MetricsFollowTheDesignMetrics)
{
    CClientDC dc(&m_wnd);
    // The default font: Liberation Sans with the 16-pixel cell.
    TEXTMETRIC metrics;
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    // 16 * 1854 / 2288 is 12.97, so the ascent is 13 and the descent takes the remaining 3. The em
    // is 16 * 2048 / 2288 = 14.3, so 14, and 16 - 14 leaves a leading of 2.
    EXPECT_EQ(metrics.tmHeight, 16);
    EXPECT_EQ(metrics.tmAscent, 13);
    EXPECT_EQ(metrics.tmDescent, 3);
    EXPECT_EQ(metrics.tmInternalLeading, 2);     // 14 pixels per em
    EXPECT_EQ(metrics.tmExternalLeading, 0);
    EXPECT_EQ(metrics.tmOverhang, 0);
    EXPECT_EQ(metrics.tmWeight, FW_NORMAL);

    // A positive height is the cell, a negative one the pixels per em; 0 is the default cell.
    for (const SDesign& design : {kSans, kSerif, kMono}) {
        const long long a = design.ascender;
        const long long d = design.descender;
        const long long u = design.unitsPerEm;
        for (const int height : {15, 16, 9, 1, 40, -10, -11, -1, -7, -36, 0}) {
            SCOPED_TRACE(std::string(design.family) + " " + std::to_string(height));
            LONG ascent, descent, pixels;
            // The em is given and the cell follows, with ascent and descent rounded each on its
            // own. For the sans family at -10 that is 9.05 and 2.12, so 9 + 2 = 11 pixels and a
            // leading of 1.
            if (height < 0) {
                pixels = -height;
                ascent = Round(pixels * a, u);
                descent = Round(pixels * d, u);
            } else {
                // The cell is given and the em follows. For the sans family at 15, the ascent is
                // 12.16, so 12, the descent 3, the em 13.4, so 13, and the leading 2.
                const long long h = height == 0 ? 16 : height;
                ascent = Round(h * a, a + d);
                // The descent is the rest, not rounded by itself, so that both always add up to
                // the height asked for.
                descent = static_cast<LONG>(h) - ascent;
                pixels = Round(h * u, a + d);
            }
            CFont font;
            ASSERT_TRUE(font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, design.pitchAndFamily, ""));
            CFont* old = dc.SelectObject(&font);
            ASSERT_TRUE(dc.GetTextMetrics(&metrics));
            EXPECT_EQ(metrics.tmAscent, ascent);
            EXPECT_EQ(metrics.tmDescent, descent);
            EXPECT_EQ(metrics.tmHeight, ascent + descent);
            EXPECT_EQ(metrics.tmInternalLeading, ascent + descent - pixels);
            // A text's height is that of the whole cell, even for a small letter such as "x".
            EXPECT_EQ(dc.GetTextExtent("x").cy, ascent + descent);
            dc.SelectObject(old);
        }
    }

    // The view captions' font and a label's: the cell 15 and the character height 10.
    CFont caption;
    ASSERT_TRUE(caption.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial"));
    dc.SelectObject(&caption);
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    EXPECT_EQ(metrics.tmHeight, 15);
    CString face;
    dc.GetTextFace(face);
    EXPECT_STREQ(face, "Liberation Sans");
    CFont label;
    ASSERT_TRUE(label.CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial"));
    dc.SelectObject(&label);
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    // With a negative height the em is the 10 asked for, so the leading is whatever the cell has
    // beyond it.
    EXPECT_EQ(metrics.tmInternalLeading, metrics.tmHeight - 10);
    // The fonts were declared after the context and are destroyed before it, so the context has to
    // let go of them here.
    dc.SelectStockObject(SYSTEM_FONT);
}

TEST_F(FontTest, ExtentIsTheSumOfRoundedAdvances)
{
    CClientDC dc(&m_wnd);
    // "a" advances 1139/2048 em: 7.79 pixels at 14 per em, so 8, and four of them 32 (not the
    // 31 of the unrounded sum).
    EXPECT_EQ(dc.GetTextExtent("a"), CSize(8, 16));
    EXPECT_EQ(dc.GetTextExtent("aaaa"), CSize(32, 16));
    CFont bold;
    ASSERT_TRUE(bold.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, ""));
    CFont mono;
    ASSERT_TRUE(mono.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_MODERN, ""));
    // The null entry stands for the font that the context starts with, so nothing is selected in
    // that round.
    for (CFont* font : {static_cast<CFont*>(nullptr), &bold, &mono}) {
        if (font)
            dc.SelectObject(font);
        // Holds pairs that a kerning font would draw closer together, and a micro sign as the
        // single byte B5. The sum of single widths matches only if no pair is adjusted.
        const CString text = "Views: 12.5 \xB5m, Wq";
        LONG sum = 0;
        for (int i = 0; i < text.GetLength(); ++i)
            sum += dc.GetTextExtent(text.Mid(i, 1)).cx;
        EXPECT_EQ(dc.GetTextExtent(text).cx, sum);
        // The second argument limits the measuring to the first five characters, "Views".
        EXPECT_EQ(dc.GetTextExtent(text, 5).cx, dc.GetTextExtent("Views").cx);
        EXPECT_EQ(dc.GetTextExtent(CString()).cx, 0);
    }
    // Every character of the fixed-pitch family is as wide as the others.
    EXPECT_EQ(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
    dc.SelectStockObject(SYSTEM_FONT);
}

TEST_F(FontTest, TransparentTextSetsOnlyTextColouredPixelsInItsCell)
{
    CClientDC dc(&m_wnd);
    const CSize extent = dc.GetTextExtent("W");
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kRed);
    EXPECT_TRUE(dc.TextOut(10, 20, "W"));
    const auto drawn = Drawn();
    // Must come before the check of the cell, which an empty set would pass.
    ASSERT_FALSE(drawn.empty());
    Pixels red;
    for (const auto& [point, colour] : drawn) {
        EXPECT_EQ(colour, kRed) << point.first << "," << point.second;    // no antialiasing
        red.insert(point);
    }
    EXPECT_TRUE(Inside(red, CRect(10, 20, 10 + extent.cx, 20 + extent.cy)));

    // The raster operation does not apply: XOR draws the same pixels in the text colour.
    Clear();
    // If the operation did apply, red on white would come out as cyan, since 255,0,0 XOR
    // 255,255,255 is 0,255,255, and no red pixel would be found.
    dc.SetROP2(R2_XORPEN);
    dc.TextOut(10, 20, "W");
    EXPECT_EQ(InColour(kRed), red);
    dc.SetROP2(R2_COPYPEN);

    // Glyphs sit at whole pixels: a text draws what its characters draw one after the other.
    Clear();
    dc.TextOut(3, 40, "Wave 7\xB0");
    const Pixels whole = InColour(kRed);
    Clear();
    int x = 3;
    // Each piece is drawn where the widths before it end. The degree sign is one byte, so it makes
    // a piece like the others.
    for (const char* piece : {"W", "a", "v", "e", " ", "7", "\xB0"}) {
        dc.TextOut(x, 40, piece);
        x += dc.GetTextExtent(piece).cx;
    }
    EXPECT_EQ(InColour(kRed), whole);
    EXPECT_EQ(x - 3, dc.GetTextExtent("Wave 7\xB0").cx);
}

TEST_F(FontTest, OpaqueTextFillsItsCell)
{
    CClientDC dc(&m_wnd);
    CFont font;
    ASSERT_TRUE(font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial"));
    dc.SelectObject(&font);
    dc.SetTextColor(kRed);
    // The transparent pass only finds out which pixels belong to the glyphs. The opaque pass is
    // then compared with them.
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(10, 20, "Wg");
    const Pixels text = InColour(kRed);
    Clear();
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kBlue);
    dc.TextOut(10, 20, "Wg");
    const CSize extent = dc.GetTextExtent("Wg");
    // The cell runs from the given point over the text's extent, with the far edges left out.
    Pixels cell;
    for (int y = 20; y < 20 + extent.cy; ++y)
        for (int x = 10; x < 10 + extent.cx; ++x)
            cell.insert({x, y});
    Pixels shown;
    for (const auto& [point, colour] : Drawn()) {
        shown.insert(point);
        // Glyph pixels must be in the text colour and all other drawn ones in the background
        // colour.
        EXPECT_EQ(colour, text.count(point) ? kRed : kBlue) << point.first << "," << point.second;
    }
    // Equal sets mean that no pixel of the cell was left white and none outside it was touched.
    EXPECT_EQ(shown, cell);
    dc.SelectStockObject(SYSTEM_FONT);
}

TEST_F(FontTest, TurnedTextRunsUpwardsWithItsCellToTheRight)
{
    CClientDC dc(&m_wnd);
    CFont flat;
    ASSERT_TRUE(flat.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial"));
    CFont turned;
    // Same height and face as the flat font, so the only difference is the turn, which is given as
    // both escapement and orientation.
    ASSERT_TRUE(turned.CreateFont(-11, 0, kFontEscapementUp, kFontEscapementUp, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS,
                                  "Arial"));
    dc.SetTextColor(kRed);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(&flat);
    // Extent and metrics are taken with the flat font; the turned cell is built from them by
    // swapping width and height.
    const CSize extent = dc.GetTextExtent("W 2.5");
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    // Drawn at the origin so that a pixel's window position is also its position in the cell.
    dc.TextOut(0, 0, "W 2.5");
    const Pixels flatPixels = InColour(kRed);
    ASSERT_FALSE(flatPixels.empty());
    Clear();
    dc.SelectObject(&turned);
    // Measuring is never turned.
    EXPECT_EQ(dc.GetTextExtent("W 2.5"), extent);
    dc.TextOut(10, 60, "W 2.5");
    // Pixel (u, v) of the flat cell turns about its reference point to (10 + v, 60 - 1 - u).
    Pixels expected;
    // The cell's first pixel (0, 0) goes to (10, 59), and one 8 pixels further along the text to
    // (10, 51): the text climbs. The -1 is there because y = 60 is the edge below the cell and not
    // a row of it.
    for (const auto& [u, v] : flatPixels)
        expected.insert({10 + v, 60 - 1 - u});
    const Pixels turnedPixels = InColour(kRed);
    EXPECT_EQ(turnedPixels, expected);
    // The text's width now counts upwards from 60 and its height to the right from 10.
    EXPECT_TRUE(Inside(turnedPixels, CRect(10, 60 - extent.cx, 10 + metrics.tmHeight, 60)));

    // Opaque: the turned cell in the background colour.
    Clear();
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kBlue);
    dc.TextOut(10, 60, "W 2.5");
    Pixels shown;
    for (const auto& [point, colour] : Drawn())
        shown.insert(point);
    Pixels cell;
    for (int y = 60 - extent.cx; y < 60; ++y)
        for (int x = 10; x < 10 + metrics.tmHeight; ++x)
            cell.insert({x, y});
    // Only the area is compared here, since the glyphs' pixels were already checked in the
    // transparent pass.
    EXPECT_EQ(shown, cell);
    dc.SelectStockObject(SYSTEM_FONT);
}

TEST_F(FontTest, BytesReadAsWindows1252OrUtf8)
{
    CClientDC dc(&m_wnd);
    dc.SetTextColor(kRed);
    dc.SetBkMode(TRANSPARENT);
    struct SCase
    {
        const char* single;
        const char* utf8;
    };
    // A lone B0, B5 or 80 is not valid UTF-8 and is read as Windows-1252, where 80 is the euro
    // sign. The longer forms are valid UTF-8 and must count as one character, not as two or three.
    for (const SCase& c : {SCase{"\xB0", "\xC2\xB0"}, SCase{"5 \xB5m", "5 \xC2\xB5m"}, SCase{"\x80", "\xE2\x82\xAC"}}) {
        SCOPED_TRACE(c.single);
        EXPECT_EQ(dc.GetTextExtent(c.single), dc.GetTextExtent(c.utf8));
        Clear();
        dc.TextOut(5, 5, c.single);
        const Pixels single = InColour(kRed);
        // Guards the comparison below, which two blank drawings would also pass.
        EXPECT_FALSE(single.empty());
        Clear();
        dc.TextOut(5, 5, c.utf8);
        EXPECT_EQ(InColour(kRed), single);
    }
}

TEST_F(FontTest, TextIsClippedAndHugeFontsStayCheap)
{
    CClientDC dc(&m_wnd);
    dc.SetTextColor(kRed);
    dc.SetBkColor(kBlue);
    // The clip is smaller than the window, so the loop at the end can tell clipping from merely
    // running off the surface.
    dc.IntersectClipRect(20, 10, 60, 30);
    // Cells reaching past the clip and the surface on every side.
    dc.TextOut(-5, 5, "Wide text that runs far past the window's right edge");
    dc.TextOut(40, 25, "W");
    // This cell starts at (117, 97) and lies wholly outside the clip, so it must leave nothing.
    dc.TextOut(kWidth - 3, kHeight - 3, "W");
    CFont huge;
    // The limit itself is still allowed, here as pixels per em and below as the cell height. One
    // more in either direction is refused further down.
    ASSERT_TRUE(huge.CreateFont(-kFontMaxHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, ""));
    dc.SelectObject(&huge);
    dc.TextOut(-1000, -20000, "W");
    CFont hugeTurned;
    ASSERT_TRUE(hugeTurned.CreateFont(kFontMaxHeight, 0, kFontEscapementUp, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, ""));
    dc.SelectObject(&hugeTurned);
    dc.TextOut(-2000, 10000, "Wg");
    // Adding the cell's width to this x goes past the largest int, so the place has to be worked
    // out in a wider type or cut off first.
    dc.TextOut(INT32_MAX - 5, INT32_MIN + 5, "Wg");
    for (const auto& [point, colour] : Drawn())
        EXPECT_TRUE(CRect(20, 10, 60, 30).PtInRect(CPoint(point.first, point.second))) << point.first << "," << point.second;
    // Without this the loop above would also pass if nothing had been drawn at all.
    EXPECT_FALSE(Drawn().empty());
    dc.SelectStockObject(SYSTEM_FONT);

    // Heights past the limit are refused, bad arguments fail.
    CFont tooHigh;
    EXPECT_FALSE(tooHigh.CreateFont(kFontMaxHeight + 1, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    EXPECT_FALSE(tooHigh.CreateFont(-kFontMaxHeight - 1, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    // A refused font leaves the object without a handle.
    EXPECT_EQ(tooHigh.GetSafeHandle(), nullptr);
    // A null text with a count and a negative count both fail, whereas an empty text with count 0
    // succeeds and draws nothing.
    EXPECT_FALSE(dc.TextOut(0, 0, nullptr, 3));
    EXPECT_FALSE(dc.TextOut(0, 0, "W", -1));
    EXPECT_TRUE(dc.TextOut(0, 0, "", 0));
    // This object was never given a device context, so drawing must fail and do no more.
    CDC dead;
    EXPECT_FALSE(dead.TextOut(0, 0, "W"));
}

TEST_F(FontTest, FontsAreContextStateLikePensAndBrushes)
{
    CClientDC dc(&m_wnd);
    CFont* standard = dc.GetCurrentFont();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetSafeHandle(), GetStockObject(SYSTEM_FONT));
    LOGFONT info;
    // The result is the number of bytes filled in, the whole structure when it succeeds.
    EXPECT_EQ(standard->GetLogFont(&info), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(info.lfHeight, 16);

    CFont big;
    ASSERT_TRUE(big.CreateFont(30, 0, 0, 0, FW_BOLD, 1, 1, 1, 0, 0, 0, 0, FF_SWISS, "Arial"));
    EXPECT_EQ(big.GetLogFont(&info), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(info.lfHeight, 30);
    EXPECT_EQ(info.lfWeight, FW_BOLD);
    EXPECT_STREQ(info.lfFaceName, "Arial");
    CFont longFace;
    ASSERT_TRUE(longFace.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, std::string(40, 'F').c_str()));
    longFace.GetLogFont(&info);
    // The face name holds LF_FACESIZE characters with its terminating null, so a name of 40 is cut
    // to one less than that.
    EXPECT_EQ(std::string(info.lfFaceName), std::string(LF_FACESIZE - 1, 'F'));
    // Selecting returns the font that was in use before, as the same object that GetCurrentFont
    // gave.
    EXPECT_EQ(dc.SelectObject(&big), standard);
    EXPECT_EQ(dc.GetTextExtent("W").cy, 30);
    // Selected: not deleted.
    EXPECT_FALSE(::DeleteObject(big.GetSafeHandle()));

    const int level = dc.SaveDC();
    CFont small;
    ASSERT_TRUE(small.CreateFont(-8, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial"));
    EXPECT_EQ(dc.SelectObject(&small), &big);
    // At -8 the ascent is 7.24, so 7, and the descent 1.70, so 2: together 9.
    EXPECT_EQ(dc.GetTextExtent("W").cy, 9);
    // Brings the big font back without selecting it again. It also frees the small one, which is
    // destroyed at the end of the test, before the context.
    ASSERT_TRUE(dc.RestoreDC(level));
    EXPECT_EQ(dc.GetCurrentFont(), &big);
    EXPECT_EQ(dc.GetTextExtent("W").cy, 30);
    // A pen or brush selection leaves the font alone; a font one gives the previous font.
    CPen pen(PS_SOLID, 0, kRed);
    dc.SelectObject(&pen);
    EXPECT_EQ(dc.GetCurrentFont(), &big);
    // This form takes and returns bare handles. The handle that comes back must still lead to the
    // existing object, not to a new wrapper for it.
    EXPECT_EQ(CGdiObject::FromHandle(dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT))), &big);
    dc.SelectStockObject(BLACK_PEN);
    EXPECT_EQ(dc.GetCurrentFont()->GetSafeHandle(), GetStockObject(DEFAULT_GUI_FONT));
    dc.SelectStockObject(SYSTEM_FONT);
    // Deleting works now because the stock font was selected first; while the font was in use, the
    // same request was refused.
    EXPECT_TRUE(big.DeleteObject());

    // Every new context starts with the default font.
    {
        CClientDC fresh(&m_wnd);
        EXPECT_EQ(fresh.GetCurrentFont()->GetSafeHandle(), GetStockObject(SYSTEM_FONT));
    }
    CFont stock;
    EXPECT_TRUE(stock.CreateStockObject(DEFAULT_GUI_FONT));
    // The stock object must be of the right kind: a brush is refused for a font.
    EXPECT_FALSE(stock.CreateStockObject(WHITE_BRUSH));
}

TEST_F(FontTest, ControlsMeasureWithTheControlFont)
{
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 60, 20), MainWindow(), 2));
    CClientDC dc(&button);
    // A context for a control starts with the control font, unlike one for the plain test window,
    // which starts with SYSTEM_FONT.
    EXPECT_EQ(dc.GetCurrentFont()->GetSafeHandle(), GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC metrics;
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    // Liberation Sans at 11 pixels per em.
    EXPECT_EQ(metrics.tmAscent, 10);
    // From 11 pixels per em: 11 * 1854 / 2048 is 9.96, so 10, and 11 * 434 / 2048 is 2.33, so 2.
    // The cell is 12, one more than the em, which is the leading of 1.
    EXPECT_EQ(metrics.tmDescent, 2);
    EXPECT_EQ(metrics.tmInternalLeading, 1);
    CString face;
    dc.GetTextFace(face);
    EXPECT_STREQ(face, "Liberation Sans");
}
} // namespace
