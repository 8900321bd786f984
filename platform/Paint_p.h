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
// A new window's surface takes in what can show of it; hidden as it is, nothing is invalid.
void WindowCreated(HWND hwnd);
// The window was placed, its client area maybe resized: the surfaces of the window and its
// descendants follow what can show of them, and what they did not hold before is invalid. A
// resized window is invalid whole with repaintAll, for a class that redraws on resizing, or
// without a surface.
void WindowPlaced(HWND hwnd, bool resized, bool repaintAll);
