// A save of 192 MiB written into the file in place (a file with two names) against the same save
// by rename (a file with one name), both through CAtomicFile in 64 KiB writes, in a folder on the
// disk and with the kept copies beside it. Goals: the save in place peaks at most 64 MiB above
// the save by rename in resident memory ("extra_peak_MiB"), and takes at most 2.5 times its time
// ("time_ratio"). The save in place writes its record before and after each piece, with the
// checksum of each page of the new bytes.
//
// The peak is the process's resident high-water mark, reset before each save (clear_refs).
#include "bench/support/DataFileBenchSupport.h"
#include "bench/support/Goal.h"
#include "platform/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr size_t kSaveBytes = size_t(192) << 20;

std::string g_folder;

// The resident high-water mark, or the resident size now, in KiB.
long StatusKib(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kib = std::atol(line + std::strlen(field));
    }
    if (status)
        std::fclose(status);
    return kib;
}

void ResetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!::write(fd, "5", 1);
        ::close(fd);
    }
}

struct SSaveFigures
{
    double seconds = 0.0;
    double peakMib = 0.0;   // above the resident size before the save
};

// One save of kSaveBytes over path, its time and its memory peak; false when it failed.
bool SaveOnce(const std::string& path, const std::vector<char>& piece, SSaveFigures& figures)
{
    ResetPeak();
    const long before = StatusKib("VmRSS:");
    const Clock::time_point t0 = Clock::now();
    CAtomicFile file;
    bool ok = file.Begin(CString(path)) != FALSE;
    for (size_t done = 0; ok && done < kSaveBytes; done += piece.size())
        ok = file.Write(piece.data(), piece.size()) != FALSE;
    ok = ok && file.Commit();
    const Clock::time_point t1 = Clock::now();
    figures.seconds += std::chrono::duration<double>(t1 - t0).count();
    figures.peakMib = std::max(figures.peakMib, static_cast<double>(StatusKib("VmHWM:") - before) / 1024.0);
    return ok;
}

void BM_SaveInPlaceAgainstRename(benchmark::State& state)
{
    const std::string replaced = g_folder + "/replaced.tqd";
    const std::string inPlace = g_folder + "/inplace.tqd";
    const std::vector<char> piece(size_t(64) << 10, 'n');
    for (const std::string& path : {replaced, inPlace}) {
        const std::string old(kSaveBytes, 'o');
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(old.data(), 1, old.size(), out) != old.size() || std::fclose(out) != 0) {
            state.SkipWithError("the old files could not be written");
            return;
        }
    }
    if (::link(inPlace.c_str(), (inPlace + ".second").c_str()) != 0) {
        state.SkipWithError("the second name could not be made");
        return;
    }
    SSaveFigures byRename, byInPlace;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if (!SaveOnce(replaced, piece, byRename) || !SaveOnce(inPlace, piece, byInPlace)) {
            state.SkipWithError("a save failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["rename_s"] = byRename.seconds / iterations;
    state.counters["in_place_s"] = byInPlace.seconds / iterations;
    state.counters["rename_peak_MiB"] = byRename.peakMib;
    state.counters["in_place_peak_MiB"] = byInPlace.peakMib;
    ReportGoals(state, {{"extra_peak_MiB", byInPlace.peakMib - byRename.peakMib, EGoal::kAtMost, 64.0},
                        {"time_ratio", byInPlace.seconds / byRename.seconds, EGoal::kAtMost, 2.5}});
    std::remove(replaced.c_str());
    std::remove(inPlace.c_str());
    std::remove((inPlace + ".second").c_str());
}
BENCHMARK(BM_SaveInPlaceAgainstRename)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    const DataFileBench::CBenchFolder folder;
    if (!folder.IsValid())
        return 1;
    g_folder = folder.Path();
    // The kept copies go beside the files, on the same disk.
    ::setenv("XDG_STATE_HOME", (g_folder + "/state").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    const bool held = RunGoalBenchmarks(argv[0]);
    benchmark::Shutdown();
    return held ? 0 : 1;
}
