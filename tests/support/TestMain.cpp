// The main of every test program: the application object on Qt's offscreen platform (no
// display needed), the manual clock, a hidden main window, and message boxes that fail the test
// unless the test answers them.
#include "platform/Clock.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
CTestApp* g_testApp = nullptr;
} // namespace

CTestApp* GetTestApp()
{
    return g_testApp;
}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        CTestApp app(argc, argv);
        g_testApp = &app;
        UseManualClock();
        ResetTestPlatform();
        result = RUN_ALL_TESTS();
        EndTestMainWindow();
        g_testApp = nullptr;
    }
    return result;
}
