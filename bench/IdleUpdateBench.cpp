// One idle update of the main frame's bars (every toolbar button's update rule along the
// command route, then the illumination box) on the simulator, the system ready. Goal: at most
// 1/1000 of the 271 ms line period, i.e. 271 us (reported as share_of_budget, goal <= 1).
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "bench/support/Goal.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace
{
constexpr double kBudgetUs = 271.0;

void BM_IdleUpdateOnTheSimulator(benchmark::State& state)
{
    TessaroApp* app = GetTessaroApp();
    CMainFrame* frame = app->GetMainFrame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame->OnIdleUpdateCmdUI();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    ReportGoal(state, "share_of_budget", us / static_cast<double>(state.iterations()) / kBudgetUs, EGoal::kAtMost, 1.0);
}
BENCHMARK(BM_IdleUpdateOnTheSimulator)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings of its own, on the simulator.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "tessaro-idle-bench";
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    TessaroApp app(argc, argv);
    CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetInt("Application", "SimulateTarget", 1);
    if (!app.InitInstance())
        return 1;
    // Until the system is ready (the start's progress window has gone).
    for (int i = 0; i < 20000 && (app.GetProgressWindow() || !app.GetFxNet()); ++i)
        app.WaitForMessages(1);
    for (int i = 0; i < 2000; ++i)
        app.WaitForMessages(1);
    app.OnIdle(0);
    const bool held = RunGoalBenchmarks(argv[0]);
    benchmark::Shutdown();
    app.ExitInstance();
    app.DiscardMessages();
    std::filesystem::remove_all(home);
    return held ? 0 : 1;
}
