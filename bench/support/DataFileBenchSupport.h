// What the data-file benchmarks share: the 4 MiB data set they measure, plain writes and reads
// of the same bytes in 64 KiB calls, their timing, and a temporary folder.
#pragma once

#include "bench/support/Goal.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace DataFileBench
{
using Clock = std::chrono::steady_clock;
constexpr size_t kPlainChunk = 64 * 1024;

// Channels "ForwardScan" and "BackwardScan" with 1024 x 1024 buffers in frames 0 and 2 and a
// "Scan" group of 10 infos.
inline void BuildDataSet(CDataSet& set)
{
    const char* channels[] = {"ForwardScan", "BackwardScan"};
    for (int ch = 0; ch < 2; ++ch) {
        set.AddChannel(channels[ch], -1, 0);
        set.SetFrameCount(ch, 3);
        for (int frame : {0, 2}) {
            set.CreateBuffer(ch, frame, 1024, 1024, 0);
            CDataBuffer* buffer = set.GetBuffer(ch, frame);
            for (WORD line = 0; line < 1024; ++line) {
                signed char* row = buffer->GetLine(line);
                for (WORD point = 0; point < 1024; ++point)
                    row[point] = static_cast<signed char>((line * 3 + point * 7 + ch * 11 + frame) & 0xFF);
            }
            buffer->SetCurLine(1023);
            buffer->SetDimName(0, "X");
            buffer->SetDimUnit(0, "nm");
            buffer->SetDimRange(0, 5000.0);
            buffer->SetDimName(1, "Y");
            buffer->SetDimUnit(1, "nm");
            buffer->SetDimRange(1, 5000.0);
            buffer->SetDimName(2, "Topography");
            buffer->SetDimRange(2, 250.0);
        }
    }
    set.SelectGroup("Scan");
    for (int i = 0; i < 10; ++i) {
        CString name;
        name.Format("ScanInfo%d", i);
        set.SetInfo(name, CStringValue(i * 125));
    }
}

// A new folder under /tmp (or the folder given), removed with all it holds when the bench ends:
// what the toolkit makes there (its runtime folder, when TMPDIR points there and
// XDG_RUNTIME_DIR is unset) goes too.
class CBenchFolder
{
public:
    explicit CBenchFolder(const std::string& parent = "/tmp")
    {
        std::string folder = parent + "/tessaro-bench-XXXXXX";
        if (::mkdtemp(folder.data()))
            m_path = folder;
    }
    ~CBenchFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes into a new file in 64 KiB write calls; with sync, as a save makes it durable: the
// file synced, then its folder.
inline bool WritePlain(const std::string& path, const std::string& bytes, bool sync = false)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; done < bytes.size() && ok;) {
        const ssize_t written = ::write(fd, bytes.data() + done, std::min(kPlainChunk, bytes.size() - done));
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    ok = ok && (!sync || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    if (ok && sync) {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
    }
    return ok;
}

// Reads the whole file into new memory, as any loader must place the bytes somewhere.
inline size_t ReadPlain(const std::string& path, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::unique_ptr<char[]> data(new char[size]);
    size_t total = 0;
    for (ssize_t got; total < size && (got = ::read(fd, data.get() + total, std::min(kPlainChunk, size - total))) > 0;)
        total += static_cast<size_t>(got);
    benchmark::DoNotOptimize(data.get());
    ::close(fd);
    return total;
}

inline double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs measured against plain for every iteration, timing both (measured as the iteration's
// time), then the untimed clean-up; false after the first failure of either. bytes: what one
// iteration moves. "ratio" is the measured rate over the plain one; goal: its least value.
template <class Measured, class Plain, class CleanUp = void (*)()>
bool RunAgainstPlain(benchmark::State& state, double bytes, const char* name, double goal, Measured measured,
                     Plain plain, CleanUp cleanUp = [] {})
{
    double measuredSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const bool first = measured();
        const Clock::time_point t1 = Clock::now();
        const bool second = plain();
        const Clock::time_point t2 = Clock::now();
        if (!first || !second) {
            state.SkipWithError("a read or write failed");
            return false;
        }
        measuredSeconds += Seconds(t1 - t0);
        plainSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
        cleanUp();
    }
    const double total = bytes * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters[std::string(name) + "_MBps"] = total / measuredSeconds / 1e6;
    state.counters["plain_MBps"] = total / plainSeconds / 1e6;
    ReportGoal(state, "ratio", plainSeconds / measuredSeconds, EGoal::kAtLeast, goal);
    state.counters["file_bytes"] = bytes;
    return true;
}
} // namespace DataFileBench
