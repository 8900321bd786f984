// One 1000-point 'F' block, mask 5 (amplitude and phase, as the two-channel head sends), from
// the device link's packet delivery into the FeedbackControl block's sweep data set, with the
// Bode plot's two line views bound to its buffers. The simulator makes the block on its sweep
// tick; each iteration is one "DoNCOSweep" job. On the line the block is 4010 bytes at 3840
// bytes/s, about 1.05 s. Goal: the CPU time per block stays under 1 % of that; "ratio" is the
// CPU share of the wire time for the run.
#include "comm/ST9Device.h"
#include "control/FeedbackControl.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Clock.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
constexpr double kWireSeconds = 4010.0 / 3840.0;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_SweepBlockIntoTheBodePlotViews(benchmark::State& state)
{
    UseManualClock();
    CST9Device* link = nullptr;
    CFxBlockFactory factory([&link] {
        link = new CST9Device();
        link->SelectTransport(CDeviceLink::TransportSimulator, 0);
        link->Open();
        return link;
    });
    CFxNet net;
    auto* block = new CFeedbackControl(CFxBlock::kFeedbackControl, "FeedbackControl");
    block->SetFactory(&factory);
    net.AddBlock(block);
    net.SetLoading(FALSE);
    net.StartAll();
    block->SetValue(CFeedbackControl::ParamSweepStepFrq, CFxValue(80.0));  // 1001 -> 1000 points
    CDataSet* data = block->GetSweepData();
    // The phase buffer of the two-channel head.
    data->CreateBuffer(0, 2, data->GetBuffer(0, 0)->GetPoints(), 1, 0);
    link->WriteAttribute(124, 5, 0, -1);  // the simulator's sweep mask
    AdvanceClock(100);

    auto* views = new CDataSetView(GetMainWnd(), TRUE, TRUE, FALSE);
    views->Resize(300, 350);
    views->SetDataSet(data);
    for (WORD channel : {WORD(0), WORD(2)}) {
        auto* view = new CBufferView(views, nullptr);
        view->SetFrame(0);
        view->SetChannel(channel);
        view->SetViewKind(0);
        view->SetLineOperation(0);
        view->SetGraphMode(1);
        views->AddView(view, nullptr);
    }

    double cpu = 0.0;
    int64_t blocks = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        link->SendCommand(120, CStringValue(), 0, -1);
        for (int i = 0; i < 20 && !link->IsIdle(); ++i)
            AdvanceClock(10);
        cpu += CpuSeconds() - start;
        if (!link->IsIdle() || data->GetBuffer(0, 0)->GetPoints() != 1000) {
            state.SkipWithError("the sweep did not deliver a 1000-point block");
            break;
        }
        ++blocks;
    }
    state.SetItemsProcessed(blocks);
    ReportGoal(state, "ratio", blocks > 0 ? cpu / static_cast<double>(blocks) / kWireSeconds : 0.0, EGoal::kAtMost, 0.01);

    views->DestroyWindow();
    net.StopAll();
    net.RemoveBlock(block);
    delete block;
}
BENCHMARK(BM_SweepBlockIntoTheBodePlotViews)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMainWindow(argc, argv);
}
