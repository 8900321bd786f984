// The main of benchmarks that run on the started application (hidden main frame, no block
// network): runs the registered benchmarks offscreen.
#pragma once

#include "bench/support/Goal.h"
#include "app/TessaroApp.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

// The process's CPU time in seconds, the toolkit's own threads included.
inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Handles what waits, paints included.
inline void PumpPendingMessages()
{
    for (int i = 0; i < 3; ++i)
        GetAppServices()->ProcessPendingMessages();
}

inline int RunBenchmarksOnStartedApp(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    TessaroApp app(argc, argv);
    if (!app.StartUp(SW_HIDE))
        return 1;
    const bool held = RunGoalBenchmarks(argv[0]);
    benchmark::Shutdown();
    app.ShutDown();
    app.DiscardMessages();
    return held ? 0 : 1;
}

// RunBenchmarksOnStartedApp as a user of its own: settings, the recent-file list and temporary
// files go into a folder made below /tmp (its path in folder while the benchmarks run), which
// is removed at the end.
inline int RunBenchmarksOnStartedAppInOwnFolder(int argc, char** argv, std::string& folder)
{
    char made[] = "/tmp/tessaro-bench-XXXXXX";
    if (!::mkdtemp(made))
        return 1;
    folder = made;
    for (const char* name : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"})
        ::setenv(name, made, 1);
    const int result = RunBenchmarksOnStartedApp(argc, argv);
    std::system((std::string("rm -rf ") + made).c_str());
    return result;
}
