// System metrics internals shared inside the platform layer. Private to platform .cpp files.
#pragma once

#include "platform/Types.h"

// The primary screen's size a test set (SetScreenSizeOverride); 0, 0 when none is set.
CSize ScreenSizeOverride();
