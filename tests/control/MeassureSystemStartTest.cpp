// Connecting, identification, the head-type step and the value, hardware and converter replies.
#include "tests/control/MeassureSystemFixture.h"

#include "tests/support/MessageBoxResponder.h"

#include <cstring>

using namespace msys;

namespace
{
// Drives the system block over a recording link and compares its calls and notices with the
// expected order. Start connects and queues the reads of the serial number (109) and the head type
// (93); the tests then feed in replies, and an accepted head type makes the block load its
// calibration and parameters. The ready notice N1007 follows when JobDone(45) ends the job sent
// last. The steps of a test share m_log, so it is cleared before a step whose exact list is
// compared.
class MeassureSystemStartTest : public CMeassureSystemFixture
{
protected:
    // The default parameter file of the system type in the work folder, naming the probe.
    void WriteDefaultParameters(const std::string& systemName)
    {
        // The section name joins the key and its value: FxBlock1=131073 leads to
        // [FxBlock1-131073], the text the probe logs when it loads. A changed number has to be
        // changed in both places.
        WriteFileBytes("Default_" + systemName + ".tqs",
                       Lines({"[ScanConfig]", "FxNetwork=StandartFxNet", "[StandartFxNet]", "FxBlockCount=2",
                              "FxBlock0=65797", "FxBlock1=131073", "[FxBlock1-131073]", "Long=L[5]*[]"}));
    }

    void RegisterCalibration(const std::string& systemName, const std::string& file, const std::string& zFullScale)
    {
        // Any name but AFM gets a file of a DFM head, so the SPM entry is backed by a DFM file.
        // The name of the registry entry picks the file, not the head type inside it.
        WriteFileBytes(file, CalibrationFile(systemName == "AFM" ? "AFM" : "DFM", zFullScale));
        Registry().SetString("Calibrations", systemName.c_str(), Cwd(file));
    }

    double ZFullScale()
    {
        // The tests give output 2 different full scales (5, 7, 3, 4), so this one number tells
        // which file was loaded.
        CSignal z;
        return m_system->GetCalibration()->GetOutputSignal(z, 2).GetFullScaleValue();
    }
};

TEST_F(MeassureSystemStartTest, ConnectSelectsOpensAndQueuesTheIdentification)
{
    Start();
    // 58, 61, 67 and 73 are the characters ':', '=', 'C' and 'I', the kinds of reply with a
    // handler. They are registered before the link opens, so an early reply already finds its
    // handler.
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1001", "Register(58)", "Register(61)", "Register(67)", "Register(73)",
                                               "SelectTransport(0,0)", "N1011(0)", "Open", "Read(109)", "Read(93)"}));
    // -1 stands for a serial number not yet received: the read is queued but unanswered.
    EXPECT_EQ(GetLong(CMeassureSystem::ParamTargetSerialNr), -1);

    // A reconnect binds nothing again and does not identify again.
    Net()->StopAll();
    m_log.clear();
    Start();
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1001"}));
}

TEST_F(MeassureSystemStartTest, FailedOpenIsShownAndTheIdentificationStillQueued)
{
    // The device is asked for ahead of Start, so that the link can be given its error before the
    // block opens it.
    Factory()->GetDevice();
    m_link->SetOpenError("Open error: no line.");
    CMessageBoxResponder boxes;
    Start();
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "Open error: no line.");
    // InOrder accepts other entries in between; what counts is that both reads still follow the
    // failed open.
    EXPECT_TRUE(InOrder(m_log, {"Open", "Read(109)", "Read(93)"}));
}

