// The paint queue. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Types.h"

#include <vector>

// Adds to a window's invalid area (NULL: all of the client area).
void InvalidateWindow(HWND hwnd, const CRect* rect, bool erase);
// A window that becomes visible is painted whole, with its descendants.
void InvalidateTree(HWND hwnd);
// Delivers one WM_PAINT to the first visible invalid window in invalidation order; false when
// there is none.
bool DispatchOnePaint();
// Windows invalidated since a look through the paint queue last found none to paint: while
// there is none, no paint can be due (a window painted at once by UpdateWindow leaves no look
// owed). Inline, as the message pump asks after every loaded or drawn line.
namespace PaintState
{
inline std::vector<HWND> fresh;
}
// Whether a WM_PAINT may be deliverable (cheap; may be true when none is).
inline bool PaintMayBePending()
{
    return !PaintState::fresh.empty();
}
// The window is gone.
void WindowPaintGone(HWND hwnd);
// The client area changed size: the surface follows, new parts are invalid.
void WindowResized(HWND hwnd, bool repaintAll);
