// The main of benchmarks that run on the started application (hidden main frame, no block
// network): runs the registered benchmarks offscreen.
#pragma once

#include "bench/support/Goal.h"
#include "app/TessaroApp.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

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
