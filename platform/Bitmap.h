// Bitmaps: device-dependent ones (CreateBitmap, CreateCompatibleBitmap) and DIB sections with
// their own row layout and colour table. Every context draws in 32 bits per pixel, so 32-bit
// bitmaps are drawing targets; the other depths are blit sources, colour table holders and
// targets of copies in their own format. A bitmap is selected into one memory context at a time.
#pragma once

#include "platform/GdiObject.h"

#include <vector>

// The largest side and pixel store of a bitmap.
constexpr int kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 30;

// Compression and colour usage of DIBs
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct RGBQUAD
{
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAP
{
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 0;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;      // the pixels of a DIB section, NULL for other bitmaps
};

struct BITMAPINFOHEADER
{
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;           // positive: bottom row first
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

// The header, then the colour table (biClrUsed entries, or all of the depth when 0).
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Row length of a DIB: a multiple of 4 bytes.
constexpr int DibRowBytes(int width, int bitsPixel)
{
    return static_cast<int>(((static_cast<int64_t>(width) * bitsPixel + 31) & ~int64_t{31}) / 8);
}

// 1 bit per pixel (rows of 16-bit words) or 32; NULL for other formats and sizes.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits);
// 32 bits per pixel whatever the context, zero-filled; a side of 0 gives 1 x 1.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// BI_RGB with 1, 4, 8, 24 or 32 bits per pixel and DIB_RGB_COLORS tables (no file sections);
// the table from the record, the pixels zeroed and valid while the bitmap lives.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// Rows start to start + lines (counted from the bottom in a bottom-up request) as the record
// asks: the bitmap's own depth, or 24 or 32 bits. NULL bits fill biSizeImage and, up to 8
// bits per pixel, the colour table. Returns the rows, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// The colour table of the DIB section selected into a memory context; the entries done.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);

// Test hook: while a bitmap records, it notes each row (from the top) that a drawing call or
// pixel wrote; the take gives them in order and starts afresh. Recording sends the bitmap's
// pixels through the layer's full path, so the inline path stays as fast without it.
void RecordBitmapRows(HBITMAP bitmap, BOOL record);
std::vector<int> TakeWrittenBitmapRows(HBITMAP bitmap);

class CBitmap : public CGdiObject
{
public:
    CBitmap() = default;
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits);
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    int GetBitmap(BITMAP* info) const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap)); }
};
