// The Data Info panel's refill of 50 groups of 40 entries (2,050 lines, names measured for the
// tab stop) against adding the same 2,050 prepared lines to a list box with LB_ADDSTRING, both
// timed in the same run. Goal: "ratio" (refill time over plain adding) at most 2.
#include "bench/support/BenchMain.h"
#include "core/DataSet.h"
#include "platform/ListBox.h"
#include "views/DataInfoPanel.h"
#include "views/DataSetView.h"

#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr int kGroups = 50;
constexpr int kEntries = 40;

// One loop builds both inputs, the data set for the panel and the prepared lines for the plain
// list, so the line count the panel must reach is known from lines.size(): 50 * (1 heading + 40
// entries) = 2050. Each iteration then times one refill and one plain filling, and the totals are
// compared after the last one.
void BM_DataInfoRefill(benchmark::State& state)
{
    CDataSet data;
    std::vector<std::string> lines;
    for (int g = 0; g < kGroups; ++g) {
        const std::string group = "Group" + std::to_string(g);
        data.SelectGroup(group.c_str());
        lines.push_back("-- " + group + " --");
        for (int e = 0; e < kEntries; ++e) {
            const std::string name = "Entry" + std::to_string(e);
            // The value is different for every entry because e stays below 1000: g = 3 and e = 7
            // give "3007.5nm".
            const std::string value = std::to_string(g * 1000 + e) + ".5nm";
            data.SetInfo(name.c_str(), value.c_str());
            lines.push_back(name + "\t= " + value);
        }
    }
    auto* panel = new CDataInfoPanel(nullptr);
    auto* view = new CDataSetView(panel, TRUE, FALSE, FALSE);
    view->SetDataSet(&data);
    panel->AttachDataSetView(view);
    CListBox& shown = panel->GetList();
    CListBox plain;
    plain.Create(WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS | WS_VSCROLL, CRect(0, 0, 200, 200), panel, 1);

    std::chrono::steady_clock::duration refill{};
    std::chrono::steady_clock::duration adding{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        panel->Refill();
        refill += std::chrono::steady_clock::now() - start;

        start = std::chrono::steady_clock::now();
        // Clearing belongs to the timed part because the refill also replaces the lines of the
        // round before. Without it the plain list would grow by 2050 lines in each iteration.
        plain.ResetContent();
        for (const std::string& line : lines)
            plain.AddString(line.c_str());
        adding += std::chrono::steady_clock::now() - start;
    }
    state.counters["lines"] = shown.GetCount();
    ReportGoal(state, "ratio", std::chrono::duration<double>(refill).count() / std::chrono::duration<double>(adding).count(),
               EGoal::kAtMost, 2.0);
    // SkipWithError marks the run as failed but does not leave the function, so both windows are
    // still destroyed below, while data, which the view was given by address, is alive.
    if (shown.GetCount() != static_cast<int>(lines.size()))
        state.SkipWithError("the refill did not list every line");
    view->DestroyWindow();
    panel->DestroyWindow();
}
// With a fixed count the library does not search for one by calling the function again, which
// would repeat the whole setup.
BENCHMARK(BM_DataInfoRefill)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithMainWindow(argc, argv);
}
