// The main of benchmarks that run on the started application (hidden main frame, no block
// network): runs the registered benchmarks offscreen.
#pragma once

#include "app/TessaroApp.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunBenchmarksOnStartedApp(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    TessaroApp app(argc, argv);
    if (!app.StartUp(SW_HIDE))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    app.ShutDown();
    app.DiscardMessages();
    return 0;
}
