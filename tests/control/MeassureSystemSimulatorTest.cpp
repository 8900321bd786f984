// The start-up on the factory's own link and the electronics simulator, seen in the trace.
#include "tests/control/MeassureSystemFixture.h"

#include "app/EventTraceDlg.h"
#include "core/AppServices.h"
#include "platform/Clock.h"
#include "tests/support/MessageBoxResponder.h"

using namespace msys;

namespace
{
// No recording link exists here, so m_link stays null and the fixture's reply and job helpers
// cannot be used. What goes to the device is read from the trace window instead; m_log holds just
// the block's notices and the probe's lines.
class MeassureSystemSimulatorTest : public CMeassureSystemFixture
{
protected:
    bool UseRecordingLink() const override { return false; }

    void SetUp() override
    {
        // The tracing switch has to be in the registry before ReadSettings below takes it over;
        // without it there would be no traffic to compare.
        Registry().SetInt("Application", "Tracing", 1);
        CMeassureSystemFixture::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be checked
        // before the engine is used.
        if (HasFatalFailure())
            return;
        App().ReadSettings();
        // Lines traced while the engine was built would otherwise stand ahead of the start-up's
        // own.
        App().GetTraceWindow()->Clear();
        AddProbe();
    }

    // The probe's section comes last and open-ended, so each test supplies its contents.
    // HeadType=4 differs on purpose from the simulator's head 7: being read only, it must not win.
    void WriteDefaults(const std::string& probeSection)
    {
        WriteFileBytes("Default_DFM.tqs",
                       Lines({"[ScanConfig]", "FxNetwork=StandartFxNet", "[StandartFxNet]", "FxBlockCount=2",
                              "FxBlock0=65797", "FxBlock1=131073", "[FxBlock0-65797]", "AOut0=D[2]*[V]",
                              "DOut1=B[1]*[]", "VideoSideLight=D[50]*[%]", "SPMMode=L[3]*[]", "HeadType=L[4]*[]",
                              "[FxBlock1-131073]"}) +
                           probeSection);
    }

    // Started, and the simulator's jobs run to their end.
    void StartAndRun()
    {
        Start();
        // Many small steps rather than one large one, so that a job started by the end of another
        // still finds clock steps left to run in.
        for (int i = 0; i < 100; ++i)
            AdvanceClock(10);
    }

    std::vector<std::string> Traffic() const
    {
        std::vector<std::string> lines;
        for (const CEventTraceDlg::SLine& line : App().GetTraceWindow()->GetLines()) {
            // Only these two trace classes are kept, so the traffic can be compared as one exact
            // list.
            if (line.traceClass == 2 || line.traceClass == 4)
                lines.push_back(line.text.GetString());
        }
        return lines;
    }

    CString InputName(int id)
    {
        CSignal signal;
        return m_system->GetCalibration()->GetInputSignal(signal, id).GetDisplayName().GetCString();
    }
};

// The device gets identified first, then the files are loaded, and only then is everything
// written, once and with the loaded values: 2 V as 6553, 50 % light as 2969, mode 3 on head 7 as
// mask 5. AxisSelect(1) is the probe's write, after the block's own because the probe joined the
// network later.
TEST_F(MeassureSystemSimulatorTest, StartAllIdentifiesLoadsAndWritesEverythingOnce)
{
    WriteFileBytes("dfm.tqh", CalibrationFile("DFM", "5"));
    Registry().SetString("Calibrations", "DFM", Cwd("dfm.tqh"));
    WriteDefaults(Lines({"Long=L[5]*[]"}));

    StartAndRun();
    EXPECT_EQ(Traffic(),
              (std::vector<std::string>{
                  "Attr: SerialNr()", "Attr: HeadTyp()", "Attr: AuxOutSelect(0)", "Attr: AuxOutValue(0)",
                  "Attr: AuxOutSelect(1)", "Attr: AuxOutValue(1)", "Attr: AuxOutSelect(2)", "Attr: AuxOutValue(0)",
                  "Attr: GapVoltage(6553)", "Attr: SFM_ABOffset(0)", "Attr: WorkMode(8)", "Attr: SFM_ChSwitchMask(5)",
                  "Attr: VideoInSelect(0)", "Attr: SensorLight(2969)", "Attr: AxisSelect(1)",
                  "Cmd : SyncLoadDefault(0)", "Attr: SerialNr()"}));
    EXPECT_TRUE(InOrder(m_log, {"N1011(0)", "N1006", "N1003(6)", "Probe: Load FxBlock1-131073", "N1007"}));
    EXPECT_EQ(CountOf(m_log, "N1006"), 1u);
    EXPECT_EQ(CountOf(m_log, "N1007"), 1u);
    EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 7);
    EXPECT_EQ(m_system->GetSystemName(), "DFM");
    EXPECT_EQ(m_system->GetCalibrationFile(), Cwd("dfm.tqh"));
    CSignal z;
    EXPECT_EQ(m_system->GetCalibration()->GetOutputSignal(z, 2).GetFullScaleValue(), 5.0);
    EXPECT_EQ(InputName(0), "LeverAmp");
    EXPECT_TRUE(App().IsSimulating());
    // Read back from the device, which shows that the simulator took the value and not just that
    // it was traced.
    EXPECT_EQ(m_system->GetDevice()->ReadAttribute(60, 0, -1), 6553);

    // Stopped and started again: connected, no second identification.
    App().GetTraceWindow()->Clear();
    m_log.clear();
    Net()->StopAll();
    StartAndRun();
    // A restart only disconnects and connects the blocks, in network order. No section is loaded
    // again and nothing is sent, so the device keeps its state.
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1002", "Probe: Disconnect", "N1001", "Probe: Connect"}));
    EXPECT_TRUE(Traffic().empty());
}

// With no calibration registered for the head, the start falls back to uncal.tqh in the
// application folder, which is missing here too. That gives a single error notice, and the start
// goes on to N1007.
TEST_F(MeassureSystemSimulatorTest, MissingCalibrationIsReportedAndTheSystemStillGetsReady)
{
    StartAndRun();
    ASSERT_EQ(m_calibrationErrors.size(), 1u);
    EXPECT_EQ(m_calibrationErrors[0], "Load error:\nInvalid calibration file: '" + App().GetAppDirectory() +
                                          "/uncal.tqh'!\nPlease reload calibration file.");
    EXPECT_EQ(m_system->GetCalibrationFile(), "unknown");
    EXPECT_EQ(CountOf(m_log, "N1007"), 1u);
}

TEST_F(MeassureSystemSimulatorTest, RefusedSectionShowsOneBoxWhileTheLinkRunsOn)
{
    WriteDefaults(Lines({"Version=2", "Long=L[5]*[]"}));
    CMessageBoxResponder boxes;
    // The clock runs on while the box is open, so link events arrive in the middle of the loading.
    // They must not begin the identification or the loading a second time, hence the counts of one
    // below.
    boxes.SetWhileShown([] { AdvanceClock(50); });
    StartAndRun();
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, FileVersionMessage(2, "FxBlock"));
    EXPECT_EQ(CountOf(m_log, "N1006"), 1u);
    EXPECT_EQ(CountOf(m_log, "N1007"), 1u);
    // Only the probe's section was refused; the block's own, with SPMMode 3, is still applied.
    EXPECT_EQ(GetLong(CMeassureSystem::ParamSPMMode), 3);
}
} // namespace
