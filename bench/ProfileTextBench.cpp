// Profile text of every shape, read as every settings file and the registry are read
// (CIniText::ReadFile): 1, 8 and 32 MiB of empty lines ("\n"), of one key repeated ("k=1\n" after
// one header), of sections without keys ("[s]\n"), and of one key line whose name opens with a
// run of "[" the size of the file ("\r[[[...[a=x" after one header), without and with blanks
// among the brackets ("\r[ [ ...[ a=x"). Goals for each: "peak_x", the most memory held during
// the read beyond what the program held before it (every allocation counted at its usable size),
// over the file's size, at most 24; "growth", the read's time per MiB at 32 MiB over that at
// 1 MiB, at most 1.5 (reported at 32 MiB; the time the least of a few reads, at 1 MiB of 32 files
// read in turn). The bracket keys also time the first lookup of their key, which indexes the
// section's names: "lookup_growth", its time per MiB at 32 MiB over that at 1 MiB, at most 1.5.
//
// BM_CloseWithLargeRegistry: a registry.ini of 8 MiB empty lines behind the program's own
// sections, then the values the program writes when it closes (the recent files, the main
// window's placement, the toolbar's state, the remembered folders and settings), each one write
// of the store as at the end of a session. Goal: at most 3 s for them all ("seconds").
#include "bench/support/Goal.h"
#include "platform/IniText.h"
#include "platform/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <map>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kGoalRatio = 24.0;
constexpr double kGoalGrowth = 1.5;
constexpr double kGoalCloseSeconds = 3.0;
constexpr size_t kMiB = size_t(1) << 20;

std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};

std::string Folder()
{
    static const std::string folder = [] {
        std::string pattern = std::filesystem::current_path().string() + "/profile-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : ".");
    }();
    return folder;
}

struct SShape
{
    const char* name;
    const char* head;
    const char* line;   // repeated until the file has its size
    const char* tail;
    const char* key;    // looked up in section "s" after the read, with the value "x"; or none
};
const SShape kShapes[] = {
    {"empty-lines", "", "\n", "", nullptr},
    {"one-key-repeated", "[s]\n", "k=1\n", "", nullptr},
    {"sections-without-keys", "", "[s]\n", "", nullptr},
    {"bracket-key", "[s]\n\r", "[", "a=x\n", "a"},
    {"bracket-blank-key", "[s]\n\r", "[ ", "a=x\n", "a"},
};

