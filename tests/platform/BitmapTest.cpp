// Bitmaps, memory contexts and blits: formats, selection rules, the nearest-pixel stretch.
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/ImageCapture.h"
#include "platform/InputSimulation.h"
#include "platform/WndClass.h"
#include "tests/support/PlatformTest.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// A memory context holding a 32-bit bitmap of w x h, every pixel `fill`.
struct SCanvas
{
    SCanvas(int w, int h, COLORREF fill = kUntouched)
    {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&dc, w, h));
        old = dc.SelectObject(&bitmap);
        const CRect all(0, 0, w, h);
        dc.FillSolidRect(&all, fill);
    }
    ~SCanvas() { dc.SelectObject(old); }
    SRgbImage Image() const { return GetBitmapRgb(bitmap); }

    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

// A source whose pixel (x, y) is RGB(x, y, 200).
COLORREF SourceColor(int x, int y)
{
    return RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), 200);
}

void PaintSource(CDC& dc, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dc.SetPixel(x, y, SourceColor(x, y));
}

TEST(BitmapTest, StretchTakesTheNearestSourcePixelOfEachTargetPixel)
{
    struct SCase
    {
        int sw, sh, w, h;
    };
    const SCase cases[] = {{4, 3, 8, 6}, {3, 2, 5, 7}, {5, 7, 3, 2}, {4, 4, 4, 4}, {7, 3, 2, 9}};
    for (const SCase& c : cases) {
        SCanvas source(c.sw, c.sh);
        PaintSource(source.dc, c.sw, c.sh);
        SCanvas target(c.w + 2, c.h + 2);
        EXPECT_EQ(target.dc.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
        ASSERT_TRUE(target.dc.StretchBlt(1, 1, c.w, c.h, &source.dc, 0, 0, c.sw, c.sh, SRCCOPY));
        const SRgbImage image = target.Image();
        for (int y = 0; y < c.h + 2; ++y) {
            for (int x = 0; x < c.w + 2; ++x) {
                const int i = x - 1;
                const int j = y - 1;
                const bool inside = i >= 0 && i < c.w && j >= 0 && j < c.h;
                const COLORREF expected =
                    inside ? SourceColor((2 * i + 1) * c.sw / (2 * c.w), (2 * j + 1) * c.sh / (2 * c.h)) : kUntouched;
                ASSERT_EQ(image.At(x, y), expected) << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h << " at "
                                                    << x << "," << y;
            }
        }
    }
    // 4 x 3 to 8 x 6 doubles every pixel into a 2 x 2 block.
    SCanvas source(4, 3);
    PaintSource(source.dc, 4, 3);
    SCanvas target(8, 6);
    target.dc.StretchBlt(0, 0, 8, 6, &source.dc, 0, 0, 4, 3, SRCCOPY);
    const SRgbImage image = target.Image();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.At(x, y), SourceColor(x / 2, y / 2));
}

