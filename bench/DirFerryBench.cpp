// DirFerry as a program, each figure a ratio to the system's own copy of the same in the same run:
// - one 256 MiB file, against cp syncing it and its folder after it (DirFerry's copy is on the
//   disk when the run ends): time_to_cp, goal at most 1.1;
// - 5,000 new files of 4 KiB on the disk under the build folder, against cp followed by one
//   sync -f of the target folder (as durable once it ends): time_to_cp, goal at most 2;
// - one 512 MiB file between two folders on a tmpfs (/dev/shm, else one the benchmark mounts;
//   skipped, saying so, where there is neither), against cp: time_to_cp, goal at most 1.3;
// - a 2 GiB file that holds 8 KiB of data at its start and at 1 GiB, against cp --sparse=auto:
//   time_to_cp, goal at most 5.

#include "bench/support/Goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

constexpr std::uintmax_t kFileSize = std::uintmax_t{256} << 20;
constexpr const char* kFileName = "big.bin";

// Runs a program with its output discarded; the wall time from start to exit in seconds, or a
// negative value when it could not run or did not exit with 0.
double TimedRun(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// size pseudo-random bytes, so no file system or copy can shortcut runs of zeros.
bool WriteRandom(const fs::path& path, std::uintmax_t size)
{
    std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::ofstream out(path, std::ios::binary);
    for (std::uintmax_t written = 0; written < size; written += block.size() * sizeof(block[0]))
    {
        for (std::uint64_t& word : block)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(block[0])));
    }
    return static_cast<bool>(out.flush());
}

bool WriteSource(const fs::path& path)
{
    return WriteRandom(path, kFileSize);
}

bool SameBytes(const fs::path& a, const fs::path& b)
{
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    std::vector<char> x(1 << 20);
    std::vector<char> y(1 << 20);
    while (left && right)
    {
        left.read(x.data(), static_cast<std::streamsize>(x.size()));
        right.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin()))
            return false;
    }
    return left.eof() && right.eof();
}

