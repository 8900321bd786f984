// A frame of 'L' blocks from electronics played on a pseudo-terminal, through the serial
// transport and the device link into the TipScan block's data set, with the scan fit of a
// Pomfit calibration while the loop runs. The line is real: the test waits for the kernel and
// the port's thread, so it lives with the wire-level tests and not in the manual-clock suite of
// instrument control.
#include "tests/control/MeassureSystemFixture.h"
#include "tests/control/TipScanFixture.h"

#include "comm/DeviceCodeTable.h"
#include "comm/ST9Device.h"
#include "control/FeedbackControl.h"
#include "control/TipScan.h"
#include "tests/support/PtyPair.h"
#include "tests/support/app/FakeElectronics.h"

using namespace msys;

namespace
{
using CAnswer = CFakeElectronics::CAnswer;

constexpr int kPoints = 64;
constexpr int kLines = 4;
// Bits 0 to 2 are set, which is why Samples() supplies three values for every point.
constexpr int kMask = 7;

// Brings the whole engine up on the line before each test, with a calibration that has a scan fit,
// and checks that both are really in use. The electronics answer from a script, so a test
// registers its frame before it triggers the scan.
class TipScanSerialTest : public CEngineFixture
{
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The calibration file and the port name must be in the settings before StartAll(), as the
        // start-up uses both.
        CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
        WriteFileBytes("pomfit.tqh",
                       Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=DFM", "SerialNo=T1", "ScanFit=Pomfit",
                              "ScanCorrA=0.000005", "ScanCorrG=0.000000001", "OutCount=3",
                              "Out0=0,ScanAxis0,X-Axis,um,50,0", "Out1=1,ScanAxis1,Y-Axis,um,50,0",
                              "Out2=2,ScanAxis2,Z-Axis,um,10,0", "InCount=3", "In0=0,Channel0,Feedback,V,10,0",
                              "In1=1,Channel1,ZOutput,um,10,0", "In2=2,Channel2,Channel2,V,10,0"}));
        settings.SetString("Calibrations", "DFM", Cwd("pomfit.tqh"));
        m_pty = std::make_unique<CPtyPair>();
        m_fe = std::make_unique<CFakeElectronics>(*m_pty);
        m_fe->WatchPortOf([this] { return dynamic_cast<CST9Device*>(system ? system->GetDevice() : nullptr); });
        ASSERT_TRUE(settings.SetString("Serial", "Device1", m_pty->GetSlavePath().c_str()));
        m_fe->On(109, CAnswer().Value(109, "10000000").Done())
            .On(93, CAnswer().Value(93, "7").Done())
            .On(CFakeElectronics::kAnyCode, CAnswer().Done());

        system = dynamic_cast<CMeassureSystem*>(Block(CFxBlock::kMeassureSystem));
        scan = dynamic_cast<CTipScan*>(Block(CFxBlock::kTipScan));
        ASSERT_NE(system, nullptr);
        ASSERT_NE(scan, nullptr);
        // 1 stands for the serial line here, not for the simulator.
        system->SetSimulation(1);
        Net()->StartAll();
        m_fe->Advance(3000);
        ASSERT_TRUE(Net()->IsReady());
        // A failed start on the line falls back to the simulator and still gets ready, so
        // IsReady() alone would not show that the line is in use.
        ASSERT_FALSE(App().IsSimulating());
        // Shows that the Pomfit file written above was picked up.
        ASSERT_EQ(system->GetCalibration()->GetScanFit(), 1);
    }

    void TearDown() override
    {
        // The engine must let go of the line before the electronics and then the terminal are
        // destroyed.
        TearDownEngine();
        m_fe.reset();
        m_pty.reset();
        CEngineFixture::TearDown();
    }

    void Set(int id, const CFxValue& value) { scan->SetValue(id, value); }

    // The samples of one line: error, Z and channel 2 per point, each different along the line.
    static std::vector<SHORT> Samples(int line, int direction)
    {
        std::vector<SHORT> values;
        for (int i = 0; i < kPoints; ++i) {
            // All three series must fit a SHORT. With i up to 63 and lines from -2 to 1, this one
            // runs from -20026 to 24113.
            values.push_back(static_cast<SHORT>(i * 700 - 20000 + line * 13));
            // The only series that depends on the direction, so mixed-up forward and backward rows
            // show here. The remainder keeps its sign: line -2, direction 0, point 0 gives -62 -
            // 1000 = -1062.
            values.push_back(static_cast<SHORT>(((i * 97 + line * 31 + direction * 7) % 2000) - 1000));
            values.push_back(static_cast<SHORT>(i * 40 - 1200));
        }
        return values;
    }

