// Device context internals. Private to platform .cpp files.
#pragma once

#include "platform/Dc.h"

#include <vector>

// A context on the window's surface, clipped to clip (client coordinates) and the surface.
HDC CreateWindowContext(HWND hwnd, const CRect& clip);
// Ends a context: presents what it drew and frees it, its wrapper object too.
void DeleteContext(HDC dc);

// The colour shown at a client point of a window: its surface's pixel, or through a transparent
// one its parent's; CLR_INVALID outside what the surface holds or for a window without one.
COLORREF ReadWindowPixel(HWND hwnd, CPoint point);

struct SBitmapData;
// What a memory context holds: its bitmap's pixels (NULL for other contexts), and the entries
// of any context's palette (NULL for a dead one).
SBitmapData* SelectedBitmap(HDC dc);
const std::vector<PALETTEENTRY>* ContextPaletteEntries(HDC dc);
// A palette's entries moved (resized): the contexts drawing with it take the new ones.
void RefreshPaletteUsers(HPALETTE palette);
