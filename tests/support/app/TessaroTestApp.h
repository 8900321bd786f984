// CTessaroTestApp: the application object of the system's test programs: the real TessaroApp,
// with idle work that the running test may add.
#pragma once

#include "app/TessaroApp.h"

#include <functional>

class CTessaroTestApp : public TessaroApp
{
public:
    using TessaroApp::TessaroApp;

    // Called for every OnIdle (count) after the application's own idle work; its result
    // counts as more work. Empty: only the application's.
    void SetIdleHandler(std::function<BOOL(LONG count)> handler) { m_idle = std::move(handler); }

    // The next InitInstance runs the whole start-up and then reports it failed, as a step
    // failing at its end would.
    void FailNextStart() { m_failStart = true; }

    BOOL InitInstance() override
    {
        const BOOL started = TessaroApp::InitInstance();
        if (m_failStart) {
            m_failStart = false;
            return FALSE;
        }
        return started;
    }

    // Called first in every ProcessPendingMessages (the pumps of long loads and renders).
    // Empty: none.
    void SetPumpHandler(std::function<void()> handler) { m_pump = std::move(handler); }

    BOOL ProcessPendingMessages() override
    {
        if (m_pump)
            m_pump();
        return TessaroApp::ProcessPendingMessages();
    }

    // Called with every line the trace window is given while tracing is on. Empty: none.
    void SetTraceHandler(std::function<void(const CString& text, UINT traceClass)> handler)
    {
        m_trace = std::move(handler);
    }

    void Trace(const CString& text, UINT traceClass) override
    {
        TessaroApp::Trace(text, traceClass);
        if (m_trace && IsTracing())
            m_trace(text, traceClass);
    }

    BOOL OnIdle(LONG count) override
    {
        const BOOL more = TessaroApp::OnIdle(count);
        return (m_idle && m_idle(count)) || more;
    }

private:
    std::function<BOOL(LONG)> m_idle;
    bool m_failStart = false;
    std::function<void()> m_pump;
    std::function<void(const CString&, UINT)> m_trace;
};

// The test program's application object.
CTessaroTestApp* GetTessaroTestApp();
