// One step of a zoom drag on a 1024 x 1024 TopView: the move reaching the area, the pointer's
// X, Y and Z in the Tool Info panel, the square rubber band erased and drawn again in XOR and
// the "Size:" readout. Goal: "ratio", the CPU time per step over a twentieth of a 16.7 ms
// frame, at most 1. Beside it the same two XOR rectangles drawn straight through the drawing
// layer, for scale.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "bench/support/ImageStage.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "tools/ZoomAreaTool.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double kStepBudget = 0.0167 / 20.0;
constexpr WORD kSide = 1024;

// The smooth image over micrometres, its heights in nanometres.
std::unique_ptr<CDataSet> ImageInMicrons()
{
    std::unique_ptr<CDataSet> data = MakeImageData(kSide, SmoothWaves);
    CDataBuffer* buffer = data->GetBuffer(0, 0);
    buffer->SetDimUnit(0, "um");
    buffer->SetDimUnit(1, "um");
    buffer->SetDimUnit(2, "nm");
    return data;
}

// A shown 1024 x 1024 TopView of it.
struct SStage : SShownImage
{
    CViewArea* area = nullptr;

    SStage() : SShownImage(ImageInMicrons(), 1100, 1080)
    {
        view->SetViewSize(kSide);
        view->SetGraphMode(0);
        view->SetViewKind(CViewTypes::kTopView);
        PumpPendingMessages();
        area = view->GetView() ? view->GetView()->GetArea() : nullptr;
    }
};

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

void BM_ZoomDragStep(benchmark::State& state)
{
    SStage stage;
    if (!stage.area || GetClientSize(stage.area).cx != kSide) {
        state.SkipWithError("no area");
        return;
    }
    stage.area->SetTool(new CZoomAreaTool(nullptr));
    stage.area->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    long count = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const int x = 300 + static_cast<int>(count % 400);
        const double start = ProcessCpuSeconds();
        stage.area->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, 900 - static_cast<int>(count % 300)));
        cpu += ProcessCpuSeconds() - start;
        ++count;
    }
    stage.area->SendMessage(WM_LBUTTONUP, 0, At(400, 400));
    stage.area->SetTool(nullptr);
    ReportGoal(state, "ratio", count > 0 ? cpu / static_cast<double>(count) / kStepBudget : 0.0, EGoal::kAtMost, 1.0);
}

void BM_TwoXorRectanglesStraight(benchmark::State& state)
{
    SStage stage;
    if (!stage.area) {
        state.SkipWithError("no area");
        return;
    }
    CPen dotted(PS_DOT, 0, RGB(0, 0, 0));
    long count = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const int x = 300 + static_cast<int>(count % 400);
        const double start = ProcessCpuSeconds();
        {
            CClientDC dc(stage.area);
            const int saved = dc.SaveDC();
            dc.SelectObject(&dotted);
            dc.SelectStockObject(NULL_BRUSH);
            dc.SetROP2(R2_XORPEN);
            dc.Rectangle(100, 100, x, x);
            dc.Rectangle(100, 100, x + 1, x + 1);
            dc.RestoreDC(saved);
        }
        cpu += ProcessCpuSeconds() - start;
        ++count;
    }
    ReportGoal(state, "ratio", count > 0 ? cpu / static_cast<double>(count) / kStepBudget : 0.0, EGoal::kAtMost, 1.0);
}
} // namespace

BENCHMARK(BM_ZoomDragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoXorRectanglesStraight)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
