// The program's own pictures, registered by resource id at start-up (ids: core/ResourceIds.h).
#pragma once

#include "core/ResourceIds.h"

// Enters the error sign under kErrorIconId; a second call replaces the picture, keeping its
// handle.
void RegisterErrorIcon();
// Enters the pipette cursor under kPipetteCursorId.
void RegisterPipetteCursor();
