// The 3DView over a 512 x 512 buffer in a 512 x 512 area. RenderLine of one 512-point line:
// goal at most 1/100 of the 271 ms line period, so "ms_per_line" <= 2.71. RenderAll of the whole
// plot against a plain loop that writes the same strokes as columns into a raw 32-bit buffer and
// copies that buffer once per line: goal "ratio" (render time over plain time) at most 4. The
// full render of new data that a load ends with, its pumps and paints included, in a shown
// 256-pixel view: a 1 x 65535 buffer against a 65535 x 1 one, in the process's CPU time: goal
// "ratio" (tall over wide) at most 2.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "bench/support/ImageStage.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "views/3DView.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr WORD kSide = 512;
constexpr double kLineGoalMs = 2.71;
constexpr double kRatioGoal = 4.0;
constexpr double kTallRatioGoal = 2.0;

struct SPlot
{
    std::unique_ptr<CDataSet> data;
    CDataSetView* setView = nullptr;
    CBufferView* view = nullptr;
    C3DView* plot = nullptr;

    SPlot()
    {
        data = MakeImageData(kSide, [](WORD x, WORD line) { return 120.0 * std::sin(x * 0.02) * std::cos(line * 0.015); });
        setView = new CDataSetView(GetTessaroApp()->GetMainWnd(), TRUE, TRUE, FALSE);
        view = AddColourBufferView(setView, data.get());
        view->SetViewSize(kSide);
        view->SetGraphMode(1);
        view->SetViewKind(CViewTypes::k3DView);
        plot = dynamic_cast<C3DView*>(view->GetView());
        if (plot && !plot->GetMemoryDC())
            plot->CreateOffscreen();
    }
    ~SPlot() { setView->DestroyWindow(); }
};

// The same strokes written as columns into a raw buffer, copied out once per line.
double PlainRender(const CDataBuffer& buffer, int w, int h, const C3DView::SProjection& p)
{
    std::vector<uint32_t> surface(static_cast<size_t>(w) * h, 0xC0C0C0);
    std::vector<uint32_t> shown(surface.size());
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = 0x010101u * static_cast<uint32_t>(i);
    const int points = buffer.GetPoints();
    const int lines = buffer.GetLines();
    const double dx = static_cast<double>(p.xp) / (points - 1);
    const double dy = static_cast<double>(p.xs) / (points - 1);
    const int pw = static_cast<int>(dx + 1.5);
    const auto start = Clock::now();
    for (int l = lines - 1; l >= 0; --l) {
        const signed char* row = const_cast<CDataBuffer&>(buffer).GetLine(static_cast<WORD>(l));
        const int x0 = l * (w - p.xp) / (lines - 1);
        const int y0 = h - p.xs - p.ys + (lines - 1 - l) * p.ys / (lines - 1);
        for (int i = 0; i < points; ++i) {
            const int s = row[i];
            const int height = (s + 128) * p.zh / 256;
            const int x = x0 + static_cast<int>(i * dx);
            const int y = y0 + static_cast<int>(i * dy);
            const uint32_t colour = lut[s + 128];
            for (int yy = std::max(0, y - height - pw / 2); yy <= std::min(h - 1, y + pw / 2); ++yy)
                for (int xx = std::max(0, x - pw / 2); xx < std::min(w, x - pw / 2 + pw); ++xx)
                    surface[static_cast<size_t>(yy) * w + xx] = colour;
        }
        std::memcpy(shown.data(), surface.data(), surface.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(shown.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_RenderLine(benchmark::State& state)
{
    SPlot plot;
    if (!plot.plot) {
        state.SkipWithError("no 3DView");
        return;
    }
    WORD line = 0;
    double total = 0.0;
    long long count = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        plot.plot->RenderLine(line);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++count;
        line = static_cast<WORD>((line + 1) % kSide);
    }
    const double perLine = count ? total * 1000.0 / count : 0.0;
    ReportGoal(state, "ms_per_line", perLine, EGoal::kAtMost, kLineGoalMs);
}

void BM_RenderAll(benchmark::State& state)
{
    SPlot plot;
    if (!plot.plot) {
        state.SkipWithError("no 3DView");
        return;
    }
    const CDataBuffer& buffer = *plot.data->GetBuffer(0, 0);
    const C3DView::SProjection p = plot.plot->ProjectionOf(kSide, kSide);
    double bestRender = 1e9;
    double bestPlain = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        plot.plot->RenderAll();
        const double render = std::chrono::duration<double>(Clock::now() - start).count();
        const double plain = PlainRender(buffer, kSide, kSide, p);
        state.SetIterationTime(render);
        bestRender = std::min(bestRender, render);
        bestPlain = std::min(bestPlain, plain);
    }
    const double ratio = bestPlain > 0 ? bestRender / bestPlain : 0.0;
    state.counters["render_ms"] = bestRender * 1000.0;
    state.counters["plain_ms"] = bestPlain * 1000.0;
    ReportGoal(state, "ratio", ratio, EGoal::kAtMost, kRatioGoal);
}

// A shown 256-pixel 3DView in graph mode 1 over one points x lines buffer.
struct SShownPlot : SShownImage
{
    SShownPlot(WORD points, WORD lines) : SShownImage(MakeImageData(points, lines, SmoothWaves), 600, 580)
    {
        view->SetViewSize(256);
        view->SetGraphMode(1);
        view->SetViewKind(CViewTypes::k3DView);
        PumpPendingMessages();
    }
    bool Rendered() const
    {
        auto* plot = dynamic_cast<C3DView*>(view->GetView());
        return plot && plot->GetBuffer() && plot->GetMemoryDC();
    }
};

// One full render of new data in the stage, pumps and paints included: the process's CPU
// seconds, the toolkit's painting threads included.
double DataRender(SShownPlot& stage)
{
    const double start = ProcessCpuSeconds();
    stage.data->GetBuffer(0, 0)->SetDataChanged();
    PumpPendingMessages();
    return ProcessCpuSeconds() - start;
}

void BM_TallAgainstWideRender(benchmark::State& state)
{
    SShownPlot tall(1, 65535);
    SShownPlot wide(65535, 1);
    if (!tall.Rendered() || !wide.Rendered()) {
        state.SkipWithError("no 3DView");
        return;
    }
    double tallBest = 1e9;
    double wideBest = 1e9;
    for (auto _ : state) {
        const double t = DataRender(tall);
        const double w = DataRender(wide);
        state.SetIterationTime(t);
        tallBest = std::min(tallBest, t);
        wideBest = std::min(wideBest, w);
    }
    state.counters["tall_ms"] = tallBest * 1000.0;
    state.counters["wide_ms"] = wideBest * 1000.0;
    ReportGoal(state, "ratio", wideBest > 0 ? tallBest / wideBest : 0.0, EGoal::kAtMost, kTallRatioGoal);
}

BENCHMARK(BM_RenderLine)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAll)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TallAgainstWideRender)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
