// The electronics simulator as a transport: register reads and writes with their reply timing,
// selected registers, defaults, the dispatcher's replies, rejection while a job runs, Close,
// destruction and nested deliveries.
#include "tests/comm/SimulatorFixture.h"

#include <gtest/gtest.h>

namespace simulatortest
{
namespace
{
struct SRegisterCase
{
    BYTE code;
    const char* write;        // nullptr: read only
    const char* afterWrite;   // what a read answers then
    const char* defaultRead;  // what a fresh simulator answers
};

const SRegisterCase kRegisterCases[] = {
    {60, "-5", "-5", "0"},                          // GapVoltage, signed 16 bits
    {61, "70000", "4464", "1"},                     // RegHold keeps the low 16 bits
    {62, "-1", "65535", "0"},                       // RegZero
    {63, "258", "2", "1"},                          // RegIGain, a byte
    {64, "7", "7", "1"},                            // RegPGain
    {65, "0,0,1,0", "1", "0"},                      // AxisUnitX, four bytes / 256
    {66, "255,255,255,0", "-1", "0"},               // AxisUnitY, negative
    {67, "255,255,255,128", "0", "0"},              // AxisUnitZ: -128 / 256 is 0 toward zero
    {68, "40000", "40000", "256"},                  // AxisRange, unsigned 16 bits
    {69, "-1", "65535", "400"},                     // TimePerUnit
    {70, "300", "44", "0"},                         // ChannelGain, a byte
    {71, "0,0,1,0", "1", "0"},                      // OffsetX
    {72, "0,0,2", "2", "0"},                        // OffsetY: the missing field is 0
    {73, "128,0,0,0", "-8388608", "0"},             // OffsetZ
    {74, "40000", "-25536", "3276"},                // RegSetPoint, signed 16 bits
    {81, "5", "5", "127"},                          // StepperSize
    {82, "40000", "-25536", "100"},                 // StepperPeriode
    {83, "0", "0", "1"},                            // StepperSlope
    {84, "1", "1", "0"},                            // StepperDir
    {86, "7", "7", "3"},                            // SampleMask
    {87, "-300", "-300", "0"},                      // ChannelOffset
    {89, "200", "200", "0"},                        // AuxOutValue
    {90, "3", "3", "0"},                            // AuxInSelect
    {92, "-1", "65535", "0"},                       // Retract, unsigned
    {95, "1", "1", "0"},                            // RegPolMask
    {96, "0", "0", "2"},                            // RegInputCorr
    {97, "1", "1", "0"},                            // AutoZMode
    {100, "-10", "-10", "0"},                       // SpecStepPerSample
    {101, "-100", "-100", "0"},                     // SpecStart
    {102, "0", "0", "1"},                           // SpecOutput
    {103, "1000", "1000", "400"},                   // SpecTimePerStep
    {104, "70000", "4464", "2"},                    // SpecSamples
    {105, "4", "4", "1"},                           // SpecSampleMask
    {106, "-7", "-7", "0"},                         // SpecCh0Offset
    {107, "3", "3", "0"},                           // SpecCh0Gain
    {108, "0", "0", "1"},                           // SpecRelativeMode
    {113, "100", "100", "16000"},                   // SFM_RefAmplitude
    {117, "0,80,0,0", "00500000", "00500000"},      // SFM_RefFrq in eight hex digits
    {117, "1,2,3,4", "01020304", "00500000"},
    {121, "1,2,3,4", "0", "0"},                     // SFMNCOStartFrq reads 0
    {122, "1,2,3,4", "0", "0"},                     // SFMNCOStepFrq
    {123, "5", "0", "0"},                           // SFMNCORepeat
    {124, "5", "0", "0"},                           // SFMNCOSampleMask
    {125, "-2", "-2", "1024"},                      // SFM_RefPhase
    {132, "1", "1", "0"},                           // VideoInSelect
    {133, "9", "9", "0"},                           // VideoDataOut
    {137, "5", "0", "0"},                           // AxisMiniStep reads 0
    {93, "3", "7", "7"},                            // HeadTyp always answers 7
    {109, "5", "00000000", "00000000"},             // SerialNr, read only
    {130, "5", "1", "1"},                           // ApprLimitStat, read only
    {136, "5", "48000", "48000"},                   // RegSensorValue: 3 x SFM_RefAmplitude
    {75, "5", "0", "0"},                            // AxisPosition, read only
    {76, "5", "0", "0"},                            // ChannelValue: not held, reads 0
};

class TargetSimulatorTest : public SimulatorFixture
{
};

TEST_F(TargetSimulatorTest, WritesReadBackWithTheValueInsideTheCallAndJobDoneAfterTenMs)
{
    for (const SRegisterCase& c : kRegisterCases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " write " << c.write);
        MakeSimulator();

        Send(c.code, c.write);
        EXPECT_TRUE(m_packets.empty());
        AdvanceClock(9);
        EXPECT_TRUE(m_packets.empty());
        AdvanceClock(1);
        EXPECT_EQ(Codes(), ">");
        m_packets.clear();

        Send(c.code);
        ASSERT_EQ(m_packets.size(), 1u);
        EXPECT_EQ(m_packets[0], (SPacket{'=', Value(c.code, c.afterWrite)}));
        AdvanceClock(9);
        EXPECT_EQ(Codes(), "=");
        AdvanceClock(1);
        EXPECT_EQ(Codes(), "=>");
    }
}

TEST_F(TargetSimulatorTest, SetDefaultsRestoresEveryRegister)
{
    for (const SRegisterCase& c : kRegisterCases)
        EXPECT_EQ(Read(c.code), c.defaultRead) << "code " << int(c.code);
    for (const SRegisterCase& c : kRegisterCases)
        Write(c.code, c.write);
    Write(48, "");
    for (const SRegisterCase& c : kRegisterCases)
        EXPECT_EQ(Read(c.code), c.defaultRead) << "code " << int(c.code);
}

TEST_F(TargetSimulatorTest, EverySelectValueHasItsOwnField)
{
    struct SSelectCase
    {
        BYTE select;
        BYTE reg;
        const char* value;
        const char* defaultRead;
    };
    const SSelectCase cases[] = {
        {58, 68, "77", "256"},  // AxisSelect, AxisRange
        {59, 70, "9", "0"},     // ChannelSelect, ChannelGain
        {80, 81, "5", "127"},   // StepperSelect, StepperSize
        {88, 89, "200", "0"},   // AuxOutSelect, AuxOutValue
    };
    for (const SSelectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "select " << int(c.select));
        Write(c.select, "255");
        Write(c.reg, c.value);
        EXPECT_EQ(Read(c.reg), c.value);
        Write(c.select, "0");
        EXPECT_EQ(Read(c.reg), c.defaultRead);
        Write(c.select, "511");  // a byte: 511 selects 255
        EXPECT_EQ(Read(c.select), "255");
        EXPECT_EQ(Read(c.reg), c.value);

        Write(48, "");
        EXPECT_EQ(Read(c.select), "0");
        Write(c.select, "255");
        EXPECT_EQ(Read(c.reg), c.defaultRead);
        Write(c.select, "0");
    }
}

