// FillFace: paints a rectangle in the dialog face colour without outline, the way the views
// clear what they are about to draw (a face brush and the null pen).
#pragma once

#include "platform/Handles.h"
#include "platform/Types.h"

class CDC;

// Covers [left, right) x [top, bottom) of the context.
void FillFace(CDC* dc, const CRect& rect);

// The font of the views' caption bars ("Arial", height 15); the caller deletes it.
HFONT CreateCaptionFont();
