#include "control/DocumentCapture.h"

#include "app/TessaroApp.h"
#include "app/TessaroView.h"

void CaptureIntoNewDocument(CDataSetView* source)
{
    // Without a view there is nothing to copy, so no document is opened either.
    TessaroApp* app = GetTessaroApp();
    if (!source || !app)
        return;
    if (TessaroView* view = app->NewDocumentView())
        view->CopyDataSetView(source, TRUE);
}
