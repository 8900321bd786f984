// CSessionManager: the desktop session's manager as the program sees it when the session asks
// it to commit its data (before the session ends). CommitSessionData is what the program does
// then: with the manager's leave to interact, the main window is asked WM_QUERYENDSESSION (the
// save questions of modified documents); a FALSE answer (Cancel) asks the manager to stop the
// session's end. Unless cancelled, WM_ENDSESSION (TRUE) follows.
#pragma once

#include "platform/Messages.h"

class CSessionManager
{
public:
    virtual ~CSessionManager() = default;
    // TRUE when the program may ask the user now; Release gives that leave back.
    virtual BOOL AllowsInteraction() = 0;
    virtual void Release() = 0;
    // Asks the session not to end.
    virtual void Cancel() = 0;
};

void CommitSessionData(CSessionManager& manager);
