// One 512-point scan line from the device link's packet delivery into the TipScan block's data
// set, with the Scan panel's line view bound to the topography and redrawing each row:
//  - 'L' mask 2 (topography) and mask 7 (error, topography, channel 2), with the scan fit of a
//    Pomfit calibration active (loop mode 0);
//  - '!' mask 3 from the simulator;
//  - '!' mask 3 with the Scan panel shown, its LineView and TopView (512 x 512) drawing every
//    row: one run over the 512 lines of a frame, refused when it takes 1 % or more.
// The line period is the framed block's bytes at 3840 bytes/s (the 'L' block of one channel is
// 1041 bytes, 271 ms). Goal: the CPU time per line stays under 1 % of it; "ratio" is that share
// for the run.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "comm/ST9Device.h"
#include "comm/TransportFactory.h"
#include "control/FeedbackControl.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "panels/ScanPanel.h"
#include "platform/Clock.h"
#include "tests/support/app/LinePayload.h"
#include "tests/support/app/ScriptedTransport.h"
#include "views/DataSetView.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr int kPoints = 512;
constexpr double kLineBytesPerSecond = 3840.0;
// The share of a line's period its handling may take.
constexpr double kMaxLineShare = 0.01;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The serial slot holds a scripted transport the bench delivers packets through.
class CBenchTransports : public CTransportFactory
{
public:
    std::unique_ptr<CTransportLayer> CreateSerialTransport() const override
    {
        auto transport = std::make_unique<CScriptedTransport>("bench");
        last = transport.get();
        return transport;
    }
    mutable CScriptedTransport* last = nullptr;
};

// The network of the block's peers: MeassureSystem (its calibration with the Pomfit fit),
// FeedbackControl in loop mode 0, and TipScan on the link over the scripted transport.
class CScanBench
{
public:
    explicit CScanBench(long sampleMask)
        : m_factory([this] {
              auto* link = new CST9Device(&m_transports);
              link->SelectTransport(CDeviceLink::TransportSerial, 0);
              link->Open();
              return link;
          })
    {
        GetTessaroApp()->SetFxNet(&m_net);
        m_system = new CMeassureSystem(CFxBlock::kMeassureSystem, "MeassureSystem");
        m_net.AddBlock(m_system);
        CScanHeadCalibration* calibration = m_system->GetCalibration();
        calibration->SetScanFit(1);
        calibration->SetScanCorr(0, 0.5e-5);
        calibration->SetScanCorr(6, 1e-9);
        m_feedback = new CFeedbackControl(CFxBlock::kFeedbackControl, "FeedbackControl");
        m_net.AddBlock(m_feedback);
        m_scan = new CTipScan(CFxBlock::kTipScan, "TipScan");
        m_scan->SetFactory(&m_factory);
        m_net.AddBlock(m_scan);
        m_net.SetLoading(FALSE);
        m_scan->Start();
        m_feedback->SetValue(CFeedbackControl::ParamFeedbackMode, CFxValue(0L));
        // The electronics keep Z themselves; a line's mean moves nothing here.
        m_scan->SetValue(CTipScan::ParamAutoZMode, CFxValue(0L));
        m_scan->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
        m_scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kPoints, 0)));
        m_scan->SetValue(CTipScan::ParamSampleMask, CFxValue(sampleMask));
        AdvanceClock(100);
    }

    ~CScanBench()
    {
        m_net.StopAll();
        for (CFxBlock* block : {static_cast<CFxBlock*>(m_system), static_cast<CFxBlock*>(m_feedback),
                                static_cast<CFxBlock*>(m_scan)})
            m_net.RemoveBlock(block);
        GetTessaroApp()->SetFxNet(nullptr);
        delete m_feedback;
        delete m_scan;
        delete m_system;
    }

    CScriptedTransport* Transport() const { return m_transports.last; }
    CTipScan* Scan() const { return m_scan; }
    CScanPanel* Panel() const { return dynamic_cast<CScanPanel*>(m_scan->GetPanel()); }
    bool ViewBound() const
    {
        CScanPanel* panel = Panel();
        return panel && panel->GetDataSetView() && panel->GetDataSetView()->GetViewCount() >= 1;
    }

