// Cursors as Qt sees them. Private to platform .cpp files.
#pragma once

#include "platform/Handles.h"

#include <QCursor>

// A registered picture or a standard shape; the arrow for NULL or an unknown handle.
QCursor QtCursorOf(HCURSOR cursor);
