// CWaitCursor: shows the application's wait cursor for the life of the object. Guards nest;
// CWinApp::GetWaitCursorDepth tells how many are active.
#pragma once

class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();

    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
