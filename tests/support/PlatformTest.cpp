/*
 * Brings process-wide platform state back to a known start for each test and lets tests wait on
 * real threads while messages are handled. ResetTestPlatform ends the old main window, resets
 * clock, responders and screen overrides, then has the test program start a new test; TearDown
 * ends the window again. GetApp must already return an application when a reset runs.
 */
#include "tests/support/PlatformTest.h"

#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ModalLoop.h"
#include "platform/Screens.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/PrintDialogResponder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/NoSleepGuard.h"
#include "tests/support/TestMain.h"

#include <chrono>

void EndTestMainWindow()
{
    if (CTestProgram* program = GetTestProgram())
        program->EndTest();
    if (CWinApp* app = GetApp()) {
        app->SetMainWnd(nullptr);
        app->DiscardMessages();     // the main window's end asks to quit
    }
}

void ResetTestPlatform()
{
    // The old window goes first, so its end still meets the clock and responders it ran with.
    EndTestMainWindow();
    CWinApp* app = GetApp();
    ResetManualClock();
    InstallFailingMessageBoxResponder();
    InstallFailingModalScript();
    InstallFailingFileDialogResponder();
    InstallFailingPrintDialogResponder();
    SetScreenSizeOverride(0, 0);
    SetScreenAreasOverride({});
    SetFixedLocalTime(nullptr);
    ClearBeepLog();
    (void)GetUiSleepCount();     // keeps the no-sleep guard in every test program
    // A wait cursor left on by an earlier test would otherwise carry over into this one.
    while (app->GetWaitCursorDepth() > 0)
        app->EndWaitCursor();

    // The new window is made only now, under the reset clock, screens and responders.
    if (CTestProgram* program = GetTestProgram())
        program->StartTest();
    ASSERT_NE(app->GetMainWnd(), nullptr) << "the test program made no main window";
    app->DiscardMessages();
}

void InstallFailingModalScript()
{
    SetModalScript([](CWnd* dialog, CModalLoop& loop) {
        CString caption;
        if (dialog)
            caption = dialog->GetWindowText();
        ADD_FAILURE() << "unexpected modal dialog \"" << caption.GetString()
                      << "\"; act in it with a CModalScriptScope";
        loop.End();
    });
}

PlatformTest::SPreviousEnded::SPreviousEnded()
{
    EndTestMainWindow();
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

bool PlatformTest::WaitFor(const std::function<bool()>& condition, int ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        // The condition gets a last look at the time-out, so a change during the final slice still
        // counts.
        if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() >= ms)
            return condition();
        // Slices of 5 ms bound how long a change that posts no message can go unnoticed.
        PumpUntil(condition, 5);
    }
    return true;
}

bool PlatformTest::PumpUntil(const std::function<bool()>& condition, int ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return condition();
        // Only the remaining time is passed on, so a stream of messages cannot move the deadline:
        // with ms 100 and 30 gone, it is 70. A rest below 1 ms truncates to 0 and ends the wait
        // above.
        GetApp()->WaitForMessages(static_cast<DWORD>(left));
    }
    return true;
}
