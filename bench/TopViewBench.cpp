// The image views' drawing:
//  - the off-screen pass over a 1024 x 1024 buffer ("Raw"; TopView and ShadeView), every line
//    into its row, against two plain passes in the same iteration (which runs first turns from
//    one iteration to the next): a copy of every sample into a 32-bit pixel of its row, which
//    reads the same bytes and writes the same output once. Goal: "copy_ratio" (view time over
//    copy time, the median of the iterations) at most 6 for the TopView; 12 for the ShadeView,
//    whose pixels follow from each sample's neighbour too and so are set colour by colour. And a plain loop with the same index
//    arithmetic and palette look-up writing 32-bit pixels. Goal: "ratio" (view time over plain
//    time) at most 1.5. "ns_per_sample" is the view's time per sample;
//  - the same pass of the TopView under "Plane" against the pass under "Raw" plus one "Plane"
//    of every line: each line is levelled once. Goal: "ratio" at most 1.1;
//  - the full render (RenderAll, the pump after every row) of a shown 1024 x 1024 TopView
//    against the off-screen pass of the same view. Goal: "ratio" at most 2.5;
//  - one 512-point scan line from SetCurLine to the repainted area. Goal: "ratio", the CPU time
//    per line over the 271 ms line period, at most 0.01;
//  - a progressive full render of a 512 x 512 buffer. Goal: "ratio" over the line period at
//    most 0.18.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "bench/support/ImageStage.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Messages.h"
#include "platform/Palette.h"
#include "platform/VectorPath.h"
#include "platform/Wnd.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/LineOperation.h"
#include "views/LineOperationList.h"
#include "views/ShadeView.h"
#include "views/TopView.h"
#include "views/ViewTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kLinePeriod = 0.271;

// A shown window with one data-set view showing a side x side buffer through one kind.
struct SStage : SShownImage
{
    SStage(WORD side, WORD kind) : SShownImage(MakeImageData(side, SmoothWaves), 600, 580)
    {
        view->SetZRange(CByteRange(-100, 100));
        view->SetViewKind(kind);
        PumpPendingMessages();
    }
    CTopView* Top() const { return static_cast<CTopView*>(view->GetView()); }
};

