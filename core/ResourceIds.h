// Ids of the program's own pictures: app/resources registers them at start-up, the windows
// below the application show them by id.
#pragma once

#include "platform/Types.h"

// The error sign of the notices, 32 x 32.
constexpr UINT kErrorIconId = 175;
// The pipette shown over the rainbow strip of the colour palette dialog, 32 x 32.
constexpr UINT kPipetteCursorId = 167;
// The markers' cursors, 32 x 32: over a grip (an arrow with a small square), over the area while
// a figure is drawn (a pen tip), and over the area once a figure was made or reshaped (an arrow).
constexpr UINT kGripCursorId = 156;
constexpr UINT kMarkerDrawCursorId = 157;
constexpr UINT kMarkerDoneCursorId = 158;
