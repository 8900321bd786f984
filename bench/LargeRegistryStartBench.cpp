// The program's start, from InitInstance to the main window shown, offscreen and on the manual
// clock, with the settings `make run` seeds (app/run/registry.ini) and with those followed by
// 8 MiB of further sections without keys, each of its own name (a key path of two parts). Each start is made a few times in turn with either file, the least
// wall time of each counted. Goal: "extra_s", the large file's start less the seeded one's, at
// most 1 s.
#include "app/TessaroApp.h"
#include "bench/support/Goal.h"
#include "platform/Clock.h"
#include "platform/ProfileStore.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/VirtualTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
constexpr double kGoalExtraSeconds = 1.0;
constexpr size_t kLargeBytes = size_t(8) << 20;
constexpr int kRounds = 3;

// A user of its own, made before the program: its settings in a fresh home.
CTempEnvironment* g_environment = nullptr;

std::string SeededSettings()
{
    std::ifstream in(TESSARO_RUN_SETTINGS, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seeded settings, then sections up to the size.
std::string LargeSettings(const std::string& seeded)
{
    std::string text = seeded;
    text.reserve(kLargeBytes + 256);
    for (int i = 0; text.size() < kLargeBytes; ++i)
        text += "[Imported\\Set" + std::to_string(i) + "]\r\n";
    return text;
}

void WriteSettings(const std::string& text)
{
    const std::string folder = std::string(g_environment->GetConfigHome().Str()) + "/Veltrion/Tessaro DFM";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/registry.ini", std::ios::binary | std::ios::trunc) << text;
}

// Seconds from the start to the main window; negative when the program did not start.
double StartSeconds()
{
    TessaroApp& app = *GetTessaroApp();
    const auto begin = std::chrono::steady_clock::now();
    const bool started = app.InitInstance() != FALSE && app.GetMainWnd() && app.GetMainWnd()->IsWindowVisible();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    app.ShutDown();
    app.DiscardMessages();
    // The closing writes went to the file: the next start reads it afresh.
    CProfileStore::FlushAll();
    return started ? seconds : -1.0;
}

void BM_StartWithLargeRegistry(benchmark::State& state)
{
    const std::string seeded = SeededSettings();
    const std::string large = LargeSettings(seeded);
    double seededSeconds = 1e9;
    double largeSeconds = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            WriteSettings(seeded);
            const double s = StartSeconds();
            WriteSettings(large);
            const double l = StartSeconds();
            if (seeded.empty() || s < 0.0 || l < 0.0) {
                state.SkipWithError("the program did not start");
                return;
            }
            seededSeconds = std::min(seededSeconds, s);
            largeSeconds = std::min(largeSeconds, l);
        }
        state.SetIterationTime(largeSeconds);
    }
    state.counters["seeded_s"] = seededSeconds;
    state.counters["large_s"] = largeSeconds;
    state.counters["large_mib"] = static_cast<double>(large.size()) / double(1 << 20);
    ReportGoal(state, "extra_s", largeSeconds - seededSeconds, EGoal::kAtMost, kGoalExtraSeconds);
}
BENCHMARK(BM_StartWithLargeRegistry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    CTempEnvironment environment;
    g_environment = &environment;
    bool held = false;
    {
        TessaroApp app(argc, argv);
        UseManualClock();
        held = RunGoalBenchmarks(argv[0]);
        benchmark::Shutdown();
        app.DiscardMessages();
    }
    return held ? 0 : 1;
}
