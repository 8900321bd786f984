// What a drawing operation puts into a memory bitmap, for tests that compare a window's pixels
// with a drawing of what it should show (an export, a print, the curve of one line).
#pragma once

#include "platform/ImageCapture.h"
#include "platform/Types.h"

#include <functional>

class CDC;
class CWnd;

// A bitmap of the size, compatible with the window's screen, filled with the background, then
// drawn by draw on a memory context that holds it; its pixels.
SRgbImage GetDrawnPicture(CWnd* screenOf, CSize size, COLORREF background, const std::function<void(CDC& dc)>& draw);
