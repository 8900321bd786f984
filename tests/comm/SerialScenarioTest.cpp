// The device link over the real serial transport, with the fake electronics at the far end of
// the fake serial device (and of a pseudo-terminal where the line itself matters): what the
// electronics do at the byte level and how the link and the transport answer it.
#include "comm/SerialNotifyPort.h"
#include "comm/SerialTransport.h"
#include "tests/comm/DeviceLinkFixture.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/PtyPair.h"
#include "tests/support/app/FakeElectronics.h"

#include "platform/WinApp.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace devicelinktest
{
namespace
{
using CAnswer = CFakeElectronics::CAnswer;
constexpr int kAnyCode = CFakeElectronics::kAnyCode;

// A value reply names its attribute by the code as a character: 93 is ']' and 109 is 'm', which is
// why the payloads below read "]6" and "m10000000".
constexpr BYTE kHeadType = 93;
constexpr BYTE kSerialNr = 109;
constexpr BYTE kDoFrame = 49;
constexpr BYTE kStart = 46;
constexpr BYTE kLoad = 47;
constexpr BYTE kReadEeprom = 57;

// The simulator as it is, the real serial transport in the serial slot.
class CSerialFactory : public CTransportFactory
{
public:
    // The caller takes ownership; the factory keeps a plain pointer so that tests can reach the
    // port below the link. The pointer is mutable because this method is const.
    std::unique_ptr<CTransportLayer> CreateSerialTransport() const override
    {
        auto layer = std::make_unique<CSerialTransport>();
        serial = layer.get();
        return layer;
    }
    mutable CSerialTransport* serial = nullptr;
};

// The packets a reply code's handlers got, with the link's abort flag at each.
struct SReplies
{
    // GetId is the length of the packet here and not an identifier. The payload is copied by
    // pointer and length, because binary blocks may hold NUL bytes.
    void On(CEventInfo* info)
    {
        payloads.emplace_back(reinterpret_cast<const char*>(info->GetParam()), static_cast<size_t>(info->GetId()));
        ids.push_back(info->GetId());
        abortPending.push_back(link && link->IsAbortPending());
        times.push_back(GetTickCount());
    }
    CST9Device* link = nullptr;
    std::vector<std::string> payloads;
    std::vector<int> ids;
    std::vector<bool> abortPending;
    std::vector<DWORD> times;
};

const std::string kAbort = "\x1B";

// Chunkings of a value reply and its job-done packet that must all read the same.
std::vector<std::vector<std::string>> ReplyChunkings()
{
    const std::string value = CFakeElectronics::TextPacket("=]6");
    const std::string done = CFakeElectronics::TextPacket(">");
    std::vector<std::vector<std::string>> chunkings;
    for (size_t cut = 1; cut < value.size(); ++cut)
        chunkings.push_back({value.substr(0, cut), value.substr(cut), done});
    for (size_t cut = 1; cut < done.size(); ++cut)
        chunkings.push_back({value, done.substr(0, cut), done.substr(cut)});
    chunkings.push_back({value + done});
    // Neither piece of garbage holds an STX, so the receiver has to skip it and lose nothing of
    // the packet behind it. The length 5 is given with the bytes.
    chunkings.push_back({std::string("\x7F\x03xy\x0D", 5) + value, "garbage" + done});
    return chunkings;
}

// A block of 256 samples of one channel with a three-digit line number: 528 bytes whatever the
// line. Its first sample holds the block's number in the frame.
std::string PaddedScanLine(int direction, int line)
{
    const std::vector<SHORT> values = {static_cast<SHORT>(line * 2 + direction)};
    const std::string block = CFakeElectronics::ScanLineBlock(direction, line, 1, 256, values);
    const std::string plainHeader = std::to_string(direction) + "," + std::to_string(line) + ",1,256,";
    char header[16];
    std::snprintf(header, sizeof header, "%d,%03d,1,256,", direction, line);
    return block.substr(0, 2) + header + block.substr(2 + plainHeader.size());
}

class SerialScenarioTest : public DeviceLinkFixture
{
protected:
    // The order matters. Handlers are taken off while link and records both exist, then the link
    // goes, then the electronics, and last the line they refer to. m_link is a member of the base
    // fixture, so without the resets it would outlive the fake device, which is destroyed with the
    // derived class. The null test covers a test that stopped before a link was built.
    void TearDown() override
    {
        if (m_link)
            for (auto& [code, replies] : m_replies)
                m_link->UnregisterReplyHandler(code, CEventListener(replies.get(), &SReplies::On));
        m_replies.clear();
        m_link.reset();
        m_fe.reset();
        m_fake.reset();
        m_pty.reset();
        DeviceLinkFixture::TearDown();
    }

    // The electronics on the fake device or on a pty, and the link open on that line.
    void OnFakeDevice()
    {
        m_fake = std::make_unique<CFakeSerialDevice>();
        m_fe = std::make_unique<CFakeElectronics>(*m_fake);
        OpenLink(m_fake->GetPath());
    }
    void OnPty()
    {
        m_pty = std::make_unique<CPtyPair>();
        m_fe = std::make_unique<CFakeElectronics>(*m_pty);
        OpenLink(m_pty->GetSlavePath());
    }

    // Stores the device path first, because the link finds the device of port 0 through the
    // settings, then builds, wires and opens the link. Whatever happens while opening is cleared
    // at the end, so a test counts bytes, events and traces from zero.
    void OpenLink(const std::string& device)
    {
        CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
        ASSERT_TRUE(registry.SetString("Serial", "Device1", device.c_str()));
        m_serialFactory = std::make_unique<CSerialFactory>();
        m_link = std::make_unique<CST9Device>(m_serialFactory.get());
        m_link->AddListener(CEventListener(this, &SerialScenarioTest::OnLinkEvent));
        m_link->SetNoticeCreator([this](CWnd* parent, CST9Device* device) -> CCommErrorNotice* {
            m_notice = new CFakeCommErrorNotice(parent, device, &m_noticeLog);
            return m_notice;
        });
        ASSERT_TRUE(m_link->SelectTransport(CDeviceLink::TransportSerial, 0));
        ASSERT_TRUE(m_link->Open()) << m_link->TakeLastError().GetString();
        m_fe->WatchPortOf([this] { return m_link.get(); });
        // Value replies are recorded from the start; those of other codes only after a test first
        // asks for their record.
        Replies('=');
        m_fe->Settle();
        m_fe->ClearReceived();
        m_events.clear();
        ClearTraces();
    }

    CFakeElectronics& Fe() { return *m_fe; }
    CSerialTransport* Transport() const { return m_serialFactory ? m_serialFactory->serial : nullptr; }

    // The first call for a code registers the handler, so a test makes it before the packets
    // arrive; earlier ones are not recorded. The record is on the heap, and its address stays
    // valid for the handler and for references held by tests.
    SReplies& Replies(BYTE code)
    {
        std::unique_ptr<SReplies>& replies = m_replies[code];
        if (!replies) {
            replies = std::make_unique<SReplies>();
            replies->link = m_link.get();
            m_link->RegisterReplyHandler(code, CEventListener(replies.get(), &SReplies::On));
        }
        return *replies;
    }

    bool RunUntilIdle(int ms = 5000)
    {
        // An idle link is not enough: bytes of the answer may still wait in the electronics and
        // would run into the next step of the test.
        return Fe().RunUntil([this] { return Link().IsIdle() != FALSE && Fe().GetPendingBytes() == 0; }, ms);
    }

    // What the host sent since the last call, as bytes, once the line is quiet.
    std::string TakeSent()
    {
        // Without this, bytes still under way would turn up in the next call instead.
        Fe().Settle();
        const std::string& all = Fe().GetReceivedBytes();
        std::string news = all.substr(m_sentSeen);
        m_sentSeen = all.size();
        return news;
    }

    // Reads of 93 whose replies come in every chunking: each gives the same value, once.
    void ReadsSurviveEveryChunking()
    {
        SReplies& values = Replies('=');
        size_t expected = 0;
        for (const std::vector<std::string>& chunks : ReplyChunkings()) {
            CAnswer answer;
            for (const std::string& chunk : chunks)
                answer.Raw(chunk);
            Fe().Once(kHeadType, answer);
            Link().ReadAttribute(kHeadType, 0, -1);
            ASSERT_TRUE(RunUntilIdle()) << chunks.size() << " chunks, the first " << chunks[0].size() << " bytes";
            ++expected;
            ASSERT_EQ(values.payloads.size(), expected);
            EXPECT_EQ(values.payloads.back(), "]6");
        }
        EXPECT_EQ(Fe().CountCommands(kHeadType), static_cast<int>(expected));
        EXPECT_EQ(Fe().CountAborts(), 0);
        EXPECT_EQ(CountTraces("Timeout on command : 93"), 0);
    }

    // A frame of 32 lines both ways, 256 samples of one channel a line, 528 bytes a block, at
    // 3840 bytes/s: every block in order, no time-out, 64 x 137.5 ms within one block.
    void PacedFrameArrivesInOrderAtTheLineRate()
    {
        // At 10 bits a byte 38400 baud are 3840 bytes/s, so a block of 528 bytes takes 137.5 ms.
        // That is well below the 300 ms of the command, which each block restarts.
        Fe().SetPacing(38400);
        SReplies& lines = Replies('L');
        CAnswer frame;
        for (int line = 0; line < 32; ++line)
            for (int direction = 0; direction < 2; ++direction)
                frame.Raw(PaddedScanLine(direction, line));
        ASSERT_EQ(PaddedScanLine(1, 7).size(), 528u);
        Fe().On(kDoFrame, frame.Done());
        Link().PostCommand(kDoFrame, "", 300, -1);
        // The clock starts when the request has arrived.
        ASSERT_TRUE(Fe().RunUntil([this] { return Fe().CountCommands(kDoFrame) == 1; }));
        const DWORD start = GetTickCount();
        // 64 blocks take 8800 ms, so 9000 ms cover the whole frame and its job-done packet.
        Fe().Advance(9000, 25);
        ASSERT_EQ(lines.ids.size(), 64u);
        // The payload starts behind STX and 'L', so its first 12 bytes are the padded header and
        // byte 12 is the low byte of the first sample, the block's number from 0 to 63.
        for (size_t i = 0; i < lines.payloads.size(); ++i)
            EXPECT_EQ(static_cast<BYTE>(lines.payloads[i][12]), i) << i;
        EXPECT_EQ(CountTraces("Timeout on command : 49"), 0);
        EXPECT_TRUE(Link().IsIdle());
        const double span = static_cast<double>(lines.times.back() - start);
        EXPECT_NEAR(span, 64 * 137.5, 137.5);
    }

    std::unique_ptr<CFakeSerialDevice> m_fake;
    std::unique_ptr<CPtyPair> m_pty;
    std::unique_ptr<CFakeElectronics> m_fe;
    std::unique_ptr<CSerialFactory> m_serialFactory;
    std::map<BYTE, std::unique_ptr<SReplies>> m_replies;
    size_t m_sentSeen = 0;
};

TEST_F(SerialScenarioTest, ChunkingAndGarbageGiveTheSameDeliveriesOnTheFakeDevice)
{
    OnFakeDevice();
    ReadsSurviveEveryChunking();
}

TEST_F(SerialScenarioTest, ChunkingAndGarbageGiveTheSameDeliveriesOnAPty)
{
    OnPty();
    ReadsSurviveEveryChunking();
}

TEST_F(SerialScenarioTest, ABadChecksumIsTracedAndTheTimeoutCountsFromIt)
{
    OnFakeDevice();
    // The first answer is spoiled and has no job-done packet, so the job goes on; the resent
    // command meets the second answer.
    Fe().Once(kHeadType, CAnswer().After(100).BadText("=]6"));
    Fe().On(kHeadType, CAnswer().Value(kHeadType, "6").Done());
    Link().ReadAttribute(kHeadType, 0, -1);
    Fe().Advance(100);
    EXPECT_EQ(CountTraces("COM: CRC-Error : 61"), 1);
    TakeSent();
    // The spoiled packet came at 100 ms and restarted the 300 ms: the retry is due 400 ms after
    // the request, not 300.
    Fe().Advance(299);
    EXPECT_EQ(TakeSent(), "");
    Fe().Advance(1);
    EXPECT_EQ(TakeSent(), kAbort + CFakeElectronics::CommandFrame(kHeadType));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Replies('=').payloads, std::vector<std::string>{"]6"});
}

TEST_F(SerialScenarioTest, ASilentLineIsRetriedThenTheNoticeDecides)
{
    OnFakeDevice();
    const std::string retry = kAbort + CFakeElectronics::CommandFrame(kHeadType);
    // An empty answer keeps the electronics silent; with none at all, the command would count as a
    // fault.
    Fe().On(kHeadType, CAnswer());
    Link().ReadAttribute(kHeadType, 0, -1);
    TakeSent();
    Fe().Advance(299);
    EXPECT_EQ(TakeSent(), "");
    Fe().Advance(1);
    EXPECT_EQ(TakeSent(), retry);
    Fe().Advance(300);
    EXPECT_EQ(TakeSent(), retry);
    EXPECT_EQ(m_noticeLog.created, 0);
    Fe().Advance(300);
    EXPECT_EQ(m_noticeLog.created, 1);
    ASSERT_NE(Notice(), nullptr);
    Fe().Advance(1000);
    EXPECT_EQ(TakeSent(), "");

    Notice()->Click(CFakeCommErrorNotice::kTryAgain);
    Fe().Settle();
    EXPECT_EQ(TakeSent(), CFakeElectronics::CommandFrame(kHeadType));
    EXPECT_EQ(Notice(), nullptr);

    // '>' ends the job and the count: the next silent read is retried twice again.
    Fe().Send(CAnswer().Done());
    ASSERT_TRUE(RunUntilIdle());
    Link().ReadAttribute(kHeadType, 0, -1);
    TakeSent();
    Fe().Advance(600);
    EXPECT_EQ(TakeSent(), retry + retry);
    EXPECT_EQ(m_noticeLog.created, 1);
    Fe().Advance(300);
    ASSERT_NE(Notice(), nullptr);

    Notice()->Click(CFakeCommErrorNotice::kStartSimulation);
    EXPECT_EQ(Link().GetTransportKind(), CDeviceLink::TransportSimulator);
    EXPECT_FALSE(m_fake->IsOpen());
    for (int i = 0; i < 50 && !Link().IsIdle(); ++i)
        AdvanceClock(10);
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_EQ(Notice(), nullptr);
}

TEST_F(SerialScenarioTest, BusyRepliesKeepAReadAliveUnderOneWaitCursor)
{
    OnFakeDevice();
    CAnswer answer;
    // '-' goes out at 0, 200, 400 and 600 ms and the value at 800 ms, so no gap reaches 300 ms
    // although the read takes far longer.
    for (int i = 0; i < 4; ++i)
        answer.Busy().After(200);
    answer.Value(kHeadType, "6").Done();
    Fe().On(kHeadType, answer);
    CWinApp* app = GetApp();
    Link().ReadAttribute(kHeadType, 0, -1);
    Fe().Advance(800);
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 0);
    EXPECT_EQ(app->GetWaitCursorDepth(), 1);
    // The last '-' went out at 600 ms.
    Fe().Advance(499);
    // The cursor ends at 600 + 700 = 1300 ms; the clock stands at 800 + 499 = 1299.
    EXPECT_EQ(app->GetWaitCursorDepth(), 1);
    Fe().Advance(1);
    EXPECT_EQ(app->GetWaitCursorDepth(), 0);
    EXPECT_EQ(Fe().CountAborts(), 0);
}

