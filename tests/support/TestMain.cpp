/*
 * Runs a whole test program: process-wide settings come first, then the factory makes the program
 * object, and the tests run while a global pointer lends that object to GetTestProgram.
 */
#include "tests/support/TestMain.h"

#include "platform/Clock.h"
#include "tests/support/BrokenPipe.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
CTestProgram* g_program = nullptr;
} // namespace

CTestProgram* GetTestProgram()
{
    return g_program;
}

int RunTestProgram(int argc, char** argv, const TestProgramFactory& factory)
{
    // Offscreen unless a gallery is run on a display of its own (make screenshots).
    const char* screen = std::getenv("TESSARO_SCREEN_PLATFORM");
    ::setenv("QT_QPA_PLATFORM", screen && *screen ? screen : "offscreen", 1);
    HearBrokenPipesAsErrors();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        std::unique_ptr<CTestProgram> program = factory(argc, argv);
        g_program = program.get();
        UseManualClock();
        ResetTestPlatform();
        result = RUN_ALL_TESTS();
        EndTestMainWindow();
        // Cleared while the object still exists, since leaving the block destroys it.
        g_program = nullptr;
    }
    return result;
}
