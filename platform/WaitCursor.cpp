/*
 * Forwards each guard's start and end to the application, if there is one.
 */
#include "platform/WaitCursor.h"

#include "platform/WinApp.h"

CWaitCursor::CWaitCursor()
{
    if (CWinApp* app = GetApp())
        app->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    if (CWinApp* app = GetApp())
        app->EndWaitCursor();
}
