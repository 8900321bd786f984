#include "platform/ModalLoop.h"

#include "platform/Dispatcher_p.h"
#include "platform/Wnd_p.h"

BOOL CModalLoop::Run()
{
    CWndActiveScope scope(m_owner);
    m_running = true;
    bool quit = false;
    while (!m_ended) {
        if (!DispatchAvailable(true)) {
            quit = true;
            break;
        }
        if (m_ended)
            break;
        ProcessQtEvents(true);
    }
    m_running = false;
    return quit ? FALSE : TRUE;
}

void CModalLoop::End()
{
    m_ended = true;
    WakeEventLoop();
}
