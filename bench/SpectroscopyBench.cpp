// Spectroscopy and the whole engine against the line and the clock:
//  - BM_SpectrumReply: one 'S' reply of 2 inputs x 1024 steps from the device link's packet
//    delivery into the Spectroscopy block's running mean and data set, with one ramp already
//    finished at the point (every sample averaged with weight 1). The line carries the
//    reply's framed bytes at 3692 bytes/s; goal: "speedup" (line time / CPU time per reply)
//    at least 1000.
//  - BM_EngineRun: the five blocks on the built-in simulator and the manual clock: start-up to
//    ready, a 128 x 128 frame up and a 3-point path with 2 averages. Goal (Release):
//    "sim_per_wall" (simulated time / wall time of the run) at least 100.
#include "app/TessaroApp.h"
#include "bench/support/AppBenchMain.h"
#include "comm/ST9Device.h"
#include "comm/TransportFactory.h"
#include "control/FxBlockFactory.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/Spectroscopy.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/ScriptedTransport.h"
#include "tests/support/app/SpectroscopyPayload.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSteps = 1024;
constexpr double kLineBytesPerSecond = 3692.0;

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

// Counts one block's event.
class CEventCount
{
public:
    CEventCount(CFxBlock* block, int event) : m_block(block), m_event(event)
    {
        m_block->Subscribe(m_event, CEventListener(this, &CEventCount::OnEvent));
    }
    ~CEventCount() { m_block->Unsubscribe(m_event, CEventListener(this, &CEventCount::OnEvent)); }
    CEventCount(const CEventCount&) = delete;
    CEventCount& operator=(const CEventCount&) = delete;
    int Get() const { return m_count; }

private:
    void OnEvent(CEventInfo*) { ++m_count; }
    CFxBlock* m_block;
    int m_event;
    int m_count = 0;
};

// MeassureSystem and Spectroscopy on a link over the scripted transport, recording 1024
// samples of inputs 0 and 2.
class CSpectrumBench
{
public:
    CSpectrumBench()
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
        m_spectroscopy = new CSpectroscopy(CFxBlock::kSpectroscopy, "Spectroscopy");
        m_spectroscopy->SetFactory(&m_factory);
        m_net.AddBlock(m_spectroscopy);
        m_net.SetLoading(FALSE);
        m_spectroscopy->Start();
        m_spectroscopy->SetValue(CSpectroscopy::ParamSamples, CFxValue(static_cast<long>(kSteps)));
        // The second analog input makes the block record inputs 0 and 2.
        m_system->SetValue(CMeassureSystem::ParamEnableAIn2, CFxValue(true));
        AdvanceClock(100);
    }

    ~CSpectrumBench()
    {
        m_net.StopAll();
        m_net.RemoveBlock(m_system);
        m_net.RemoveBlock(m_spectroscopy);
        GetTessaroApp()->SetFxNet(nullptr);
        delete m_spectroscopy;
        delete m_system;
    }

    CScriptedTransport* Transport() const { return m_transports.last; }
    CSpectroscopy* Spectroscopy() const { return m_spectroscopy; }

    // Starts a run at one point with many averages and answers its jobs until the first ramp
    // has ended: the replies from then on are averaged with weight 1.
    bool StartAveraging()
    {
        CEventCount ramps(m_spectroscopy, CSpectroscopy::EventSpecLineFinished);
        m_spectroscopy->SetValue(CSpectroscopy::ParamAverages, CFxValue(1000L));
        AdvanceClock(100);
        GetTessaroApp()->PumpMessages();
        m_spectroscopy->Trigger(CSpectroscopy::CmdStartSpectroscopy);
        for (int i = 0; i < 200 && ramps.Get() == 0; ++i) {
            Transport()->DeliverJobDone();
            AdvanceClock(10);
            GetTessaroApp()->PumpMessages();
        }
        return ramps.Get() > 0 && m_spectroscopy->GetRunState() == CSpectroscopy::RunRamping;
    }

