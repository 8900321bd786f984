/*
 * Holds one image as a DIB section with a logical palette and its own copy of the header and
 * colour table, and draws it or writes it as a BMP file. CreateFromBitmap builds these from a
 * bitmap handle: it fills in the header, makes the palette, creates the section and has CopyPixels
 * transfer the pixels. SetPalette later changes the palette, the section's table and the copied
 * table together, because SaveBmp writes the copy. Free resets everything but the palette, which
 * the palette methods replace themselves.
 */
#include "views/Dib.h"

#include "platform/AtomicFile.h"
#include "platform/Dc.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The halftone palette's parts: fixed colours, a colour cube and a grey ramp.
const PALETTEENTRY kFixedColors[] = {
    {0, 0, 0, 0},     {255, 255, 255, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0}, {255, 0, 0, 0},
    {255, 0, 255, 0}, {255, 255, 0, 0},   {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},
    {128, 0, 128, 0}, {128, 128, 0, 0},   {128, 128, 128, 0}, {192, 192, 192, 0},
};
constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
// The parts add up to 16 + 6 * 6 * 6 + 24 = 256 entries; changing one of them changes how many
// entries MakeHalftonePalette has to copy from.
constexpr int kGreys = 24;

// A palette record of n entries (n >= 1), released with the vector.
LOGPALETTE* Record(std::vector<unsigned char>& storage, size_t n)
{
    // LOGPALETTE already contains one entry, so only n - 1 more are added. With n = 0 the unsigned
    // subtraction would wrap. The returned pointer is valid only while storage is neither resized
    // nor destroyed.
    storage.assign(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (n - 1), 0);
    auto* record = reinterpret_cast<LOGPALETTE*>(storage.data());
    record->palVersion = kLogPaletteVersion;
    record->palNumEntries = static_cast<WORD>(n);
    return record;
}

// The screen context for the call's length.
class CScreenDC
{
public:
    CScreenDC() : m_dc(::GetDC(nullptr)) {}
    ~CScreenDC()
    {
        if (m_dc)
            ::ReleaseDC(nullptr, m_dc);
    }
    CScreenDC(const CScreenDC&) = delete;
    CScreenDC& operator=(const CScreenDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

void PutWord(std::string& bytes, uint32_t value, int size)
{
    // The low byte goes first whatever the machine's own order: 0x1234 with size 2 gives 34 12.
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

CDib::CDib() = default;

CDib::~CDib()
{
    Free();
    m_palette.DeleteObject();
}

void CDib::Free()
{
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    // The bits are the section's own memory and went with DeleteObject, so they are only forgotten
    // here.
    m_bits = nullptr;
    m_info = SInfo{};
    m_usage = DIB_RGB_COLORS;
    m_colors = 0;
}

int CDib::ColorsOf(int bitsPixel)
{
    // Zero means a depth without a colour table, such as 24 bits; the other methods test m_colors
    // for this.
    return bitsPixel == 1 ? 2 : bitsPixel == 4 ? 16 : bitsPixel == 8 ? 256 : 0;
}

BOOL CDib::MakeHalftonePalette(CPalette& palette, int n)
{
    if (n < 1 || n > kMaxColors)
        n = kMaxColors;
    std::vector<PALETTEENTRY> entries(std::begin(kFixedColors), std::end(kFixedColors));
    for (int b = 0; b < kCubeLevels; ++b)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int r = 0; r < kCubeLevels; ++r)
                entries.push_back(PALETTEENTRY{static_cast<BYTE>(r * kCubeStep), static_cast<BYTE>(g * kCubeStep),
                                               static_cast<BYTE>(b * kCubeStep), 0});
    for (int k = 0; k < kGreys; ++k) {
        // Spreads the ramp evenly over the full range: k = 1 gives 255 / 23 = 11 and k = 23 gives
        // 255.
        const BYTE grey = static_cast<BYTE>(k * 255 / (kGreys - 1));
        entries.push_back(PALETTEENTRY{grey, grey, grey, 0});
    }
    std::vector<unsigned char> storage;
    LOGPALETTE* record = Record(storage, static_cast<size_t>(n));
    // A smaller n takes the front of the list, so the order of the fixed colours matters: 2 gives
    // black and white, 16 gives just the fixed colours.
    std::copy_n(entries.begin(), n, record->palPalEntry);
    palette.DeleteObject();
    return palette.CreatePalette(record);
}

BOOL CDib::CreateFromBitmap(HBITMAP bitmap, CPalette* palette)
{
    Free();
    BITMAP bm;
    if (!bitmap || ::GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm))
        return FALSE;
    // A positive height in the header makes the section bottom-up, the row order that SaveBmp then
    // writes without turning the image over.
    const int height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    const int depth = bm.bmBitsPixel;
    m_colors = ColorsOf(depth);

    BITMAPINFOHEADER& header = m_info.header;
    header.biSize = kInfoHeaderBytes;
    header.biWidth = bm.bmWidth;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(depth);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(DibRowBytes(bm.bmWidth, depth)) * static_cast<DWORD>(height);
    const CScreenDC screen;
    // Without a buffer no pixels are copied; the call only fills in the image's description, which
    // the section is then created from.
    if (!screen || !::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), nullptr, Info(), m_usage)) {
        Free();
        return FALSE;
    }
    // BI_RGB permits a size of zero, but SaveBmp writes exactly this many pixel bytes, so a zero
    // left by GetDIBits is worked out again.
    if (header.biSizeImage == 0)
        header.biSizeImage = static_cast<DWORD>(DibRowBytes(bm.bmWidth, depth)) * static_cast<DWORD>(height);

    // The result of SetPaletteFrom is not tested: the section does not exist yet, so for a depth
    // with a colour table it is FALSE even when the palette was made. An empty or too large
    // palette leaves none, hence the tests of own below.
    if (palette)
        SetPaletteFrom(palette);
    else
        MakeHalftonePalette(m_palette, m_colors ? m_colors : kMaxColors);

    const HPALETTE own = static_cast<HPALETTE>(m_palette.GetSafeHandle());
    const HPALETTE before = own ? ::SelectPalette(screen, own, FALSE) : nullptr;
    if (own)
        ::RealizePalette(screen);
    m_bitmap = ::CreateDIBSection(screen, Info(), m_usage, &m_bits, nullptr, 0);
    if (before)
        ::SelectPalette(screen, before, FALSE);
    if (!m_bitmap || !CopyPixels(bitmap)) {
        Free();
        return FALSE;
    }
    return TRUE;
}

