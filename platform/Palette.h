// Logical palettes: plain colour tables of up to 65535 entries, selected into contexts so that
// PALETTEINDEX colours resolve through them when something is drawn. There is no display
// palette behind them: every context is true colour, so realizing maps nothing.
#pragma once

#include "platform/GdiObject.h"

// Entry flags (kept, not interpreted)
constexpr BYTE PC_RESERVED = 1;
constexpr BYTE PC_EXPLICIT = 2;
constexpr BYTE PC_NOCOLLAPSE = 4;

constexpr UINT kMaxPaletteEntries = 65535;
// The version a logical palette record carries.
constexpr WORD kLogPaletteVersion = 0x300;

struct PALETTEENTRY
{
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};
static_assert(sizeof(PALETTEENTRY) == sizeof(COLORREF));

// A palette record: palNumEntries entries follow the header, the first in palPalEntry.
struct LOGPALETTE
{
    WORD palVersion = kLogPaletteVersion;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[1];
};

// Colour of palette entry i of the context's palette (the last entry past its end).
constexpr COLORREF PALETTEINDEX(WORD index)
{
    return 0x01000000u | index;
}
constexpr bool IsPaletteIndex(COLORREF color)
{
    return (color >> 24) == 0x01;
}

// NULL without record or for 0 entries.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Entries copied, clipped to the palette; 0 for an unknown palette.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// New entries are black; 1 to 65535 entries.
BOOL ResizePalette(HPALETTE palette, UINT count);

class CPalette : public CGdiObject
{
public:
    CPalette() = default;
    BOOL CreatePalette(const LOGPALETTE* palette);
    UINT GetEntryCount() const;
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;
    UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries);
    BOOL ResizePalette(UINT count);
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE palette)
    {
        return static_cast<CPalette*>(CGdiObject::FromHandle(palette));
    }
};
