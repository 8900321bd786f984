// CPaletteBar: a dialog's static taken over to paint a palette as a strip of vertical lines, one
// per column, and to pick an entry with the mouse. It keeps its own copy of the palette's
// entries.
#pragma once

#include "core/Callback.h"
#include "platform/Palette.h"
#include "platform/Static.h"
#include "platform/Types.h"

class CColorPalette;
class CPaletteBar;
using CPaletteBarCallback = CMemberCallback<CPaletteBar>;

class CPaletteBar : public CStatic
{
public:
    CPaletteBar();
    ~CPaletteBar() override;

    // Copies the entries (of the colour palette's table, or of a palette), applies the selection
    // again so it stays within the new length, and repaints with erase.
    void SetPalette(const CColorPalette& palette);
    void SetPalette(const CPalette& palette);
    UINT GetLength() const { return m_palette.GetEntryCount(); }
    const CPalette& GetPaletteCopy() const { return m_palette; }

    WORD GetSelection() const { return m_selection; }
    // Selection := index limited to length - 1 (0 for an empty palette); then the callback.
    void SetSelection(WORD index);
    void SetCallback(const CPaletteBarCallback& callback) { m_callback = callback; }

    // Shown over the strip when set.
    void SetCursor(HCURSOR cursor) { m_cursor = cursor; }
    HCURSOR GetCursor() const { return m_cursor; }

    // The entry that column x of a strip width pixels wide shows: truncate(x * length / width
    // + 0.5), which may be length at the right edge (the palette then gives its last entry).
    static UINT ColumnEntry(int x, int width, UINT length);
    // The entry a click at x picks: truncate(length * x / width).
    static UINT PickedEntry(int x, int width, UINT length);

protected:
    void OnPaint() override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    void CopyEntries(const CPalette& palette);

    CPalette m_palette;
    WORD m_selection = 0;
    CPaletteBarCallback m_callback;
    HCURSOR m_cursor = nullptr;
};