TEST(BitmapTest, ExtentsClippingAndSourcesOutsideTheSource)
{
    SCanvas source(4, 4);
    PaintSource(source.dc, 4, 4);
    SCanvas target(6, 6);
    const SRgbImage before = target.Image();
    // Zero extents draw nothing; negative ones fail; only the plain copy is done.
    EXPECT_TRUE(target.dc.StretchBlt(0, 0, 6, 0, &source.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_TRUE(target.dc.StretchBlt(0, 0, 6, 6, &source.dc, 0, 0, 0, 4, SRCCOPY));
    EXPECT_FALSE(target.dc.StretchBlt(0, 0, -6, 6, &source.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_FALSE(target.dc.StretchBlt(0, 0, 6, 6, &source.dc, 0, 0, 4, -4, SRCCOPY));
    EXPECT_FALSE(target.dc.BitBlt(0, 0, 6, 6, &source.dc, 0, 0, 0x00EE0086));
    EXPECT_EQ(target.Image(), before);
    // Half outside the target (and the source's right half outside the source): what falls
    // outside either is left alone.
    EXPECT_TRUE(target.dc.BitBlt(-2, 3, 8, 8, &source.dc, 0, 0, SRCCOPY));
    const SRgbImage image = target.Image();
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const int sx = x + 2;
            const int sy = y - 3;
            const COLORREF expected = sy >= 0 && sx < 4 ? SourceColor(sx, sy) : kUntouched;
            EXPECT_EQ(image.At(x, y), expected) << x << "," << y;
        }
    }
    // A huge stretch is computed without overflow: the whole target shows source pixel 0.
    SCanvas wide(3, 1);
    EXPECT_TRUE(wide.dc.StretchBlt(-2147483647, 0, 2147483647, 1, &source.dc, 0, 0, 2147483647, 4, SRCCOPY));
    EXPECT_TRUE(wide.dc.StretchBlt(0, 0, 2147483647, 1, &source.dc, 1, 1, 1, 1, SRCCOPY));
    EXPECT_EQ(wide.Image().At(2, 0), SourceColor(1, 1));
    // Within one bitmap, overlapping: the copy reads what was there before.
    SCanvas self(4, 1);
    PaintSource(self.dc, 4, 1);
    EXPECT_TRUE(self.dc.BitBlt(1, 0, 3, 1, &self.dc, 0, 0, SRCCOPY));
    const SRgbImage shifted = self.Image();
    EXPECT_EQ(shifted.At(1, 0), SourceColor(0, 0));
    EXPECT_EQ(shifted.At(3, 0), SourceColor(2, 0));
}

TEST(BitmapTest, MemoryContextsHoldOneBitmapAtATime)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 0, 5));
    BITMAP info;
    ASSERT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(info.bmBits, nullptr);
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 7, 5));
    bitmap.GetBitmap(&info);
    EXPECT_EQ(info.bmWidth, 7);
    EXPECT_EQ(info.bmWidthBytes, 28);
    EXPECT_EQ(GetBitmapRgb(bitmap).pixels, std::vector<COLORREF>(35, 0));    // zero-filled
    EXPECT_EQ(CreateCompatibleBitmap(dc, 32768, 1), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 20000, 20000), nullptr);           // over 1 GiB
    EXPECT_EQ(CreateCompatibleBitmap(dc, -1, 1), nullptr);

    // A fresh context holds a 1 x 1 bitmap, which comes back on the first selection.
    CBitmap* stock = dc.SelectObject(&bitmap);
    ASSERT_NE(stock, nullptr);
    stock->GetBitmap(&info);
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    // Another context cannot take it while this one holds it.
    CDC other;
    ASSERT_TRUE(other.CreateCompatibleDC(&dc));
    EXPECT_EQ(other.SelectObject(&bitmap), nullptr);
    // Window and screen contexts take no bitmaps.
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);
    EXPECT_EQ(CDC::FromHandle(screen)->GetPixel(0, 0), CLR_INVALID);
    EXPECT_EQ(CDC::FromHandle(screen)->SetPixel(0, 0, 0), CLR_INVALID);
    ReleaseDC(nullptr, screen);
    dc.SelectObject(stock);
    EXPECT_NE(other.SelectObject(&bitmap), nullptr);
    other.SelectObject(stock);
    EXPECT_TRUE(dc.DeleteDC());
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
    EXPECT_FALSE(dc.DeleteDC());
}

