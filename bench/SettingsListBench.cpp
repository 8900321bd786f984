// Settings files with long lists, loaded by the started application as the operator loads them:
//  - BM_WorkspacePanelList: a workspace whose "ViewPanels" list holds N entries, the four frame
//    panels in turn, each entry's section with a shown state and a corner.
//  - BM_WorkspaceViewHostList: a workspace whose "FxPanels" list holds N entries, each the Scan
//    panel with its data-set view read from the list's own section.
//  - BM_ParameterBlockList: a parameter file whose network list holds N entries, the network's
//    blocks in turn, each entry's section with the first parameter the program saves for the
//    block.
// N = 1,000, 10,000 and 65,535; the load's CPU time per entry is taken over about 200,000
// entries loaded for each N, in rounds that load every N in turn. Goals for each: "growth", the
// time per entry at 65,535 over that at 1,000, at most 1.5, and "seconds", one load of 65,535
// entries, at most 2 s of CPU time.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "platform/MessageBox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kSizes[] = {1000, 10000, 65535};
// Each round loads about 65,535 entries of each size: 65 loads of 1,000 down to one of 65,535.
constexpr int kEntriesPerRound = 65535;
constexpr int kRounds = 3;
constexpr double kMaxGrowth = 1.5;
constexpr double kMaxSeconds = 2.0;
constexpr DWORD kFramePanels[] = {CPanelManager::kViewPanel, CPanelManager::kDataInfoPanel,
                                  CPanelManager::kToolInfoPanel, CPanelManager::kResultPanel};

std::string g_folder;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Workspace(int entries)
{
    std::string list = "[ViewPanels]\r\nPanelCount=" + std::to_string(entries) + "\r\n";
    std::string sections;
    for (int i = 0; i < entries; ++i) {
        const std::string entry = "Panel" + std::to_string(i);
        const std::string id = std::to_string(kFramePanels[i % std::size(kFramePanels)]);
        list += entry + "=" + id + "\r\n";
        sections += "[" + entry + "-" + id + "]\r\nPanelShown=0\r\nPanelPos=" + std::to_string(i % 500) + ",40\r\n";
    }
    return "[Workspace]\r\nViewPanels=ViewPanels\r\n" + list + sections;
}

// The kind and the first key line of every block section the program writes, in file order.
std::vector<std::pair<std::string, std::string>> SavedBlockLines()
{
    const std::string path = g_folder + "/saved.tqs";
    std::vector<std::pair<std::string, std::string>> blocks;
    if (!GetTessaroApp()->WriteParameters(CString(path)))
        return blocks;
    const std::string bytes = ReadBytes(path);
    std::remove(path.c_str());
    const std::string header = "\r\n[FxBlock";
    for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1)) {
        const size_t dash = bytes.find('-', at);
        const size_t close = bytes.find("]\r\n", dash);
        const size_t line = close + 3;
        const size_t lineEnd = bytes.find("\r\n", line);
        if (dash == std::string::npos || close == std::string::npos || lineEnd == std::string::npos)
            break;
        blocks.emplace_back(bytes.substr(dash + 1, close - dash - 1), bytes.substr(line, lineEnd + 2 - line));
    }
    return blocks;
}

std::string Parameters(int entries, const std::vector<std::pair<std::string, std::string>>& blocks)
{
    std::string list = "[Net]\r\nFxBlockCount=" + std::to_string(entries) + "\r\n";
    std::string sections;
    for (int i = 0; i < entries; ++i) {
        const auto& [kind, line] = blocks[static_cast<size_t>(i) % blocks.size()];
        const std::string entry = "FxBlock" + std::to_string(i);
        list += entry + "=" + kind + "\r\n";
        sections += "[" + entry + "-" + kind + "]\r\n" + line;
    }
    return "[ScanConfig]\r\nFxNetwork=Net\r\n" + list + sections;
}