// A temporary folder with the source's folder and one target folder for each copy, gone with
// the object; root empty when it could not be made.
struct CFolders
{
    explicit CFolders(const fs::path& base = fs::temp_directory_path())
    {
        std::string pattern = (base / "dirferry-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        root = pattern;
        from = root / "from";
        ferryTo = root / "ferry";
        cpTo = root / "cp";
        fs::create_directories(from);
        fs::create_directories(ferryTo);
        fs::create_directories(cpTo);
    }
    ~CFolders()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    CFolders(const CFolders&) = delete;
    CFolders& operator=(const CFolders&) = delete;

    fs::path root, from, ferryTo, cpTo;
};

// The best times of DirFerry and of cp over the rounds; false ok after one failed (the
// benchmark is skipped then).
struct SBest
{
    double ferry = 0.0;
    double cp = 0.0;
    bool ok = true;
};

// Both copies run in every round, in turns first, each after the same preparation (its old
// target gone, no dirty pages left). The best round of each is compared: on a shared machine
// single copies vary several-fold with what the host does, and the best round is the one
// closest to what the copy itself costs.
SBest Race(benchmark::State& state, const std::vector<std::string>& cp, const fs::path& cpTarget,
           const std::vector<std::string>& ferry, const fs::path& ferryTarget)
{
    const auto timedCopy = [&](bool withCp) {
        std::error_code ignored;
        const fs::path& target = withCp ? cpTarget : ferryTarget;
        // A target folder is emptied, a target file removed.
        if (fs::is_directory(target, ignored))
        {
            fs::remove_all(target, ignored);
            fs::create_directories(target, ignored);
        }
        else
        {
            fs::remove(target, ignored);
        }
        sync();
        return TimedRun(withCp ? cp : ferry);
    };
    SBest best;
    int round = 0;
    for (auto _ : state)
    {
        const bool cpFirst = round++ % 2 == 0;
        const double first = timedCopy(cpFirst);
        const double second = timedCopy(!cpFirst);
        const double cpSeconds = cpFirst ? first : second;
        const double ferrySeconds = cpFirst ? second : first;
        if (cpSeconds < 0.0 || ferrySeconds < 0.0)
        {
            best.ok = false;
            state.SkipWithError(cpSeconds < 0.0 ? "cp failed" : "DirFerry failed");
            break;
        }
        state.SetIterationTime(ferrySeconds);
        best.ferry = best.ferry == 0.0 ? ferrySeconds : std::min(best.ferry, ferrySeconds);
        best.cp = best.cp == 0.0 ? cpSeconds : std::min(best.cp, cpSeconds);
    }
    return best;
}

// A race's outcome: nothing more where a copy failed (skipped already), skipped where DirFerry's
// result is not right (wrong says how), else both best times and DirFerry's over cp's against
// the goal.
void ReportRace(benchmark::State& state, const SBest& best, bool right, const char* wrong, const char* cpCounter,
                double goal)
{
    if (!best.ok)
        return;
    if (!right)
    {
        state.SkipWithError(wrong);
        return;
    }
    state.counters["DirFerry_best_ms"] = best.ferry * 1e3;
    state.counters[cpCounter] = best.cp * 1e3;
    ReportGoal(state, "time_to_cp", best.ferry / best.cp, EGoal::kAtMost, goal);
}

// The folders and the source a benchmark copies, written by write; false (the benchmark skipped)
// where either cannot be made.
bool Prepare(benchmark::State& state, const CFolders& folders, bool (*write)(const fs::path&))
{
    if (folders.root.empty())
    {
        state.SkipWithError("cannot create a temporary folder");
        return false;
    }
    if (!write(folders.from / kFileName))
    {
        state.SkipWithError("cannot write the source file");
        return false;
    }
    return true;
}

void BM_DirFerryAgainstCp(benchmark::State& state)
{
    const CFolders folders;
    if (!Prepare(state, folders, WriteSource))
        return;
    const fs::path& from = folders.from;
    const fs::path& ferryTo = folders.ferryTo;
    const fs::path& cpTo = folders.cpTo;
    const fs::path source = from / kFileName;

    // DirFerry's copy is on the disk, its name too, once it says so: cp's is measured the same
    // way, its file and folder synced after it.
    const std::vector<std::string> cp = {"sh", "-c", "cp -- \"$1\" \"$2\" && sync -- \"$2\" \"$3\"", "sh",
                                         source.string(), (cpTo / kFileName).string(), cpTo.string()};
    const std::vector<std::string> ferry = {DIRFERRY_PATH, from.string(), ferryTo.string(), kFileName};
    const SBest best = Race(state, cp, cpTo / kFileName, ferry, ferryTo / kFileName);
    const double bestFerry = best.ferry;
    const double bestCp = best.cp;
    bool ok = best.ok;
    if (ok && !SameBytes(source, ferryTo / kFileName))
    {
        ok = false;
        state.SkipWithError("DirFerry's copy differs from the source");
    }
    if (ok)
    {
        const double mib = static_cast<double>(kFileSize >> 20);
        state.SetBytesProcessed(static_cast<std::int64_t>(kFileSize) * state.iterations());
        state.counters["DirFerry_best_MiB_per_s"] = mib / bestFerry;
        state.counters["cp_best_MiB_per_s"] = mib / bestCp;
        ReportGoal(state, "time_to_cp", bestFerry / bestCp, EGoal::kAtMost, 1.1);
    }
}
BENCHMARK(BM_DirFerryAgainstCp)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kSmallFiles = 5000;
constexpr std::size_t kSmallFileSize = std::size_t{4} << 10;

// kSmallFiles files of kSmallFileSize pseudo-random bytes each in the folder.
bool WriteSmallFiles(const fs::path& folder)
{
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::vector<std::uint64_t> words(kSmallFileSize / sizeof(std::uint64_t));
    for (int i = 0; i < kSmallFiles; ++i)
    {
        for (std::uint64_t& word : words)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            word = state;
        }
        std::ofstream out(folder / ("f" + std::to_string(i) + ".tqd"), std::ios::binary);
        if (!out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(kSmallFileSize)))
            return false;
    }
    return true;
}

bool SameFolders(const fs::path& a, const fs::path& b)
{
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(a))
    {
        if (!SameBytes(entry.path(), b / entry.path().filename()))
            return false;
        ++count;
    }
    return count == static_cast<int>(std::distance(fs::directory_iterator(b), fs::directory_iterator()));
}

// Many small new files on the disk: each new file is not synced on its own, the run syncs its
// target file system once at its end, as cp followed by sync -f of the target is as durable.
void BM_DirFerryManySmallFilesAgainstCp(benchmark::State& state)
{
    const CFolders folders(DIRFERRY_BENCH_DIR);
    if (folders.root.empty())
    {
        state.SkipWithError("cannot create a folder under the build folder");
        return;
    }
    if (!WriteSmallFiles(folders.from))
    {
        state.SkipWithError("cannot write the source files");
        return;
    }
    const std::vector<std::string> cp = {"sh", "-c", "cp -- \"$1\"/* \"$2\" && sync -f -- \"$2\"", "sh",
                                         folders.from.string(), folders.cpTo.string()};
    const std::vector<std::string> ferry = {DIRFERRY_PATH, folders.from.string(), folders.ferryTo.string(), "*"};
    const SBest best = Race(state, cp, folders.cpTo, ferry, folders.ferryTo);
    ReportRace(state, best, best.ok && SameFolders(folders.from, folders.ferryTo), "DirFerry's copies differ from the sources",
               "cp_sync_best_ms", 2.0);
}
BENCHMARK(BM_DirFerryManySmallFilesAgainstCp)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr std::uintmax_t kTmpfsFileSize = std::uintmax_t{512} << 20;