// The test hook behind the live views' checks: the rows each call wrote, pixels included,
// while the pixels still land where they belong.
TEST(BitmapTest, ARecordingBitmapNotesTheRowsWrittenSinceTheLastTake)
{
    SCanvas canvas(8, 6);
    EXPECT_TRUE(TakeWrittenBitmapRows(canvas.bitmap).empty()) << "nothing is noted before recording";
    RecordBitmapRows(canvas.bitmap, TRUE);
    canvas.dc.SetPixel(1, 2, RGB(9, 8, 7));
    canvas.dc.SetPixel(3, 0, PALETTEINDEX(0));
    canvas.dc.SetPixel(3, 9, RGB(9, 8, 7));   // outside: no row
    const CRect band(0, 4, 8, 6);
    canvas.dc.FillSolidRect(&band, RGB(5, 5, 5));
    EXPECT_EQ(TakeWrittenBitmapRows(canvas.bitmap), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(canvas.dc.GetPixel(1, 2), RGB(9, 8, 7));
    EXPECT_EQ(canvas.dc.GetPixel(3, 0), RGB(0, 0, 0));
    EXPECT_TRUE(TakeWrittenBitmapRows(canvas.bitmap).empty());

    // Selected into another context, the bitmap goes on recording.
    canvas.dc.SelectObject(canvas.old);
    CDC other;
    ASSERT_TRUE(other.CreateCompatibleDC(nullptr));
    CBitmap* stock = other.SelectObject(&canvas.bitmap);
    other.SetPixel(0, 3, RGB(1, 1, 1));
    EXPECT_EQ(TakeWrittenBitmapRows(canvas.bitmap), std::vector<int>{3});
    RecordBitmapRows(canvas.bitmap, FALSE);
    other.SetPixel(0, 1, RGB(2, 2, 2));
    EXPECT_TRUE(TakeWrittenBitmapRows(canvas.bitmap).empty());
    EXPECT_EQ(other.GetPixel(0, 1), RGB(2, 2, 2));
    other.SelectObject(stock);
    canvas.dc.SelectObject(&canvas.bitmap);
}

TEST(BitmapTest, ABitmapDeletedWhileSelectedLivesUntilDeselected)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    auto bitmap = std::make_unique<CBitmap>();
    ASSERT_TRUE(bitmap->CreateCompatibleBitmap(&dc, 4, 4));
    const HGDIOBJ handle = bitmap->GetSafeHandle();
    CBitmap* stock = dc.SelectObject(bitmap.get());
    bitmap.reset();
    // Still drawn on and read.
    EXPECT_EQ(dc.SetPixel(3, 3, RGB(9, 8, 7)), RGB(9, 8, 7));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(9, 8, 7));
    CBrush red(RGB(255, 0, 0));
    const CRect all(0, 0, 4, 4);
    dc.FillRect(&all, &red);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
    // Its handle no longer belongs to anyone: it cannot go into another context.
    CDC other;
    other.CreateCompatibleDC(&dc);
    EXPECT_EQ(other.SelectObject(handle), nullptr);
    dc.SelectObject(stock);
    EXPECT_EQ(GetObject(handle, 0, nullptr), 0);      // freed at its deselection
    // The same when the context ends first.
    CDC last;
    last.CreateCompatibleDC(nullptr);
    auto second = std::make_unique<CBitmap>();
    second->CreateCompatibleBitmap(&last, 2, 2);
    const HGDIOBJ secondHandle = second->GetSafeHandle();
    last.SelectObject(second.get());
    second.reset();
    EXPECT_NE(GetObject(secondHandle, 0, nullptr), 0);
    last.DeleteDC();
    EXPECT_EQ(GetObject(secondHandle, 0, nullptr), 0);
}

TEST(BitmapTest, RestoreDCBringsBackFontBitmapPaletteAndModes)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap first;
    CBitmap second;
    first.CreateCompatibleBitmap(&dc, 2, 2);
    second.CreateCompatibleBitmap(&dc, 3, 3);
    CBitmap* stock = dc.SelectObject(&first);
    CFont caption;
    ASSERT_TRUE(caption.CreateFont(15, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0x20, "Arial"));
    CFont* standardFont = dc.SelectObject(&caption);
    const int saved = dc.SaveDC();
    ASSERT_NE(saved, 0);
    EXPECT_EQ(dc.SelectObject(&second), &first);
    dc.SelectObject(standardFont);
    CPalette palette;
    struct
    {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } record{};
    record.head.palNumEntries = 2;
    record.head.palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
    ASSERT_TRUE(palette.CreatePalette(&record.head));
    dc.SelectPalette(&palette, FALSE);
    dc.SetStretchBltMode(HALFTONE);
    EXPECT_EQ(dc.SetPixel(0, 0, PALETTEINDEX(0)), RGB(10, 20, 30));
    // While saved, the first bitmap still belongs to this context.
    CDC other;
    other.CreateCompatibleDC(&dc);
    EXPECT_EQ(other.SelectObject(&first), nullptr);
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetCurrentFont(), &caption);
    EXPECT_EQ(dc.GetStretchBltMode(), BLACKONWHITE);
    EXPECT_EQ(dc.SetPixel(1, 1, PALETTEINDEX(13)), RGB(255, 0, 0));    // the default palette again
    EXPECT_EQ(GetBitmapRgb(first).At(1, 1), RGB(255, 0, 0));             // and the first bitmap
    EXPECT_EQ(GetBitmapRgb(second).At(0, 0), RGB(10, 20, 30));
    EXPECT_NE(other.SelectObject(&second), nullptr);
    other.SelectObject(stock);
    dc.SelectObject(stock);
    dc.SelectObject(standardFont);
}

