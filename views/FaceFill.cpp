#include "views/FaceFill.h"

#include "platform/Dc.h"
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
    dc->SelectObject(oldBrush);
    if (oldPen)
        dc->SelectObject(oldPen->GetSafeHandle());
}
