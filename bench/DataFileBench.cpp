// The document's data file against plain file I/O of the same bytes: a 4 MiB document (two
// channels of 1024 x 1024 buffers in frames 0 and 2) saved by TessaroDoc::OnSaveDocument
// (atomic replace with its fsync) against writing its bytes in 64 KiB writes and one fsync into
// a new file, and opened by TessaroDoc::OnOpenDocument (text part through its temporary copy)
// against a plain read into new memory. Goal: the document reaches at least half the plain
// rate both ways.
#include "app/TessaroDoc.h"
#include "bench/support/AppBenchMain.h"
#include "bench/support/DataFileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using namespace DataFileBench;

std::string g_folder;

std::string FilePath(const char* name)
{
    return g_folder + "/" + name;
}

void BM_SaveDocument(benchmark::State& state)
{
    TessaroDoc doc;
    BuildDataSet(*doc.GetDataSet());
    const CString path(FilePath("save.tqd"));
    const std::string plainPath = FilePath("save.plain");
    if (!doc.OnSaveDocument(path)) {
        state.SkipWithError("the document could not be saved");
        return;
    }
    const std::string bytes = ReadWholeFile(path.Str());
    RunAgainstPlain(
        state, static_cast<double>(bytes.size()), "document", [&] { return doc.OnSaveDocument(path) != FALSE; },
        [&] { return WritePlain(plainPath, bytes, true); });
    std::remove(path.GetString());
    std::remove(plainPath.c_str());
}
BENCHMARK(BM_SaveDocument)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenDocument(benchmark::State& state)
{
    const CString path(FilePath("open.tqd"));
    {
        TessaroDoc saved;
        BuildDataSet(*saved.GetDataSet());
        if (!saved.OnSaveDocument(path)) {
            state.SkipWithError("the document could not be saved");
            return;
        }
    }
    const std::string bytes = ReadWholeFile(path.Str());
    // A document per opening, made outside the timing as the template makes it before reading.
    auto doc = std::make_unique<TessaroDoc>();
    RunAgainstPlain(
        state, static_cast<double>(bytes.size()), "document",
        [&] {
            const bool opened = doc->OnOpenDocument(path) != FALSE;
            doc->DeleteTempFile();
            return opened;
        },
        [&] { return ReadPlain(path.Str(), bytes.size()) == bytes.size(); });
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