TEST(BitmapTest, DibSectionsInTheirFormats)
{
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biWidth = 3;
    info.header.biHeight = 2;     // bottom-up
    info.header.biBitCount = 8;
    info.header.biClrUsed = 3;
    info.colors[0] = RGBQUAD{0, 0, 255, 0};      // red
    info.colors[1] = RGBQUAD{0, 255, 0, 0};      // green
    info.colors[2] = RGBQUAD{255, 0, 0, 0};      // blue
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    // Stored bottom row first: the top row is the second one in memory, rows of 4 bytes.
    auto* bytes = static_cast<uint8_t*>(bits);
    const uint8_t rows[8] = {2, 2, 2, 0, 0, 1, 2, 0};
    std::memcpy(bytes, rows, sizeof rows);
    BITMAP record;
    ASSERT_TRUE(GetObject(dib, sizeof record, &record));
    EXPECT_EQ(record.bmWidthBytes, 4);
    EXPECT_EQ(record.bmHeight, 2);
    EXPECT_EQ(record.bmBits, bits);
    const SRgbImage image = GetBitmapRgb(dib);
    EXPECT_EQ(image.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.At(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(image.At(0, 1), RGB(0, 0, 255));

    // Drawn through StretchDIBits and blitted from a memory context, it shows upright.
    SCanvas target(6, 4);
    EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 6, 4, 0, 0, 3, 2, bits, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    SRgbImage drawn = target.Image();
    EXPECT_EQ(drawn.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(drawn.At(3, 1), RGB(0, 255, 0));
    EXPECT_EQ(drawn.At(5, 3), RGB(0, 0, 255));
    // Its lower row alone: a bottom-up DIB counts source rows from the bottom.
    EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 6, 4, 0, 0, 3, 1, bits, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(target.Image().At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 0, 4, 0, 0, 3, 2, bits, reinterpret_cast<BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    CDC holder;
    holder.CreateCompatibleDC(nullptr);
    const HGDIOBJ stock = SelectObject(holder, dib);
    target.dc.BitBlt(0, 0, 3, 2, &holder, 0, 0, SRCCOPY);
    EXPECT_EQ(target.Image().At(1, 0), RGB(0, 255, 0));
    // Its table through the context holding it.
    RGBQUAD table[4] = {};
    EXPECT_EQ(GetDIBColorTable(holder, 1, 4, table), 4u);
    EXPECT_EQ(table[0].rgbGreen, 255);
    EXPECT_EQ(table[2].rgbRed, 0);      // beyond the colours used: black
    const RGBQUAD white{255, 255, 255, 0};
    EXPECT_EQ(SetDIBColorTable(holder, 255, 2, &white), 1u);
    EXPECT_EQ(SetDIBColorTable(holder, 256, 1, &white), 0u);
    EXPECT_EQ(SetDIBColorTable(target.dc, 0, 1, &white), 0u);      // no DIB section there
    // Drawing targets are 32-bit: an 8-bit DIB takes only copies in its own format.
    EXPECT_EQ(holder.SetPixel(0, 0, RGB(1, 1, 1)), CLR_INVALID);
    EXPECT_FALSE(holder.BitBlt(0, 0, 1, 1, &target.dc, 0, 0, SRCCOPY));
    void* copyBits = nullptr;
    const HBITMAP copy = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &copyBits,
                                          nullptr, 0);
    CDC copier;
    copier.CreateCompatibleDC(nullptr);
    const HGDIOBJ copierStock = SelectObject(copier, copy);
    EXPECT_TRUE(copier.BitBlt(0, 0, 3, 2, &holder, 0, 0, SRCCOPY));
    EXPECT_EQ(std::memcmp(copyBits, bits, 8), 0);
    SelectObject(copier, copierStock);
    SelectObject(holder, stock);
    DeleteObject(copy);

    // GetDIBits: the size and table without bits, then the rows as 32 bits, top-down.
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } query{};
    query.header.biWidth = 3;
    query.header.biHeight = 2;
    query.header.biBitCount = 8;
    EXPECT_EQ(GetDIBits(target.dc, dib, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS), 2);
    EXPECT_EQ(query.header.biSizeImage, 8u);
    EXPECT_EQ(query.colors[2].rgbBlue, 255);
    EXPECT_EQ(query.colors[255].rgbRed, 255);
    query.header.biBitCount = 32;
    query.header.biHeight = -2;
    uint32_t pixels[6] = {};
    EXPECT_EQ(GetDIBits(target.dc, dib, 0, 2, pixels, reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS), 2);
    EXPECT_EQ(pixels[0], 0x00FF0000u);
    EXPECT_EQ(pixels[3], 0x000000FFu);
    query.header.biBitCount = 4;
    EXPECT_EQ(GetDIBits(target.dc, dib, 0, 2, pixels, reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS), 0);
    DeleteObject(dib);

    // Formats refused.
    struct SCase
    {
        LONG width, height;
        WORD bits;
        DWORD compression;
    };
    const SCase refused[] = {{3, 2, 16, BI_RGB}, {3, 2, 8, 1}, {0, 2, 8, BI_RGB}, {3, 0, 8, BI_RGB},
                             {32768, 1, 8, BI_RGB}, {30000, -30000, 32, BI_RGB}};
    for (const SCase& c : refused) {
        BITMAPINFO bad{};
        bad.bmiHeader.biWidth = c.width;
        bad.bmiHeader.biHeight = c.height;
        bad.bmiHeader.biBitCount = c.bits;
        bad.bmiHeader.biCompression = c.compression;
        EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr) << c.width;
    }
}

TEST(BitmapTest, OneBitBitmapsAndTheDeviceTheyAreDrawnOn)
{
    // Rows of 16-bit words; in a copy onto colour, 0 is the text colour and 1 the background.
    const WORD rows[2] = {0x00A0, 0x0050};     // 1010 0000 / 0101 0000, first byte first
    CBitmap mono;
    ASSERT_TRUE(mono.CreateBitmap(4, 2, 1, 1, rows));
    BITMAP info;
    mono.GetBitmap(&info);
    EXPECT_EQ(info.bmWidthBytes, 2);
    EXPECT_EQ(info.bmBitsPixel, 1);
    CDC holder;
    holder.CreateCompatibleDC(nullptr);
    CBitmap* stock = holder.SelectObject(&mono);
    SCanvas target(4, 2);
    target.dc.SetTextColor(RGB(255, 0, 0));
    target.dc.SetBkColor(RGB(0, 0, 255));
    target.dc.BitBlt(0, 0, 4, 2, &holder, 0, 0, SRCCOPY);
    const SRgbImage image = target.Image();
    EXPECT_EQ(image.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(image.At(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.At(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(image.At(1, 1), RGB(0, 0, 255));
    holder.SelectObject(stock);
    EXPECT_FALSE(mono.CreateBitmap(4, 2, 1, 8, nullptr));

    EXPECT_EQ(target.dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_NE(target.dc.GetDeviceCaps(RASTERCAPS) & RC_STRETCHBLT, 0);
    EXPECT_EQ(target.dc.GetDeviceCaps(BITSPIXEL), 32);
    EXPECT_TRUE(GdiFlush());
    EXPECT_EQ(target.dc.SetStretchBltMode(0), 0);
    EXPECT_EQ(target.dc.GetStretchBltMode(), BLACKONWHITE);
}

class BitmapWindowTest : public PlatformTest
{
};

TEST_F(BitmapWindowTest, EveryContextStartsInTheDefaultState)
{
    const char* cls = RegisterWndClass(0, nullptr, nullptr);
    CWnd wnd;
    ASSERT_TRUE(wnd.Create(cls, "", WS_CHILD, CRect(0, 0, 8, 8), MainWindow(), 1));
    CClientDC client(&wnd);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&client));
    const HDC screen = GetDC(nullptr);
    for (CDC* dc : {static_cast<CDC*>(&client), &memory, CDC::FromHandle(screen)}) {
        EXPECT_EQ(dc->GetCurrentPen()->GetSafeHandle(), GetStockObject(BLACK_PEN));
        EXPECT_EQ(dc->GetCurrentBrush()->GetSafeHandle(), GetStockObject(WHITE_BRUSH));
        EXPECT_EQ(dc->GetStretchBltMode(), BLACKONWHITE);
        EXPECT_EQ(dc->GetTextAlign(), TA_TOP | TA_LEFT);
        EXPECT_EQ(dc->SetTextAlign(TA_BASELINE | TA_CENTER), GDI_ERROR);
        EXPECT_EQ(dc->SetTextAlign(TA_TOP | TA_LEFT), TA_TOP | TA_LEFT);
        CPalette* standard = dc->SelectPalette(CPalette::FromHandle(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))), FALSE);
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(standard->GetSafeHandle(), GetStockObject(DEFAULT_PALETTE));
        EXPECT_EQ(dc->GetDeviceCaps(BITSPIXEL), 32);
    }
    // The screen keeps no pixels and cannot be a copy's source.
    EXPECT_FALSE(memory.BitBlt(0, 0, 1, 1, CDC::FromHandle(screen), 0, 0, SRCCOPY));
    EXPECT_TRUE(CDC::FromHandle(screen)->BitBlt(0, 0, 1, 1, &memory, 0, 0, SRCCOPY));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(GetStockObject(256), nullptr);
}

TEST_F(BitmapWindowTest, CopiesOntoAWindowAreOpaqueAndTheInlinePathFollowsTheContext)
{
    const char* cls = RegisterWndClass(0, nullptr, nullptr);      // transparent window
    CWnd wnd;
    ASSERT_TRUE(wnd.Create(cls, "", WS_CHILD, CRect(0, 0, 8, 8), MainWindow(), 1));
    SCanvas source(2, 2, RGB(0, 0, 0));
    {
        CClientDC dc(&wnd);
        EXPECT_TRUE(dc.BitBlt(0, 0, 2, 2, &source.dc, 0, 0, SRCCOPY));
        EXPECT_TRUE(dc.BitBlt(2, 0, 2, 2, &dc, 0, 0, SRCCOPY));
    }
    // A zero pixel of a bitmap is black on the window, not a hole in it.
    EXPECT_EQ(GetWindowPixel(&wnd, CPoint(1, 1)), RGB(0, 0, 0));
    EXPECT_EQ(GetWindowPixel(&wnd, CPoint(3, 1)), RGB(0, 0, 0));

    // The inline pixel path of a memory context honours its origin and clip.
    SCanvas canvas(6, 6);
    canvas.dc.SetViewportOrg(2, 1);
    canvas.dc.IntersectClipRect(0, 0, 2, 2);
    EXPECT_EQ(canvas.dc.SetPixel(1, 1, RGB(5, 5, 5)), RGB(5, 5, 5));
    EXPECT_EQ(canvas.dc.SetPixel(2, 1, RGB(5, 5, 5)), CLR_INVALID);
    EXPECT_EQ(canvas.dc.SetPixel(-1, 0, RGB(5, 5, 5)), CLR_INVALID);
    EXPECT_EQ(canvas.dc.SetPixel(-2147483647 - 1, 0, RGB(5, 5, 5)), CLR_INVALID);
    EXPECT_EQ(canvas.Image().At(3, 2), RGB(5, 5, 5));
    CRect box;
    EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 2, 2));
}