TEST_F(MeassureSystemStartTest, FirstHeadTypeLoadsTheSystemAndReportsReadyAtTheEndOfItsJob)
{
    AddProbe();
    RegisterCalibration("DFM", "dfm.tqh", "5");
    WriteDefaultParameters("DFM");
    Start();
    m_log.clear();

    // Head type 6 gives the system name DFM, and with it the registry entry and Default_DFM.tqs.
    // N1006 comes first, the blocks load and resend, then Send(45,0) queues the job whose end is
    // awaited.
    Value(93, "6");
    EXPECT_TRUE(InOrder(m_log, {"N1006", "N1003(1)", "N1003(2)", "N1003(3)", "N1003(4)", "N1003(5)", "N1003(11)",
                                "N1003(6)", "N1003(15)", "N1003(14)", "N1003(16)", "N1003(17)", "N1003(18)",
                                "N1003(6)", "Probe: Load FxBlock1-131073", "RequestResend", "Resend ready=1",
                                "Write(88,0)", "Send(45,0)", "Read(109)"}));
    EXPECT_EQ(m_log.back(), "Read(109)");
    // The ready notice must not come yet, as the job of code 45 is sent but not done.
    EXPECT_EQ(CountOf(m_log, "N1007"), 0u);
    EXPECT_EQ(m_link->Calls().back().position, -1);
    EXPECT_EQ(m_system->GetCalibrationFile(), Cwd("dfm.tqh"));
    EXPECT_EQ(ZFullScale(), 5.0);
    EXPECT_EQ(m_system->GetSystemName(), "DFM");
    EXPECT_TRUE(Net()->IsReady());

    JobDone(45);
    EXPECT_EQ(m_log.back(), "N1007");

    // The same head again on the running system: every block resends, nothing is loaded.
    m_log.clear();
    Value(93, "6");
    // Write entries are filtered out and not checked here. The absence of N1006 and Send(45,0)
    // shows that the repeated head type starts no second load.
    EXPECT_EQ(Without(m_log, "Write("), (std::vector<std::string>{"RequestResend", "Resend ready=1", "Read(109)"}));

    // Another accepted head reloads everything as its own system type.
    RegisterCalibration("AFM", "afm.tqh", "7");
    m_log.clear();
    // Head type 4 is AFM and differs from the running 6, so N1006 comes again and the full scale
    // goes from 5 to 7.
    Value(93, "4");
    EXPECT_TRUE(InOrder(m_log, {"N1006", "N1003(6)", "RequestResend", "Send(45,0)", "Read(109)"}));
    EXPECT_EQ(m_system->GetSystemName(), "AFM");
    EXPECT_EQ(m_system->GetCalibrationFile(), Cwd("afm.tqh"));
    EXPECT_EQ(ZFullScale(), 7.0);
}

TEST_F(MeassureSystemStartTest, RefusedHeadTypeIsAnnouncedWhileHeldAndLoadsNothing)
{
    AddProbe();
    // R-AFM is the system name of head type 9. Its file exists, so a load that does not happen is
    // due to the refusal and not to a missing file.
    WriteDefaultParameters("R-AFM");
    Start();
    m_log.clear();

    Value(93, "9");
    // While N1014 is sent the parameter still reads 9, so a listener can name the refused head;
    // afterwards it reads 0. The serial number is requested all the same.
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1014(0) head=9", "Read(109)"}));
    EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 0);
    EXPECT_TRUE(Net()->IsReady());
    EXPECT_EQ(m_system->GetCalibrationFile(), "");
    EXPECT_EQ(m_system->GetSystemName(), "SPM");
}

TEST_F(MeassureSystemStartTest, HeadTypeZeroIsAcceptedAndLoadsTheSpmEntry)
{
    // Zero is a head type like the others, not a sign of a missing reply, so it has a registry
    // entry of its own.
    RegisterCalibration("SPM", "spm.tqh", "3");
    Start();
    m_log.clear();

    Value(93, "0");
    EXPECT_TRUE(InOrder(m_log, {"N1006", "N1003(6)", "RequestResend", "Send(45,0)", "Read(109)"}));
    EXPECT_EQ(m_system->GetCalibrationFile(), Cwd("spm.tqh"));
    EXPECT_EQ(ZFullScale(), 3.0);
}

TEST_F(MeassureSystemStartTest, MissingCalibrationReadsUnknownAndStartUpGoesOn)
{
    Start();
    // Nothing is registered for this head, so the bare name uncal.tqh is tried, and the message
    // gives its path in the application's directory.
    Value(93, "7");
    ASSERT_EQ(m_calibrationErrors.size(), 1u);
    EXPECT_EQ(m_calibrationErrors[0], "Load error:\nInvalid calibration file: '" + App().GetAppDirectory() +
                                          "/uncal.tqh'!\nPlease reload calibration file.");
    EXPECT_EQ(m_system->GetCalibrationFile(), "unknown");
    EXPECT_NE(m_system->GetCalibration(), nullptr);
    JobDone(45);
    EXPECT_EQ(m_log.back(), "N1007");
}