bool IsTmpfs(const fs::path& folder)
{
    struct statfs st = {};
    return statfs(folder.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

// A folder on a tmpfs with room for the source and both copies: /dev/shm where it is one, else
// a tmpfs mounted for the benchmark under the build folder (root only), unmounted with the
// object; what was found or made in where(), empty with why() where there is none.
class CTmpfs
{
public:
    CTmpfs()
    {
        struct statfs st = {};
        const std::uintmax_t needed = 3 * kTmpfsFileSize + (std::uintmax_t{64} << 20);
        if (IsTmpfs("/dev/shm") && statfs("/dev/shm", &st) == 0 &&
            static_cast<std::uintmax_t>(st.f_bavail) * static_cast<std::uintmax_t>(st.f_bsize) >= needed)
        {
            m_where = "/dev/shm";
            return;
        }
        std::error_code error;
        const fs::path mountPoint = fs::path(DIRFERRY_BENCH_DIR) / "dirferry-bench-tmpfs";
        fs::create_directories(mountPoint, error);
        const std::string options = "size=" + std::to_string(needed);
        if (!error && mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0)
        {
            m_where = mountPoint;
            m_mounted = true;
            return;
        }
        m_why = "no tmpfs: /dev/shm is none or too small, and mounting one failed: " + std::string(std::strerror(errno));
    }
    ~CTmpfs()
    {
        if (m_mounted)
            umount(m_where.c_str());
    }
    CTmpfs(const CTmpfs&) = delete;
    CTmpfs& operator=(const CTmpfs&) = delete;

    const fs::path& where() const { return m_where; }
    const std::string& why() const { return m_why; }

private:
    fs::path m_where;
    std::string m_why;
    bool m_mounted = false;
};

bool WriteTmpfsSource(const fs::path& path)
{
    return WriteRandom(path, kTmpfsFileSize);
}

// A large file read from a tmpfs: where its data lies is asked once, not once per piece (on a
// tmpfs each such question reads the file's map to its end).
void BM_DirFerryOnTmpfsAgainstCp(benchmark::State& state)
{
    const CTmpfs tmpfs;
    if (tmpfs.where().empty())
    {
        state.SkipWithError(tmpfs.why().c_str());
        return;
    }
    state.SetLabel("tmpfs at " + tmpfs.where().string());
    const CFolders folders(tmpfs.where());
    if (!Prepare(state, folders, WriteTmpfsSource))
        return;
    const fs::path source = folders.from / kFileName;
    const std::vector<std::string> cp = {"cp", "--", source.string(), (folders.cpTo / kFileName).string()};
    const std::vector<std::string> ferry = {DIRFERRY_PATH, folders.from.string(), folders.ferryTo.string(), kFileName};
    const SBest best = Race(state, cp, folders.cpTo / kFileName, ferry, folders.ferryTo / kFileName);
    ReportRace(state, best, best.ok && SameBytes(source, folders.ferryTo / kFileName),
               "DirFerry's copy differs from the source", "cp_best_ms", 1.3);
}
BENCHMARK(BM_DirFerryOnTmpfsAgainstCp)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr off_t kSparseSize = off_t{2} << 30;
constexpr std::size_t kSparseData = std::size_t{8} << 10;

bool WriteSparseSource(const fs::path& path)
{
    const std::vector<char> data(kSparseData, 'd');
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = pwrite(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size()) &&
                         pwrite(fd, data.data(), data.size(), off_t{1} << 30) == static_cast<ssize_t>(data.size()) &&
                         ftruncate(fd, kSparseSize) == 0;
    return close(fd) == 0 && written;
}

// The copy has the source's size and no more than a little of the disk (its holes kept).
bool KeptTheHoles(const fs::path& copy)
{
    struct stat st = {};
    return stat(copy.c_str(), &st) == 0 && st.st_size == kSparseSize && st.st_blocks * 512 <= (1 << 20);
}

void BM_DirFerrySparseAgainstCp(benchmark::State& state)
{
    const CFolders folders;
    if (!Prepare(state, folders, WriteSparseSource))
        return;
    const fs::path& from = folders.from;
    const fs::path& ferryTo = folders.ferryTo;
    const fs::path& cpTo = folders.cpTo;
    const fs::path source = from / kFileName;
    const std::vector<std::string> cp = {"cp", "--sparse=auto", source.string(), (cpTo / kFileName).string()};
    const std::vector<std::string> ferry = {DIRFERRY_PATH, from.string(), ferryTo.string(), kFileName};
    const SBest best = Race(state, cp, cpTo / kFileName, ferry, ferryTo / kFileName);
    ReportRace(state, best, best.ok && KeptTheHoles(ferryTo / kFileName), "DirFerry's copy filled the source's holes",
               "cp_best_ms", 5.0);
}
BENCHMARK(BM_DirFerrySparseAgainstCp)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

GOAL_BENCHMARK_MAIN()
