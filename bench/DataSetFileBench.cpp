// A data set as a data file (profile text, "\r\n#!", binary rows) against plain file I/O of the
// same bytes: channels "ForwardScan" and "BackwardScan" with 1024 x 1024 buffers in frames 0
// and 2 (4 MiB) and a "Scan" group of 10 infos. The plain side writes the file's bytes with 64 KiB
// write calls into a new file and reads them back with 64 KiB read calls into new memory of the
// file's size; the data set's side finds its text part as the document does. Both sides run in
// the same folder through the page cache without syncing of their own, opening and closing
// timed. Goal: "ratio", the data set's rate over the plain one, at least 0.7 writing and reading.
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "bench/support/DataFileBenchSupport.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/ProfileSection.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace DataFileBench;

constexpr const char* kDelimiter = "\r\n#!";

std::string g_folder;
CDataSet* g_saved = nullptr;

std::string FilePath(const char* name)
{
    return g_folder + "/" + name;
}

// The data file as the document writes it.
// The data file as the document writes it: the text part made in a profile in memory, then
// the file in one go.
bool WriteDataFile(CDataSet& set, const std::string& path)
{
    std::remove(path.c_str());
    std::string text;
    {
        CProfileSection profile{CString(path), CProfileStore::kInMemory};
        if (!set.WriteIni(&profile, "DataSet"))
            return false;
        text = profile.GetText();
    }
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write(kDelimiter, 4);
    const bool saved = set.SaveBinary(out) != FALSE;
    out.close();
    return saved && !out.fail();
}

// The data file as the document reads it: the text part found by the document's own search,
// then handed to the profile in memory. A search of the bench's own, a byte at a time through
// the stream, timed a scan that no reader of the document makes.
bool ReadDataFile(CDataSet& set, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    uint64_t rowsStart = 0;
    if (TessaroDoc::FindTextPart(in, &text, &rowsStart) != TessaroDoc::ETextPart::Found)
        return false;
    // The tail's length is known, as for any file.
    in.clear();
    in.seekg(0, std::ios::end);
    const auto tailBytes = static_cast<uint64_t>(in.tellg()) - rowsStart;
    in.seekg(static_cast<std::streamoff>(rowsStart));
    CProfileSection profile{CString(path), CProfileStore::kInMemory, std::move(text)};
    set.Clear();
    return set.ReadIni(&profile, "DataSet", tailBytes) && set.LoadBinary(in);
}

bool SameSets(const CDataSet& a, const CDataSet& b)
{
    if (a.GetChannelCount() != b.GetChannelCount() || a.GetEntryCount() != b.GetEntryCount())
        return false;
    for (int i = 0; i < a.GetEntryCount(); ++i) {
        if (a.GetEntryName(i) != b.GetEntryName(i).GetString() || !(a.GetEntryValue(i) == b.GetEntryValue(i)))
            return false;
    }
    for (int ch = 0; ch < a.GetChannelCount(); ++ch) {
        if (a.GetChannelName(ch) != b.GetChannelName(ch).GetString() || a.GetChannelId(ch) != b.GetChannelId(ch)
            || a.GetFrameCount(ch) != b.GetFrameCount(ch))
            return false;
        for (int f = 0; f < a.GetFrameCount(ch); ++f) {
            const CDataBuffer* x = a.GetBuffer(ch, f);
            const CDataBuffer* y = b.GetBuffer(ch, f);
            if (!x || !y) {
                if (x != y)
                    return false;
                continue;
            }
            if (x->GetPoints() != y->GetPoints() || x->GetLines() != y->GetLines() || x->GetCurLine() != y->GetCurLine()
                || x->GetName() != y->GetName().GetString())
                return false;
            for (WORD dim = 0; dim < 3; ++dim) {
                if (x->GetDimName(dim) != y->GetDimName(dim).GetString()
                    || x->GetDimUnit(dim) != y->GetDimUnit(dim).GetString()
                    || x->GetDimRange(dim) != y->GetDimRange(dim) || x->GetDimMin(dim) != y->GetDimMin(dim))
                    return false;
            }
            for (WORD line = 0; line < x->GetLines(); ++line) {
                if (std::memcmp(x->GetLine(line), y->GetLine(line), x->GetPoints()) != 0)
                    return false;
            }
        }
    }
    return true;
}

void BM_WriteDataFile(benchmark::State& state)
{
    const std::string path = FilePath("write.tqd");
    const std::string plainPath = FilePath("write.plain");
    if (!WriteDataFile(*g_saved, path)) {
        state.SkipWithError("the data set could not be written");
        return;
    }
    const std::string bytes = ReadWholeFile(path);
    RunAgainstPlain(
        state, static_cast<double>(bytes.size()), "dataset", 0.7, [&] { return WriteDataFile(*g_saved, path); },
        [&] { return WritePlain(plainPath, bytes); });
    std::remove(path.c_str());
    std::remove(plainPath.c_str());
}
BENCHMARK(BM_WriteDataFile)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadDataFile(benchmark::State& state)
{
    const std::string path = FilePath("read.tqd");
    const std::string plainPath = FilePath("read.plain");
    CDataSet loaded;
    if (!WriteDataFile(*g_saved, path) || !ReadDataFile(loaded, path)) {
        state.SkipWithError("the data file could not be written and read");
        return;
    }
    // Once, outside the timing: the file gives back what was saved.
    if (!SameSets(*g_saved, loaded)) {
        state.SkipWithError("the reloaded set differs from the saved one");
        return;
    }
    const std::string bytes = ReadWholeFile(path);
    if (!WritePlain(plainPath, bytes)) {
        state.SkipWithError("the plain file could not be written");
        return;
    }
    RunAgainstPlain(
        state, static_cast<double>(bytes.size()), "dataset", 0.7, [&] { return ReadDataFile(loaded, path); },
        [&] { return ReadPlain(plainPath, bytes.size()) == bytes.size(); });
    std::remove(path.c_str());
    std::remove(plainPath.c_str());
}
BENCHMARK(BM_ReadDataFile)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);

    const CBenchFolder folder;
    if (!folder.IsValid())
        return 1;
    g_folder = folder.Path();

    bool held = false;
    {
        TessaroApp app(argc, argv);
        CWnd mainWindow;
        mainWindow.Create(nullptr, "bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0);
        app.SetMainWnd(&mainWindow);
        {
            CDataSet saved;
            BuildDataSet(saved);
            g_saved = &saved;
            held = RunGoalBenchmarks(argv[0]);
            g_saved = nullptr;
        }
        benchmark::Shutdown();
        mainWindow.DestroyWindow();
        app.DiscardMessages();
    }
    return held ? 0 : 1;
}
