// CDib: a device-independent copy of a bitmap that a view has drawn, with its own colour table
// and palette; drawn stretched into any context and written as a Windows bitmap file (".bmp").
// User-interface thread only.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Palette.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>

class CDC;
enum class EFileFailure;

class CDib
{
public:
    // The largest colour table (8 bits per pixel) and the bitmap file's fixed part.
    static constexpr int kMaxColors = 256;
    static constexpr DWORD kFileHeaderBytes = 14;
    static constexpr DWORD kInfoHeaderBytes = 40;
    static constexpr WORD kFileType = 0x4D42;   // "BM"

    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Deletes the bitmap and clears what describes it; the palette stays.
    void Free();
    BOOL IsEmpty() const { return m_bitmap == nullptr; }

    // A DIB of the bitmap's size and depth holding a copy of its pixels, with the given
    // palette (refused over 256 entries: then none) or, without one, the halftone palette of
    // its number of colours. FALSE, and empty, when the bitmap or a resource cannot be had (a
    // bitmap selected into another context included).
    BOOL CreateFromBitmap(HBITMAP bitmap, CPalette* palette);
    // Stretches the whole DIB into (x, y, width, height) of the context, nearest pixel; the
    // scan lines drawn, 0 when empty.
    int Draw(CDC* dc, int x, int y, int width, int height, BOOL background);
    // Writes the bitmap file whole or not at all (CAtomicFile: owner, group, mode, ACL,
    // attributes and links kept). FALSE without a path, when empty or when anything
    // fails; the target is then as it was, no temporary file is left, and failure (when given)
    // tells why the file could not be written, failurePath what its text names
    // (CAtomicFile::GetFailurePath).
    BOOL SaveBmp(const CString& path, EFileFailure* failure = nullptr, CString* failurePath = nullptr) const;

    // The palette's entries become the colour table (depths with a table). FALSE when the
    // record is refused (then the palette is made from the colour table) or no entry was set.
    BOOL SetPalette(const LOGPALETTE* palette);
    // SetPalette with the entries of a palette of 1 to 256 entries; else FALSE and no palette.
    BOOL SetPaletteFrom(CPalette* palette);
    // The palette from the colour table (the halftone palette without a table or when the
    // table cannot be read); FALSE without a bitmap.
    BOOL CreatePaletteFromColorTable();

    int GetWidth() const { return m_info.header.biWidth; }
    int GetHeight() const { return m_info.header.biHeight; }
    int GetBitsPerPixel() const { return m_info.header.biBitCount; }
    // 2, 16 or 256 for 1, 4 and 8 bits per pixel, else 0.
    int GetColorCount() const { return m_colors; }
    DWORD GetImageBytes() const { return m_info.header.biSizeImage; }
    const void* GetBits() const { return m_bits; }
    const RGBQUAD* GetColorTable() const { return m_info.colors; }
    HBITMAP GetBitmap() const { return m_bitmap; }
    // NULL while there is none.
    CPalette* GetPalette() { return m_palette.GetSafeHandle() ? &m_palette : nullptr; }

    // The number of colours of a depth: 2, 16 or 256 up to 8 bits per pixel, else 0.
    static int ColorsOf(int bitsPixel);
    // The halftone palette of n entries (n outside 1 .. 256 means 256).
    static BOOL MakeHalftonePalette(CPalette& palette, int n);

private:
    // The header followed by room for the largest colour table.
    struct SInfo
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[kMaxColors];
    };
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(&m_info); }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&m_info); }
    BOOL CopyPixels(HBITMAP source);

    HBITMAP m_bitmap = nullptr;    // the DIB section, owned
    SInfo m_info{};
    void* m_bits = nullptr;        // the DIB section's pixels
    UINT m_usage = DIB_RGB_COLORS;
    int m_colors = 0;
    CPalette m_palette;
};
