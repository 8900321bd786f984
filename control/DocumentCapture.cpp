#include "control/DocumentCapture.h"

#include "core/AppServices.h"

void CaptureIntoNewDocument(CDataSetView* source)
{
    // Without a view there is nothing to copy, so no document is opened either.
    CAppServices* app = GetAppServices();
    if (!source || !app)
        return;
    if (CDocumentView* view = app->NewDocumentView())
        view->CopyDataSetView(source, TRUE);
}
