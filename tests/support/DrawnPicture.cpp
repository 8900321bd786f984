/*
 * Runs a drawing callback on a memory context and returns the resulting pixels.
 */
#include "tests/support/DrawnPicture.h"

#include "platform/Bitmap.h"
#include "platform/Dc.h"

SRgbImage GetDrawnPicture(CWnd* screenOf, CSize size, COLORREF background, const std::function<void(CDC& dc)>& draw)
{
    CClientDC screen(screenOf);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, size.cx, size.cy);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, size.cx, size.cy, background);
    draw(memory);
    // The bitmap leaves the context before its pixels are read and before both are destroyed.
    memory.SelectObject(old);
    return GetBitmapRgb(bitmap);
}
