// The whole program on the built-in simulator, offscreen and on the manual clock, as an operator
// starts it: the real InitInstance with the session's settings ("SimulateTarget", "Tracing" on,
// no Head Calibration panel) and the default scan-head calibration beside the program.
//  - BM_LineIntoTheShownWindows: one 128 x 128 frame up, forward and backward, with the Scan
//    panel (its LineView and TopView), the View and Data Info panels and the trace window shown.
//    The user-interface thread's CPU time over the frame, per received line, against the time
//    the electronics' 'L' block of that line (two channels) takes at 3840 bytes/s. Goal:
//    "cpu_share" at most "cpu_share_goal" (1/100).
//  - BM_StartToReadyAndOneFrame: from the start to the system's ready and one 128 x 128 frame
//    up, forward and backward. Goal: "sim_per_wall" (simulated time / wall time) at least
//    "sim_per_wall_goal" (50).
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "bench/support/Goal.h"
#include "comm/DeviceLink.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "core/EventSubscription.h"
#include "core/RegistrySettings.h"
#include "panels/ScanPanel.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/VirtualTime.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace
{
constexpr int kPoints = 128;
// The recorded channels: forward and backward ("Fw. & Bw.") of inputs 0 and 1.
constexpr long kMeasureBoth = 3;
constexpr long kTwoInputs = CScanPanel::kMaskCh01;
constexpr double kLineBytesPerSecond = 3840.0;
constexpr double kMaxCpuShare = 0.01;
constexpr double kMinSimPerWall = 50.0;
// Simulated time allowed for the start and for one frame.
constexpr int kMaxStartMs = 60000;
constexpr int kMaxFrameMs = 1200000;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The bytes of the electronics' 'L' block for a line: STX, 'L', "direction,line,mask,count,",
// two bytes per sample of every channel in the mask, two further bytes.
size_t ScanLineBlockBytes(int direction, int line, long mask, int count)
{
    const std::string header = std::to_string(direction) + "," + std::to_string(line) + "," + std::to_string(mask) +
                               "," + std::to_string(count) + ",";
    const auto channels = static_cast<size_t>(std::popcount(static_cast<unsigned>(mask & 0xFF)));
    return 2 + header.size() + channels * static_cast<size_t>(count) * 2 + 2;
}

// Hears the system's ready, the end of a frame and every scan line the simulator sends, with
// the time that line's 'L' block would take on the serial line.
class CSessionWatch
{
public:
    explicit CSessionWatch(TessaroApp& app)
    {
        CMeassureSystem* system = app.GetMeassureSystem();
        m_system.Subscribe(system, CEventListener(this, &CSessionWatch::OnSystemEvent));
        m_scan = dynamic_cast<CTipScan*>(app.GetBlock(CFxBlock::kTipScan));
        if (m_scan)
            m_scan->Subscribe(CTipScan::EventScanFinished, CEventListener(this, &CSessionWatch::OnScanFinished));
        m_link = system ? system->GetDevice() : nullptr;
        if (m_link)
            m_link->RegisterReplyHandler('!', CEventListener(this, &CSessionWatch::OnLine));
    }
    ~CSessionWatch()
    {
        if (m_link)
            m_link->UnregisterReplyHandler('!', CEventListener(this, &CSessionWatch::OnLine));
        if (m_scan)
            m_scan->Unsubscribe(CTipScan::EventScanFinished, CEventListener(this, &CSessionWatch::OnScanFinished));
    }
    CSessionWatch(const CSessionWatch&) = delete;
    CSessionWatch& operator=(const CSessionWatch&) = delete;

    bool Bound() const { return m_scan && m_link; }
    CTipScan* Scan() const { return m_scan; }
    bool Ready() const { return m_ready; }
    int Frames() const { return m_frames; }
    int Lines() const { return m_lines; }
    double LineSeconds() const { return m_lineSeconds; }
    void ClearLines()
    {
        m_lines = 0;
        m_lineSeconds = 0.0;
    }

private:
    void OnSystemEvent(CEventInfo* info)
    {
        if (info->GetId() == CMeassureSystem::NotifySystemReady)
            m_ready = true;
    }
    void OnScanFinished(CEventInfo*) { ++m_frames; }
    // The simulator's line: "pass,line,mask," and one byte per sample of every channel.
    void OnLine(CEventInfo* info)
    {
        const char* payload = reinterpret_cast<const char*>(info->GetParam());
        const std::string text(payload, static_cast<size_t>(info->GetId()));
        const int direction = std::atoi(text.c_str());
        const size_t comma = text.find(',');
        const int line = comma == std::string::npos ? 0 : std::atoi(text.c_str() + comma + 1);
        ++m_lines;
        m_lineSeconds += static_cast<double>(ScanLineBlockBytes(direction, line, kTwoInputs, kPoints)) /
                         kLineBytesPerSecond;
    }

    CEventSubscription m_system;
    CTipScan* m_scan = nullptr;
    CDeviceLink* m_link = nullptr;
    bool m_ready = false;
    int m_frames = 0;
    int m_lines = 0;
    double m_lineSeconds = 0.0;
};

// The program started as the desktop starts it; ShutDown on leaving.
class CStartedProgram
{
public:
    CStartedProgram() : m_app(*GetTessaroApp()) { m_started = m_app.InitInstance() != FALSE; }
    ~CStartedProgram()
    {
        m_app.ShutDown();
        m_app.DiscardMessages();
    }
    CStartedProgram(const CStartedProgram&) = delete;
    CStartedProgram& operator=(const CStartedProgram&) = delete;

    bool Started() const { return m_started; }
    TessaroApp& App() const { return m_app; }

    void Command(UINT id) const
    {
        if (CWnd* main = m_app.GetMainWnd())
            main->SendMessage(WM_COMMAND, id, 0);
        GetTessaroApp()->PumpMessages();
    }

    // 128 x 128 points, forward and backward of two inputs; then idle.
    bool SetUpFrame(CSessionWatch& watch) const
    {
        CTipScan* scan = watch.Scan();
        scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kPoints, 0)));
        scan->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
        scan->SetValue(CTipScan::ParamSampleMask, CFxValue(kTwoInputs));
        scan->SetValue(CTipScan::ParamMeasureMask, CFxValue(kMeasureBoth));
        RunFor(1000);
        CFxValue mask = CFxValue::None();
        return scan->GetValue(mask, CTipScan::ParamMeasureMask).GetLong() == kMeasureBoth;
    }

    // One frame up; TRUE when it ended within its time.
    static bool RunFrame(CSessionWatch& watch)
    {
        const int before = watch.Frames();
        watch.Scan()->Trigger(CTipScan::CmdStartFrameUp);
        return RunUntil([&] { return watch.Frames() > before; }, kMaxFrameMs);
    }

