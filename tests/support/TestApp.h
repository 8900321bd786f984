// CTestApp: the application object of the platform tests. Its idle processing is whatever
// the running test installs.
#pragma once

#include "platform/WinApp.h"

#include <functional>

class CTestApp : public CWinApp
{
public:
    using CWinApp::CWinApp;

    // Called for every OnIdle (count); empty: no idle work.
    void SetIdleHandler(std::function<BOOL(LONG count)> handler) { m_idle = std::move(handler); }

    BOOL OnIdle(LONG count) override { return m_idle ? m_idle(count) : FALSE; }

private:
    std::function<BOOL(LONG)> m_idle;
};

// The test program's application object.
CTestApp* GetTestApp();
