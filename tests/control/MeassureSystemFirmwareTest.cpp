// The firmware download on the electronics' ':' and its fall-back to the simulator.
#include "tests/control/MeassureSystemFixture.h"

#include "platform/Clock.h"
#include "tests/support/MessageBoxResponder.h"

#include <sys/stat.h>

using namespace msys;

namespace
{
// The three data lines have 43, 43 and 19 characters, which the progress test below needs as
// different steps.
const std::string kLine1 = ":10000000000102030405060708090A0B0C0D0E0F78";
const std::string kLine2 = ":10001000101112131415161718191A1B1C1D1E1F68";
const std::string kLine3 = ":0400200020212223FE";
// The end record closes the file. It is not sent itself: reaching it ends the download.
const std::string kEnd = ":00000001FF";

class MeassureSystemFirmwareTest : public CMeassureSystemFixture
{
protected:
    void SetUp() override
    {
        CMeassureSystemFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the lines below could use a block that was not built.
        if (HasFatalFailure())
            return;
        m_system->SetFirmwarePath(Cwd("fw.hex"));
        Start();
        m_log.clear();
        // Jobs and log entries of the start-up are dropped, so both begin with the download.
        m_link->ClearJobs();
    }

    void WriteFirmware(const std::string& bytes) { WriteFileBytes("fw.hex", bytes); }

    // The link ends the running "Load".
    void LoadDone() { JobDone(47); }

