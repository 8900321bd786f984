// The main of benchmarks that need the platform's application object and a main window
// (timers and transports hang off it): runs the registered benchmarks offscreen.
#pragma once

#include "bench/support/Goal.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunBenchmarksWithMainWindow(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    CWinApp app(argc, argv);
    CWnd mainWindow;
    mainWindow.Create(nullptr, "bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0);
    app.SetMainWnd(&mainWindow);
    const bool held = RunGoalBenchmarks(argv[0]);
    benchmark::Shutdown();
    mainWindow.DestroyWindow();
    app.SetMainWnd(nullptr);
    app.DiscardMessages();
    return held ? 0 : 1;
}