private:
    CBenchTransports m_transports;
    CFxBlockFactory m_factory;
    CFxNet m_net;
    CMeassureSystem* m_system = nullptr;
    CSpectroscopy* m_spectroscopy = nullptr;
};

void BM_SpectrumReply(benchmark::State& state)
{
    UseManualClock();
    CSpectrumBench bench;
    CScriptedTransport* transport = bench.Transport();
    CDataSet* data = bench.Spectroscopy()->GetDataSet();
    const CDataBuffer* forward = data ? data->GetBuffer(data->FindChannel("ForwardSpec"), 2) : nullptr;
    if (!transport || !forward || forward->GetPoints() != kSteps) {
        state.SkipWithError("no scripted transport or no 1024-point buffer of input 2");
        return;
    }
    if (!bench.StartAveraging()) {
        state.SkipWithError("the first ramp did not end");
        return;
    }
    // Two ramps' worth of curves, forward and backward, delivered in turn.
    std::array<std::string, 4> packets;
    for (size_t p = 0; p < packets.size(); ++p) {
        std::vector<int> samples;
        for (int j = 0; j < kSteps; ++j) {
            samples.push_back((j * 7 + static_cast<int>(p) * 13) % 200 - 100);
            samples.push_back((j * 3 - static_cast<int>(p) * 5) % 180 - 90);
        }
        packets[p] = std::string(1, 'S');
        packets[p] += SpectrumPayload(static_cast<int>(p % 2), 5, samples);
    }
    // A text packet: STX, the packet, checksum and ETX.
    const double period = static_cast<double>(packets[0].size() + 3) / kLineBytesPerSecond;

    double cpu = 0.0;
    int64_t count = 0;
    for (auto _ : state) {
        const std::string& packet = packets[static_cast<size_t>(count) % packets.size()];
        const double start = CpuSeconds();
        transport->DeliverPacket(packet);
        cpu += CpuSeconds() - start;
        ++count;
    }
    if (forward->GetLine(0)[0] == 0 && forward->GetLine(0)[1] == 0) {
        state.SkipWithError("the replies did not reach the data set");
        return;
    }
    state.SetItemsProcessed(count);
    state.counters["line_ms"] = period * 1000.0;
    ReportGoal(state, "speedup", cpu > 0.0 ? period * static_cast<double>(count) / cpu : 0.0, EGoal::kAtLeast, 1000.0);
}
BENCHMARK(BM_SpectrumReply)->Unit(benchmark::kMicrosecond);

// The default signal set of a DFM head.
std::string CalibrationFile()
{
    std::string text;
    for (const char* line :
         {"[MicroscopeCalibration]", "Version=2", "HeadTyp=DFM", "SerialNo=T1", "ScanFit=None", "OutCount=5",
          "Out0=0,ScanAxis0,X-Axis,um,50,0", "Out1=1,ScanAxis1,Y-Axis,um,50,0", "Out2=2,ScanAxis2,Z-Axis,um,10,0",
          "Out3=4,AnalogOut0,Tip Potential,V,10,0", "Out4=8,DriveAmp,Drive Amplitude,V,1,0", "InCount=7",
          "In0=0,Channel0,Feedback,V,10,0", "In1=1,Channel1,ZOutput,um,10,0", "In2=2,Channel2,Channel2,V,10,0",
          "In3=3,LeverDC,LeverSig,um,8,0", "In4=4,LeverAmp,LeverAmp,V,10,0",
          "In5=5,LeverPhase,LeverPhase,\xB0,90,0", "In6=6,ADC2 Input,User Signal,V,10,0"})
        text += std::string(line) + "\r\n";
    return text;
}

