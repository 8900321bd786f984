// The main of the platform tests: a CTestApp with a plain hidden main window per test.
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
CTestApp* g_testApp = nullptr;

class CPlatformTestProgram : public CTestProgram
{
public:
    CPlatformTestProgram(int argc, char** argv) : m_app(argc, argv) { g_testApp = &m_app; }
    ~CPlatformTestProgram() override { g_testApp = nullptr; }

    void StartTest() override
    {
        m_app.SetIdleHandler(nullptr);
        // Its client area is (100, 200) to (740, 680) on the screen, inside the sizing frame
        // (4 px) and the caption (19 px).
        m_mainWindow = std::make_unique<CWnd>();
        const BOOL created = m_mainWindow->Create(nullptr, "Test main window", WS_OVERLAPPEDWINDOW,
                                                  CRect(96, 177, 744, 684), nullptr, 0);
        ASSERT_TRUE(created);
        m_app.SetMainWnd(m_mainWindow.get());
    }

    void EndTest() override
    {
        if (m_mainWindow)
            m_mainWindow->DestroyWindow();
        m_mainWindow.reset();
    }

private:
    CTestApp m_app;
    std::unique_ptr<CWnd> m_mainWindow;
};
} // namespace

CTestApp* GetTestApp()
{
    return g_testApp;
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, [](int count, char** args) -> std::unique_ptr<CTestProgram> {
        return std::make_unique<CPlatformTestProgram>(count, args);
    });
}
