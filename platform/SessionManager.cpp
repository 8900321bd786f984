#include "platform/SessionManager.h"

#include "platform/FrameWnd.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

void CommitSessionData(CSessionManager& manager)
{
    CWnd* main = GetMainWnd();
    if (!main)
        return;
    const HWND hwnd = main->GetSafeHwnd();
    // Without leave to ask, nothing can be asked: the session ends as it would have.
    if (manager.AllowsInteraction()) {
        const BOOL mayEnd = ::SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0) != 0;
        manager.Release();
        if (!mayEnd) {
            manager.Cancel();
            return;
        }
    }
    ::SendMessage(hwnd, WM_ENDSESSION, TRUE, 0);
}