// The owner's engine: registry, factory (the simulator's link), network and the five blocks.
class CEngine
{
public:
    CEngine()
    {
        m_net = std::make_unique<CFxNet>();
        GetTessaroApp()->SetFxNet(m_net.get());
        m_registry.Register(&m_factory);
        for (DWORD kind : {0x10105u, 0x10101u, 0x10104u, 0x10102u, 0x10106u}) {
            CFxBlock* block = m_registry.CreateBlock(kind);
            m_blocks.push_back(block);
            m_net->AddBlock(block);
        }
    }
    ~CEngine()
    {
        m_net->StopAll();
        for (DWORD kind : {0x10105u, 0x10106u, 0x10102u, 0x10104u, 0x10101u})
            m_net->RemoveBlock(m_net->FindBlock(kind));
        GetTessaroApp()->SetFxNet(nullptr);
        m_net.reset();
        for (auto it = m_blocks.begin() + 1; it != m_blocks.end(); ++it)
            delete *it;
        delete m_blocks.front();   // MeassureSystem last
        m_registry.Unregister(&m_factory);
    }

    CFxNet* Net() const { return m_net.get(); }
    CFxBlock* Block(DWORD kind) const { return m_net->FindBlock(kind); }
    bool Idle()
    {
        auto* link = dynamic_cast<CST9Device*>(m_factory.GetDevice());
        return link && link->IsIdle() && link->GetQueuedCount() == 0;
    }

private:
    CFxBlockFactory m_factory;
    CFxBlockRegistry m_registry;
    std::unique_ptr<CFxNet> m_net;
    std::vector<CFxBlock*> m_blocks;
};

void BM_EngineRun(benchmark::State& state)
{
    UseManualClock();
    WriteFileBytes("dfm.tqh", CalibrationFile());
    CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct)
        .SetString("Calibrations", "DFM", GetAbsolutePath(CString("dfm.tqh")));
    GetTessaroApp()->ReadSettings();

    double simulatedMs = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        const DWORD clockStart = GetTickCount();
        const auto wallStart = std::chrono::steady_clock::now();
        {
            CEngine engine;
            CFxBlock* scan = engine.Block(CFxBlock::kTipScan);
            CFxBlock* spectroscopy = engine.Block(CFxBlock::kSpectroscopy);
            CEventCount frames(scan, CTipScan::EventScanFinished);
            CEventCount runs(spectroscopy, CSpectroscopy::EventSpectroscopyFinished);
            engine.Net()->StartAll();
            bool ok = RunUntil([&] { return engine.Net()->IsReady() && engine.Idle(); }, 60000);

            scan->SetValue(CTipScan::ParamDatapoints, CFxValue(CVector3(128, 128, 0)));
            scan->SetValue(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
            ok = ok && RunUntil([&] { return engine.Idle(); }, 10000);
            scan->Trigger(CTipScan::CmdStartFrameUp);
            ok = ok && RunUntil([&] { return frames.Get() > 0 && engine.Idle(); }, 600000);

            spectroscopy->SetValue(CSpectroscopy::ParamSpecPosFrom, CFxValue(CVector3(-10, 0, 0)));
            spectroscopy->SetValue(CSpectroscopy::ParamSpecPosTo, CFxValue(CVector3(10, 0, 0)));
            spectroscopy->SetValue(CSpectroscopy::ParamSpecPoints, CFxValue(3L));
            spectroscopy->SetValue(CSpectroscopy::ParamAverages, CFxValue(2L));
            ok = ok && RunUntil([&] { return engine.Idle(); }, 10000);
            spectroscopy->Trigger(CSpectroscopy::CmdStartSpectroscopy);
            ok = ok && RunUntil([&] { return runs.Get() > 0 && engine.Idle(); }, 600000);
            if (!ok) {
                state.SkipWithError("the run did not come to its end");
                break;
            }
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        simulatedMs += static_cast<double>(GetTickCount() - clockStart);
        GetTessaroApp()->PumpMessages();
    }
    state.counters["simulated_s"] =
        state.iterations() > 0 ? simulatedMs / 1000.0 / static_cast<double>(state.iterations()) : 0.0;
    ReportGoal(state, "sim_per_wall", wallSeconds > 0.0 ? simulatedMs / 1000.0 / wallSeconds : 0.0, EGoal::kAtLeast, 100.0);
}
BENCHMARK(BM_EngineRun)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    // Settings, calibration and parameter files in a folder of their own.
    CTempEnvironment environment;
    return RunBenchmarksOnStartedApp(argc, argv);
}