// The CPU time per entry over every load of each size, and the mean time of one load of the
// largest. The sizes take turns, so that a change in the machine's load meets them alike. The
// benchmark fails when a load fails or shows a message.
void MeasureLoads(benchmark::State& state, const std::function<std::string(int)>& bytesOf,
                  const std::function<BOOL(const CString&)>& load)
{
    int messages = 0;
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const CString&, const CString&, UINT) {
        ++messages;
        return IDOK;
    });
    std::vector<std::string> paths;
    for (int entries : kSizes) {
        paths.push_back(g_folder + "/list-" + std::to_string(entries));
        WriteBytes(paths.back(), bytesOf(entries));
    }
    std::vector<double> seconds(std::size(kSizes), 0.0);
    std::vector<int> loads(std::size(kSizes), 0);
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && !failed && messages == 0; ++round) {
            for (size_t s = 0; s < std::size(kSizes); ++s) {
                for (int run = 0; run < kEntriesPerRound / kSizes[s]; ++run) {
                    PumpPendingMessages();
                    const double start = ProcessCpuSeconds();
                    const BOOL loaded = load(CString(paths[s]));
                    PumpPendingMessages();
                    seconds[s] += ProcessCpuSeconds() - start;
                    ++loads[s];
                    failed = failed || !loaded;
                }
            }
        }
    }
    SetMessageBoxResponder(previous);
    for (const std::string& path : paths)
        std::remove(path.c_str());
    if (failed || messages > 0) {
        state.SkipWithError("a list did not load without a message");
        return;
    }
    std::vector<double> perEntry(std::size(kSizes), 0.0);
    for (size_t s = 0; s < std::size(kSizes); ++s) {
        perEntry[s] = seconds[s] / loads[s] / kSizes[s];
        state.counters["us_per_entry_" + std::to_string(kSizes[s])] = perEntry[s] * 1e6;
    }
    ReportGoals(state, {{"growth", perEntry.back() / perEntry.front(), EGoal::kAtMost, kMaxGrowth},
                        {"seconds", seconds.back() / loads.back(), EGoal::kAtMost, kMaxSeconds}});
}

void BM_WorkspacePanelList(benchmark::State& state)
{
    CPanelManager* panels = GetTessaroApp()->GetViewPanels();
    for (DWORD id : kFramePanels) {
        if (!panels || !panels->FindPanel(id)) {
            state.SkipWithError("the frame panels are missing");
            return;
        }
    }
    MeasureLoads(state, Workspace, [](const CString& path) { return GetTessaroApp()->LoadWorkspace(path, TRUE); });
    // The last entry of the largest list placed its panel.
    const int last = kSizes[std::size(kSizes) - 1] - 1;
    CRect rect;
    panels->FindPanel(kFramePanels[last % std::size(kFramePanels)])->GetWindowRect(&rect);
    if (rect.TopLeft() != CPoint(last % 500, 40))
        state.SkipWithError("the list's last entry did not place its panel");
}
BENCHMARK(BM_WorkspacePanelList)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every entry names the Scan panel, whose data-set view is to be read from the list's own
// section: each entry comes back to that long section, and finds no "ViewCount" there.
std::string ViewHostWorkspace(int entries)
{
    const std::string id = std::to_string(CPanelManager::kScanPanel);
    std::string list = "[FxPanels]\r\nPanelCount=" + std::to_string(entries) + "\r\n";
    std::string sections;
    for (int i = 0; i < entries; ++i) {
        const std::string entry = "Panel" + std::to_string(i);
        list += entry + "=" + id + "\r\n";
        sections += "[" + entry + "-" + id + "]\r\nPanelShown=0\r\nPanelPos=" + std::to_string(i % 500)
                    + ",40\r\nSetView=FxPanels\r\n";
    }
    return "[Workspace]\r\nFxPanels=FxPanels\r\n" + list + sections;
}

void BM_WorkspaceViewHostList(benchmark::State& state)
{
    TessaroApp* app = GetTessaroApp();
    app->CreateFxNet();
    CPanelManager* panels = app->GetFxPanels();
    if (!panels || !panels->FindPanel(CPanelManager::kScanPanel)) {
        state.SkipWithError("the Scan panel is missing");
        return;
    }
    MeasureLoads(state, ViewHostWorkspace, [](const CString& path) { return GetTessaroApp()->LoadWorkspace(path, TRUE); });
}
BENCHMARK(BM_WorkspaceViewHostList)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParameterBlockList(benchmark::State& state)
{
    TessaroApp* app = GetTessaroApp();
    app->CreateFxNet();
    const std::vector<std::pair<std::string, std::string>> blocks = SavedBlockLines();
    if (!app->GetFxNet() || blocks.empty()) {
        state.SkipWithError("the network's blocks are missing");
        return;
    }
    MeasureLoads(
        state, [&](int entries) { return Parameters(entries, blocks); },
        [app](const CString& path) { return app->LoadParameters(path); });
}
BENCHMARK(BM_ParameterBlockList)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedAppInOwnFolder(argc, argv, g_folder);
}
