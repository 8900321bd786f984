/*
 * Draws one buffer view into a bitmap file, using the view's own palette.
 */
#include "tools/ViewBitmapFormat.h"

#include "platform/WaitCursor.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"

BOOL CViewBitmapFormat::Save(CString path, BOOL)
{
    CBufferView* view = GetView();
    // Tests only for the view and does not call CheckView, so missing sample data is no reason to
    // refuse here.
    if (!view) {
        SetLastError(kNoViewText);
        return FALSE;
    }
    const CWaitCursor busy;
    return SaveWindowBitmap(view, view->GetPalette()->GetPalette(), [view](CDC* dc) { view->DrawTo(dc, 0, 0, FALSE); },
                            path);
}