TEST_F(SerialScenarioTest, AResendRequestRepeatsTheFrameWithoutEvents)
{
    OnFakeDevice();
    // Status 3 asks for the command again. The '>' right behind it does not end the job: job-done
    // comes only with the '>' of the repeated frame, 50 ms later.
    Fe().Once(kReadEeprom, CAnswer().Status("3").Done());
    Fe().On(kReadEeprom, CAnswer().After(50).Done());
    Link().SendCommand(kReadEeprom, "12", 0, -1);
    Fe().Settle();
    const std::string frame = CFakeElectronics::CommandFrame(kReadEeprom, "12");
    EXPECT_EQ(TakeSent(), frame + frame);
    EXPECT_EQ(m_events, (CEvents{{CDeviceLink::EventJobSent, kReadEeprom}}));
    EXPECT_EQ(CountTraces("CRCError reported. Resend job  : 57"), 1);
    Fe().Advance(50);
    EXPECT_EQ(m_events, (CEvents{{CDeviceLink::EventJobSent, kReadEeprom}, {CDeviceLink::EventJobDone, kReadEeprom}}));
    EXPECT_TRUE(Link().IsIdle());
}

// The firmware loader as the start-up of the electronics meets it.
TEST_F(SerialScenarioTest, TheLoaderAsksForFirmwareAndTakesHexLinesByteForByte)
{
    OnFakeDevice();
    Fe().SetMode(CFakeElectronics::Loader);
    // Any command in loader mode gets a firmware request once, then plain job-done replies. The
    // answers below give no mode and serve the application that kStart brings up.
    Fe().Once(kAnyCode, CAnswer().FirmwareRequest().Done(), CFakeElectronics::Loader)
        .On(kAnyCode, CAnswer().Done(), CFakeElectronics::Loader);
    Fe().On(kSerialNr, CAnswer().Value(kSerialNr, "10000000").Done());
    Fe().On(kAnyCode, CAnswer().Done());
    SReplies& requests = Replies(':');

    // The identification meets the loader: the first request is answered ':' and '>', the next '>'.
    Link().ReadAttribute(kSerialNr, 0, -1);
    Link().ReadAttribute(kHeadType, 0, -1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(requests.ids, std::vector<int>{0});
    EXPECT_TRUE(Replies('=').payloads.empty());

    const std::string line = ":10010000214601360121470136007EFE09D2190140";
    Link().SendCommand(kLoad, "", 0, -1);
    Link().SendCommand(kLoad, CStringValue(line.c_str()), 500, -1);
    Link().SendCommand(kStart, "", 0, -1);
    ASSERT_TRUE(RunUntilIdle());
    // Comparing the whole byte stream also rules out a retry or an abort between the frames, and
    // shows that the hex line keeps its own ':'.
    EXPECT_EQ(TakeSent(), CFakeElectronics::CommandFrame(kSerialNr) + CFakeElectronics::CommandFrame(kHeadType) +
                              CFakeElectronics::CommandFrame(kLoad) +
                              CFakeElectronics::CommandFrame(kLoad, line) + CFakeElectronics::CommandFrame(kStart));
    EXPECT_EQ(Fe().GetMode(), CFakeElectronics::Application);

    Link().ReadAttribute(kSerialNr, 0, -1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Replies('=').payloads, std::vector<std::string>{"m10000000"});
    EXPECT_EQ(requests.ids.size(), 1u);
}

TEST_F(SerialScenarioTest, BinaryBlocksArriveWholeAndATruncatedOneIsDroppedAtTheTimeout)
{
    OnFakeDevice();
    SReplies& lines = Replies('L');
    // The samples and the filler are made of the bytes 02 and 03, STX and ETX, so a receiver that
    // looked for the end of the packet by character would cut the block short. It has to work out
    // the length from the header.
    const std::vector<SHORT> values = {0x0203, 0x0302};
    const std::string block = CFakeElectronics::ScanLineBlock(0, 5, 3, 100, values, 0x0203);
    Fe().Once(kDoFrame, CAnswer().Raw(block).Done());
    Link().PostCommand(kDoFrame, "", 300, -1);
    ASSERT_TRUE(RunUntilIdle());
    // 10 characters of "0,5,3,100,", then 2 channels of 100 samples at 2 bytes, then 1 byte more:
    // 10 + 400 + 1 = 411.
    ASSERT_EQ(lines.ids, std::vector<int>{411});
    EXPECT_EQ(lines.payloads[0], block.substr(2, 411));

    // Cut inside its data, then silence: the time-out resets the receiver, and only 1B goes out.
    Fe().Once(kDoFrame, CAnswer().Raw(block.substr(0, 200)));
    Link().PostCommand(kDoFrame, "", 300, -1);
    Fe().Settle();
    TakeSent();
    Fe().Advance(300);
    EXPECT_EQ(TakeSent(), kAbort);
    // Were the receiver still waiting for the rest of the cut block, it would swallow the start of
    // this one. DoFrame was not resent, but its job is still open, so the late '>' ends it.
    Fe().Send(CAnswer().Raw(block).Done());
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(lines.ids, (std::vector<int>{411, 411}));
    EXPECT_EQ(lines.payloads[1], lines.payloads[0]);

    // A sweep block: "mask,samples," and its data, delivered the same way.
    SReplies& sweeps = Replies('F');
    const std::string sweep = CFakeElectronics::SweepBlock(5, 10, {0x0302}, 0x0303);
    Fe().Once(kDoFrame, CAnswer().Raw(sweep).Done());
    Link().PostCommand(kDoFrame, "", 300, -1);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(sweeps.ids, std::vector<int>{5 + 40 + 1});
    EXPECT_EQ(sweeps.payloads[0], sweep.substr(2, 46));
}

TEST_F(SerialScenarioTest, LateBlocksOfAnAbortedFrameAreTakenAndTheFrameResumesAfterTheWrite)
{
    OnFakeDevice();
    SReplies& lines = Replies('L');
    CAnswer stream;
    for (int line = 0; line < 5; ++line)
        stream.ScanLine(0, line, 1, 16).After(100);
    Fe().On(kDoFrame, stream.Done());
    // The abort ends the stream after two more blocks in flight.
    Fe().OnAbort(CAnswer().ScanLine(0, 1, 1, 16).ScanLine(0, 2, 1, 16).Done(), true);
    Fe().On(kHeadType, CAnswer().Done());

    Link().PostCommand(kDoFrame, "", 1000, -1);
    ASSERT_TRUE(Fe().RunUntil([&] { return lines.ids.size() == 1; }));
    // The write does not wait for the frame's end: the link sends 1B, takes the frame off, writes,
    // and sends DoFrame again.
    Link().WriteAttribute(kHeadType, 1, 0, -1);
    ASSERT_TRUE(Fe().RunUntil([&] { return Fe().CountCommands(kDoFrame) == 2; }));
    Fe().Settle();

    ASSERT_GE(Fe().GetReceived().size(), 4u);
    const std::vector<CFakeElectronics::SHostMessage>& sent = Fe().GetReceived();
    EXPECT_EQ(sent[0].code, kDoFrame);
    EXPECT_EQ(sent[1].kind, CFakeElectronics::SHostMessage::Abort);
    EXPECT_EQ(sent[2].code, kHeadType);
    EXPECT_EQ(sent[2].text, "1");
    EXPECT_EQ(sent[3].code, kDoFrame);
    ASSERT_GE(lines.abortPending.size(), 3u);
    // The first block came before the abort; the two in flight come between 1B and the '>' and are
    // delivered all the same, with the flag set.
    EXPECT_EQ(lines.abortPending[0], false);
    EXPECT_EQ(lines.abortPending[1], true);
    EXPECT_EQ(lines.abortPending[2], true);
    // DoFrame was sent twice and finished never: the demoted run's '>' gives no 1001.
    EXPECT_EQ(m_events, (CEvents{{CDeviceLink::EventJobSent, kDoFrame}, {CDeviceLink::EventJobSent, kDoFrame}}));
}

TEST_F(SerialScenarioTest, AFrameThatGoesSilentIsAbortedAtEachTimeoutAndNeverResent)
{
    OnFakeDevice();
    Fe().On(kDoFrame, CAnswer().ScanLine(0, 0, 1, 16));
    Link().PostCommand(kDoFrame, "", 300, -1);
    Fe().Settle();
    TakeSent();
    Fe().Advance(300);
    EXPECT_EQ(TakeSent(), kAbort);
    Fe().Advance(300);
    EXPECT_EQ(TakeSent(), kAbort);
    EXPECT_EQ(m_noticeLog.created, 0);
    Fe().Advance(300);
    EXPECT_EQ(TakeSent(), "");
    EXPECT_EQ(m_noticeLog.created, 1);
    EXPECT_EQ(Fe().CountCommands(kDoFrame), 1);
}

TEST_F(SerialScenarioTest, AVanishedPortFailsItsWritesLeadsToTheNoticeAndTheSimulatorRecovers)
{
    OnFakeDevice();
    Fe().On(kHeadType, CAnswer().Value(kHeadType, "6").Done());
    Link().ReadAttribute(kHeadType, 0, -1);
    ASSERT_TRUE(RunUntilIdle());

    Fe().Vanish();
    Link().ReadAttribute(kHeadType, 0, -1);
    // Waits for the failed write to reach the port's status; after that a send is refused and
    // leaves an error text.
    ASSERT_TRUE(Fe().RunUntil([&] { return Transport()->GetPort()->GetStatus() < 0; }));
    EXPECT_FALSE(Transport()->SendAbort());
    EXPECT_STREQ(Transport()->TakeLastError().GetString(), "Check Windows error code in m_dwWindowsError");

    // The input thread backs off instead of reading a dead device over and over: the reads
    // within 250 ms, timed at the reads themselves.
    const std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point to = from + std::chrono::milliseconds(250);
    // The condition is never true, so this pumps for the full 250 ms of real time: the reads are
    // stamped with the steady clock, not with the test's.
    PlatformTest::PumpUntil([] { return false; }, 250);
    const std::vector<CFakeSerialDevice::SRead> reads = m_fake->GetReads();
    // Reads are counted by their own time stamps, so a pump that ran longer than 250 ms does not
    // add to the count.
    EXPECT_LE(std::count_if(reads.begin(), reads.end(),
                            [&](const CFakeSerialDevice::SRead& read) { return read.at >= from && read.at < to; }),
              5);

    Fe().Advance(900, 50);
    ASSERT_NE(Notice(), nullptr);
    EXPECT_EQ(CountTraces("Retry command : 93"), 2);
    Notice()->Click(CFakeCommErrorNotice::kStartSimulation);
    for (int i = 0; i < 50 && !Link().IsIdle(); ++i)
        AdvanceClock(10);
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_EQ(Link().GetTransportKind(), CDeviceLink::TransportSimulator);
}

TEST_F(SerialScenarioTest, OverflowsAreReportedAndTheLineGoesOn)
{
    OnFakeDevice();
    Fe().On(kHeadType, CAnswer().Value(kHeadType, "6").Done());
    // A count in the fifth place is reported as a receive overflow, and the device is closed and
    // opened again, which is why the open count becomes 2.
    m_fake->AddErrorCounts(SerialErrorCounts{0, 0, 0, 0, 1});
    ASSERT_TRUE(Fe().RunUntil([&] { return m_fake->GetOpenCount() == 2; }));
    EXPECT_EQ(CountTraces("COM: Error Comm Error: RxBuffer overflow!"), 1);
    Link().ReadAttribute(kHeadType, 0, -1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Replies('=').payloads.size(), 1u);

    const WORD capacity = Transport()->GetConfig().maxRxSize;
    // The text has 2 characters more than the receiver's capacity. It has to be dropped whole, and
    // the good value right behind it must still be recognised.
    Fe().Once(kHeadType, CAnswer().Text("=]" + std::string(capacity, '7')).Value(kHeadType, "6").Done());
    Link().ReadAttribute(kHeadType, 0, -1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(CountTraces("COM: Error Rxbuffer overflow: Packet too big!"), 1);
    EXPECT_EQ(Replies('=').payloads, (std::vector<std::string>{"]6", "]6"}));
}

TEST_F(SerialScenarioTest, APacedFrameArrivesInOrderAtTheLineRateOnTheFakeDevice)
{
    OnFakeDevice();
    PacedFrameArrivesInOrderAtTheLineRate();
}

TEST_F(SerialScenarioTest, APacedFrameArrivesInOrderAtTheLineRateOnAPty)
{
    OnPty();
    PacedFrameArrivesInOrderAtTheLineRate();
}

// What the host must never send fails the scenario.
TEST_F(SerialScenarioTest, TheElectronicsFailOnEveryByteTheyDoNotExpect)
{
    OnFakeDevice();
    struct SCase
    {
        std::string bytes;
        const char* fault;
    };
    // Byte 0 is STX, byte 1 the code and byte 2 the checksum, so one flipped bit there spoils the
    // sum and leaves the rest of the frame intact.
    std::string badSum = CFakeElectronics::CommandFrame(kHeadType);
    badSum[2] = static_cast<char>(badSum[2] ^ 0x01);
    const SCase cases[] = {
        {"x", "unexpected byte 0x78 outside a frame"},
        {badSum, "command 93 with checksum"},
        {CFakeElectronics::CommandFrame(kSerialNr), "no answer for command 109"},
        {std::string("\x02\x03", 2), "a frame of 0 bytes"},
        {std::string("\x02]\x02", 3) + CFakeElectronics::CommandFrame(kHeadType).substr(1), "STX inside a frame"},
    };
    // The STX case ends in a complete command 93. Without an answer for it, a second failure would
    // come, and EXPECT_NONFATAL_FAILURE accepts exactly one.
    Fe().On(kHeadType, CAnswer());
    for (const SCase& c : cases) {
        // Writes straight to the port, below the link and its framing, to get such bytes onto the
        // line. The macro swallows the failure it expects, so the test goes on.
        EXPECT_NONFATAL_FAILURE(
            {
                Transport()->GetPort()->WriteBlock(c.bytes.data(), static_cast<int>(c.bytes.size()));
                Fe().Settle();
            },
            c.fault);
    }
    EXPECT_EQ(Fe().GetFaults().size(), std::size(cases));
    // 1B and 0D are always welcome.
    EXPECT_TRUE(Transport()->SendAbort());
    EXPECT_TRUE(Transport()->SendAcknowledge());
    Fe().Settle();
    EXPECT_EQ(Fe().CountAborts(), 1);
    EXPECT_EQ(Fe().CountAcknowledges(), 1);
    EXPECT_EQ(Fe().GetFaults().size(), std::size(cases));
}

// Random packets, chunkings and faults on the line; every intact packet arrives once, in order.
TEST_F(SerialScenarioTest, SeededSoak)
{
    // Each run takes a new seed; the variable sets a fixed one to repeat a failure, and the trace
    // prints which was used.
    unsigned seed = std::random_device{}();
    if (const char* fixed = std::getenv("TESSARO_SOAK_SEED"))
        seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    SCOPED_TRACE("soak seed " + std::to_string(seed) + " (TESSARO_SOAK_SEED repeats it)");
    std::mt19937 random(seed);
    // Gives 0 to n - 1, so n must be above 0. It takes the plain remainder and not a standard
    // distribution, whose results may differ between libraries while the raw numbers of mt19937 do
    // not.
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    OnFakeDevice();
    SReplies& packets = Replies('S');
    const WORD capacity = Transport()->GetConfig().maxRxSize;
    std::vector<std::string> expected;
    int checksumErrors = 0;
    int overflows = 0;
    for (int round = 0; round < 60; ++round) {
        std::string wire;
        for (int i = 0; i < 50; ++i) {
            // Numbers every packet, spoiled and oversized ones too, so a gap or a swap can be read
            // from the payloads.
            std::string payload = "S" + std::to_string(expected.size() + checksumErrors + overflows) + ",";
            const int length = below(40);
            for (int k = 0; k < length; ++k)
                payload += static_cast<char>(0x20 + below(0x5F));
            switch (below(20)) {
            case 0:
                wire += CFakeElectronics::BadTextPacket(payload);
                ++checksumErrors;
                // Goes on to the next packet of the round: this one is on the wire but is not
                // expected.
                continue;
            case 1:
                wire += CFakeElectronics::TextPacket("S" + std::string(capacity + below(100), 'x'));
                ++overflows;
                continue;
            case 2: {
                // Noise between packets: anything but STX.
                const int noise = 1 + below(8);
                for (int k = 0; k < noise; ++k) {
                    char ch = static_cast<char>(below(256));
                    // An STX in the noise would open a packet and swallow the start of the next
                    // good one.
                    wire += ch == '\x02' ? '\x03' : ch;
                }
                break;
            }
            case 3:
                // An error count in this place must cost no packet and, as the open count at the
                // end shows, no reopening of the device.
                m_fake->AddErrorCounts(SerialErrorCounts{0, 0, 1, 0, 0});
                break;
            default:
                break;
            }
            wire += CFakeElectronics::TextPacket(payload);
            expected.push_back(payload.substr(1));
        }
        CAnswer answer;
        for (size_t at = 0; at < wire.size();) {
            // About three chunks in four have 1 to 40 bytes and the others 1 to 600, so packets
            // are cut inside and also arrive several at a time.
            const size_t chunk = 1 + static_cast<size_t>(below(below(4) == 0 ? 600 : 40));
            answer.Raw(wire.substr(at, chunk));
            at += chunk;
        }
        Fe().Send(answer);
        // Stops as soon as enough packets are there; the exact comparison after Settle then finds
        // a packet delivered twice.
        ASSERT_TRUE(Fe().RunUntil([&] { return packets.payloads.size() >= expected.size(); }, 10000))
            << packets.payloads.size() << " of " << expected.size();
        ASSERT_TRUE(Fe().Settle());
        ASSERT_EQ(packets.payloads.size(), expected.size());
    }
    EXPECT_EQ(packets.payloads, expected);
    EXPECT_EQ(CountTraces("COM: Error Rxbuffer overflow: Packet too big!"), overflows);
    EXPECT_EQ(m_fake->GetOpenCount(), 1);
}
} // namespace
} // namespace devicelinktest
