// CCommErrorNotice: what the device link needs of its communication-error notice. The notice
// is modeless and owned by its window: the link only destroys the window and forgets it, and
// forgets it as well when the window goes by any other path.
#pragma once

#include "platform/String.h"

class CWnd;

class CCommErrorNotice
{
public:
    virtual void SetHelpText(const CString& text) = 0;
    // The notice's window; the link keeps only its handle, so a window gone by any path reads
    // as no notice.
    virtual CWnd* GetNoticeWnd() = 0;

protected:
    ~CCommErrorNotice() = default;
};
