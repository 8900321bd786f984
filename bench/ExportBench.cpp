// Exports of a 1024 x 1024 TopView ("Raw") against plain C loops writing the same bytes: the
// 8-bit data against one fwrite per row, the plot and (X,Y,Z)-points files against snprintf +
// fwrite per value. Both sides run in the same timed iteration, alternating which goes first,
// each into a file of its own in a temporary folder. Goal: "ratio" (export time over plain
// time) at most 1.5.
#include "app/TessaroApp.h"
#include "bench/support/Goal.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "tools/FileFormat.h"
#include "tools/View8BitFormat.h"
#include "tools/ViewPlotFormat.h"
#include "tools/ViewXyzFormat.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewTypes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr WORD kSide = 1024;

// Set by main before the benchmarks run, because a registered benchmark receives only its Kind.
// The pointers own nothing: g_buffer comes from a CDataSet local to main and must not be used
// after that scope ends.
std::string g_folder;
CBufferView* g_view = nullptr;
CDataBuffer* g_buffer = nullptr;

enum Kind
{
    k8Bit,
    kPlot,
    kXyz,
};

// Maps a data byte to its physical height: -128 gives the minimum of dimension 2 and 126 gives
// minimum plus range, 254 steps higher. With the range of 254 set in main, one data step is one Z
// unit, so 0 lies 128 above the minimum.
double Height(signed char s)
{
    return g_buffer->GetDimMin(2) + (s + 128) * g_buffer->GetDimRange(2) / 254.0;
}

void Plain(Kind kind, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    char text[128];
    // A row of 1024 points has 1023 gaps, so dividing by kSide - 1 puts the last point exactly at
    // minimum plus range.
    const double stepX = g_buffer->GetDimRange(0) / (kSide - 1);
    const double stepY = g_buffer->GetDimRange(1) / (kSide - 1);
    std::vector<unsigned char> bytes(kSide);
    if (kind == kPlot) {
        const int n = std::snprintf(text, sizeof text,
                                    "#Channel: %s\r\n#Frame  : %s\r\n#Lines  : %d\r\n#Points : %d\r\n#XRange : %.4g%s\r\n"
                                    "#YRange : %.4g%s\r\n#ZRange : %.4g%s\r\n",
                                    g_buffer->GetDimName(2).GetString(), g_buffer->GetName().GetString(), kSide, kSide,
                                    g_buffer->GetDimRange(0), g_buffer->GetDimUnit(0).GetString(), g_buffer->GetDimRange(1),
                                    g_buffer->GetDimUnit(1).GetString(), g_buffer->GetDimRange(2),
                                    g_buffer->GetDimUnit(2).GetString());
        std::fwrite(text, 1, static_cast<size_t>(n), file);
    }
    for (WORD line = 0; line < kSide; ++line) {
        const signed char* row = g_buffer->GetLine(line);
        switch (kind) {
        case k8Bit:
            // Flipping the top bit turns signed data into unsigned bytes in the same order: -128
            // becomes 0, 0 becomes 128 and 127 becomes 255.
            for (int x = 0; x < kSide; ++x)
                bytes[static_cast<size_t>(x)] = static_cast<unsigned char>(row[x]) ^ 0x80;
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            break;
        case kPlot:
            for (int x = 0; x < kSide; ++x) {
                const int n = std::snprintf(text, sizeof text, "%f\r\n", Height(row[x]));
                std::fwrite(text, 1, static_cast<size_t>(n), file);
            }
            // An empty line closes each row of the plot file. The points file has no such
            // separator, as each of its lines carries its own X and Y.
            std::fwrite("\r\n", 1, 2, file);
            break;
        case kXyz: {
            // Y is the same along a row, so it is computed once per line; only X and the height
            // change in the inner loop.
            const double y = g_buffer->GetDimMin(1) + line * stepY;
            for (int x = 0; x < kSide; ++x) {
                const int n = std::snprintf(text, sizeof text, "%f,%f,%f\r\n", g_buffer->GetDimMin(0) + x * stepX, y,
                                            Height(row[x]));
                std::fwrite(text, 1, static_cast<size_t>(n), file);
            }
            break;
        }
        }
    }
    // Durable as an export is made: the file synced, then its folder.
    std::fflush(file);
    ::fsync(::fileno(file));
    std::fclose(file);
    // Syncing a file does not guarantee that its directory entry is on disk, hence the second sync
    // on the folder. If the folder cannot be opened, that step is skipped.
    if (const int dir = ::open(g_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Reads in 64 KiB blocks until fread returns 0. A file that cannot be opened yields an empty
// string.
std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[1 << 16];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.append(block, n);
        std::fclose(file);
    }
    return bytes;
}

// Builds a new format object around g_view, so it may be called only while main keeps that view
// alive. kXyz is served by the default branch, which means a new Kind without its own case would
// also get the points format.
std::unique_ptr<CFileFormat> FormatOf(Kind kind)
{
    switch (kind) {
    case k8Bit:
        return std::make_unique<CView8BitFormat>(g_view);
    case kPlot:
        return std::make_unique<CViewPlotFormat>(g_view);
    default:
        return std::make_unique<CViewXyzFormat>(g_view);
    }
}

// Times both writers over all iterations, reports the quotient of the two totals, and then checks
// that the files are identical.
void BM_Export(benchmark::State& state, Kind kind)
{
    const std::string exported = g_folder + "/export";
    const std::string plain = g_folder + "/plain";
    Clock::duration exportTime{};
    Clock::duration plainTime{};
    unsigned round = 0;
    for (auto _ : state) {
        // Swapping the order each round keeps cache and disk effects from favouring one side.
        // Round 0 starts with the plain loop, round 1 with the export.
        const bool exportFirst = (round++ & 1) != 0;
        for (int side = 0; side < 2; ++side) {
            // With exportFirst true, side 0 runs the export and side 1 the plain loop; with it
            // false, the comparison flips both. Each round therefore runs each writer exactly
            // once.
            const bool runExport = (side == 0) == exportFirst;
            const auto start = Clock::now();
            if (runExport) {
                // Construction and destruction of the format object both fall inside the timed
                // span, because the object dies at the end of this branch, before the clock is
                // read again.
                std::unique_ptr<CFileFormat> format = FormatOf(kind);
                benchmark::DoNotOptimize(format->Save(exported.c_str(), TRUE));
            } else {
                Plain(kind, plain);
            }
            (runExport ? exportTime : plainTime) += Clock::now() - start;
        }
    }
    const double exportNs = std::chrono::duration<double, std::nano>(exportTime).count();
    const double plainNs = std::chrono::duration<double, std::nano>(plainTime).count();
    ReportGoal(state, "ratio", plainNs > 0 ? exportNs / plainNs : 0.0, EGoal::kAtMost, 1.5);
    // The comparison runs after the loop, so reading the files costs neither side any time. Both
    // paths are reused, so it sees what the last iteration left.
    if (ReadAll(exported) != ReadAll(plain))
        state.SkipWithError("the export and the plain loop wrote different bytes");
    ::unlink(exported.c_str());
    ::unlink(plain.c_str());
}
BENCHMARK_CAPTURE(BM_Export, Data8Bit, k8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, Plot, kPlot)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, Xyz, kXyz)->Unit(benchmark::kMillisecond);
} // namespace

