// FillFace: paints a rectangle in the dialog face colour without outline, the way the views
// clear what they are about to draw (a face brush and the null pen).
#pragma once

#include "platform/Types.h"

class CDC;

// Covers [left, right) x [top, bottom) of the context.
void FillFace(CDC* dc, const CRect& rect);