TEST_F(TargetSimulatorTest, TransportOperationsAsTheSimulatorFillsThem)
{
    EXPECT_EQ(Sim().GetName(), "ST9-Target-Simulator");
    EXPECT_EQ(Sim().GetBytesPerSecond(), 3840);
    EXPECT_TRUE(Sim().SetPortName("anything at all"));
    EXPECT_EQ(Sim().GetPortName(), "anything at all");
    EXPECT_EQ(Sim().TakeLastError(), "");
    EXPECT_TRUE(Sim().ResetReceiver());
    EXPECT_TRUE(Sim().SendAcknowledge());
    EXPECT_TRUE(Sim().LoadConfig());
    EXPECT_TRUE(Sim().SaveConfig());
    EXPECT_TRUE(m_packets.empty());

    // Raw packets: the first byte is the code; an empty one is code 3.
    const BYTE head[] = {93};
    EXPECT_TRUE(Sim().SendPacket(head, 1));
    EXPECT_EQ(m_packets.back(), (SPacket{'=', Value(93, "7")}));
    EXPECT_TRUE(Sim().SendPacket(nullptr, 0));
    EXPECT_EQ(m_packets.back(), (SPacket{'=', Value(3, "0")}));
    EXPECT_EQ(Sim().GetRxLength(), 3u);

    // Closed, it still answers.
    EXPECT_TRUE(Sim().Close());
    EXPECT_FALSE(Sim().IsOpen());
    EXPECT_EQ(Read(109), "00000000");
    EXPECT_TRUE(Sim().Open());
    EXPECT_TRUE(Sim().IsOpen());
}