TEST_F(BitmapWindowTest, ImagesRoundTripThroughFiles)
{
    SCanvas canvas(3, 2);
    PaintSource(canvas.dc, 3, 2);
    const SRgbImage image = canvas.Image();
    const std::string path = "picture.png";      // in the test's work folder
    ASSERT_TRUE(WriteRgbPng(image, path.c_str()));
    SRgbImage read;
    ASSERT_TRUE(ReadImageRgb(path.c_str(), &read));
    EXPECT_EQ(read, image);
    EXPECT_FALSE(ReadImageRgb("missing.bmp", &read));
    // A bitmap file: 2 x 2, 24 bits, bottom row first in blue, green, red order.
    const unsigned char bmp[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                               // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,  // info header
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        255, 0, 0, 0, 255, 0, 0, 0,           // bottom row: blue, green, padding
        0, 0, 255, 255, 255, 255, 0, 0,       // top row: red, white, padding
    };
    FILE* file = std::fopen("picture.bmp", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bmp, 1, sizeof bmp, file), sizeof bmp);
    std::fclose(file);
    ASSERT_TRUE(ReadImageRgb("picture.bmp", &read));
    const SRgbImage expected{2, 2, {RGB(255, 0, 0), RGB(255, 255, 255), RGB(0, 0, 255), RGB(0, 255, 0)}};
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(WriteRgbPng(image, "no/such/folder.png"));

    // With transparency: clear, half and opaque pixels come back as written.
    const std::vector<DWORD> argb = {0x00000000u, 0x80FF0000u, 0xFF00FF00u, 0xFF123456u};
    ASSERT_TRUE(WriteArgbPng(2, 2, argb.data(), "icon.png"));
    int w = 0, h = 0;
    std::vector<DWORD> back;
    ASSERT_TRUE(ReadImageArgb("icon.png", &w, &h, &back));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, argb);
    EXPECT_FALSE(WriteArgbPng(2, 2, argb.data(), "no/such/folder.png"));
}
} // namespace