public:
    // Public because the test bodies are in derived classes, where
    // &TipScanSerialTest::OnScanFinished would not compile for a protected member.
    void OnScanFinished(CEventInfo*) { ++m_finished; }

protected:
    std::unique_ptr<CPtyPair> m_pty;
    std::unique_ptr<CFakeElectronics> m_fe;
    int m_finished = 0;
    // Both blocks are looked up in the engine's network and are not deleted here; they must not be
    // used after TearDownEngine().
    CMeassureSystem* system = nullptr;
    CTipScan* scan = nullptr;
};

TEST_F(TipScanSerialTest, AFrameOfLineBlocksIsStoredAsConverted)
{
    Net()->FindBlock(CFxBlock::kFeedbackControl)->SetValue(CFeedbackControl::ParamFeedbackMode, CFxValue(0L));
    Set(CTipScan::ParamAutoZMode, CFxValue(0L));
    Set(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
    Set(CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kLines, 0)));
    // Both directions are measured, which gives the ForwardScan and the BackwardScan channel
    // checked below.
    Set(CTipScan::ParamMeasureMask, CFxValue(3L));
    Set(CTipScan::ParamSampleMask, CFxValue(static_cast<long>(kMask)));
    Set(CTipScan::ParamCh2Gain, CFxValue(2L));
    m_fe->Advance(500);

    CAnswer frame;
    // Line numbers on the wire are centred on zero: four lines run from -2 to 1, each sent as
    // direction 0 and then 1.
    for (int line = -kLines / 2; line < kLines / 2; ++line) {
        for (int direction : {0, 1})
            frame.ScanLine(direction, line, kMask, kPoints, Samples(line, direction));
    }
    m_fe->On(CTipScan::kCodeDoFrame, frame.Done());
    scan->Trigger(CTipScan::CmdStartFrameUp);
    // Waits at most 100 steps of 100 ms, so a frame that never ends fails the next assertion
    // instead of hanging the test.
    for (int i = 0; i < 100 && scan->GetFrameState() != CTipScan::FrameIdle; ++i)
        m_fe->Advance(100);
    ASSERT_EQ(scan->GetFrameState(), CTipScan::FrameIdle);
    EXPECT_EQ(m_fe->CountCommands(CTipScan::kCodeDoFrame), 1);

    const CScanHeadCalibration* calibration = system->GetCalibration();
    CDataSet* data = scan->GetDataSet();
    for (int line = -kLines / 2; line < kLines / 2; ++line) {
        for (int direction : {0, 1}) {
            SCOPED_TRACE("line " + std::to_string(line) + " direction " + std::to_string(direction));
            const std::vector<SHORT> samples = Samples(line, direction);
            // The expected rows are worked out from the same samples that were sent, using the
            // calibration the system has loaded.
            const STopographyRow expected = ExpectedRows(*scan, calibration, line, direction == 0, samples, kMask);
            // The fit changes what is stored.
            ASSERT_NE(expected.rows[1], ExpectedRows(*scan, nullptr, line, direction == 0, samples, kMask).rows[1]);
            const int channel = data->FindChannel(direction == 0 ? "ForwardScan" : "BackwardScan");
            // Turns the centred line number into a buffer row: -2 becomes 0 and 1 becomes 3.
            const WORD row = static_cast<WORD>(line + kLines / 2);
            for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
                const CDataBuffer* buffer = data->GetBuffer(channel, frameIndex);
                ASSERT_NE(buffer, nullptr);
                // Compares the stored bytes of the whole row at once, for each of the three
                // sampled channels.
                EXPECT_EQ(std::vector<signed char>(buffer->GetLine(row), buffer->GetLine(row) + kPoints),
                          expected.rows[frameIndex])
                    << "frame " << frameIndex;
            }
        }
    }
}

