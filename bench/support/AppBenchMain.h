// The main of benchmarks that need the started application (its main frame, palette and
// services): runs the registered benchmarks offscreen and shuts the application down.
#pragma once

#include "app/TessaroApp.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunBenchmarksWithApplication(int argc, char** argv)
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
