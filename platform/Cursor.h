// The cursor and the pointer position. With each mouse move the window under the pointer (not
// while the mouse is captured) gets WM_SETCURSOR with HTCLIENT; DefWindowProc asks the parent
// first and otherwise shows the window class's cursor. Positions are screen coordinates.
#pragma once

#include "platform/Handles.h"
#include "platform/Types.h"

// Enters a cursor picture of cx by cy pixels (0xAARRGGBB, rows top down) with its hot spot under
// a resource id; a second entry under the same id replaces the picture, keeping the handle. NULL
// for a bad size or a hot spot outside the picture.
HCURSOR RegisterCursor(UINT resourceId, int cx, int cy, const DWORD* pixels, CPoint hotSpot);
// The cursor of a resource id; NULL when none is registered.
HCURSOR LoadCursor(UINT resourceId);

// Shows the cursor at once over the window under the pointer; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor last set (by SetCursor or a class's default); NULL before any.
HCURSOR GetCursor();
// The position of the mouse message being handled, else of the last one: x in the low word,
// y in the high word, both signed 16-bit.
DWORD GetMessagePos();
// The last position the mouse was delivered at.
BOOL GetCursorPos(CPoint* point);
