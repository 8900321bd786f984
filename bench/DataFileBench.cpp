// The document's data file against plain file I/O of the same bytes: a 4 MiB document (two
// channels of 1024 x 1024 buffers in frames 0 and 2) saved by TessaroDoc::OnSaveDocument
// (atomic replace with its syncs) against writing its bytes in 64 KiB writes into a new file
// synced with its folder, and opened by TessaroDoc::OnOpenDocument (text part through its
// temporary copy, which the form view deletes later, untimed) against a plain read into new
// memory. Goal: "ratio", the document's rate over the plain one, at least 0.6 saving and 0.7
// opening.
//
// The temporary copies are made in a folder in memory, as in a /tmp in memory: on a disk file
// system without a journal, a new file's inode is searched for past every inode freed in the
// last minutes, so there making the copy took 60 us in the middle and up to 1.2 ms, after what
// the other programs on the machine had deleted, against 3 to 9 us in memory; the open of the
// document takes about 0.5 ms.
#include "app/TessaroDoc.h"
#include "app/TessaroApp.h"
#include "bench/support/DataFileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        state, static_cast<double>(bytes.size()), "document", 0.6, [&] { return doc.OnSaveDocument(path) != FALSE; },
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
    // The text part's temporary copy is the form view's to delete, after the opening.
    TessaroDoc doc;
    RunAgainstPlain(
        state, static_cast<double>(bytes.size()), "document", 0.7, [&] { return doc.OnOpenDocument(path) != FALSE; },
        [&] { return ReadPlain(path.Str(), bytes.size()) == bytes.size(); }, [&] { doc.DeleteTempFile(); });
    std::remove(path.GetString());
}
BENCHMARK(BM_OpenDocument)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    const CBenchFolder folder;
    const CBenchFolder copies(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    if (!folder.IsValid() || !copies.IsValid())
        return 1;
    g_folder = folder.Path();
    // The documents' temporary text copies go there.
    ::setenv("TMPDIR", copies.Path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    bool held = false;
    {
        // The application's services without a start: documents need no window.
        TessaroApp app(argc, argv);
        held = RunGoalBenchmarks(argv[0]);
        benchmark::Shutdown();
        app.DiscardMessages();
    }
    return held ? 0 : 1;
}
