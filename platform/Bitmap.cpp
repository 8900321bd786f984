/*
 * Creates bitmaps as zeroed pixel stores held in the GDI object table, and copies pixels and
 * colour tables between them and the caller's buffers. Each creation function checks its format
 * and leaves the size limits to NewBitmap, then finds the new record through Data to fill in its
 * table or pixels. GetDIBits reads through BitmapRows, whose signed stride hides whether the store
 * is top-down or bottom-up. The colour table functions reach the bitmap through the context it is
 * selected into, not through its handle.
 */
#include "platform/Bitmap.h"

#include "platform/Dc.h"
#include "platform/Dc_p.h"
#include "platform/GdiObject_p.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// 16 bits per pixel is refused, so past this check a depth above 8 means whole bytes per pixel: 3
// or 4, the two cases PutRgb handles.
bool IsDibDepth(int bitsPixel)
{
    return bitsPixel == 1 || bitsPixel == 4 || bitsPixel == 8 || bitsPixel == 24 || bitsPixel == 32;
}

// A zeroed bitmap with rows aligned to rowAlign bits, NULL beyond the size limits or when
// memory runs out.
HBITMAP NewBitmap(int width, int height, int bitsPixel, int rowAlign, bool bottomUp, bool dibSection)
{
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    // The division rounds up to whole alignment units before they become bytes. Ten 1-bit pixels
    // take 2 bytes at rowAlign 16 ((10 + 15) / 16 = 1 unit) but 4 bytes at rowAlign 32. With both
    // sides already limited, the bit count fits an int.
    const int rowBytes = (width * bitsPixel + rowAlign - 1) / rowAlign * (rowAlign / 8);
    // 64 bits are needed here: 32767 x 32767 at 32 bits per pixel is about 4.29 billion bytes, too
    // many for an int.
    const int64_t bytes = static_cast<int64_t>(rowBytes) * height;
    if (bytes > kMaxBitmapBytes)
        return nullptr;
    auto data = std::make_unique<SBitmapData>();
    // Allocated as 32-bit words, rounded up, so that the pixels are aligned for 32-bit access; the
    // trailing () zeroes them, and nothrow turns lack of memory into the null tested next.
    data->store.reset(new (std::nothrow) uint32_t[static_cast<size_t>((bytes + 3) / 4)]());
    if (!data->store)
        return nullptr;
    data->width = width;
    data->height = height;
    data->bitsPixel = bitsPixel;
    data->rowBytes = rowBytes;
    data->bottomUp = bottomUp;
    data->dibSection = dibSection;
    // One entry for each pixel value, all black at first. Deeper bitmaps keep an empty table,
    // which other functions take as having no colour table.
    if (bitsPixel <= 8)
        data->table.resize(size_t{1} << bitsPixel);
    SGdiObject object;
    object.kind = EGdiKind::Bitmap;
    object.bitmap = std::move(data);
    return static_cast<HBITMAP>(AddGdiObject(std::move(object)));
}

// The pointer is borrowed from the object table and stays owned by it. Creation functions test
// this result, not the handle, to notice that NewBitmap failed.
SBitmapData* Data(HBITMAP bitmap)
{
    SGdiObject* found = FindGdiObject(bitmap, EGdiKind::Bitmap);
    return found ? found->bitmap.get() : nullptr;
}

// Takes blue in the lowest byte and stores it first, as DIBs do: 0x112233 becomes the bytes 33 22
// 11. Only for 24 and 32 bits per pixel.
void PutRgb(uint8_t* row, int x, int bitsPixel, uint32_t rgb)
{
    uint8_t* p = row + static_cast<ptrdiff_t>(bitsPixel / 8) * x;
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
    if (bitsPixel == 32)
        p[3] = 0;
}

