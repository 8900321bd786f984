// Drawing object internals. Private to platform .cpp files.
#pragma once

#include "platform/GdiObject.h"

// Objects selected into live contexts cannot be deleted; contexts count their selections.
void AddObjectSelection(HGDIOBJ object);
void RemoveObjectSelection(HGDIOBJ object);
