// Reads of "HeadTyp" (93) through the device link and the simulator, each job given 10 ms of
// manual clock for its job-done reply. On the line such a job takes 14 bytes (a 4-byte
// command, a 6-byte '=' reply and a 4-byte '>') at 3840 bytes/s. Goal: the link and simulator
// handle at least 100 times that job rate; "ratio" is that multiple for the run.
#include "comm/ST9Device.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
constexpr double kWireJobsPerSecond = 3840.0 / 14.0;

void BM_ReadHeadTypeThroughTheSimulator(benchmark::State& state)
{
    UseManualClock();
    CST9Device link;
    link.SelectTransport(CDeviceLink::TransportSimulator, 0);
    link.Open();
    int64_t jobs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.ReadAttribute(93, 0, -1));
        AdvanceClock(10);
        if (!link.IsIdle()) {
            state.SkipWithError("the job did not end within 10 ms of clock");
            break;
        }
        ++jobs;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(jobs);
    // Jobs per second over the wire's job rate: the goal is at least 100.
    ReportGoal(state, "ratio", seconds > 0 ? static_cast<double>(jobs) / seconds / kWireJobsPerSecond : 0.0, EGoal::kAtLeast,
               100.0);
}
BENCHMARK(BM_ReadHeadTypeThroughTheSimulator);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMainWindow(argc, argv);
}
