// What the display itself shows of a window, asked of the X server on a connection of the
// test's own, apart from the program's.
#pragma once

#include <string>

// Whether the display shows (has viewable) a window of that title: its _NET_WM_NAME, or its
// WM_NAME where it has none. Windows that go away while the display's tree is walked are
// passed over: they show nothing. FALSE without a display.
bool DisplayShowsWindowNamed(const std::string& title);
