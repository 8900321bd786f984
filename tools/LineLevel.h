// Levelling of scan lines along a drawn line: every scan line the line crosses is shifted so
// that its sample under the line lies on the straight height profile between the line's ends.
// The line-level tool runs it on a raw copy of the image it works on.
#pragma once

#include "platform/Types.h"

class CDataBuffer;
class CLineOperation;

// dst's rows := the rows of lines (the source as its view shows them), then every line from y1
// to y2 shifted once by the difference between its sample under the line (x1, y1) .. (x2, y2)
// and the straight profile between the samples at both ends; shifted samples saturate at the
// sample range. Positions are sample positions (point, line), clamped into dst. Nothing at all
// when dst or lines is missing or the line spans fewer than 2 scan lines (|y2 - y1| < 2).
void LevelLines(CDataBuffer* dst, CLineOperation* lines, int x1, int y1, int x2, int y2);
