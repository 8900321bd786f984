/*
 * Saves the view by letting SaveWindowBitmap draw it through a callback, using the view's own
 * palette.
 */
#include "tools/SetViewBitmapFormat.h"

#include "platform/WaitCursor.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"

BOOL CSetViewBitmapFormat::Save(CString path, BOOL)
{
    CDataSetView* view = GetView();
    if (!view) {
        SetLastError(kNoDataSetText);
        return FALSE;
    }
    // Held in a named object so that it lasts until saving returns.
    const CWaitCursor busy;
    return SaveWindowBitmap(view, view->GetPalette()->GetPalette(), [view](CDC* dc) { view->DrawTo(dc, 0, 0, FALSE); },
                            path);
}