TEST_F(TargetSimulatorTest, DispatcherRepliesOfCalibrationsAndReadOuts)
{
    struct SAdcCase
    {
        const char* mask;
        const char* reply;
    };
    for (const SAdcCase& c : {SAdcCase{"5", "5,1,4"}, SAdcCase{"0", "0"}, SAdcCase{"384", "128,128"},
                              SAdcCase{"255", "255,1,2,4,8,16,32,64,128"}}) {
        Send(110, c.mask);
        EXPECT_EQ(Codes(), "C");
        EXPECT_EQ(m_packets[0].payload, c.reply);
        AdvanceClock(10);
        EXPECT_EQ(Codes(), "C>");
        m_packets.clear();
    }

    Send(131);
    EXPECT_EQ(Codes(), "P");
    Settle();

    // The phase calibration follows the formula: r = 32767 gives 1700.
    for (const auto& [r, phase] : {std::pair{0, "1600"}, std::pair{16384, "1650"}, std::pair{32767, "1700"}}) {
        const int value = r;
        Sim().GetModel().SetRandomSource([value] { return value; });
        Send(126);
        ASSERT_EQ(m_packets.size(), 1u);
        EXPECT_EQ(m_packets[0], (SPacket{'=', Value(126, phase)}));
        Settle();
        EXPECT_EQ(Read(125), phase);
    }

    // The reference-frequency calibration counts up from the start frequency.
    Write(121, FourByte(0x00480000));
    Write(122, FourByte(0x00000100));
    Write(123, "3");
    Send(116);
    EXPECT_EQ(Codes(), "===P");
    EXPECT_EQ(m_packets[0].payload, Value(117, "00480100"));
    EXPECT_EQ(m_packets[2].payload, Value(117, "00480300"));
    Settle();
    EXPECT_EQ(Read(117), "00480300");
}

TEST_F(TargetSimulatorTest, SensorCalibrationReportsTheSensorValueOnlyForHeadTypesSixAndSeven)
{
    Send(128);
    EXPECT_EQ(Codes(), "P");  // head type 2 until it is read
    Settle();

    EXPECT_EQ(Read(93), "7");
    Write(113, "1000");
    Send(128);
    EXPECT_EQ(Codes(), "P=");
    EXPECT_EQ(m_packets[1].payload, Value(136, "3000"));
    Settle();

    Write(93, "6");
    Send(128);
    EXPECT_EQ(Codes(), "P=");
    Settle();
    Write(93, "4");
    Send(128);
    EXPECT_EQ(Codes(), "P");
}

TEST_F(TargetSimulatorTest, CommandsWhileAJobRunsAreRejectedWithoutJobDone)
{
    Write(78, "1");
    Send(49, "1");
    EXPECT_TRUE(Sim().IsRunning());

    Send(93);
    Send(48, "x");
    EXPECT_TRUE(m_packets.empty());
    EXPECT_EQ(CountTraces("Sim :Reject Cmd 93()"), 1);
    EXPECT_EQ(CountTraces("Sim :Reject Cmd 48(x)"), 1);

    // Only scan lines follow, and the one '>' of the frame at its end.
    Sim().SendAbort();
    AdvanceClock(2 * 102);
    EXPECT_EQ(Codes(), "!!>");
    AdvanceClock(1000);
    EXPECT_EQ(Codes(), "!!>");
    EXPECT_FALSE(Sim().IsRunning());
    EXPECT_EQ(Read(93), "7");
}

// Sends a read from inside the first '>' it sees.
class TargetSimulatorJobDoneTest : public SimulatorFixture
{
protected:
    void OnPacket(const SPacket& packet) override
    {
        if (packet.code == '>' && m_sendOnJobDone) {
            m_sendOnJobDone = false;
            m_runningInJobDone = Sim().IsRunning();
            Send(93);
        }
    }

    bool m_sendOnJobDone = false;
    bool m_runningInJobDone = false;
};

