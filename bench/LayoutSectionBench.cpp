// A data file whose layout section asks for too much, opened by the application as a user
// opens it (document, form view, data-set view, a paint of what is shown): the fixture's data
// set with a layout that declares 1000 or 65535 buffer views (every key naming the same view
// section), or a 8192 x 8192 window holding a view of size 65535. Goal for each: opened within
// 2 s ("seconds") and a peak resident size of the process below 300 MB ("peak_mb", the high-water
// mark reset before each opening).
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "bench/support/AppBenchMain.h"
#include "platform/MessageBox.h"
#include "views/DataSetView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kGoalSeconds = 2.0;
constexpr double kGoalMb = 300.0;

std::string g_folder;

std::string FixtureBytes()
{
    std::ifstream in(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The fixture with its layout section replaced (everything from "[SetView]" up to the tail).
std::string WithLayout(const std::string& layout)
{
    const std::string fixture = FixtureBytes();
    const size_t begin = fixture.find("[SetView]");
    const size_t tail = fixture.find("\r\n#!");
    if (begin == std::string::npos || tail == std::string::npos)
        return std::string();
    return fixture.substr(0, begin) + layout + fixture.substr(tail);
}

std::string ManyViews(int count)
{
    std::string layout = "[SetView]\r\nViewWidth=407\r\nViewHeight=296\r\nViewCount=" + std::to_string(count) + "\r\n";
    for (int i = 0; i < count; ++i)
        layout += "View" + std::to_string(i) + "=V\r\n";
    return layout + "[V]\r\nViewTyp=1\r\nLineOp=0\r\nChannel=1\r\nFrame=0\r\nViewSize=256\r\nGraphMode=1\r\n";
}

std::string HugeSizes()
{
    return "[SetView]\r\nViewWidth=8192\r\nViewHeight=8192\r\nViewCount=1\r\nView0=V\r\n"
           "[V]\r\nViewTyp=1\r\nLineOp=0\r\nChannel=1\r\nFrame=0\r\nViewSize=65535\r\nGraphMode=1\r\n";
}

// The process's peak resident size since the last reset, in MB.
double PeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0.0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void OpenLayout(benchmark::State& state, const std::string& layout)
{
    const std::string path = g_folder + "/layout.tqd";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << WithLayout(layout);
    int messages = 0;
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const CString&, const CString&, UINT) {
        ++messages;
        return IDOK;
    });
    double seconds = 0.0;
    double peak = 0.0;
    int views = 0;
    for (auto _ : state) {
        messages = 0;
        PumpPendingMessages();
        ResetPeak();
        const auto start = Clock::now();
        auto* doc = dynamic_cast<TessaroDoc*>(GetTessaroApp()->OpenDocumentFile(CString(path)));
        PumpPendingMessages();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        peak = PeakMb();
        state.SetIterationTime(seconds);
        if (!doc) {
            state.SkipWithError("the data file did not open");
            break;
        }
        views = doc->GetView()->GetDataSetView()->GetViewCount();
        doc->OnCloseDocument();
        PumpPendingMessages();
    }
    SetMessageBoxResponder(previous);
    state.counters["views"] = views;
    state.counters["messages"] = messages;
    ReportGoals(state, {{"seconds", seconds, EGoal::kAtMost, kGoalSeconds}, {"peak_mb", peak, EGoal::kAtMost, kGoalMb}});
    std::remove(path.c_str());
}

void BM_OpenThousandViews(benchmark::State& state)
{
    OpenLayout(state, ManyViews(1000));
}
void BM_OpenAllViewsA16BitCountDeclares(benchmark::State& state)
{
    OpenLayout(state, ManyViews(65535));
}
void BM_OpenHugeWindowAndViewSize(benchmark::State& state)
{
    OpenLayout(state, HugeSizes());
}
BENCHMARK(BM_OpenThousandViews)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAllViewsA16BitCountDeclares)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHugeWindowAndViewSize)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedAppInOwnFolder(argc, argv, g_folder);
}