// A file of that shape, at least size bytes.
std::string MakeFile(const std::string& name, const SShape& shape, size_t size)
{
    const std::string path = Folder() + "/" + name;
    const std::string line = shape.line;
    std::string bytes = shape.head;
    bytes.reserve(size + line.size() + std::char_traits<char>::length(shape.tail));
    while (bytes.size() < size)
        bytes += line;
    bytes += shape.tail;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

struct SLoad
{
    double seconds = 0.0;
    double ratio = 0.0;
    double lookupSeconds = 0.0;
};

// The least time and the largest peak of a few reads, and the least time of the shape's first
// key lookup after each.
SLoad Measure(const std::string& path, const SShape& shape, size_t size, int rounds)
{
    SLoad result;
    result.seconds = 1e9;
    result.lookupSeconds = 1e9;
    for (int i = 0; i < rounds; ++i) {
        CIniText text;
        const int64_t before = g_held.load();
        g_peak.store(before);
        const auto start = Clock::now();
        const CIniText::ELoad load = text.ReadFile(path, uint64_t(1) << 32);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(text.HasSection("s"));
        if (load != CIniText::ELoad::Loaded)
            return {};
        result.seconds = std::min(result.seconds, seconds);
        result.ratio = std::max(result.ratio, static_cast<double>(g_peak.load() - before) / static_cast<double>(size));
        if (shape.key) {
            std::string value;
            const auto lookupStart = Clock::now();
            const bool found = text.GetValue("s", shape.key, value);
            const double lookup = std::chrono::duration<double>(Clock::now() - lookupStart).count();
            if (!found || value != "x")
                return {};
            result.lookupSeconds = std::min(result.lookupSeconds, lookup);
        }
    }
    return result;
}

void LoadShape(benchmark::State& state)
{
    const SShape& shape = kShapes[state.range(0)];
    const size_t size = static_cast<size_t>(state.range(1)) * kMiB;
    const std::string path = MakeFile(shape.name, shape, size);
    SLoad load;
    for (auto _ : state) {
        load = Measure(path, shape, size, size > 8 * kMiB ? 3 : 4);
        state.SetIterationTime(load.seconds);
    }
    if (load.ratio == 0.0) {
        state.SkipWithError(shape.key ? "the file did not load or its key was not found" : "the file did not load");
        return;
    }
    state.counters["ms_per_mib"] = 1000.0 * load.seconds / static_cast<double>(state.range(1));
    if (shape.key)
        state.counters["lookup_ms_per_mib"] = 1000.0 * load.lookupSeconds / static_cast<double>(state.range(1));
    if (state.range(1) < 32) {
        ReportGoal(state, "peak_x", load.ratio, EGoal::kAtMost, kGoalRatio);
        std::remove(path.c_str());
        return;
    }
    // The time per MiB at 1 MiB, measured again beside it, so both see the same machine: 32 files
    // of 1 MiB read in turn, so that neither reads from a processor cache the other could not.
    std::vector<std::string> small;
    for (int i = 0; i < 32; ++i)
        small.push_back(MakeFile(std::string(shape.name) + "-" + std::to_string(i), shape, kMiB));
    double oneMiB = 1e9;
    double lookupOneMiB = 1e9;
    for (int round = 0; round < 3; ++round) {
        double sum = 0.0;
        double lookupSum = 0.0;
        for (const std::string& file : small) {
            const SLoad one = Measure(file, shape, kMiB, 1);
            sum += one.seconds;
            lookupSum += one.lookupSeconds;
        }
        oneMiB = std::min(oneMiB, sum / 32.0);
        lookupOneMiB = std::min(lookupOneMiB, lookupSum / 32.0);
    }
    const double growth = (load.seconds / 32.0) / oneMiB;
    if (shape.key) {
        const double lookupGrowth = (load.lookupSeconds / 32.0) / lookupOneMiB;
        ReportGoals(state, {{"peak_x", load.ratio, EGoal::kAtMost, kGoalRatio},
                            {"growth", growth, EGoal::kAtMost, kGoalGrowth},
                            {"lookup_growth", lookupGrowth, EGoal::kAtMost, kGoalGrowth}});
    }
    else {
        ReportGoals(state, {{"peak_x", load.ratio, EGoal::kAtMost, kGoalRatio}, {"growth", growth, EGoal::kAtMost, kGoalGrowth}});
    }
    for (const std::string& file : small)
        std::remove(file.c_str());
    std::remove(path.c_str());
}
BENCHMARK(LoadShape)
    ->ArgNames({"shape", "mib"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 8, 32}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CloseWithLargeRegistry(benchmark::State& state)
{
    ::setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
    const std::string folder = Folder() + "/Veltrion/Tessaro DFM";
    std::filesystem::create_directories(folder);
    const std::string sections = "[Software\\Veltrion\\Tessaro\\Recent File List]\r\nFile1=/data/a.tqd\r\n"
                                 "[Software\\Veltrion\\Tessaro\\Position]\r\nx1=0\r\n"
                                 "[Software\\Veltrion\\Tessaro DFM\\Directories]\r\nFileSavePath=/data/\r\n";
    // The values a session's end writes, each changed from what the file holds.
    const std::pair<const char*, int> keys[] = {
        {"Software\\Veltrion\\Tessaro\\Recent File List", 4}, {"Software\\Veltrion\\Tessaro\\Position", 11},
        {"Software\\Veltrion\\Tessaro\\ToolBarState", 4},      {"Software\\Veltrion\\Tessaro DFM\\Directories", 6},
        {"Software\\Veltrion\\Tessaro DFM\\Application", 5},   {"Software\\Veltrion\\Tessaro DFM\\Serial", 6}};
    double seconds = 0.0;
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeFile("Veltrion/Tessaro DFM/registry.ini", SShape{"", sections.c_str(), "\n", "", nullptr}, 8 * kMiB);
        CRegistryStore store(CRegistryStore::User);
        CString ignored;
        store.QueryValue("Software\\Veltrion\\Tessaro\\Position", "x1", ignored);
        state.ResumeTiming();
        const auto start = Clock::now();
        writes = 0;
        bool ok = true;
        for (const auto& [key, count] : keys) {
            for (int i = 0; i < count; ++i, ++writes)
                ok = store.SetValue(key, CString("Value") + CString(std::to_string(i)), CString(std::to_string(writes + 1000))) && ok;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (!ok)
            state.SkipWithError("a value was not written");
    }
    state.counters["writes"] = writes;
    ReportGoal(state, "seconds", seconds, EGoal::kAtMost, kGoalCloseSeconds);
}
BENCHMARK(BM_CloseWithLargeRegistry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

// Every allocation counted at its usable size, with the most held at once.
[[gnu::noinline]] void* operator new(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const int64_t held = g_held.fetch_add(static_cast<int64_t>(::malloc_usable_size(p))) + static_cast<int64_t>(::malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    if (p)
        g_held.fetch_sub(static_cast<int64_t>(::malloc_usable_size(p)));
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

int main(int argc, char** argv)
{
    // The allocator keeps what a read freed, from its heap, for the next read: 32 reads of 1 MiB
    // in turn reuse one read's memory, while the blocks of a 32 MiB read, past the size it maps
    // afresh, would have new pages faulted in and zeroed on every read, so "growth" would time
    // the kernel's first touch of the pages at 32 MiB only. The least of a few reads then sees
    // the same warm memory at both sizes.
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    benchmark::Initialize(&argc, argv);
    const bool held = RunGoalBenchmarks(argv[0]);
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return held ? 0 : 1;
}
