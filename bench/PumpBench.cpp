// The message pump's cost when nothing waits: long loads and redraws call it after every line.
// Goal: well under a microsecond per call, "ns_per_call" at most 100. For comparison, one posted
// message per call, every call entering the Qt event loop: at most 10 us.
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
double NanosecondsPerCall(const benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0.0;
}

void BM_PumpWithNothingWaiting(benchmark::State& state)
{
    CWinApp* app = GetApp();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(app->PumpMessages());
    ReportGoal(state, "ns_per_call", NanosecondsPerCall(state, start), EGoal::kAtMost, 100.0);
}
BENCHMARK(BM_PumpWithNothingWaiting);

// For comparison: one posted message per call, so every call enters the Qt event loop.
class CSink : public CWnd
{
public:
    long count = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER) {
            ++count;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void BM_PumpWithOnePostedMessage(benchmark::State& state)
{
    CWinApp* app = GetApp();
    CSink sink;
    sink.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), GetMainWnd(), 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sink.PostMessage(WM_USER);
        benchmark::DoNotOptimize(app->PumpMessages());
    }
    ReportGoal(state, "ns_per_call", NanosecondsPerCall(state, start), EGoal::kAtMost, 10000.0);
    state.counters["handled"] = static_cast<double>(sink.count);
}
BENCHMARK(BM_PumpWithOnePostedMessage);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMainWindow(argc, argv);
}
