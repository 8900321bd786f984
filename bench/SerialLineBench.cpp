// The serial line's own cost, unpaced, with the fake serial device at the far end: how many
// times the line's rate of 38400 baud (3840 bytes/s) the software keeps up with.
//  - The receive path: 'L' blocks through the fake device, the port's input thread, the
//    transport's packet assembly and the link's routing to a reply handler. Goal: at least 100
//    times the line's byte rate.
//  - Round trips: reads of "HeadTyp" (93) answered by the fake electronics, 14 bytes a job on the
//    line. Goal: at least 10 times the line's job rate.
// "ratio" is that multiple for the run.
#include "app/TessaroApp.h"
#include "comm/ST9Device.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/WinApp.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/app/FakeElectronics.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr double kLineBytesPerSecond = 3840.0;
constexpr double kLineJobsPerSecond = 3840.0 / 14.0;
constexpr int kBlocksPerBatch = 16;

using SteadyClock = std::chrono::steady_clock;

// The link on the serial slot over the fake device, open.
bool OpenLink(CST9Device& link, const CFakeSerialDevice& fake)
{
    CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
    registry.SetString("Serial", "Device1", fake.GetPath().c_str());
    registry.SetInt("Serial", "ComPort", 1);
    return link.SelectTransport(CDeviceLink::TransportSerial, 0) && link.Open();
}

struct SBlockCounter
{
    void On(CEventInfo* info)
    {
        ++blocks;
        bytes += info->GetId();
    }
    int64_t blocks = 0;
    int64_t bytes = 0;
};

void BM_ReceivePathUnpaced(benchmark::State& state)
{
    UseManualClock();
    CFakeSerialDevice fake;
    CST9Device link;
    if (!OpenLink(link, fake)) {
        state.SkipWithError("the link does not open on the fake device");
        return;
    }
    SBlockCounter counter;
    link.RegisterReplyHandler('L', CEventListener(&counter, &SBlockCounter::On));
    std::string batch;
    for (int i = 0; i < kBlocksPerBatch; ++i)
        batch += CFakeElectronics::ScanLineBlock(0, i, 1, 256, {static_cast<SHORT>(i)});

    int64_t wireBytes = 0;
    const SteadyClock::time_point start = SteadyClock::now();
    for (auto _ : state) {
        const int64_t target = counter.blocks + kBlocksPerBatch;
        fake.Feed(batch);
        const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (counter.blocks < target && SteadyClock::now() < deadline)
            GetApp()->WaitForMessages(5);
        if (counter.blocks < target) {
            state.SkipWithError("the blocks did not arrive");
            break;
        }
        wireBytes += static_cast<int64_t>(batch.size());
    }
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    link.UnregisterReplyHandler('L', CEventListener(&counter, &SBlockCounter::On));
    state.SetBytesProcessed(wireBytes);
    ReportGoal(state, "ratio", seconds > 0 ? static_cast<double>(wireBytes) / seconds / kLineBytesPerSecond : 0.0,
               EGoal::kAtLeast, 100.0);
}
BENCHMARK(BM_ReceivePathUnpaced)->UseRealTime();

void BM_RoundTripsUnpaced(benchmark::State& state)
{
    UseManualClock();
    CFakeSerialDevice fake;
    CFakeElectronics electronics(fake);
    electronics.On(93, CFakeElectronics::CAnswer().Value(93, "6").Done());
    CST9Device link;
    if (!OpenLink(link, fake)) {
        state.SkipWithError("the link does not open on the fake device");
        return;
    }
    int64_t jobs = 0;
    const SteadyClock::time_point start = SteadyClock::now();
    for (auto _ : state) {
        link.ReadAttribute(93, 0, -1);
        if (!electronics.RunUntil([&link] { return link.IsIdle() != FALSE; }, 10000)) {
            state.SkipWithError("the read did not end");
            break;
        }
        ++jobs;
    }
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    state.SetItemsProcessed(jobs);
    ReportGoal(state, "ratio", seconds > 0 ? static_cast<double>(jobs) / seconds / kLineJobsPerSecond : 0.0, EGoal::kAtLeast,
               10.0);
}
BENCHMARK(BM_RoundTripsUnpaced)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // The registry of a throw-away home, so the user's own "Serial" settings stay as they are.
    char folder[] = "/tmp/tessaro-serial-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    ::setenv("HOME", folder, 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    const int result = RunBenchmarksWithMainWindow(argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
