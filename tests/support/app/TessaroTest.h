// TessaroTest: the fixture of tests that use the application's services. Like every
// PlatformTest in the system's test programs it runs on the real TessaroApp, started afresh
// for the test with a hidden main frame; this adds access to it and a restart, for settings
// that start-up reads.
#pragma once

#include "tests/support/PlatformTest.h"
#include "tests/support/app/TessaroTestApp.h"

#include <string>


class CMainFrame;

// A data file of one scan of 1024 x 1024 samples, all of one value: a save of it writes sixteen
// pieces, and one in place keeps a copy of a megabyte.
std::string MegaSampleScanFile();

class TessaroTest : public PlatformTest
{
protected:
    void SetUp() override;

    static CTessaroTestApp& App() { return *GetTessaroTestApp(); }
    static CMainFrame* MainFrame();

    // Shuts the application down and starts it again (hidden), as a new program start would:
    // after the test has written settings into the registry, for instance.
    static void RestartApplication();
    // Shuts the application down, leaving it as before start-up (no main window).
    static void ShutDownApplication();
    // Runs the top-level loop's work until the program holds count documents, for at most ms of
    // real time; TRUE once it does. A file another start handed over opens only once the
    // channel's thread has taken that start's confirmation, which may come after the start
    // has ended.
    static bool WaitForDocumentCount(int count, int ms = 20000);
};
