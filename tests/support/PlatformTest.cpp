#include "tests/support/PlatformTest.h"

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/TestApp.h"

#include <chrono>
#include <memory>

namespace
{
std::unique_ptr<CWnd> g_mainWindow;
} // namespace

void EndTestMainWindow()
{
    if (g_mainWindow)
        g_mainWindow->DestroyWindow();
    g_mainWindow.reset();
    if (CWinApp* app = GetApp()) {
        app->SetMainWnd(nullptr);
        app->DiscardMessages();     // the main window's end asks to quit
    }
}

void ResetTestPlatform()
{
    EndTestMainWindow();
    CWinApp* app = GetApp();
    ResetManualClock();
    InstallFailingMessageBoxResponder();
    if (CTestApp* test = GetTestApp())
        test->SetIdleHandler(nullptr);
    while (app->GetWaitCursorDepth() > 0)
        app->EndWaitCursor();

    g_mainWindow = std::make_unique<CWnd>();
    const BOOL created = g_mainWindow->Create(nullptr, "Test main window", WS_OVERLAPPEDWINDOW,
                                              CRect(100, 200, 740, 680), nullptr, 0);
    ASSERT_TRUE(created);
    app->SetMainWnd(g_mainWindow.get());
    app->DiscardMessages();
}

void PlatformTest::SetUp()
{
    ResetTestPlatform();
}

void PlatformTest::TearDown()
{
    CWinApp* app = GetApp();
    EXPECT_EQ(app->GetWaitCursorDepth(), 0) << "a wait cursor was left on";
    EndTestMainWindow();
    ResetManualClock();
}

CWnd* PlatformTest::MainWindow() const
{
    return GetMainWnd();
}

bool PlatformTest::PumpUntil(const std::function<bool()>& condition, int ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return condition();
        GetApp()->WaitForMessages(static_cast<DWORD>(left));
    }
    return true;
}