// Copies by BitBlt between two memory contexts that both hold the image's palette. The section
// must already exist.
BOOL CDib::CopyPixels(HBITMAP source)
{
    CDC from;
    CDC to;
    if (!from.CreateCompatibleDC(nullptr) || !to.CreateCompatibleDC(nullptr))
        return FALSE;
    const HPALETTE own = static_cast<HPALETTE>(m_palette.GetSafeHandle());
    if (own) {
        for (CDC* dc : {&from, &to}) {
            ::SelectPalette(*dc, own, FALSE);
            ::RealizePalette(*dc);
        }
    }
    ::GdiFlush();
    const HGDIOBJ oldFrom = from.SelectObject(static_cast<HGDIOBJ>(source));
    const HGDIOBJ oldTo = to.SelectObject(static_cast<HGDIOBJ>(m_bitmap));
    // GDI lets a bitmap be selected into only one context at a time, so a source held elsewhere
    // gives NULL here; the copy then fails and CreateFromBitmap drops the new section.
    const BOOL copied = oldFrom && oldTo &&
                        to.BitBlt(0, 0, m_info.header.biWidth, m_info.header.biHeight, &from, 0, 0, SRCCOPY);
    if (oldFrom)
        from.SelectObject(oldFrom);
    if (oldTo)
        to.SelectObject(oldTo);
    if (own) {
        // The stock palette takes the place of the image's own, so that no context still holds
        // m_palette when it is deleted later.
        const HPALETTE standard = static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE));
        ::SelectPalette(from, standard, FALSE);
        ::SelectPalette(to, standard, FALSE);
    }
    return copied;
}

// Stretches the whole image into the given rectangle and returns the line count from
// StretchDIBits, or 0 when there is nothing to draw. The context's stretch mode and palette are
// put back afterwards.
int CDib::Draw(CDC* dc, int x, int y, int width, int height, BOOL background)
{
    if (!dc || IsEmpty())
        return 0;
    CPalette* before = nullptr;
    if (m_palette.GetSafeHandle() && (dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE)) {
        before = dc->SelectPalette(&m_palette, background);
        dc->RealizePalette();
    }
    const int mode = dc->SetStretchBltMode(COLORONCOLOR);
    const int lines = ::StretchDIBits(*dc, x, y, width, height, 0, 0, m_info.header.biWidth, m_info.header.biHeight,
                                      m_bits, Info(), m_usage, SRCCOPY);
    if (mode)
        dc->SetStretchBltMode(mode);
    if (before)
        dc->SelectPalette(before, FALSE);
    return lines;
}

BOOL CDib::SetPaletteFrom(CPalette* palette)
{
    // The old palette goes before the argument is read, so the argument must not be m_palette
    // itself. A refused count leaves the image without a palette, whereas SetPalette falls back to
    // the colour table.
    m_palette.DeleteObject();
    const UINT n = palette ? palette->GetEntryCount() : 0;
    if (n == 0 || n > static_cast<UINT>(kMaxColors))
        return FALSE;
    std::vector<unsigned char> storage;
    LOGPALETTE* record = Record(storage, n);
    palette->GetPaletteEntries(0, n, record->palPalEntry);
    return SetPalette(record);
}

