#include "core/TimerWnd.h"

#include "platform/WinApp.h"

namespace
{
// The window only carries the timer; it is never shown.
constexpr const char* kWindowText = "Dummy";
constexpr UINT kControlId = static_cast<UINT>(-1);
const CRect kWindowRect(10, 5, 90, 29);
} // namespace

CTimerWnd::CTimerWnd() : CTimerWnd(FALSE) {}

CTimerWnd::CTimerWnd(BOOL periodic) : m_periodic(periodic)
{
    if (CWnd* mainWindow = GetMainWnd())
        m_created = Create(kWindowText, WS_CHILD, kWindowRect, mainWindow, kControlId);
}

CTimerWnd::~CTimerWnd()
{
    Stop();
    DestroyWindow();
}

CTimerCallback CTimerWnd::SetCallback(const CTimerCallback& callback)
{
    const CTimerCallback previous = m_callback;
    m_callback = callback;
    return previous;
}

UINT CTimerWnd::SetInterval(UINT ms)
{
    const UINT previous = m_interval;
    m_interval = ms;
    return previous;
}

UINT_PTR CTimerWnd::Start()
{
    m_running = TRUE;
    return SetTimer(kTimerId, m_interval);
}

void CTimerWnd::Stop()
{
    m_running = FALSE;
    KillTimer(kTimerId);
}

void CTimerWnd::OnTimer(UINT_PTR id)
{
    if (id != kTimerId) {
        CStatic::OnTimer(id);
        return;
    }
    if (!m_periodic)
        Stop();
    // The callback may delete this timer: nothing of it is touched after the call.
    const CTimerCallback callback = m_callback;
    callback.Call(this);
}