// The plain loop: the same index rule through a table, palette entries into 32-bit pixels.
void PlainPass(const CDataBuffer& buffer, const std::vector<PALETTEENTRY>& entries, int zmin, int zmax, bool shade,
               std::vector<uint32_t>& pixels)
{
    const int n = static_cast<int>(entries.size());
    int lut[256];
    for (int s = -128; s <= 127; ++s)
        lut[s + 128] = CTopView::SampleIndex(s, zmin, zmax, n);
    const int points = buffer.GetPoints();
    const int lines = buffer.GetLines();
    for (int line = 0; line < lines; ++line) {
        const signed char* row = buffer.GetLine(static_cast<WORD>(line));
        uint32_t* out = pixels.data() + static_cast<size_t>(lines - 1 - line) * static_cast<size_t>(points);
        for (int x = 0; x < points; ++x) {
            int index = lut[row[x] + 128];
            if (shade && x > 0) {
                const int v = (row[x] - row[x - 1]) * 5 + row[x];
                index = v < zmin + 1 ? 0 : v > zmax ? n - 1 : index;
            }
            const PALETTEENTRY& e = entries[static_cast<size_t>(index)];
            out[x] = 0xFF000000u | (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
        }
    }
    benchmark::DoNotOptimize(pixels.data());
}

// Every sample into a 32-bit pixel of its row (line 0 the bottom one), on the instruction set
// the views run on.
TESSARO_INLINE_LOOP void CopyPassBody(const CDataBuffer& buffer, uint32_t* pixels)
{
    const int points = buffer.GetPoints();
    const int lines = buffer.GetLines();
    for (int line = 0; line < lines; ++line) {
        const signed char* row = buffer.GetLine(static_cast<WORD>(line));
        uint32_t* out = pixels + static_cast<size_t>(lines - 1 - line) * static_cast<size_t>(points);
        for (int x = 0; x < points; ++x)
            out[x] = static_cast<uint8_t>(row[x]);
    }
}
TESSARO_VECTOR_DISPATCH(void, CopyPass, CopyPassBody, (const CDataBuffer& buffer, uint32_t* pixels), (buffer, pixels))

// The middle of the per-iteration ratios: a moment of load on the shared machine moves it less
// than it moves the sums.
double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void OffscreenPass(benchmark::State& state, WORD kind, double copyGoal)
{
    SStage stage(1024, kind);
    CTopView* top = stage.Top();
    CDataBuffer* buffer = top ? top->GetBuffer() : nullptr;
    if (!buffer || !top->GetMemoryDC()) {
        state.SkipWithError("no view");
        return;
    }
    std::vector<PALETTEENTRY> entries(stage.view->GetPalette()->GetLength());
    stage.view->GetPalette()->GetPalette()->GetPaletteEntries(0, static_cast<UINT>(entries.size()), entries.data());
    std::vector<uint32_t> pixels(size_t{1024} * 1024);
    double seconds[3] = {};   // view, plain loop, copy
    std::vector<double> copyRatios;
    unsigned round = 0;
    for (auto _ : state) {
        double iteration[3] = {};
        const unsigned first = round++ % 3;
        for (unsigned step = 0; step < 3; ++step) {
            const unsigned side = (first + step) % 3;
            const auto t0 = Clock::now();
            if (side == 0) {
                for (WORD line = 0; line < 1024; ++line)
                    top->RenderLine(line);
            } else if (side == 1) {
                PlainPass(*buffer, entries, -100, 100, kind == CViewTypes::kShadeView, pixels);
            } else {
                CopyPass(*buffer, pixels.data());
                benchmark::DoNotOptimize(pixels.data());
            }
            iteration[side] = std::chrono::duration<double>(Clock::now() - t0).count();
            seconds[side] += iteration[side];
        }
        copyRatios.push_back(iteration[0] / iteration[2]);
    }
    ReportGoals(state, {{"copy_ratio", Median(copyRatios), EGoal::kAtMost, copyGoal},
                        {"ratio", seconds[1] > 0 ? seconds[0] / seconds[1] : 0.0, EGoal::kAtMost, 1.5}});
    const double samples = static_cast<double>(state.iterations()) * 1024.0 * 1024.0;
    state.counters["ns_per_sample"] = seconds[0] * 1e9 / samples;
    state.counters["copy_ns_per_sample"] = seconds[2] * 1e9 / samples;
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The stage's view once it has rendered; none (the benchmark skipped) otherwise.
CTopView* RenderedTopView(const SStage& stage, benchmark::State& state)
{
    CTopView* top = stage.Top();
    if (top && top->GetBuffer() && top->GetMemoryDC())
        return top;
    state.SkipWithError("no view");
    return nullptr;
}

// The off-screen pass: every line into its row.
void RenderEveryLine(CTopView* top)
{
    for (WORD line = 0; line < 1024; ++line)
        top->RenderLine(line);
}

void BM_OffscreenPassTopViewPlane(benchmark::State& state)
{
    SStage stage(1024, CViewTypes::kTopView);
    CTopView* top = RenderedTopView(stage, state);
    if (!top)
        return;
    std::unique_ptr<CLineOperation> plane(CLineOperationList().Create(CLineOperationList::kPlane));
    plane->SetSource(top->GetBuffer());
    double levelled = 0.0;
    double parts = 0.0;
    for (auto _ : state) {
        stage.view->SetLineOperation(CLineOperationList::kPlane);
        const auto t0 = Clock::now();
        RenderEveryLine(top);
        const auto t1 = Clock::now();
        stage.view->SetLineOperation(CLineOperationList::kRaw);
        const auto t2 = Clock::now();
        RenderEveryLine(top);
        for (WORD line = 0; line < 1024; ++line)
            benchmark::DoNotOptimize(plane->Apply(line));
        const auto t3 = Clock::now();
        levelled += Seconds(t0, t1);
        parts += Seconds(t2, t3);
    }
    ReportGoal(state, "ratio", parts > 0 ? levelled / parts : 0.0, EGoal::kAtMost, 1.1);
}

void BM_RenderAllShown(benchmark::State& state)
{
    SStage stage(1024, CViewTypes::kTopView);
    CTopView* top = RenderedTopView(stage, state);
    if (!top)
        return;
    double render = 0.0;
    double pass = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        top->RenderAll();
        const auto t1 = Clock::now();
        RenderEveryLine(top);
        const auto t2 = Clock::now();
        PumpPendingMessages();
        render += Seconds(t0, t1);
        pass += Seconds(t1, t2);
    }
    state.counters["render_ms"] = state.iterations() > 0 ? render * 1000.0 / static_cast<double>(state.iterations()) : 0.0;
    state.counters["pass_ms"] = state.iterations() > 0 ? pass * 1000.0 / static_cast<double>(state.iterations()) : 0.0;
    ReportGoal(state, "ratio", pass > 0 ? render / pass : 0.0, EGoal::kAtMost, 2.5);
}

void BM_OffscreenPassTopView(benchmark::State& state)
{
    OffscreenPass(state, CViewTypes::kTopView, 6.0);
}

void BM_OffscreenPassShadeView(benchmark::State& state)
{
    OffscreenPass(state, CViewTypes::kShadeView, 12.0);
}

void BM_LineToRepaint(benchmark::State& state)
{
    SStage stage(512, CViewTypes::kTopView);
    CDataBuffer* buffer = stage.data->GetBuffer(0, 0);
    WORD line = 0;
    long count = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        // The whole process, the toolkit's painting threads included.
        const double start = ProcessCpuSeconds();
        buffer->SetCurLine(line);
        PumpPendingMessages();
        cpu += ProcessCpuSeconds() - start;
        line = static_cast<WORD>((line + 1) % 512);
        ++count;
    }
    ReportGoal(state, "ratio", count > 0 ? cpu / static_cast<double>(count) / kLinePeriod : 0.0, EGoal::kAtMost, 0.01);
}

void BM_ProgressiveRender(benchmark::State& state)
{
    SStage stage(512, CViewTypes::kTopView);
    CTopView* top = stage.Top();
    long count = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        top->RenderAll();
        cpu += ProcessCpuSeconds() - start;
        ++count;
    }
    ReportGoal(state, "ratio", count > 0 ? cpu / static_cast<double>(count) / kLinePeriod : 0.0, EGoal::kAtMost, 0.18);
}
} // namespace

BENCHMARK(BM_OffscreenPassTopView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffscreenPassShadeView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffscreenPassTopViewPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAllShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineToRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressiveRender)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