TEST_F(TargetSimulatorJobDoneTest, CloseEndsARunningJobInsideTheCallAndRejectsWhatItsReplySends)
{
    Write(78, "1");
    Send(49, "1");
    AdvanceClock(102);
    EXPECT_EQ(Codes(), "!");

    m_sendOnJobDone = true;
    EXPECT_TRUE(Sim().Close());
    EXPECT_EQ(Codes(), "!>");
    EXPECT_TRUE(m_runningInJobDone);
    EXPECT_EQ(CountTraces("Sim :Reject Cmd 93()"), 1);
    EXPECT_FALSE(Sim().IsRunning());
    EXPECT_FALSE(Sim().IsOpen());

    AdvanceClock(10000);
    EXPECT_EQ(Codes(), "!>");

    // Idle, Close posts nothing.
    m_packets.clear();
    Sim().Open();
    EXPECT_TRUE(Sim().Close());
    EXPECT_TRUE(m_packets.empty());
}

TEST_F(TargetSimulatorJobDoneTest, AJobThatEndsByItselfIsIdleWhenItsJobDoneArrives)
{
    // As the device link does after an interruption: the next job goes out from inside '>'.
    Write(78, "1");
    Send(49, "1");
    AdvanceClock(102);
    Sim().SendAbort();
    m_sendOnJobDone = true;
    AdvanceClock(102);
    EXPECT_EQ(Codes(), "!!>=");
    EXPECT_FALSE(m_runningInJobDone);
    EXPECT_EQ(m_packets[3].payload, Value(93, "7"));
    AdvanceClock(10);
    EXPECT_EQ(Codes(), "!!>=>");
}

TEST_F(TargetSimulatorTest, DestructionEndsTheRunningJobThenSendsEventOne)
{
    Send(52);  // an approach: '+' at once, steps every 400 ms
    EXPECT_EQ(Codes(), "+");
    m_sim.reset();
    EXPECT_EQ(Codes(), "+>");
    EXPECT_EQ(m_otherEvents, std::vector<int>({CTransportLayer::EventDestroyed}));
    AdvanceClock(2000);
    EXPECT_EQ(Codes(), "+>");
}

// A listener that reads another attribute from inside the reply it is handling, as a handler
// running a nested message loop would.
class TargetSimulatorNestingTest : public SimulatorFixture
{
protected:
    void OnPacket(const SPacket& packet) override
    {
        if (packet.code != '=' || packet.payload[0] != 93)
            return;
        const BYTE* outer = Sim().GetRxData();
        Send(109);
        // The inner reply was seen while it was delivered, and the outer bytes are intact.
        m_innerSeen = m_packets.back().payload == Value(109, "00000000");
        m_outerIntact = Sim().GetRxData() == outer && Sim().GetRxLength() == 3 &&
                        std::string(reinterpret_cast<const char*>(outer), 3) == "=]7";
    }

    bool m_innerSeen = false;
    bool m_outerIntact = false;
};

TEST_F(TargetSimulatorNestingTest, AnOuterReplyOutlivesTheRepliesNestedInItsHandling)
{
    Send(93);
    EXPECT_TRUE(m_innerSeen);
    EXPECT_TRUE(m_outerIntact);
    EXPECT_EQ(Codes(), "==");
    // Outside every delivery, the last finished reply stays readable.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Sim().GetRxData()), Sim().GetRxLength()), "=]7");
    AdvanceClock(10);
    EXPECT_EQ(Codes(), "==>");
}

TEST(SimulatorRandomTest, StartsFromSeedOneInTheClassicSequence)
{
    CSimulatorRandom random;
    EXPECT_EQ(random.Next(), 41);
    EXPECT_EQ(random.Next(), 18467);
    EXPECT_EQ(random.Next(), 6334);
    EXPECT_EQ(random.Next(), 26500);
    EXPECT_EQ(random.Next(), 19169);

    CSimulatorModel model;
    EXPECT_EQ(model.NextRandom(), 41);
    model.SetRandomSource([] { return 7; });
    EXPECT_EQ(model.NextRandom(), 7);
    model.SetRandomSource(nullptr);
    EXPECT_EQ(model.NextRandom(), 18467);
}
} // namespace
} // namespace simulatortest
