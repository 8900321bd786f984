// The program's own pictures, registered by resource id at start-up (ids: core/ResourceIds.h).
#pragma once

#include "core/ResourceIds.h"
#include "platform/Handles.h"
#include "platform/Types.h"

#include <vector>

// Enters the error sign under kErrorIconId; a second call replaces the picture, keeping its
// handle.
void RegisterErrorIcon();

// The menus 128 (no document window) and 129 (a document window), and the string table.
void RegisterMenusAndStrings();
// The main frame's keys (table 128); made once, kept for the program's life.
HACCEL MainFrameAccelerators();
// The main toolbar's resource 128: its commands and its 23 x 18 images.
void RegisterMainToolBar();
// Enters a 32 x 32 cursor drawn as 32 rows of 32 characters: '.' transparent, 'K' black, 'W'
// white, 'B' blue.
void RegisterCursorPicture(UINT resourceId, const char* const* rows, CPoint hotSpot);
// Enters the pipette cursor under kPipetteCursorId.
void RegisterPipetteCursor();
// Enters the markers' cursors: the grip, the drawing and the finished-figure cursor.
void RegisterMarkerCursors();
// The program's icon under resource 128 (32 x 32).
void RegisterProgramIcon();
// The program's icon at size x size, ARGB rows from the top, for the desktop's icon files.
std::vector<DWORD> DrawProgramIcon(int size);