TEST_F(MeassureSystemStartTest, BareCalibrationNameIsFoundInTheUserFolderFirst)
{
    const CString folder = App().GetUserDataFolder();
    ASSERT_TRUE(CreateFolderPath(folder));
    // With nothing registered the default name is looked up; the full scale of 4 proves that the
    // copy in the user folder was read.
    WriteFileBytes((folder + "/uncal.tqh").GetString(), CalibrationFile("DFM", "4"));
    Start();
    Value(93, "6");
    EXPECT_EQ(m_system->GetCalibrationFile(), folder + "/uncal.tqh");
    EXPECT_EQ(ZFullScale(), 4.0);
}

// Serial numbers: eight 4-bit digits, the first character lowest, only the low 4 bits of each.
TEST_F(MeassureSystemStartTest, SerialNumberReplyIsDecodedWithinItsLength)
{
    struct SCase
    {
        const char* digits;
        LONG expected;
    };
    // Each character lies 4 bits above the one before it: the 1 in "01000000" is shifted by 4 and
    // gives 16, the 9 in "00000009" is shifted by 28. That sets the top bit, and 0x90000000 reads
    // as -1879048192 in a signed 32-bit LONG.
    const SCase cases[] = {
        {"10000000", 1},
        {"01000000", 16},
        {"00000009", -1879048192},
        {"0000000?", -268435456},   // '?' is the digit 15, nothing spills over
        {"A0000000", 1},            // 'A' - '0' = 17: its low 4 bits
    };
    StartReady();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.digits);
        // Junk after the payload's length must not be read.
        char buffer[16] = {};
        buffer[0] = 109;
        std::memcpy(buffer + 1, c.digits, 8);
        std::memcpy(buffer + 9, "777", 3);
        m_log.clear();
        // 9 is the code byte plus eight digits; the three sevens start just behind it.
        m_link->DeliverBytes('=', buffer, 9);
        EXPECT_EQ(GetLong(CMeassureSystem::ParamTargetSerialNr), c.expected);
        EXPECT_EQ(m_log, (std::vector<std::string>{"N1003(10)"}));
    }

    // Eight bytes (code and seven digits) are too short; the junk after them does not count.
    const char shortReply[] = "\x6d" "1234567" "8";
    m_log.clear();
    // A serial number needs nine bytes. With 8 delivered nothing is decoded and no N1003(10) goes
    // out, although an eighth digit follows in memory.
    m_link->DeliverBytes('=', shortReply, 8);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MeassureSystemStartTest, ValueRepliesAreParsedWithinTheirLength)
{
    StartReady();

    // A code alone carries no value.
    m_link->DeliverBytes('=', "\x5d" "6", 1);
    EXPECT_TRUE(m_log.empty());

    // The command only queues the read; the status changes when the reply of code 129 arrives.
    EXPECT_EQ(m_system->Trigger(CMeassureSystem::CmdReadSensorStatus), 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Read(129)"}));
    m_log.clear();
    // The code stands in a literal of its own because \x takes in all hex digits that follow, so
    // the 3 would become part of the code. Length 2 covers the code and the 3 but not the 9.
    m_link->DeliverBytes('=', "\x81" "3" "9", 2);
    EXPECT_EQ(GetLong(CMeassureSystem::ParamSensorStat), 3);
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1003(13)"}));

    m_system->Trigger(CMeassureSystem::CmdReadApproachStatus);
    Value(130, "5");
    EXPECT_EQ(GetLong(CMeassureSystem::ParamApprLimitStat), 5);

    // A value text of more than seven characters is skipped.
    m_log.clear();
    Value(129, "12345678");
    EXPECT_EQ(GetLong(CMeassureSystem::ParamSensorStat), 3);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MeassureSystemStartTest, HardwareReplyReportsOnlyFaultsOfTheDrive)
{
    StartReady();
    struct SCase
    {
        std::string bytes;
        int length;
        std::vector<std::string> expected;
    };
    // The first field is the source and the second the fault: "1,3" gives N1013(3), while source 2
    // gives nothing. The last two rows end after one byte, so there is no second field to report.
    const SCase cases[] = {
        {"1,3", 3, {"N1013(3)"}},
        {"1,39", 3, {"N1013(3)"}},   // the 9 lies beyond the length
        {"2,3", 3, {}},
        {"1", 1, {}},
        {"1,", 1, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        m_log.clear();
        m_link->DeliverBytes('I', c.bytes.data(), c.length);
        EXPECT_EQ(m_log, c.expected);
    }
}

TEST_F(MeassureSystemStartTest, ConverterReplyReadsAValueWhileACommaRemains)
{
    StartReady();
    m_system->ReadCpuAdcs(5);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Send(110,5)"}));

    struct SCase
    {
        std::string bytes;
        int length;
        std::vector<std::string> expected;
        double converter0;
        double converter2;
    };
    // The first number is a bit mask: 5 has bits 0 and 2 set, so the values after it belong to
    // converters 0 and 2. 128 becomes 2.5 and 64 becomes 1.25, both by the factor 10 / 512. Once
    // no comma is left, the remaining converters get neither a value nor an N1012.
    const SCase cases[] = {
        {"5,128,64", 8, {"N1012(0)", "N1012(2)"}, 2.5, 1.25},
        {"0", 1, {}, 0.0, 0.0},
        {"5,128", 5, {"N1012(0)"}, 2.5, 0.0},
        {"5,128,64", 5, {"N1012(0)"}, 2.5, 0.0},   // ",64" beyond the length
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bytes + " / " + std::to_string(c.length));
        // Puts the converters back to 0; otherwise the case "0" would still find the 2.5 of the
        // case before it. The log is cleared afterwards, so that it holds the reply's entries
        // alone.
        m_system->LoadDefaults();
        m_log.clear();
        m_link->DeliverBytes('C', c.bytes.data(), c.length);
        EXPECT_EQ(m_log, c.expected);
        EXPECT_DOUBLE_EQ(m_system->GetAdcValue(0), c.converter0);
        EXPECT_DOUBLE_EQ(m_system->GetAdcValue(2), c.converter2);
    }
    // Indices outside the converters, here 8 and -1, read as 0.
    EXPECT_EQ(m_system->GetAdcValue(8), 0.0);
    EXPECT_EQ(m_system->GetAdcValue(-1), 0.0);
}

TEST_F(MeassureSystemStartTest, TransportNoticeQueuesTheIdentificationOnlyOnARunningSystem)
{
    Start();
    m_log.clear();
    // The link changes the transport on its own and the block follows, as GetSimulation shows. The
    // network still counts as loading, so no reads are queued.
    m_link->SelectTransport(1, 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"SelectTransport(1,0)", "N1011(1)"}));
    EXPECT_EQ(m_system->GetSimulation(), 1);

    // With the loading state ended the system counts as running, and the same change now queues
    // both reads ahead of N1011.
    Net()->SetLoading(FALSE);
    m_log.clear();
    EXPECT_TRUE(m_system->SetSimulation(0));
    EXPECT_EQ(m_log, (std::vector<std::string>{"SelectTransport(0,0)", "Read(109)", "Read(93)", "N1011(0)"}));
}