private:
    CBenchTransports m_transports;
    CFxBlockFactory m_factory;
    CFxNet m_net;
    CMeassureSystem* m_system = nullptr;
    CFeedbackControl* m_feedback = nullptr;
    CTipScan* m_scan = nullptr;
};

// Packets (code and payload) for every row, and the bytes one of them takes on the line.
struct SLines
{
    std::vector<std::string> packets;
    size_t framedBytes = 0;
};

SLines LineBlocks(bool simulator, int mask)
{
    SLines lines;
    int channels = 0;
    for (int b = 0; b < 8; ++b)
        channels += (mask >> b) & 1;
    for (int line = -kPoints / 2; line < kPoints / 2; ++line) {
        if (simulator) {
            std::vector<uint8_t> bytes(static_cast<size_t>(kPoints * channels));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(line));
            std::string packet(1, '!');
            packet += SimulatorLinePayload(0, line, mask, bytes);
            lines.packets.push_back(std::move(packet));
        } else {
            std::vector<int16_t> samples(static_cast<size_t>(kPoints * channels));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>((static_cast<int>(i) * 37 + line * 11) % 4000 - 2000);
            std::string packet(1, 'L');
            packet += ScanLinePayload(0, line, mask, kPoints, samples);
            lines.packets.push_back(std::move(packet));
        }
    }
    // 'L': STX, the packet and two trailing bytes; '!': a text packet, STX, checksum and ETX.
    lines.framedBytes = lines.packets.front().size() + 3;
    return lines;
}

void RunLines(benchmark::State& state, bool simulator, int mask, bool shown = false)
{
    UseManualClock();
    CScanBench bench(simulator ? 3 : mask);
    CScriptedTransport* transport = bench.Transport();
    if (!transport || !bench.ViewBound()) {
        state.SkipWithError("no scripted transport or no line view");
        return;
    }
    if (shown) {
        // Both views on screen, rendered whole once before the lines come.
        CScanPanel* panel = bench.Panel();
        panel->Show();
        panel->MoveWindow(0, 0, 1400, 1000);
        for (int i = 0; i < 10; ++i)
            GetTessaroApp()->ProcessPendingMessages();
    }
    const SLines lines = LineBlocks(simulator, mask);
    const CDataBuffer* topography = bench.Scan()->GetDataSet()->GetBuffer(0, 1);

    double cpu = 0.0;
    int64_t count = 0;
    size_t next = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        transport->DeliverPacket(lines.packets[next]);
        cpu += CpuSeconds() - start;
        if (!topography || topography->GetCurLine() != next) {
            state.SkipWithError("the line did not reach its row");
            break;
        }
        next = (next + 1) % lines.packets.size();
        ++count;
    }
    const double period = static_cast<double>(lines.framedBytes) / kLineBytesPerSecond;
    state.SetItemsProcessed(count);
    state.counters["line_ms"] = period * 1000.0;
    const double ratio = count > 0 ? cpu / static_cast<double>(count) / period : 0.0;
    ReportGoal(state, "ratio", ratio, EGoal::kAtMost, kMaxLineShare);
}

void BM_LineMask2WithFit(benchmark::State& state)
{
    RunLines(state, false, 2);
}
void BM_LineMask7WithFit(benchmark::State& state)
{
    RunLines(state, false, 7);
}
void BM_SimulatorLineMask3(benchmark::State& state)
{
    RunLines(state, true, 3);
}
void BM_SimulatorLineIntoTheShownPanel(benchmark::State& state)
{
    RunLines(state, true, 3, true);
}
BENCHMARK(BM_LineMask2WithFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineMask7WithFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulatorLineMask3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulatorLineIntoTheShownPanel)->Unit(benchmark::kMicrosecond)->Iterations(kPoints);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOnStartedApp(argc, argv);
}
