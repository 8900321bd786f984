// CDeviceJob: one queued command of the device link.
#pragma once

#include "core/StringValue.h"
#include "platform/Types.h"

struct CDeviceJob
{
    enum : int
    {
        Interruptible = 0,
        Normal = 1,
        SyncMarker = 3,
        Cancelled = 5,  // sent as the empty command, treated like a normal job
    };

    BYTE code = 0;            // device code; 0 for the empty command
    CStringValue text;
    int type = Normal;
    BOOL notify = FALSE;      // reports events 1004 and 1001
    int timeoutMs = 0;
    // This running job was interrupted and demoted; its saved copy is the one to resume. Lets
    // a reopen tell the demoted instance from a job that runs in its own right.
    BOOL demoted = FALSE;
};