TEST_F(MeassureSystemStartTest, DeletedBlockLeavesNothingOnTheLink)
{
    Start();
    CRecordingDeviceLink* link = m_link;
    // A second block of the kind, on the same link, started and deleted as the owner would.
    std::unique_ptr<CFxBlock> other(Factory()->CreateBlock(CFxBlock::kMeassureSystem));
    ASSERT_NE(other, nullptr);
    // Start adds one handler for each of the four codes beside those of the fixture's block, hence
    // the count of 2. Deleting the block must take back its own and leave the others.
    other->Start();
    for (BYTE code : {':', '=', 'C', 'I'})
        EXPECT_EQ(link->HandlerCount(code), 2);
    other.reset();
    for (BYTE code : {':', '=', 'C', 'I'})
        EXPECT_EQ(link->HandlerCount(code), 1);
    // What the link still sends reaches no freed block (the sanitizer run would tell).
    m_log.clear();
    link->Notify(CDeviceLink::EventTransportSelected);
    link->Notify(CDeviceLink::EventJobDone, BYTE{45});
    link->Deliver('=', std::string("\x5d") + "6");
    // One of each: the fixture's block still answers the job's end and the head type after the
    // second block is gone.
    EXPECT_EQ(CountOf(m_log, "N1007"), 1u);
    EXPECT_EQ(CountOf(m_log, "N1006"), 1u);
}
} // namespace
