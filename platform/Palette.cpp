/*
 * Keeps each palette as a vector of entries in a GDI object. The free functions look the handle up
 * by kind on every call and do the work; the CPalette methods forward to them with their own
 * handle. Permanent palettes can be read but not changed.
 */
#include "platform/Palette.h"

#include "platform/Dc_p.h"
#include "platform/GdiObject_p.h"

#include <algorithm>

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palNumEntries == 0)
        return nullptr;
    SGdiObject object;
    object.kind = EGdiKind::Palette;
    const PALETTEENTRY* first = palette->palPalEntry;
    // The entries run on past the one declared, so the caller's record must really hold
    // palNumEntries of them.
    object.entries.assign(first, first + palette->palNumEntries);
    return static_cast<HPALETTE>(AddGdiObject(std::move(object)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    const SGdiObject* found = FindGdiObject(palette, EGdiKind::Palette);
    if (!found)
        return 0;
    const UINT size = static_cast<UINT>(found->entries.size());
    // Without a buffer: how many entries the palette has.
    if (!entries)
        return size;
    // Must precede the unsigned subtraction, which would wrap for a start past the end.
    if (start >= size)
        return 0;
    // With 256 entries, start 250 and count 10 give 6.
    const UINT done = std::min(count, size - start);
    std::copy_n(found->entries.begin() + start, done, entries);
    return done;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    SGdiObject* found = FindGdiObject(palette, EGdiKind::Palette);
    if (!found || !entries || found->permanent)
        return 0;
    const UINT size = static_cast<UINT>(found->entries.size());
    if (start >= size)
        return 0;
    const UINT done = std::min(count, size - start);
    // The source is read from its own beginning: entries[0] lands in slot start.
    std::copy_n(entries, done, found->entries.begin() + start);
    return done;
}

BOOL ResizePalette(HPALETTE palette, UINT count)
{
    SGdiObject* found = FindGdiObject(palette, EGdiKind::Palette);
    if (!found || found->permanent || count == 0 || count > kMaxPaletteEntries)
        return FALSE;
    // Growing keeps the old entries; shrinking drops the tail.
    found->entries.resize(count, PALETTEENTRY{});
    RefreshPaletteUsers(palette);
    return TRUE;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* palette)
{
    // Runs before the record is checked, so a bad record also costs the old palette.
    DeleteObject();
    return Attach(::CreatePalette(palette));
}

UINT CPalette::GetEntryCount() const
{
    return ::GetPaletteEntries(*this, 0, 0, nullptr);
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const
{
    // A null buffer would otherwise return the palette's size as if entries had been copied.
    return entries ? ::GetPaletteEntries(*this, start, count, entries) : 0;
}

UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries)
{
    return ::SetPaletteEntries(*this, start, count, entries);
}

BOOL CPalette::ResizePalette(UINT count)
{
    return ::ResizePalette(*this, count);
}
