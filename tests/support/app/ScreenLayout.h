// How the program's windows lie on the screen as the operator sees them, each with its frame.
#pragma once

#include "platform/Types.h"

#include <vector>

class CWnd;

// How far a window manager's frame may reach beyond the layer's own frame of a top-level window
// on each side (a title bar up to that much taller than the caption, borders up to that much
// wider than the layer's): the layouts the program is seeded with leave room for it.
inline constexpr int kWindowManagerMargin = 6;

// Every window's frame lies wholly on the screen (0, 0) to `screen`, and no two frames of those
// that show overlap; each fault fails the running test with the windows' titles. A window's
// frame is its rectangle, grown by kWindowManagerMargin on every side until the window manager
// has reported the frame it draws, and wider still where the display shows it with a larger
// frame (GetFrameRectOnScreen).
void ExpectFramesOnTheScreenApart(const std::vector<CWnd*>& windows, CSize screen);

// The main window and every panel of both panel managers.
std::vector<CWnd*> MainWindowAndPanels();