    // Needs at least one recorded call, since back() on an empty list is undefined.
    const CRecordingDeviceLink::Call& LastCall() const { return m_link->Calls().back(); }
};

// The ':' reply starts a "Load" job without text, and the end of each such job makes the block
// send the next line. At the end record it reports the finish and sends job 46; when that is done,
// it waits and identifies the electronics again.
TEST_F(MeassureSystemFirmwareTest, SendsEveryLineThenStartsAndIdentifiesAgain)
{
    const std::string file = kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3 + "\r\n" + kEnd + "\r\n";
    WriteFirmware(file);
    const int size = static_cast<int>(file.size());
    // The percentage is the end of the sent line within the file, rounded down. This file has 45 +
    // 45 + 21 + 13 = 124 bytes, so the first line gives 4500 / 124 = 36.
    auto percent = [&](size_t end) { return std::to_string(static_cast<int>(end * 100 / size)); };

    Reply(':', "");
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1008", "Send(47,)"}));
    EXPECT_EQ(LastCall().timeoutMs, 0);
    // The old serial number is dropped as soon as the download starts, not when the electronics
    // are identified again.
    EXPECT_EQ(GetLong(CMeassureSystem::ParamTargetSerialNr), -1);
    EXPECT_TRUE(m_system->IsDownloading());

    size_t end = 0;
    for (const std::string& line : {kLine1, kLine2, kLine3}) {
        SCOPED_TRACE(line);
        // The two extra bytes are the line end, which counts for the progress but is not sent.
        end += line.size() + 2;
        m_log.clear();
        LoadDone();
        EXPECT_EQ(m_log, (std::vector<std::string>{"Send(47," + line + ")", "N1009(" + percent(end) + ")"}));
        EXPECT_EQ(LastCall().timeoutMs, CMeassureSystem::kFirmwareLineTimeoutMs);
        EXPECT_EQ(LastCall().position, -1);
    }

    m_log.clear();
    LoadDone();
    EXPECT_EQ(m_log, (std::vector<std::string>{"N1010", "Send(46,)"}));
    EXPECT_FALSE(m_system->IsDownloading());

    m_log.clear();
    JobDone(46);
    // The wait is 800 ms from the end of job 46: nothing may be read at 799, and both reads come
    // one millisecond later.
    AdvanceClock(799);
    EXPECT_TRUE(m_log.empty());
    AdvanceClock(1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Read(109)", "Read(93)"}));
}

TEST_F(MeassureSystemFirmwareTest, ProgressOfAThousandByteFile)
{
    // 22 lines of 43 bytes, one of 41 and the 13 bytes of the end record.
    const std::string line43 = ":" + std::string(40, '0');
    const std::string line41 = ":" + std::string(38, '1');
    std::string file;
    for (int i = 0; i < 22; ++i)
        file += line43 + "\r\n";
    file += line41 + "\r\n" + kEnd + "\r\n";
    // 22 * 43 + 41 + 13 = 1000, so each percent is 10 bytes.
    ASSERT_EQ(file.size(), 1000u);
    WriteFirmware(file);

    Reply(':', "");
    std::vector<std::string> progress;
    for (int i = 0; i < 23; ++i) {
        m_log.clear();
        LoadDone();
        progress.push_back(m_log.back());
    }
    EXPECT_EQ(progress.front(), "N1009(4)");
    EXPECT_EQ(progress[1], "N1009(8)");
    EXPECT_EQ(progress.back(), "N1009(98)");
}

struct SFailure
{
    const char* name;
    std::string file;        // empty: no file; "<folder>": a folder of that name
    int loadsBefore;         // "Load" jobs ended before the failure
    const char* reason;      // after "Readerror in file: <path>.\n"; NULL: the open failure
};

class MeassureSystemFirmwareFailureTest : public MeassureSystemFirmwareTest,
                                          public ::testing::WithParamInterface<SFailure>
{
};

// The box runs a message loop in which further replies can arrive. The block must therefore have
// ended the download, switched the transport and begun identifying again before it shows the box.
TEST_P(MeassureSystemFirmwareFailureTest, CleansUpAndFallsBackBeforeTheBox)
{
    const SFailure& failure = GetParam();
    if (failure.file == "<folder>")
        ASSERT_EQ(::mkdir("fw.hex", 0755), 0);
    else if (!failure.file.empty())
        WriteFirmware(failure.file);
    // Starts from 1, so that the 0 seen inside the box can only come from the fall-back.
    m_system->SetSimulation(1);
    m_log.clear();

    CMessageBoxResponder boxes;
    std::vector<std::string> whileShown;
    boxes.SetWhileShown([&] {
        // With a missing file the nested ':' opens a second box, which calls this function again.
        // Without the return each box would ask for another one.
        if (boxes.GetCount() > 1)
            return;   // the box of the nested request below
        // Copied before the nested reply below adds its own entries.
        whileShown = m_log;
        EXPECT_EQ(m_system->GetSimulation(), 0);
        EXPECT_TRUE(m_link->IsOpen());
        EXPECT_EQ(m_link->GetTransportKind(), 0);
        EXPECT_FALSE(m_system->IsDownloading());
        // A ':' inside the box finds no download to restart.
        Reply(':', "");
    });

    Reply(':', "");
    // Stops as soon as a box is up, since a missing file already fails on the ':' itself.
    for (int i = 0; i < failure.loadsBefore && boxes.GetCount() == 0; ++i)
        LoadDone();
    if (boxes.GetCount() == 0)
        LoadDone();

    ASSERT_GE(boxes.GetCount(), 1);
    // The nested ':' began a download of its own: a missing file fails it once more.
    EXPECT_EQ(boxes.GetCount(), failure.reason ? 1 : 2);
    const CString path = Cwd("fw.hex");
    const CString text = failure.reason ? "Readerror in file: " + path + ".\n" + failure.reason
                                        : "Error! Could not open file:\n" + path;
    EXPECT_EQ(boxes.GetRecords()[0].text, text);
    EXPECT_EQ(boxes.GetRecords()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_TRUE(InOrder(whileShown, {"N1008", "N1010", "SelectTransport(0,1)", "N1011(0)", "Open", "Read(109)",
                                     "Read(93)"}));
    EXPECT_EQ(whileShown.back(), "Read(93)");
    for (const std::string& line : whileShown)
        EXPECT_EQ(line.find(std::string(90, 'A')), std::string::npos) << "a line over the limit was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Files, MeassureSystemFirmwareFailureTest,
    ::testing::Values(
        SFailure{"NoEndRecord", kLine1 + "\r\n" + kLine2 + "\r\n", 2, "Unexpected EndOfFile reached"},
        SFailure{"NoEndRecordNorLineEnd", kLine1 + "\r\n" + kLine2, 2, "Unexpected EndOfFile reached"},
        SFailure{"EmptyLine", kLine1 + "\r\n\r\n" + kEnd + "\r\n", 1, "Missing ':'"},
        SFailure{"LineOverTheLimit", kLine1 + "\r\n:" + std::string(99, 'A') + "\r\n" + kEnd + "\r\n", 1,
                 "Reason unknown."},
        // It opens, but reading it is an I/O error.
        SFailure{"FolderInPlaceOfTheFile", "<folder>", 0, "Reason unknown."},
        SFailure{"MissingFile", "", 0, nullptr}),
    [](const ::testing::TestParamInfo<SFailure>& info) { return std::string(info.param.name); });

TEST_F(MeassureSystemFirmwareTest, LineOfTheLimitIsSent)
{
    // One ':' and 98 characters make 99, the longest line that is sent; the failing row above has
    // 100.
    const std::string longest = ":" + std::string(98, 'B');
    WriteFirmware(longest + "\r\n" + kEnd + "\n");
    Reply(':', "");
    LoadDone();
    // The line is the last entry but one, because the progress message follows the send.
    EXPECT_EQ(m_log[m_log.size() - 2], "Send(47," + longest + ")");
    LoadDone();
    EXPECT_EQ(m_log.back(), "Send(46,)");
}

// A ':' during a download means that the electronics begin again, so the block goes back to the
// start of the file instead of going on with the end record.
TEST_F(MeassureSystemFirmwareTest, SecondRequestRestartsWithTheFirstLine)
{
    WriteFirmware(kLine1 + "\r\n" + kLine2 + "\r\n" + kEnd + "\r\n");
    Reply(':', "");
    LoadDone();
    LoadDone();
    // rfind with position 0 tests the beginning only. A progress message as the last entry shows
    // that the download is still running.
    ASSERT_EQ(m_log.back().rfind("N1009(", 0), 0u);

    m_log.clear();
    // With a job still running on the link, that job has to be ended before the first line can go
    // out again.
    m_link->SetIdle(FALSE);
    Reply(':', "");
    EXPECT_EQ(m_log[0], "EndCurrentJob(1)");
    EXPECT_EQ(m_log[1], "Send(47," + kLine1 + ")");
    // The download counts as the same one, so its start is not reported again, and the "Load"
    // without text that opens a new download is left out.
    EXPECT_EQ(CountOf(m_log, "N1008"), 0u);

    // Idle: nothing to end.
    m_link->SetIdle(TRUE);
    m_log.clear();
    Reply(':', "");
    EXPECT_EQ(m_log[0], "Send(47," + kLine1 + ")");
}
} // namespace
