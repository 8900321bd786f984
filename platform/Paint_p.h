// The paint queue. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

// Adds to a window's invalid area (NULL: all of the client area).
void InvalidateWindow(HWND hwnd, const CRect* rect, bool erase);
// A window that becomes visible is painted whole, with its descendants.
void InvalidateTree(HWND hwnd);
// Delivers one WM_PAINT to the first visible invalid window in invalidation order; false when
// there is none.
bool DispatchOnePaint();
// Whether a WM_PAINT may be deliverable (cheap; may be true when none is).
bool PaintMayBePending();
// The window is gone.
void WindowPaintGone(HWND hwnd);
// The client area changed size: the surface follows, new parts are invalid.
void WindowResized(HWND hwnd, bool repaintAll);
