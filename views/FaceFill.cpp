/*
 * Paints face-coloured backgrounds and creates the caption font, leaving the context's pen and
 * brush as they were found.
 */
#include "views/FaceFill.h"

#include "platform/Dc.h"
#include "platform/Font.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"

void FillFace(CDC* dc, const CRect& rect)
{
    if (!dc)
        return;
    CBrush face(GetSysColor(COLOR_3DFACE));
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    CBrush* oldBrush = dc->SelectObject(&face);
    // A rectangle without pen leaves out its right and bottom edge.
    dc->Rectangle(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    // The face brush must leave the context before its destructor runs at the end of the function.
    dc->SelectObject(oldBrush);
    if (oldPen)
        dc->SelectObject(oldPen->GetSafeHandle());
}

HFONT CreateCaptionFont()
{
    return CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
}
