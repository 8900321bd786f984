// The trace window at work: one 80-character line added to the shown window while it holds its
// full 32767 lines (so the oldest goes each time). Goal: at most 1 % of the 4.17 ms that 16
// bytes take at 3840 bytes/s, i.e. 41.7 us per line (reported as share_of_budget, goal <= 1).
#include "app/EventTraceDlg.h"
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace
{
constexpr double kBudgetUs = 4170.0 * 0.01;

void BM_AddLineToFullShownWindow(benchmark::State& state)
{
    TessaroApp* app = GetTessaroApp();
    CEventTraceDlg trace(app->GetMainWnd());
    trace.ShowWindow(SW_SHOW);
    const CString line(std::string(80, 'x').c_str());
    for (int i = 0; i < CEventTraceDlg::kMaxLines; ++i)
        trace.AddLine(line, 1);
    app->PumpMessages();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        trace.AddLine(line, 1);
        // What the window costs between lines: its repaint and the scroll to the newest.
        app->PumpMessages();
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(trace.GetLineCount());
    ReportGoal(state, "share_of_budget", us / static_cast<double>(state.iterations()) / kBudgetUs, EGoal::kAtMost, 1.0);
}
BENCHMARK(BM_AddLineToFullShownWindow)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
