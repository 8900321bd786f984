// Outputs, light and converters of the update cycle; the mode rules, the channel mask and the
// input mapping; changed signals; the "Global" info.
#include "tests/control/MeassureSystemFixture.h"

#include "core/DataSet.h"

#include <cmath>
#include <limits>

using namespace msys;

namespace
{
// One parameter write, applied in list order by the table test, so a case can first bring the
// block into a state and then make the change it is about.
struct SSet
{
    int id;
    CFxValue value;
};

// The cases compare the log as text. "Write(code,value)" lines come from the recording link and
// "N<id>(parameter)" lines from the block's notices, so one comparison covers both the device
// values and their order relative to the notices.
class MeassureSystemOutputsTest : public CMeassureSystemFixture
{
protected:
    // Replaces the calibration signal behind parameter 1 (device code 60). The ratio of full scale
    // to device code changes at once, so a started block may write again from inside this call.
    void SetOutput4(double fullScale, double zero = 0.0)
    {
        m_system->GetCalibration()->UpdateOutputSignal(4, CSignal(4, "AnalogOut0", "Tip Potential", "V", fullScale, zero));
    }

    // Reads the name through the calibration, where the block's input mapping ends up, so a
    // changed mapping shows here without a look at the block itself.
    CString InputName(int id)
    {
        CSignal signal;
        return m_system->GetCalibration()->GetInputSignal(signal, id).GetDisplayName().GetCString();
    }
};

// The whole log is compared, so an extra write, a missing notice or a notice ahead of its write
// fails the case. Analog outputs scale to 32767: 1 V of 10 V gives 3276.7, written as 3277, and 12
// V is limited to 32767. Digital outputs need two writes, the selection (88) before the value
// (89).
TEST_F(MeassureSystemOutputsTest, SetsWriteExactlyTheChangedDeviceValues)
{
    struct SCase
    {
        const char* name;
        std::vector<SSet> sets;
        std::vector<std::string> expected;
    };
    // The 1 V case sets 0 first so that the step to 1 V is a change whatever value the defaults
    // hold. Light values do not start at zero: p percent becomes 45 + 0.55 * p percent of 4095, so
    // 0 % gives 1842.75, written as 1843, and 50 % gives 2968.9, written as 2969.
    const SCase cases[] = {
        {"AOut0 beyond full scale", {{1, CFxValue(12.0)}}, {"Write(60,32767)", "N1003(1)"}},
        {"AOut0 1 V", {{1, CFxValue(0.0)}, {1, CFxValue(1.0)}},
         {"Write(60,0)", "N1003(1)", "Write(60,3277)", "N1003(1)"}},
        {"AOut0 below full scale", {{1, CFxValue(-12.0)}}, {"Write(60,-32767)", "N1003(1)"}},
        {"AOut1 a plain fraction", {{2, CFxValue(0.5)}}, {"Write(112,16384)", "N1003(2)"}},
        {"top light on the top camera",
         {{14, CFxValue(1L)}, {16, CFxValue(50.0)}},
         // 100 % comes back from 4095 a hair below 100: the top light takes that value too.
         {"Write(132,1)", "N1003(14)", "N1003(16)", "Write(134,2969)", "N1003(16)"}},
        {"top light on the side camera", {{16, CFxValue(50.0)}}, {"N1003(16)"}},
        {"side light", {{17, CFxValue(50.0)}}, {"Write(134,2969)", "N1003(17)"}},
        {"light of 0 %", {{17, CFxValue(0.0)}}, {"Write(134,1843)", "N1003(17)"}},
        {"video input out of range", {{14, CFxValue(5L)}}, {"N1003(14)"}},
        {"digital output 1", {{4, CFxValue(true)}}, {"Write(88,1)", "Write(89,1)", "N1003(4)"}},
        {"digital output 2", {{5, CFxValue(true)}}, {"Write(88,2)", "Write(89,1)", "N1003(5)"}},
        {"read-only id", {{10, CFxValue(5L)}}, {}},
    };
    // The loading flag has to be cleared first, since sets made while loading are announced but
    // not written.
    StartReady();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the defaults, so no value of the case before can turn a set into
        // a non-change. The log is emptied afterwards because the reset may log lines of its own.
        m_system->LoadDefaults();
        m_log.clear();
        for (const SSet& set : c.sets)
            Set(set.id, set.value);
        EXPECT_EQ(m_log, c.expected);
    }
}