// The table a request of up to 8 bits per pixel gets: the bitmap's own at its depth, else the
// first entries of the context's palette.
void FillTable(HDC dc, const SBitmapData& bitmap, int bitsPixel, RGBQUAD* table)
{
    const size_t count = size_t{1} << bitsPixel;
    if (bitmap.bitsPixel == bitsPixel) {
        // The table has exactly count entries here, since its size is set from the bitmap's depth.
        std::copy_n(bitmap.table.begin(), count, table);
        return;
    }
    const std::vector<PALETTEENTRY>* entries = ContextPaletteEntries(dc);
    for (size_t i = 0; i < count; ++i) {
        table[i] = RGBQUAD{};
        // Palette entries hold red first and RGBQUAD blue first, hence the swap; entries past the
        // palette's end stay black.
        if (entries && i < entries->size())
            table[i] = RGBQUAD{(*entries)[i].peBlue, (*entries)[i].peGreen, (*entries)[i].peRed, 0};
    }
}
} // namespace

SPixelRows BitmapRows(SBitmapData& bitmap)
{
    SPixelRows rows;
    rows.row0 = bitmap.Row(0);
    // Bottom-up stores are walked backwards: with 3 rows of 8 bytes, image row 0 is at offset 16,
    // row 1 at 8 and row 2 at 0. The result points into the bitmap, so it must not outlive it or a
    // resize of its table.
    rows.rowStride = bitmap.bottomUp ? -bitmap.rowBytes : bitmap.rowBytes;
    rows.width = bitmap.width;
    rows.height = bitmap.height;
    rows.bitsPixel = bitmap.bitsPixel;
    rows.table = bitmap.table.data();
    rows.tableSize = static_cast<int>(bitmap.table.size());
    return rows;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits)
{
    if (planes != 1 || (bitsPixel != 1 && bitsPixel != 32))
        return nullptr;
    // Rows of 16-bit words, as the caller's bits come.
    const HBITMAP bitmap = NewBitmap(width, height, static_cast<int>(bitsPixel), 16, false, false);
    SBitmapData* data = Data(bitmap);
    if (!data)
        return nullptr;
    const int rowBytes = data->rowBytes;
    // A 0 bit is black and a 1 bit white.
    if (bitsPixel == 1)
        data->table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // The caller's rows must have the same 16-bit alignment as the store, as they are copied in
    // one block: a 10 x 3 one-bit bitmap reads 2 * 3 = 6 bytes.
    if (bits)
        std::memcpy(data->Bytes(), bits, static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (!CDC::FromHandle(dc) || width < 0 || height < 0)
        return nullptr;
    // One zero side makes both sides 1, so 0 x 50 gives 1 x 1 and not 1 x 50. Negative sides have
    // already failed.
    const bool empty = width == 0 || height == 0;
    return NewBitmap(empty ? 1 : width, empty ? 1 : height, 32, 32, false, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD)
{
    // Cleared before any check, so that every failure below leaves the caller with NULL.
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // The lower limit on biHeight comes before the sign is flipped below, as the most negative
    // LONG has no positive counterpart. Too large a positive height is left to NewBitmap.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB || header.biPlanes != 1 ||
        !IsDibDepth(header.biBitCount) || header.biHeight == 0 || header.biHeight < -kMaxBitmapSide)
        return nullptr;
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const HBITMAP bitmap = NewBitmap(width, height, header.biBitCount, 32, header.biHeight > 0, true);
    SBitmapData* data = Data(bitmap);
    if (!data)
        return nullptr;
    if (!data->table.empty()) {
        // A count of 0 means the whole table, and a larger one is cut to it. At 8 bits, biClrUsed
        // 16 copies 16 entries and leaves 240 black, while 1000 copies 256.
        const size_t used = header.biClrUsed ? std::min<size_t>(header.biClrUsed, data->table.size()) : data->table.size();
        const RGBQUAD* colors = info->bmiColors;
        std::copy_n(colors, used, data->table.begin());
    }
    if (bits)
        *bits = data->Bytes();
    return bitmap;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    SBitmapData* data = Data(bitmap);
    if (!data || !info || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biBitCount == 0) {
        // Only the format is asked for.
        header.biWidth = data->width;
        header.biHeight = data->height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(data->bitsPixel);
        header.biCompression = BI_RGB;
        // Computed from the DIB's row length, not the store's: a one-bit bitmap 10 pixels wide may
        // keep 2-byte rows but needs 4 bytes per row here.
        header.biSizeImage = static_cast<DWORD>(DibRowBytes(data->width, data->bitsPixel) * data->height);
        return data->height;
    }
    const int depth = header.biBitCount;
    // Conversion only goes up to 24 or 32 bits; a smaller depth must be the bitmap's own, as
    // nothing here matches colours to a table.
    if (!IsDibDepth(depth) || (depth != data->bitsPixel && depth < 24))
        return 0;
    const int rowBytes = DibRowBytes(data->width, depth);
    if (!bits) {
        header.biSizeImage = static_cast<DWORD>(rowBytes * data->height);
        if (depth <= 8)
            FillTable(dc, *data, depth, info->bmiColors);
        return data->height;
    }
    const bool bottomUp = header.biHeight > 0;
    const SPixelRows source = BitmapRows(*data);
    // Cutting lines first keeps a huge count from wrapping: start 10 with 0xFFFFFFFF lines would
    // otherwise end at 9 and copy nothing. If start itself is so large that the sum wraps, end
    // falls below start and the loop does not run.
    const UINT end = std::min<UINT>(start + std::min<UINT>(lines, kMaxBitmapSide), static_cast<UINT>(data->height));
    int done = 0;
    auto* out = static_cast<uint8_t*>(bits);
    for (UINT r = start; r < end; ++r, ++done) {
        // In a bottom-up request for a 100-row bitmap, r = 0 is image row 99. Output is placed by
        // done, so the first row copied lands at the start of bits whatever start is.
        const int imageRow = bottomUp ? data->height - 1 - static_cast<int>(r) : static_cast<int>(r);
        uint8_t* target = out + static_cast<ptrdiff_t>(rowBytes) * done;
        if (depth == data->bitsPixel) {
            // A one-bit bitmap's rows of words are shorter than the DIB's: the rest is padding.
            std::memset(target, 0, static_cast<size_t>(rowBytes));
            std::memcpy(target, data->Row(imageRow), static_cast<size_t>(std::min(rowBytes, data->rowBytes)));
            continue;
        }
        for (int x = 0; x < data->width; ++x)
            PutRgb(target, x, depth, ReadPixel(source, x, imageRow));
    }
    if (depth <= 8)
        FillTable(dc, *data, depth, info->bmiColors);
    return done;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors)
{
    SBitmapData* data = SelectedBitmap(dc);
    if (!data || !data->dibSection || !colors || start >= data->table.size())
        return 0;
    // The check of start above keeps this subtraction from wrapping, and also refuses DIB sections
    // without a table. Start 250 with count 10 in a 256-entry table sets 6 entries.
    const UINT done = std::min<UINT>(count, static_cast<UINT>(data->table.size()) - start);
    std::copy_n(colors, done, data->table.begin() + start);
    return done;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors)
{
    const SBitmapData* data = SelectedBitmap(dc);
    if (!data || !data->dibSection || !colors || start >= data->table.size())
        return 0;
    const UINT done = std::min<UINT>(count, static_cast<UINT>(data->table.size()) - start);
    std::copy_n(data->table.begin() + start, done, colors);
    return done;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits)
{
    // The old bitmap goes first, so it is lost even when the new one cannot be made.
    DeleteObject();
    return Attach(::CreateBitmap(width, height, planes, bitsPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    DeleteObject();
    return dc ? Attach(::CreateCompatibleBitmap(dc->GetSafeHdc(), width, height)) : FALSE;
}

int CBitmap::GetBitmap(BITMAP* info) const
{
    return info ? GetObject(sizeof *info, info) : 0;
}
