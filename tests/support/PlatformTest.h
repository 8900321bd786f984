// PlatformTest: the fixture of tests that use windows, timers or the environment. Every test
// gets its own temporary home and working folder, a fresh hidden main window (made by the test
// program, see TestMain.h), the manual clock at 0, an empty message queue, the real screen size,
// and the failing message-box responder and modal script.
#pragma once

#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

class CWnd;

class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CTempEnvironment& Environment() { return m_environment; }
    CWnd* MainWindow() const;

    // Handles messages until the condition holds or ms of real time have passed; returns the
    // condition. Only for waiting on real threads: timers are driven with AdvanceClock.
    static bool PumpUntil(const std::function<bool()>& condition, int ms);
    // The same for a condition that real threads may change without a message: it is looked at
    // again every few milliseconds.
    static constexpr int kWaitForMs = 5000;
    static bool WaitFor(const std::function<bool()>& condition, int ms = kWaitForMs);

private:
    // Ends the main window the test program made before this test (the one before every
    // test), while the environment it was made in is still current: what its end writes
    // (placement, bar state) must not land in this test's settings.
    struct SPreviousEnded
    {
        SPreviousEnded();
    };

    SPreviousEnded m_previousEnded;   // before the environment: members are made in this order
    CTempEnvironment m_environment;
};

// The per-test reset of the platform, for fixtures that cannot derive from PlatformTest.
void ResetTestPlatform();
// Destroys the test main window and drops what its end left in the queue.
void EndTestMainWindow();
// The modal script of the test main: a modal dialog that the test does not act in fails the
// test and is ended at once (it returns IDCANCEL).
void InstallFailingModalScript();