// Scopes fix the teardown order: the views go before the data set they show, the main window
// before the app, and the app before the temporary folder is removed.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Takes the benchmark library's own flags out of argc and argv, so the app constructed below
    // sees only the remaining arguments.
    benchmark::Initialize(&argc, argv);
    bool held = false;
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/tessaro-export-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    g_folder = folder;
    {
        TessaroApp app(argc, argv);
        CWnd mainWindow;
        mainWindow.Create(nullptr, "bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0);
        app.SetMainWnd(&mainWindow);
        {
            CDataSet data;
            data.AddChannel("Topography", -1, 0);
            data.SetFrameCount(0, 1);
            data.CreateBuffer(0, 0, kSide, kSide, 0);
            g_buffer = data.GetBuffer(0, 0);
            g_buffer->SetDimName(2, "Z");
            g_buffer->SetDimUnit(2, "nm");
            // Matches the divisor in Height, which makes one step of the data equal to 1 nm.
            g_buffer->SetDimRange(2, 254.0);
            for (WORD line = 0; line < kSide; ++line) {
                signed char* row = g_buffer->GetLine(line);
                for (WORD x = 0; x < kSide; ++x)
                    row[x] = static_cast<signed char>(std::lround(100.0 * std::sin(x * 0.01 + line * 0.003)));
            }
            auto* set = new CDataSetView(&mainWindow, TRUE, TRUE, FALSE);
            set->SetDataSet(&data);
            g_view = new CBufferView(set, nullptr);
            set->AddView(g_view, nullptr);
            g_view->SetLineOperation(0);
            g_view->SetViewKind(CViewTypes::kTopView);
            // The benchmarks must run here, the one place where g_view and g_buffer both point to
            // live objects.
            held = RunGoalBenchmarks(argv[0]);
            // The view was given the address of data, so its window is destroyed while data is
            // still in scope.
            set->DestroyWindow();
            g_view = nullptr;
        }
        benchmark::Shutdown();
        mainWindow.DestroyWindow();
        app.DiscardMessages();
    }
    ::rmdir(folder);
    // The exit code reports whether the goals held. The rmdir before it removes only an empty
    // folder, which is why BM_Export unlinks both of its files.
    return held ? 0 : 1;
}
