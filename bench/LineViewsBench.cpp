// A scan line arriving in a line view and in a dual line view: the redraw of a 512-point line in
// a 512 x 512 area, as SetCurLine of the buffer triggers it. Goal: at most 1/100 of the line
// period of a 512-point 'L' block at 3840 bytes/s (271 ms), so "ms_per_line" <= 2.71.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/ViewTypes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr WORD kSide = 512;
constexpr double kGoalMs = 2.71;

std::unique_ptr<CDataSet> MakeScan()
{
    auto set = std::make_unique<CDataSet>();
    for (const char* name : {"ForwardScan", "BackwardScan"}) {
        const int channel = set->GetChannelCount();
        set->AddChannel(name, -1, 0);
        set->SetFrameCount(channel, 1);
        set->CreateBuffer(channel, 0, kSide, kSide, 0);
        CDataBuffer* buffer = set->GetBuffer(channel, 0);
        for (WORD line = 0; line < kSide; ++line)
            for (int x = 0; x < kSide; ++x)
                buffer->GetLine(line)[x] = static_cast<signed char>(std::lround(120.0 * std::sin(x * 0.02 + line * 0.01 + channel)));
    }
    return set;
}

void RedrawLines(benchmark::State& state, WORD kind)
{
    auto data = MakeScan();
    auto* setView = new CDataSetView(GetTessaroApp()->GetMainWnd(), TRUE, TRUE, FALSE);
    setView->SetDataSet(data.get());
    auto* view = new CBufferView(setView, nullptr);
    setView->AddView(view, nullptr);
    view->SetLineOperation(0);
    view->SetViewSize(kSide);
    view->SetViewKind(kind);
    CDataBuffer* buffer = data->GetBuffer(0, 0);
    CDataBuffer* partner = data->GetBuffer(1, 0);
    WORD line = 0;
    double total = 0.0;
    long long count = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        buffer->SetCurLine(line);
        if (kind == CViewTypes::kDualLineView)
            partner->SetCurLine(line);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        count += kind == CViewTypes::kDualLineView ? 2 : 1;
        line = static_cast<WORD>((line + 1) % kSide);
    }
    // A dual line view redraws both curves at each of the two arrivals: the time per arrival.
    const double perLine = count ? total * 1000.0 / count : 0.0;
    ReportGoal(state, "ms_per_line", perLine, EGoal::kAtMost, kGoalMs);
    setView->DestroyWindow();
}

void BM_LineViewRedraw(benchmark::State& state)
{
    RedrawLines(state, CViewTypes::kLineView);
}
void BM_DualLineViewRedraw(benchmark::State& state)
{
    RedrawLines(state, CViewTypes::kDualLineView);
}
BENCHMARK(BM_LineViewRedraw)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualLineViewRedraw)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
