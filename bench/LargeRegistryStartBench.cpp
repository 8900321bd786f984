// The program's start and close, offscreen and on the manual clock, with the settings `make run`
// seeds (app/run/registry.ini, the default workspace app/run/Default_DFM.tqw registered) and with
// those followed by 8 MiB of further sections without keys, each of its own name (a key path of
// two parts). Each start is made a few times in turn with either file, the least wall time of
// each counted.
//  - BM_StartWithLargeRegistry: from InitInstance to the program at rest: the start window come
//    and gone, the system ready, its default workspace loaded, and every message and the idle
//    work after it handled. Goal: "extra_s", the large file's start less the seeded one's, at
//    most 0.5 s.
//  - BM_CloseWithLargeRegistry: from the close box of the program at rest to its end, with the
//    settings it stores on the way written to the file. Goal: "extra_s", the large file's close
//    less the seeded one's, at most 1 s.
#include "app/TessaroApp.h"
#include "bench/support/Goal.h"
#include "control/FxNet.h"
#include "platform/Clock.h"
#include "platform/InputSimulation.h"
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
constexpr double kGoalStartExtraSeconds = 0.5;
constexpr double kGoalCloseExtraSeconds = 1.0;
constexpr size_t kLargeBytes = size_t(8) << 20;
constexpr int kRounds = 3;
// Simulated time the system may take to come up.
constexpr int kMaxStartMs = 60000;

// A user of its own, made before the program: its settings in a fresh home.
CTempEnvironment* g_environment = nullptr;

std::string FileText(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ProgramFolder()
{
    return std::string(g_environment->GetDataHome().Str()) + "/Veltrion/Tessaro DFM";
}

// The seeded settings with the default workspace registered where `make run` puts it.
std::string SeededSettings()
{
    const std::string text = FileText(TESSARO_RUN_SETTINGS);
    if (text.empty())
        return text;
    return text + "\r\n[Software\\Veltrion\\Tessaro DFM\\DefaultWorkspace]\r\nDFM=" + ProgramFolder()
           + "/Default_DFM.tqw\r\n";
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

// The settings, and the seeded workspace afresh (a close may store over it).
void WriteSettings(const std::string& text)
{
    const std::string folder = std::string(g_environment->GetConfigHome().Str()) + "/Veltrion/Tessaro DFM";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/registry.ini", std::ios::binary | std::ios::trunc) << text;
    std::filesystem::create_directories(ProgramFolder());
    std::filesystem::copy_file(TESSARO_RUN_WORKSPACE, ProgramFolder() + "/Default_DFM.tqw",
                               std::filesystem::copy_options::overwrite_existing);
}

double SecondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The start window gone and the system ready; RunUntil handles every message and the idle work
// after each step of the clock, so the program is idle when this holds.
bool AtRest()
{
    const TessaroApp& app = *GetTessaroApp();
    return app.GetProgressWindow() == nullptr && app.GetFxNet() && app.GetFxNet()->IsReady();
}

struct STimes
{
    double start = -1.0;   // to the program at rest
    double close = -1.0;   // from the close box to the end
};

// One start and close with the settings given; negative times for what did not happen.
STimes StartAndClose(const std::string& settings)
{
    WriteSettings(settings);
    TessaroApp& app = *GetTessaroApp();
    STimes times;
    auto begin = std::chrono::steady_clock::now();
    // One pump more takes what the last step's handling posted.
    const bool started = app.InitInstance() != FALSE && app.GetMainWnd() && app.GetMainWnd()->IsWindowVisible()
                         && RunUntil(AtRest, kMaxStartMs) && app.PumpMessages() != FALSE;
    if (started)
        times.start = SecondsSince(begin);
    begin = std::chrono::steady_clock::now();
    const bool closed = started && SimulateCloseBox(app.GetMainWnd()) && app.GetMainWnd() == nullptr;
    if (closed) {
        app.Run();
        app.ExitInstance();
        // What the program end writes.
        CProfileStore::FlushAll();
        times.close = SecondsSince(begin);
    }
    else {
        app.ShutDown();
    }
    app.DiscardMessages();
    return times;
}

// Both files' least times over the rounds; false when a start or close did not happen.
bool Measure(STimes& seeded, STimes& large, double& largeMib)
{
    const std::string seededText = SeededSettings();
    const std::string largeText = LargeSettings(seededText);
    largeMib = static_cast<double>(largeText.size()) / double(1 << 20);
    seeded = large = STimes{1e9, 1e9};
    for (int round = 0; round < kRounds; ++round) {
        const STimes s = StartAndClose(seededText);
        const STimes l = StartAndClose(largeText);
        if (seededText.empty() || s.start < 0.0 || s.close < 0.0 || l.start < 0.0 || l.close < 0.0)
            return false;
        seeded = STimes{std::min(seeded.start, s.start), std::min(seeded.close, s.close)};
        large = STimes{std::min(large.start, l.start), std::min(large.close, l.close)};
    }
    return true;
}

void Report(benchmark::State& state, double STimes::*figure, double goal)
{
    STimes seeded, large;
    double largeMib = 0.0;
    for (auto _ : state) {
        if (!Measure(seeded, large, largeMib)) {
            state.SkipWithError("the program did not start or did not close");
            return;
        }
        state.SetIterationTime(large.*figure);
    }
    state.counters["seeded_s"] = seeded.*figure;
    state.counters["large_s"] = large.*figure;
    state.counters["large_mib"] = largeMib;
    ReportGoal(state, "extra_s", large.*figure - seeded.*figure, EGoal::kAtMost, goal);
}

void BM_StartWithLargeRegistry(benchmark::State& state)
{
    Report(state, &STimes::start, kGoalStartExtraSeconds);
}
BENCHMARK(BM_StartWithLargeRegistry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CloseWithLargeRegistry(benchmark::State& state)
{
    Report(state, &STimes::close, kGoalCloseExtraSeconds);
}
BENCHMARK(BM_CloseWithLargeRegistry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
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