BOOL CDib::SetPalette(const LOGPALETTE* palette)
{
    const UINT n = palette ? palette->palNumEntries : 0;
    m_palette.DeleteObject();
    if (n < 1 || n > static_cast<UINT>(kMaxColors) || !m_palette.CreatePalette(palette)) {
        CreatePaletteFromColorTable();
        return FALSE;
    }
    if (m_colors == 0)
        return TRUE;
    // The colour table of a DIB section is set through a context holding it; before the
    // section exists there is none, and the table comes from the bitmap instead.
    if (!m_bitmap)
        return FALSE;
    RGBQUAD table[kMaxColors];
    // The shorter side decides: 256 entries on a 16-colour image set 16, while 10 entries on a
    // 256-colour image set 10 and leave the other 246 as they were.
    const UINT count = std::min<UINT>(n, static_cast<UINT>(m_colors));
    for (UINT i = 0; i < count; ++i) {
        const PALETTEENTRY& e = palette->palPalEntry[i];
        table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return FALSE;
    const HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(m_bitmap));
    if (!old)
        return FALSE;
    const UINT set = ::SetDIBColorTable(dc, 0, count, table);
    dc.SelectObject(old);
    // Only the entries GDI accepted are copied, which keeps m_info in step with the section.
    std::copy_n(table, set, m_info.colors);
    return set > 0;
}

BOOL CDib::CreatePaletteFromColorTable()
{
    m_palette.DeleteObject();
    if (!m_bitmap)
        return FALSE;
    if (m_colors == 0)
        return MakeHalftonePalette(m_palette, kMaxColors);
    RGBQUAD table[kMaxColors] = {};
    UINT read = 0;
    CDC dc;
    if (dc.CreateCompatibleDC(nullptr)) {
        if (const HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(m_bitmap))) {
            read = ::GetDIBColorTable(dc, 0, static_cast<UINT>(m_colors), table);
            dc.SelectObject(old);
        }
    }
    // An unreadable table still yields a palette of the right length, taken from the halftone
    // colours.
    if (read == 0)
        return MakeHalftonePalette(m_palette, m_colors);
    std::vector<unsigned char> storage;
    LOGPALETTE* record = Record(storage, static_cast<size_t>(m_colors));
    for (int i = 0; i < m_colors; ++i)
        record->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return m_palette.CreatePalette(record) || MakeHalftonePalette(m_palette, m_colors);
}

// Failure details are set only when the file work itself fails; the early returns leave both
// outputs untouched, so callers should initialise them.
BOOL CDib::SaveBmp(const CString& path, EFileFailure* failure, CString* failurePath) const
{
    if (path.IsEmpty() || IsEmpty() || !m_bits)
        return FALSE;
    const BITMAPINFOHEADER& h = m_info.header;
    const DWORD tableBytes = 4 * static_cast<DWORD>(m_colors);
    // With 8 bits per pixel the table takes 4 * 256 = 1024 bytes, so the pixels start at 14 + 40 +
    // 1024 = 1078.
    const DWORD offset = kFileHeaderBytes + kInfoHeaderBytes + tableBytes;
    // Added in 64 bits so that a sum too large for the header's 32-bit size field is noticed
    // instead of wrapping.
    const uint64_t fileSize = uint64_t{offset} + h.biSizeImage;
    if (fileSize > UINT32_MAX)
        return FALSE;

    std::string head;
    head.reserve(offset);
    PutWord(head, kFileType, 2);
    PutWord(head, static_cast<uint32_t>(fileSize), 4);
    PutWord(head, 0, 2);
    PutWord(head, 0, 2);
    PutWord(head, offset, 4);
    PutWord(head, kInfoHeaderBytes, 4);
    PutWord(head, static_cast<uint32_t>(h.biWidth), 4);
    PutWord(head, static_cast<uint32_t>(h.biHeight), 4);
    PutWord(head, 1, 2);
    PutWord(head, h.biBitCount, 2);
    PutWord(head, BI_RGB, 4);
    PutWord(head, h.biSizeImage, 4);
    for (int i = 0; i < 4; ++i)   // resolutions, colours used and important
        PutWord(head, 0, 4);
    // Entries the table does not fill are written as zeros.
    for (int i = 0; i < m_colors; ++i) {
        const RGBQUAD& c = m_info.colors[i];
        head.push_back(static_cast<char>(c.rgbBlue));
        head.push_back(static_cast<char>(c.rgbGreen));
        head.push_back(static_cast<char>(c.rgbRed));
        head.push_back(0);
    }

    CAtomicFile file;
    // The chain stops at the first failure, so Commit is reached only after the head and all pixel
    // bytes were written.
    const bool ok = file.Begin(path) && file.Write(head.data(), head.size()) && file.Write(m_bits, h.biSizeImage) &&
                    file.Commit();
    if (!ok && failure)
        *failure = file.GetFailure();
    if (!ok && failurePath)
        *failurePath = file.GetFailurePath(path);
    return ok ? TRUE : FALSE;
}
