// The application's message pump inside a long load: a 4 MiB file (in the page cache) read in
// 1024-byte rows from a stream, as a data buffer loads its samples, with
// TessaroApp::ProcessPendingMessages after every row, timed against the same read without it in
// the same run. Reported: the best time of each, and the pumped read's share of the plain read's
// rate (ratio_to_plain; goal: at least 0.9).
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr std::size_t kRowBytes = 1024;
constexpr std::size_t kFileBytes = std::size_t{4} << 20;

bool WriteSource(const fs::path& path)
{
    std::vector<std::uint64_t> words(kFileBytes / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t& word : words) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        word = state;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(kFileBytes));
    return static_cast<bool>(out.flush());
}

// Reads the whole file row by row; the seconds it took, negative when it fell short.
double TimedRead(const fs::path& path, std::vector<char>& row, TessaroApp* pump)
{
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(path, std::ios::binary);
    std::uint64_t sum = 0;
    for (std::size_t done = 0; done < kFileBytes; done += kRowBytes) {
        in.read(row.data(), static_cast<std::streamsize>(kRowBytes));
        if (!in)
            return -1.0;
        sum += static_cast<unsigned char>(row[done % kRowBytes]);
        if (pump)
            pump->ProcessPendingMessages();
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PumpAfterEveryRow(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "tessaro-pump-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("cannot create a temporary folder");
        return;
    }
    const fs::path root = pattern;
    const fs::path file = root / "rows.bin";
    std::vector<char> row(kRowBytes);
    if (!WriteSource(file) || TimedRead(file, row, nullptr) < 0) {   // the read also fills the page cache
        state.SkipWithError("cannot write the source file");
        std::error_code ignored;
        fs::remove_all(root, ignored);
        return;
    }

    // Both reads run in every round, in turns first; the best round of each is compared, as
    // the one closest to what the read itself costs on a shared machine.
    TessaroApp* app = GetTessaroApp();
    double bestPlain = 1e9;
    double bestPumped = 1e9;
    bool pumpedFirst = false;
    for (auto _ : state) {
        double plain = 0;
        double pumped = 0;
        if (pumpedFirst) {
            pumped = TimedRead(file, row, app);
            plain = TimedRead(file, row, nullptr);
        }
        else {
            plain = TimedRead(file, row, nullptr);
            pumped = TimedRead(file, row, app);
        }
        pumpedFirst = !pumpedFirst;
        if (plain < 0 || pumped < 0) {
            state.SkipWithError("the read fell short");
            break;
        }
        bestPlain = std::min(bestPlain, plain);
        bestPumped = std::min(bestPumped, pumped);
        state.SetIterationTime(pumped);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (bestPumped <= 0 || bestPlain >= 1e9)
        return;
    const double mib = static_cast<double>(kFileBytes) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileBytes) * state.iterations());
    state.counters["plain_MiB_per_s"] = mib / bestPlain;
    state.counters["pumped_MiB_per_s"] = mib / bestPumped;
    ReportGoal(state, "ratio_to_plain", bestPlain / bestPumped, EGoal::kAtLeast, 0.9);
}
BENCHMARK(BM_PumpAfterEveryRow)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
