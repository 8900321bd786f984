// The desktop's screens and where a stored place of a top-level window goes on them.
//
// A place read from settings may name a screen that is gone, numbers of any size, or a window
// larger than every screen. It is taken as the desktop takes a placement: a window whose title
// bar lies on no screen's available area moves onto the nearest one, keeping its size; its size
// is held to that screen and to the window's own minimum. Windows that lie on a screen keep
// their place as it is. All of it is worked out in 64 bits, so no stored number overflows.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <vector>

class CWnd;

// The available area of each screen (without the desktop's panels and docks) in screen
// coordinates, the primary screen first. A size set with SetScreenSizeOverride stands for one
// screen of that size, wholly available; SetScreenAreasOverride comes before both.
std::vector<CRect> GetScreenAreas();
// Tests: these areas in place of the screens; an empty list goes back to the screens.
void SetScreenAreasOverride(std::vector<CRect> areas);

// A window's outer rectangle as it was stored: edges of any int size, right and bottom outside.
struct SStoredPlace
{
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    static SStoredPlace Of(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }
    static SStoredPlace At(CPoint topLeft, CSize size)
    {
        return {topLeft.x, topLeft.y, static_cast<int64_t>(topLeft.x) + size.cx,
                static_cast<int64_t>(topLeft.y) + size.cy};
    }
};

// Where a window with a title bar of that height (0: the window has none, all of it counts) and
// that minimum size goes. Without any screen the place stays, held to the int range.
CRect PlaceOnScreen(const SStoredPlace& place, LONG titleHeight, CSize minimum);
// The same for a top-level window: its title bar and minimum (WM_GETMINMAXINFO) are its own.
CRect PlaceOnScreen(CWnd* wnd, const SStoredPlace& place);

// The available area of the screen that holds most of the window's rectangle, else of the
// screen nearest to it; without any screen, the primary screen's size.
CRect GetScreenAreaOf(const CRect& window);
