// Window internals shared inside the platform layer. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"
#include "platform/Wnd.h"

#include <optional>

class QWidget;

// Hands a queued message to its window; a message for a window that is gone is dropped.
void DeliverQueuedMessage(const MSG& msg);

// Destroys every window still alive (the application ends).
void DestroyRemainingWindows();

// The widget behind a live window, NULL otherwise.
QWidget* WidgetOfWindow(HWND hwnd);

// Marks a handler or a loop of the object as running for as long as it lives. An object that
// is deleted meanwhile marks the frame gone, so nothing touches it after; an object whose
// deletion was deferred (DeleteWhenSafe) is deleted when its outermost frame ends.
struct CWnd::SActiveFrame
{
    explicit SActiveFrame(CWnd* wnd) : m_wnd(wnd), m_outer(wnd->m_frames) { wnd->m_frames = this; }
    ~SActiveFrame()
    {
        if (m_gone)
            return;
        m_wnd->m_frames = m_outer;
        if (!m_outer && m_wnd->m_deletePending) {
            m_wnd->m_deletePending = false;
            delete m_wnd;
        }
    }
    SActiveFrame(const SActiveFrame&) = delete;
    SActiveFrame& operator=(const SActiveFrame&) = delete;

    bool IsGone() const { return m_gone; }

    CWnd* m_wnd;
    SActiveFrame* m_outer;
    bool m_gone = false;
};

// An active frame for a window that may be NULL: a loop or a call run on behalf of a window.
class CWndActiveScope
{
public:
    explicit CWndActiveScope(CWnd* wnd) { if (wnd) m_frame.emplace(wnd); }
    CWndActiveScope(const CWndActiveScope&) = delete;
    CWndActiveScope& operator=(const CWndActiveScope&) = delete;

private:
    std::optional<CWnd::SActiveFrame> m_frame;
};
