/*
 * Alternates DispatchAvailable and ProcessQtEvents until End sets m_ended or a quit request breaks
 * the loop; m_ended is never reset, so one object serves one run.
 */
#include "platform/ModalLoop.h"

#include "platform/Dispatcher_p.h"
#include "platform/Input_p.h"
#include "platform/LoopDepth_p.h"
#include "platform/Wnd_p.h"

#include <utility>

namespace
{
ModalScript g_script;
} // namespace

void CModalLoop::Begin()
{
    if (m_begun)
        return;
    m_begun = true;
    CancelModeForModalLoop();
}

BOOL CModalLoop::Run()
{
    CWndActiveScope scope(m_owner);
    CLoopDepthScope depth;
    Begin();
    m_running = true;
    if (m_scripted && g_script && !m_ended) {
        // Copied: the script may install another one while it runs.
        const ModalScript script = g_script;
        // Begin's WM_CANCELMODE may already have led to the owner's destruction; the script then
        // gets null.
        script(scope.IsGone() ? nullptr : m_owner, *this);
    }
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
    // Run may be inside ProcessQtEvents, where the flag alone would go unnoticed.
    WakeEventLoop();
}

ModalScript SetModalScript(ModalScript script)
{
    return std::exchange(g_script, std::move(script));
}
