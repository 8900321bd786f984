// CModalLoop: a nested message loop run on behalf of a window (a modal dialog, a message box).
// Posted messages, timers and Qt's events keep flowing while it runs, and the window's object
// is not deleted before it has returned (a window destroyed meanwhile is deleted after).
#pragma once

#include "platform/Types.h"

class CWnd;

class CModalLoop
{
public:
    explicit CModalLoop(CWnd* owner = nullptr) : m_owner(owner) {}

    CModalLoop(const CModalLoop&) = delete;
    CModalLoop& operator=(const CModalLoop&) = delete;

    // Runs until End (TRUE) or a quit request (FALSE; the request stays pending for the outer
    // loops). Returns at once when End came first.
    BOOL Run();
    void End();
    BOOL IsRunning() const { return m_running; }

private:
    CWnd* m_owner;
    bool m_ended = false;
    bool m_running = false;
};