private:
    TessaroApp& m_app;
    bool m_started = false;
};

// The watch of a started program once its system is ready; none, the benchmark skipped with
// the reason, when it did not start or become ready.
std::unique_ptr<CSessionWatch> WatchWhenReady(benchmark::State& state, const CStartedProgram& program)
{
    if (!program.Started()) {
        state.SkipWithError("the program did not start");
        return nullptr;
    }
    auto watch = std::make_unique<CSessionWatch>(program.App());
    if (!watch->Bound() || !RunUntil([&] { return watch->Ready(); }, kMaxStartMs)) {
        state.SkipWithError("the system did not become ready");
        return nullptr;
    }
    return watch;
}

void BM_LineIntoTheShownWindows(benchmark::State& state)
{
    for (auto _ : state) {
        CStartedProgram program;
        const std::unique_ptr<CSessionWatch> ready = WatchWhenReady(state, program);
        if (!ready)
            return;
        CSessionWatch& watch = *ready;
        if (!program.SetUpFrame(watch)) {
            state.SkipWithError("the frame could not be set up");
            return;
        }
        for (UINT command : {Cmd::ScanPanel, Cmd::ViewPanel, Cmd::DataInfoPanel, Cmd::ShowTraceWindow})
            program.Command(command);
        CEventTraceDlg* trace = program.App().GetTraceWindow();
        auto* panel = dynamic_cast<CScanPanel*>(watch.Scan()->GetPanel());
        if (!trace || !trace->IsWindowVisible() || !panel || !panel->IsWindowVisible()) {
            state.SkipWithError("the trace window or the Scan panel is not shown");
            return;
        }
        RunFor(100);

        watch.ClearLines();
        const double cpuStart = ThreadCpuSeconds();
        const bool ended = CStartedProgram::RunFrame(watch);
        const double cpu = ThreadCpuSeconds() - cpuStart;
        if (!ended || watch.Lines() != 2 * kPoints) {
            state.SkipWithError("the frame did not come in whole");
            return;
        }
        state.counters["lines"] = watch.Lines();
        state.counters["line_ms"] = watch.LineSeconds() / watch.Lines() * 1000.0;
        state.counters["cpu_per_line_ms"] = cpu / watch.Lines() * 1000.0;
        ReportGoal(state, "cpu_share", cpu / watch.LineSeconds(), EGoal::kAtMost, kMaxCpuShare);
    }
}
BENCHMARK(BM_LineIntoTheShownWindows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StartToReadyAndOneFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const DWORD clockStart = GetTickCount();
        const auto wallStart = std::chrono::steady_clock::now();
        {
            CStartedProgram program;
            const std::unique_ptr<CSessionWatch> ready = WatchWhenReady(state, program);
            if (!ready)
                return;
            CSessionWatch& watch = *ready;
            if (!program.SetUpFrame(watch) || !CStartedProgram::RunFrame(watch)) {
                state.SkipWithError("the frame did not come to its end");
                return;
            }
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double simulated = static_cast<double>(GetTickCount() - clockStart) / 1000.0;
        state.counters["simulated_s"] = simulated;
        state.counters["wall_s"] = wall;
        ReportGoal(state, "sim_per_wall", wall > 0.0 ? simulated / wall : 0.0, EGoal::kAtLeast, kMinSimPerWall);
    }
}
BENCHMARK(BM_StartToReadyAndOneFrame)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    // A user of its own: settings and data in a fresh home, the work folder its current one.
    CTempEnvironment environment;
    bool held = false;
    {
        CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
        settings.SetInt("Application", "SimulateTarget", 1);
        settings.SetInt("Application", "Tracing", 1);
        settings.SetInt("Application", "ShowCalibPanel", 0);
    }
    {
        TessaroApp app(argc, argv);
        UseManualClock();
        held = RunGoalBenchmarks(argv[0]);
        benchmark::Shutdown();
        app.DiscardMessages();
    }
    return held ? 0 : 1;
}
