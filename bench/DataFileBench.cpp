// The document's data file against plain file I/O of the same bytes: a 4 MiB document (two
// channels of 1024 x 1024 buffers in frames 0 and 2) saved by TessaroDoc::OnSaveDocument
// (atomic replace with its fsync) against writing its bytes in 64 KiB writes and one fsync into
// a new file, and opened by TessaroDoc::OnOpenDocument (text part through its temporary copy)
// against a plain read into new memory. Goal: the document reaches at least half the plain
// rate both ways.
#include "app/TessaroDoc.h"
#include "bench/support/AppBenchMain.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr size_t kPlainChunk = 64 * 1024;

std::string g_folder;

std::string FilePath(const char* name)
{
    return g_folder + "/" + name;
}

void BuildDocument(TessaroDoc& doc)
{
    CDataSet& set = *doc.GetDataSet();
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
                    row[point] = static_cast<signed char>((line * 5 + point * 3 + ch * 7 + frame) & 0xFF);
            }
            buffer->SetCurLine(1023);
        }
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WritePlain(const std::string& path, const std::string& bytes)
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
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

size_t ReadPlain(const std::string& path, size_t size)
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

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Report(benchmark::State& state, double bytes, double documentSeconds, double plainSeconds)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["document_MBps"] = bytes / documentSeconds / 1e6;
    state.counters["plain_MBps"] = bytes / plainSeconds / 1e6;
    state.counters["ratio"] = plainSeconds / documentSeconds;
}

void BM_SaveDocument(benchmark::State& state)
{
    TessaroDoc doc;
    BuildDocument(doc);
    const CString path(FilePath("save.tqd"));
    const std::string plainPath = FilePath("save.plain");
    if (!doc.OnSaveDocument(path)) {
        state.SkipWithError("the document could not be saved");
        return;
    }
    const std::string bytes = ReadWholeFile(path.Str());
    double documentSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const BOOL saved = doc.OnSaveDocument(path);
        const Clock::time_point t1 = Clock::now();
        const bool plain = WritePlain(plainPath, bytes);
        const Clock::time_point t2 = Clock::now();
        if (!saved || !plain) {
            state.SkipWithError("a write failed");
            break;
        }
        documentSeconds += Seconds(t1 - t0);
        plainSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    Report(state, static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()), documentSeconds,
           plainSeconds);
    std::remove(path.GetString());
    std::remove(plainPath.c_str());
}
BENCHMARK(BM_SaveDocument)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenDocument(benchmark::State& state)
{
    const CString path(FilePath("open.tqd"));
    {
        TessaroDoc saved;
        BuildDocument(saved);
        if (!saved.OnSaveDocument(path)) {
            state.SkipWithError("the document could not be saved");
            return;
        }
    }
    const std::string bytes = ReadWholeFile(path.Str());
    double documentSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        TessaroDoc doc;
        const Clock::time_point t0 = Clock::now();
        const BOOL opened = doc.OnOpenDocument(path);
        const Clock::time_point t1 = Clock::now();
        const size_t plain = ReadPlain(path.Str(), bytes.size());
        const Clock::time_point t2 = Clock::now();
        if (!opened || plain != bytes.size()) {
            state.SkipWithError("a read failed");
            break;
        }
        documentSeconds += Seconds(t1 - t0);
        plainSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    Report(state, static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()), documentSeconds,
           plainSeconds);
    std::remove(path.GetString());
}
BENCHMARK(BM_OpenDocument)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/tessaro-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    g_folder = folder;
    // The documents' temporary text copies go there too.
    ::setenv("TMPDIR", folder, 1);
    const int result = RunBenchmarksOnStartedApp(argc, argv);
    ::rmdir(folder);
    return result;
}