// A parameter keeps the value its rounded device code stands for, not the number passed in.
// Setting 1 V gives code 3277 and reads back as about 1.00009 V. Reading a value and setting it
// again must reach the same code, or values would creep with each round trip.
TEST_F(MeassureSystemOutputsTest, ParametersHoldWhatTheElectronicsReceiveWithoutDrift)
{
    StartReady();
    Set(1, CFxValue(12.0));
    EXPECT_DOUBLE_EQ(GetDouble(1), 10.0);

    Set(1, CFxValue(1.0));
    EXPECT_DOUBLE_EQ(GetDouble(1), 3277.0 / 32767.0 * 10.0);
    m_log.clear();
    // Both 1.0 and the read-back 1.00009 round to code 3277, which the device already has, so no
    // write may follow. Notices are filtered out because only the link traffic matters here.
    Set(1, CFxValue(1.0));
    Set(1, Get(1));
    EXPECT_EQ(Without(m_log, "N"), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(GetDouble(1), 3277.0 / 32767.0 * 10.0);

    Set(14, CFxValue(1L));
    Set(16, CFxValue(50.0));
    // The light curve solved backwards: 2969 of 4095 is 72.503 %, less 45 is 27.503, divided by
    // 0.55 is about 50.005 %.
    const double light = (2969.0 * 100.0 / 4095.0 - 45.0) / 0.55;
    EXPECT_DOUBLE_EQ(GetDouble(16), light);
    m_log.clear();
    // Repeated so that a rounding error adding up from one round trip to the next would show.
    for (int i = 0; i < 5; ++i)
        Set(16, Get(16));
    EXPECT_EQ(Without(m_log, "N"), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(GetDouble(16), light);
}

// With full scale equal to zero the span is 0 and the usual scaling would divide by it. The
// expected result depends only on the side: above goes to the upper limit, below to the lower one,
// and the point itself to 0. The value read back must still be a number.
TEST_F(MeassureSystemOutputsTest, EqualFullScaleAndZeroGiveDefinedWrites)
{
    StartReady();
    SetOutput4(10.0, 10.0);
    const struct
    {
        double volts;
        const char* write;
    } cases[] = {{11.0, "Write(60,32767)"}, {9.0, "Write(60,-32767)"}, {10.0, "Write(60,0)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volts);
        m_log.clear();
        Set(1, CFxValue(c.volts));
        EXPECT_EQ(CountOf(m_log, c.write), 1u);
        EXPECT_FALSE(std::isnan(GetDouble(1)));
    }
}

// Loading holds back the writes but not the notices, so listeners stay current while the device
// gets the final state in one resend. Both conditions are needed: a resend request during loading
// writes nothing, and clearing the flag alone is not what the test relies on.
TEST_F(MeassureSystemOutputsTest, SetsWhileLoadingAreAnnouncedAndWrittenByTheResend)
{
    StartReady();
    Net()->SetLoading(TRUE);
    Set(1, CFxValue(2.0));
    Set(4, CFxValue(true));
    Set(17, CFxValue(50.0));
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1003(1)", "N1003(4)", "N1003(17)"}));

    // The auxiliary output goes out at once, whatever the flag.
    m_log.clear();
    // This output is not kept as a parameter: the later resend covers selections 0 to 2 and does
    // not repeat selection 3.
    m_system->SetAuxOutput(3, 7);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Write(88,3)", "Write(89,7)"}));

    m_log.clear();
    m_link->RequestResend();
    EXPECT_EQ(m_log, (std::vector<std::string>{"RequestResend", "Resend ready=0"}));

    Net()->SetLoading(FALSE);
    m_log.clear();
    m_link->RequestResend();
    // Compared as a whole because the order counts: each selection (88) precedes its value (89). 2
    // V of 10 V is 6553.4, written as 6553, and the digital output set above appears as value 1
    // under selection 1.
    EXPECT_EQ(m_log, (std::vector<std::string>{"RequestResend", "Resend ready=1", "Write(88,0)", "Write(89,0)",
                                               "Write(88,1)", "Write(89,1)", "Write(88,2)", "Write(89,0)",
                                               "Write(60,6553)", "Write(112,0)", "Write(115,11)", "Write(111,0)",
                                               "Write(132,0)", "Write(134,2969)"}));
}

TEST_F(MeassureSystemOutputsTest, NoLinkNoNetworkNoWrites)
{
    // Not started: no link bound; the parameters still follow.
    Set(1, CFxValue(1.0));
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1003(1)"}));
    m_system->SetAuxOutput(1, 1);
    m_system->ReadCpuAdcs(1);
    EXPECT_EQ(m_system->ConfigurePort(), -1);
    EXPECT_EQ(m_system->Trigger(CMeassureSystem::CmdReadSensorStatus), 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1003(1)"}));
}

// Each row: head type, SPMMode and EnableAIn2 set, FeedbackControl's ForceModCh2Signal; then
// SPMMode, WorkMode, EnableAIn2, the mask the resend writes and the display names inputs 0 and 2
// take.
TEST_F(MeassureSystemOutputsTest, ModeRulesMaskAndMappingFollowHeadAndMode)
{
    // The first four fields are the input of a row, the rest what must come out. The mode has two
    // fields because a head may turn a requested mode into another one.
    struct SCase
    {
        const char* head;
        LONG spmMode;
        bool enableAIn2;
        LONG forceMod;
        LONG expectedMode;
        LONG workMode;
        LONG expectedAIn2;
        LONG mask;
        const char* input0;
        const char* input2;
    };
    // With head 7, mode 5 becomes 3 when the second input is enabled, but stays 5 without it,
    // where ForceModCh2Signal moves the mask from 3 to 11 and input 2 from LeverAmp to LeverPhase.
    // In the rows of heads 6 and 7, mask bit 4 goes with "User Signal" on input 2 and bit 8 with
    // "LeverPhase" there.
    const SCase cases[] = {
        {"0", 3, false, 0, 0, 11, 1, 0, "Feedback", "Channel2"},
        {"4", 3, true, 0, 2, 8, 0, 0, "Feedback", "Channel2"},
        {"6", 4, false, 0, 2, 8, 0, 7, "LeverSig", "User Signal"},
        {"6", 3, true, 0, 3, 8, 0, 5, "LeverAmp", "User Signal"},
        {"7", 2, false, 0, 2, 8, 0, 7, "LeverSig", "User Signal"},
        {"7", 1, false, 0, 2, 8, 0, 7, "LeverSig", "User Signal"},
        {"7", 3, false, 0, 3, 8, 0, 5, "LeverAmp", "User Signal"},
        {"7", 4, false, 0, 4, 8, 0, 9, "LeverAmp", "LeverPhase"},
        {"7", 5, true, 0, 3, 8, 1, 5, "LeverAmp", "User Signal"},
        {"7", 5, false, 0, 5, 8, 0, 3, "LeverSig", "LeverAmp"},
        {"7", 5, false, 1, 5, 8, 0, 11, "LeverSig", "LeverPhase"},
        {"7", 6, false, 0, 6, 8, 0, 2, "LeverPhase", "LeverAmp"},
        {"7", 6, true, 0, 6, 8, 1, 6, "LeverPhase", "User Signal"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("head ") + c.head + " mode " + std::to_string(c.spmMode) + " AIn2 " +
                     std::to_string(c.enableAIn2) + " ForceMod " + std::to_string(c.forceMod));
        // A new engine per row, since the results depend on head, mode and input together and
        // leftovers would mix in. The feedback peer is added afterwards, because rebuilding drops
        // the peers.
        Rebuild();
        CFakeFeedback* feedback = AddFeedback();
        feedback->forceModCh2Signal = c.forceMod;
        Start();
        Value(93, c.head);
        // The input enable is set before the mode, so the mode rules already see it when the mode
        // is chosen.
        Set(18, CFxValue(c.enableAIn2));
        Set(15, CFxValue(static_cast<long>(c.spmMode)));
        EXPECT_EQ(GetLong(15), c.expectedMode);
        EXPECT_EQ(GetLong(11), c.workMode);
        EXPECT_EQ(GetLong(18), c.expectedAIn2);

        m_log.clear();
        m_link->RequestResend();
        for (int code : {88, 89, 60, 112, 115, 111, 132, 134}) {
            const auto writes = std::count_if(m_log.begin(), m_log.end(), [code](const std::string& line) {
                return line.rfind("Write(" + std::to_string(code) + ",", 0) == 0;
            });
            // Codes 88 and 89 come three times, once for each of the selections 0 to 2; the others
            // come once.
            EXPECT_EQ(writes, code == 88 || code == 89 ? 3 : 1) << code;
        }
        EXPECT_EQ(CountOf(m_log, "Write(111," + std::to_string(c.mask) + ")"), 1u);
        EXPECT_EQ(InputName(0), c.input0);
        EXPECT_EQ(InputName(2), c.input2);
    }
}

// After the set the parameter holds 1.00009 V (code 3277 of 10 V). At 5 V full scale that is code
// 6554, while the plain 1 V would give 6553, so the value held is what gets rescaled.
TEST_F(MeassureSystemOutputsTest, NewOutputScaleKeepsThePhysicalValue)
{
    StartReady();
    Set(1, CFxValue(1.0));
    m_log.clear();
    SetOutput4(5.0);
    EXPECT_TRUE(InOrder(m_log, {"N1004(1)", "N1004(2)", "Write(60,6554)", "N1003(1)"}));
    EXPECT_EQ(CountOf(m_log, "Write(60,6554)"), 1u);
    EXPECT_NEAR(GetDouble(1), 1.00009, 1e-5);
    EXPECT_DOUBLE_EQ(GetDouble(1), 6554.0 / 32767.0 * 5.0);
    CString unit;
    EXPECT_EQ(m_system->GetUnit(unit, 1, 0), "V");
    EXPECT_EQ(m_system->GetUnit(unit, 17, 0), "%");
}

// Correction 2 with a set point of 5 V and correction 1 with -5 V both limit the output to 5 V. 7
// V would be code 22937; the limit gives 16383.5, written as 16384.
TEST_F(MeassureSystemOutputsTest, ChannelZeroCorrectionLimitsTheTipPotential)
{
    struct SCase
    {
        int ch0Corr;
        double setPoint;
    };
    for (const SCase c : {SCase{2, 5.0}, SCase{1, -5.0}}) {
        SCOPED_TRACE(c.ch0Corr);
        // Without a new engine the second case would start with 16384 already at the device, and
        // the expected write might not come.
        Rebuild();
        CFakeFeedback* feedback = AddFeedback();
        feedback->setPoint = c.setPoint;   // half of input 0's 10 V
        StartReady();
        m_system->GetCalibration()->SetCh0Corr(c.ch0Corr);
        Set(1, CFxValue(7.0));
        EXPECT_EQ(m_log.front(), "Write(60,16384)");
        EXPECT_NEAR(GetDouble(1), 5.0, 1e-3);
    }
}

// The calibration is found through the registry entry named after the head, and the info carries
// its file name without the folder.
TEST_F(MeassureSystemOutputsTest, GlobalInfoNamesHeadModeAndMapping)
{
    WriteFileBytes("C:\\cal\\x.tqh", CalibrationFile("DFM"));
    Registry().SetString("Calibrations", "DFM", "C:\\cal\\x.tqh");
    Start();
    Value(93, "6");
    Set(15, CFxValue(3L));
    ASSERT_EQ(m_system->GetCalibrationFile(), "C:\\cal\\x.tqh");

    CDataSet set;
    m_system->WriteGlobalInfo(&set);
    // A null data set must be accepted without effect.
    m_system->WriteGlobalInfo(nullptr);
    set.SelectGroup("Global");
    EXPECT_EQ(set.GetInfo("ScanHead"), "DFM");
    EXPECT_EQ(set.GetInfo("OpMode"), "Dynamic");
    EXPECT_EQ(set.GetInfo("Mapping"), "x.tqh");

    Value(93, "4");
    // A fresh data set, so that entries written for the first head cannot pass for those of the
    // second.
    CDataSet afm;
    m_system->WriteGlobalInfo(&afm);
    afm.SelectGroup("Global");
    EXPECT_EQ(afm.GetInfo("ScanHead"), "AFM");
    EXPECT_EQ(afm.IndexOfInfo("OpMode"), -1);
    EXPECT_EQ(afm.GetInfo("Mapping"), "unknown");
}
} // namespace
