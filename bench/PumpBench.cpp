// The message pump's cost when nothing waits: long loads and redraws call it after every line.
// Goal: well under a microsecond per call.
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
void BM_PumpWithNothingWaiting(benchmark::State& state)
{
    CWinApp* app = GetApp();
    for (auto _ : state)
        benchmark::DoNotOptimize(app->PumpMessages());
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
    for (auto _ : state) {
        sink.PostMessage(WM_USER);
        benchmark::DoNotOptimize(app->PumpMessages());
    }
    state.counters["handled"] = static_cast<double>(sink.count);
}
BENCHMARK(BM_PumpWithOnePostedMessage);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMainWindow(argc, argv);
}
