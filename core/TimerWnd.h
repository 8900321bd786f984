// CTimerWnd: a one-shot timer that calls an {object, member function} record on the
// user-interface thread. It is a hidden child window of the main window owning one window
// timer, so its callback also runs while modal dialogs or long operations pump messages.
#pragma once

#include "core/Callback.h"
#include "platform/Static.h"
#include "platform/Types.h"

class CTimerWnd;

// {object, member function taking the CTimerWnd that fired}; {NULL, NULL}: no callback.
using CTimerCallback = CMemberCallback<CTimerWnd>;

class CTimerWnd : public CStatic
{
public:
    // The id of the window timer of every timer window.
    static constexpr UINT_PTR kTimerId = 26505;

    // Stopped, one-shot, 10 ms, no callback. The window is made as a hidden child of the main
    // window; without a main window there is none and the timer never calls back.
    CTimerWnd();
    // Stops, then destroys the window. Deleting a timer from its own callback is allowed.
    ~CTimerWnd() override;

    // Returns the previous callback.
    CTimerCallback SetCallback(const CTimerCallback& callback);
    // Returns the previous interval. Kept as given; it takes effect at the next start, and the
    // platform runs intervals below 10 ms at 10 ms.
    UINT SetInterval(UINT ms);
    UINT GetInterval() const { return m_interval; }

    // Arms the window timer with the current interval and sets the running flag; a running
    // timer restarts its countdown from now. Returns the result of setting the window timer:
    // 0 without a window (the running flag is set all the same).
    UINT_PTR Start();
    // Clears the running flag and kills the window timer; harmless when not running.
    void Stop();

    BOOL IsRunning() const { return m_running; }
    BOOL IsPeriodic() const { return m_periodic; }
    // Whether the window could be made.
    BOOL HasWindow() const { return m_created; }

protected:
    explicit CTimerWnd(BOOL periodic);

    // A one-shot timer stops before its callback runs, so the callback may start it again.
    void OnTimer(UINT_PTR id) override;

private:
    CTimerCallback m_callback;
    UINT m_interval = 10;
    BOOL m_running = FALSE;
    BOOL m_periodic = FALSE;
    BOOL m_created = FALSE;
};