// A gain change interrupts the frame; the stop that follows ends it: the interruption's abort,
// the writes, the stop's abort and the end of the scan, every job answered, and the frame is
// not sent again.
TEST_F(TipScanSerialTest, AStopRightAfterAChangeEndsTheFrameOnTheLine)
{
    using SHostMessage = CFakeElectronics::SHostMessage;
    Set(CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kLines, 0)));
    Set(CTipScan::ParamMeasureMask, CFxValue(3L));
    Set(CTipScan::ParamSampleMask, CFxValue(static_cast<long>(kMask)));
    m_fe->Advance(500);

    // Lines 200 ms apart; an abort drops the rest and ends the frame.
    CAnswer frame;
    // Eight blocks at 200 ms make a frame of 1600 ms, long enough to be caught in the middle.
    for (int line = -kLines / 2; line < kLines / 2; ++line)
        for (int direction : {0, 1})
            frame.After(200).ScanLine(direction, line, kMask, kPoints, Samples(line, direction));
    m_fe->On(CTipScan::kCodeDoFrame, frame.Done()).OnAbort(CAnswer().Done(), true);
    const CEventListener onFinished(this, &TipScanSerialTest::OnScanFinished);
    scan->Subscribe(CTipScan::EventScanFinished, onFinished);

    scan->Trigger(CTipScan::CmdStartScanning);
    // After 450 ms two of the eight blocks are due, so the gain change below meets a frame that is
    // still running.
    m_fe->Advance(450);
    ASSERT_EQ(scan->GetFrameState(), CTipScan::FrameUp);
    // From here on the record holds only what the change and the stop cause; the command that
    // started the frame is gone.
    m_fe->ClearReceived();
    Set(CTipScan::ParamChRegOutGain, CFxValue(1L));
    // Waits until the abort has really reached the electronics, so that the stop comes after the
    // interruption and not together with it.
    ASSERT_TRUE(m_fe->RunUntil([this] { return m_fe->CountAborts() == 1; }));
    // The stop's abort meets a write, which answers for itself.
    m_fe->OnAbort(CAnswer());
    scan->Trigger(CTipScan::CmdStopScanning);
    // Checked before the clock moves on: the stop ends the scan at once, even though jobs are
    // still to be answered on the line.
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(scan->GetFrameState(), CTipScan::FrameIdle);
    // Gives the writes, the second abort and the closing command time to be answered, and a frame
    // sent again by mistake time to show up.
    m_fe->Advance(3000);
    // The listener points to this fixture and a local object, so it is removed before either goes
    // away.
    scan->Unsubscribe(CTipScan::EventScanFinished, onFinished);

    std::vector<std::pair<int, std::string>> commands;
    for (const SHostMessage& message : m_fe->GetReceived())
        if (message.kind == SHostMessage::Command)
            commands.emplace_back(message.code, message.text);
    // The list is compared as a whole, so the absence of kCodeDoFrame proves that the interrupted
    // frame was not repeated.
    const std::vector<std::pair<int, std::string>> wanted = {
        {DeviceCode::kChannelSelect, "1"}, {DeviceCode::kChannelGain, "1"}, {CTipScan::kCodeInitPlane, ""}};
    EXPECT_EQ(commands, wanted);
    ASSERT_FALSE(m_fe->GetReceived().empty());
    // The abort has to go out ahead of the writes, which wait for the running frame to end.
    EXPECT_EQ(m_fe->GetReceived().front().kind, SHostMessage::Abort);
    EXPECT_EQ(m_fe->CountAborts(), 2);
    // Still 1 after the line has settled: the late answers must not report the end of the scan a
    // second time.
    EXPECT_EQ(m_finished, 1);
    EXPECT_TRUE(system->GetDevice()->IsIdle());
    EXPECT_TRUE(m_fe->GetFaults().empty());
}
} // namespace
