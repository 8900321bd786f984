// The reply path: bytes from the line cut into packets by the receive state machine and handed
// over, as the serial transport hands them over, to the device link on the engine's simulator
// transport, and from there to the reply handlers of all five blocks while a frame, a
// spectroscopy ramp or an approach runs on the simulator. The input's first byte picks the
// activity (its value modulo 3: a frame, a ramp, an approach); the rest arrives on the line in
// one read. Every input starts from the engine's start state (started and ready, the link
// idle), which is brought back after it.
#include "app/TessaroApp.h"
#include "comm/PacketAssembler.h"
#include "comm/SerialTransport.h"
#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "comm/ST9Device.h"
#include "comm/TargetSimulator.h"
#include "comm/TransportFactory.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/Spectroscopy.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "platform/Messages.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/VirtualTime.h"

#include <memory>
#include <string>

namespace
{
constexpr int kStartUpMs = 30000;
constexpr int kRunningMs = 300;
// Long enough for the link's wait on an attribute and on a sync to run out; a command's wait
// is far longer and is ended by the stop that follows.
constexpr int kAfterMs = CST9Device::kSyncTimeoutMs + 200;

// Until the device link has nothing to do; FALSE when that does not come.
bool WaitIdle(CFuzzEngine& engine, int maxMs = kStartUpMs)
{
    CDeviceLink* link = engine.Factory().GetDevice();
    return link && RunUntil([&] { return link->IsIdle() == TRUE; }, maxMs);
}

// The simulator the device link runs on, kept at hand to hand packets over on it.
class CSimulatorFactory : public CTransportFactory
{
public:
    std::unique_ptr<CTransportLayer> CreateSimulator() const override
    {
        auto simulator = std::make_unique<CTargetSimulator>();
        m_simulator = simulator.get();
        return simulator;
    }
    CTargetSimulator* Simulator() const { return m_simulator; }

private:
    mutable CTargetSimulator* m_simulator = nullptr;
};

CSimulatorFactory& Transports()
{
    static CSimulatorFactory* transports = new CSimulatorFactory;
    return *transports;
}

// The head type the electronics reported, as the MeassureSystem holds it.
LONG HeadType(CFuzzEngine& engine)
{
    CFxValue value(0L);
    return engine.Block(CFxBlock::kMeassureSystem)->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
}

LONG g_startHeadType = 0;

// Started once; ready and idle is the state every activity begins in.
CFuzzEngine& Engine()
{
    CFuzzEngine& engine = FuzzSharedEngine([] { return new CST9Device(&Transports()); });
    if (!engine.HasStartState()) {
        engine.Net().StartAll();
        FUZZ_CHECK(RunUntil([&] { return engine.Net().IsReady() == TRUE; }, kStartUpMs), "the engine did not get ready");
        FUZZ_CHECK(WaitIdle(engine), "the link did not come to rest after the start");
        g_startHeadType = HeadType(engine);
        engine.TakeStartState();
    }
    return engine;
}

// Bytes that reported another head type loaded that system: the electronics are asked for
// their head once more, as at the start, which loads their own system again.
void IdentifyAgain(CFuzzEngine& engine)
{
    if (HeadType(engine) == g_startHeadType)
        return;
    engine.Factory().GetDevice()->ReadAttribute(DeviceCode::kHeadTyp, 0, -1);
    FUZZ_CHECK(RunUntil([&] { return engine.Net().IsReady() == TRUE && engine.Factory().GetDevice()->IsIdle() == TRUE; },
                        kStartUpMs),
               "the engine did not get ready after asking for the head again");
    FUZZ_CHECK(HeadType(engine) == g_startHeadType, "the electronics' own head type did not come back");
}

// One activity with the bytes handed over while it runs, then every activity stopped.
void HandOver(CFuzzEngine& engine, int activity, const uint8_t* data, size_t size)
{
    CTargetSimulator* simulator = Transports().Simulator();
    FUZZ_CHECK(simulator != nullptr, "no simulator");

    switch (activity) {
    case 0: engine.Block(CFxBlock::kTipScan)->Trigger(CTipScan::CmdStartFrameUp); break;
    case 1: engine.Block(CFxBlock::kSpectroscopy)->Trigger(CSpectroscopy::CmdStartSpectroscopy); break;
    default: engine.Block(CFxBlock::kTipApproach)->Trigger(CTipApproach::CmdStartApproach); break;
    }
    RunFor(kRunningMs);

    // One read from the line, handed over packet by packet; a packet's handlers run before the
    // next one is cut, as with the serial transport.
    CPacketAssembler assembler(CSerialConfig().maxRxSize);
    for (size_t done = 0; done < size;) {
        CPacketAssembler::Result result = CPacketAssembler::NoEvent;
        done += assembler.Feed(data + done, size - done, result);
        if (result == CPacketAssembler::PacketReceived && assembler.GetRxLength() > 0) {
            const BYTE* packet = assembler.GetRxData();
            simulator->PostBinaryReply(packet[0], packet + 1, assembler.GetRxLength() - 1);
        }
    }
    RunFor(kAfterMs);

    engine.Block(CFxBlock::kTipScan)->Trigger(CTipScan::CmdStopScanning);
    engine.Block(CFxBlock::kSpectroscopy)->Trigger(CSpectroscopy::CmdStopSpectroscopy);
    engine.Block(CFxBlock::kTipApproach)->Trigger(CTipApproach::CmdStopMoving);
    FUZZ_CHECK(RunUntil([&] { return engine.Net().IsReady() == TRUE; }, kStartUpMs), "the engine did not get ready again");
    // The stop has ended the frame, also one that waited for newer jobs: none is left to
    // resume.
    CDeviceLink* link = engine.Factory().GetDevice();
    auto* device = dynamic_cast<CST9Device*>(link);
    FUZZ_CHECK(device && device->HasInterruptedJob() == FALSE, "a frame waits to be sent again after the stop");
    // An approach goes on polling the electronics after its stop: what is left of the
    // activity's jobs goes, as closing the link would drop it.
    const bool dropped = !WaitIdle(engine, kAfterMs);
    if (dropped) {
        link->FlushQueue();
        link->EndCurrentJob(TRUE);
    }
    // The simulator may still run a job the link no longer waits for (dropped here, or ended by
    // a job-done among the bytes): aborted, it ends with a reply of its own. That reply, and the
    // one to a dropped command, has to come now, or it would end the next job sent.
    const bool running = simulator->IsRunning() == TRUE;
    if (running) {
        link->Abort();
        FUZZ_CHECK(RunUntil([&] { return simulator->IsRunning() == FALSE; }, kAfterMs),
                   "the simulator did not end its job on the abort");
    }
    if (dropped || running)
        RunFor(CTargetSimulator::ReplyDelayMs);
    FUZZ_CHECK(WaitIdle(engine, kAfterMs), "the link did not come to rest after the activity");
    IdentifyAgain(engine);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TessaroApp& app = FuzzStartApplication();
    CFuzzEngine& engine = Engine();
    FuzzClearWorkFolder();
    const int activity = data[0] % 3;
    HandOver(engine, activity, data + 1, size - 1);
    app.DiscardMessages();
    // Set back now, so that what the input left behind is found with that input.
    engine.Reset();
    static const char* const kActivities[] = {"a frame", "a ramp", "an approach"};
    FuzzNote(std::string("handed over during ") + kActivities[activity]);
    FuzzClearWorkFolder();
    return 0;
}
