/*
 * Drives the serial transport from its port up to its listeners, on a pseudo-terminal, on a fake
 * device and below the device link. Input is read into the port's queue, drained by the transport
 * and delivered as events while the test pumps messages; output goes through a queue that a
 * separate thread writes out. Most tests therefore wait for a visible state, such as an empty
 * input or a byte count, before the next step. The device path and sizes come from the registry,
 * which has to be filled before the transport that uses them is made or opened.
 */
#include "comm/SerialTransport.h"

#include "app/TessaroApp.h"
#include "comm/SerialNotifyPort.h"
#include "comm/ST9Device.h"
#include "comm/TransportFactory.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/NoSleepGuard.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/PtyPair.h"
#include "tests/comm/DeviceLinkFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Everything the transport tells its listeners, with the packets copied.
struct SEvents
{
    struct SEvent
    {
        int id;
        std::string data;
    };

    // Registers for the whole life of the object and unregisters at its end through the stored
    // reference. Declare it after the transport, so that it is destroyed first and the transport
    // still exists when the listener is removed.
    explicit SEvents(CTransportLayer& layer) : m_layer(layer) { layer.AddListener(CEventListener(this, &SEvents::On)); }
    ~SEvents() { m_layer.RemoveListener(CEventListener(this, &SEvents::On)); }

    void On(CEventInfo* info)
    {
        // What the event carries depends on its id: packets and checksum errors are read from the
        // transport's receive buffer, and a comm error brings its text as the parameter. Other
        // events, such as a changed configuration, are recorded with empty data.
        SEvent event{info->GetId(), {}};
        if (info->GetId() == CTransportLayer::EventPacketReceived || info->GetId() == CTransportLayer::EventChecksumError)
            event.data.assign(reinterpret_cast<const char*>(m_layer.GetRxData()), m_layer.GetRxLength());
        else if (info->GetId() == CTransportLayer::EventCommError)
            event.data = reinterpret_cast<const CStringValue*>(info->GetParam())->GetString();
        // Recorded before the hook runs, so a hook that closes the transport or pumps further
        // deliveries finds its own event already in the list and in order.
        list.push_back(event);
        if (onEvent)
            onEvent(list.back());
    }

    std::vector<std::string> Packets() const
    {
        std::vector<std::string> packets;
        for (const SEvent& event : list)
            if (event.id == CTransportLayer::EventPacketReceived)
                packets.push_back(event.data);
        return packets;
    }
    int Count(int id) const
    {
        int count = 0;
        for (const SEvent& event : list)
            count += event.id == id ? 1 : 0;
        return count;
    }

    std::vector<SEvent> list;
    std::function<void(const SEvent&)> onEvent;

private:
    CTransportLayer& m_layer;
};

// Builds STX, payload, checksum and ETX, three bytes more than the payload. The checksum is the
// byte sum cut to 7 bits plus 0x20, so it can never equal STX or ETX. For "=]6" the sum is 0x3D +
// 0x5D + 0x36 = 0xD0, cut to 0x50, which gives 0x70.
std::string Frame(const std::string& payload)
{
    BYTE sum = 0;
    for (char c : payload)
        sum = static_cast<BYTE>(sum + static_cast<BYTE>(c));
    return "\x02" + payload + std::string(1, static_cast<char>((sum & 0x7F) + 0x20)) + "\x03";
}

class SerialTransportTest : public PlatformTest
{
protected:
    static CRegistrySettings Registry() { return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct); }

    // Maps a COM number to a path through the value "Device" plus the number and selects that
    // port. Opening looks the path up again: ErrorTexts changes it on an existing transport and
    // the next Open fails.
    static void UseDevice(const std::string& path, int comPort = 1)
    {
        ASSERT_TRUE(Registry().SetString("Serial", CString("Device") + CString(std::to_string(comPort)), path.c_str()));
        ASSERT_TRUE(Registry().SetInt("Serial", "ComPort", comPort));
    }


    // A transport open on the fake device as COM1.
    std::unique_ptr<CSerialTransport> OpenOnFake(CFakeSerialDevice& fake)
    {
        UseDevice(fake.GetPath());
        auto transport = std::make_unique<CSerialTransport>();
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // After a failed open the caller still gets a transport, a closed one. The fake must
        // outlive it, so tests declare the fake first.
        EXPECT_TRUE(transport->Open()) << transport->TakeLastError().GetString();
        return transport;
    }
};

// --- on a pseudo-terminal ------------------------------------------------------------------

TEST_F(SerialTransportTest, FramesGoOutAndPacketsComeInOnAPty)
{
    CPtyPair pty;
    UseDevice(pty.GetSlavePath());
    CSerialTransport transport;
    SEvents events(transport);
    ASSERT_TRUE(transport.Open()) << transport.TakeLastError().GetString();

    ASSERT_TRUE(transport.SendCommand(93, nullptr, 0));
    // The frame of a command without data: the command byte 0x5D is the whole payload, and 0x5D +
    // 0x20 gives the checksum 0x7D. Abort and acknowledge below go out as single bytes without a
    // frame.
    EXPECT_EQ(pty.Read(4), std::string("\x02\x5D\x7D\x03"));
    ASSERT_TRUE(transport.SendAbort());
    ASSERT_TRUE(transport.SendAcknowledge());
    EXPECT_EQ(pty.Read(2), std::string("\x1B\x0D"));

    // Spelled out in bytes and not built with Frame, so that the checksum rule is tested against
    // fixed values and not against the helper's own arithmetic.
    ASSERT_TRUE(pty.Write(std::string("\x02\x3D\x5D\x36\x70\x03")));
    ASSERT_TRUE(WaitFor([&] { return events.Count(CTransportLayer::EventPacketReceived) == 1; }));
    EXPECT_EQ(events.Packets(), std::vector<std::string>{"=]6"});
    EXPECT_EQ(transport.GetRxLength(), 3u);
}

TEST_F(SerialTransportTest, WhatIsQueuedWhenTheLineClosesStillReachesIt)
{
    CPtyPair pty;
    UseDevice(pty.GetSlavePath());
    CSerialTransport transport;
    const std::string queued("\x02\x5D\x7D\x03\x1B");
    // The close follows the abort at once, as the device link's does: the port's output thread
    // has had no time to write it; a close that drops it fails every round.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(transport.Open()) << transport.TakeLastError().GetString();
        ASSERT_TRUE(transport.SendCommand(93, nullptr, 0));
        ASSERT_TRUE(transport.SendAbort());
        // Counted before the close, so that a purge made by an earlier round or by the open is not
        // taken for one of this close.
        const int purges = pty.GetOutputPurges();
        // Real time, not the clock that AdvanceClock moves, because the port's output thread runs
        // in real time.
        const std::chrono::steady_clock::time_point closing = std::chrono::steady_clock::now();
        ASSERT_TRUE(transport.Close());
        const bool tookItsTime = std::chrono::steady_clock::now() - closing >=
                                 std::chrono::milliseconds(CSerialTransport::kCloseDrainMs);
        // The port is gone: the read ends with the last byte it wrote.
        const std::string got = pty.Read(queued.size());
        // Only a close that gave the bytes their whole time and then purged the line may cut
        // them short: the machine gave the output thread no turn meanwhile.
        if (tookItsTime && pty.GetOutputPurges() > purges) {
            // Even a close that ran out of time may lose bytes at the end alone: what did arrive
            // must be an unbroken start of the queued five bytes.
            EXPECT_EQ(got, queued.substr(0, got.size()));
        } else {
            EXPECT_EQ(got, queued);
        }
    }
}

// --- on the fake device --------------------------------------------------------------------

TEST_F(SerialTransportTest, APacketInTwoChunksIsDeliveredOnce)
{
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    SEvents events(*transport);
    fake.Feed(std::string("\x02\x3D\x5D", 3));
    // Taken by the transport: read, queued and drained.
    ASSERT_TRUE(WaitFor([&] {
        // All three conditions are needed: the bytes may have left the device but still be on
        // their way into the port's queue, or sit in that queue before the transport drains it.
        CSerialNotifyPort* port = transport->GetPort();
        return fake.GetInputPending() == 0 && !port->IsTakingInput() && port->GetRxUsed() == 0;
    }));
    // Moves past the poll tick of 100, so an unfinished frame is seen to survive a poll: it is
    // neither delivered nor thrown away.
    AdvanceClock(150);
    // The condition never holds, so this pumps for its whole span and gives an unwanted event the
    // chance to appear. The same idiom precedes the other checks that nothing more has come.
    PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(events.list.empty());
    fake.Feed(std::string("\x36\x70\x03", 3));
    ASSERT_TRUE(WaitFor([&] { return events.Count(CTransportLayer::EventPacketReceived) == 1; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(events.Packets(), std::vector<std::string>{"=]6"});
}

TEST_F(SerialTransportTest, ChunkingAndGarbageDoNotChangeTheDeliveries)
{
    const std::string first = Frame("=]6");
    const std::string second = Frame("Sabc,12");
    std::vector<std::vector<std::string>> chunkings;
    // Cuts the first frame, six bytes long, at each of its five inner places, with the second
    // frame attached to the later part. A cut may thus fall right after STX, inside the payload or
    // on either side of the checksum.
    for (size_t cut = 1; cut < first.size(); ++cut)
        chunkings.push_back({first.substr(0, cut), first.substr(cut) + second});
    chunkings.push_back({first + second});
    // Bytes in front of STX belong to no frame, not even the stray ETX among them. They must be
    // skipped without an error event, which the count of exactly two events below confirms.
    chunkings.push_back({std::string("\x7F\x03xy", 4) + first, second});
    for (const std::vector<std::string>& chunks : chunkings) {
        CFakeSerialDevice fake;
        auto transport = OpenOnFake(fake);
        SEvents events(*transport);
        for (const std::string& chunk : chunks) {
            fake.Feed(chunk);
            // Waits until the chunk has been read before feeding the next one; otherwise the
            // device could hand over both in one read and the cut would not be tested.
            ASSERT_TRUE(WaitFor([&] { return fake.GetInputPending() == 0; }));
        }
        ASSERT_TRUE(WaitFor([&] { return events.list.size() >= 2; }));
        PumpUntil([] { return false; }, 10);
        EXPECT_EQ(events.Packets(), (std::vector<std::string>{"=]6", "Sabc,12"})) << chunks.size() << " " << chunks[0].size();
        EXPECT_EQ(events.list.size(), 2u);
    }
}

TEST_F(SerialTransportTest, WithoutInputNoticesThePollTickDelivers)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    CSerialTransport transport;
    // Set before the open, so that the port never announces input. The six bytes of the frame then
    // stay in its queue until the poll tick, which falls due after 100, drains them through the
    // same delivery path.
    transport.SetWithholdRxNotices(true);
    ASSERT_TRUE(transport.Open());
    SEvents events(transport);
    fake.Feed(Frame("=]6"));
    ASSERT_TRUE(WaitFor([&] { return transport.GetPort()->GetRxUsed() == 6; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(events.list.empty());
    AdvanceClock(100);
    ASSERT_TRUE(WaitFor([&] { return !events.list.empty(); }));
    EXPECT_EQ(events.Packets(), std::vector<std::string>{"=]6"});
}

TEST_F(SerialTransportTest, ChecksumErrorsAndOverlongPacketsAreReportedAndTheNextPacketArrives)
{
    ASSERT_TRUE(Registry().SetInt("Serial", "MaxRxSize", 64));
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    SEvents events(*transport);
    std::string bad = Frame("=ab");
    // The second byte from the end is the checksum. The sum of "=ab" is 0x100, which wraps to 0 in
    // a byte and gives 0x20; the flipped bit makes it 0x21, so the payload arrives intact but does
    // not match.
    bad[bad.size() - 2] ^= 0x01;
    // The middle packet has 101 payload bytes against a limit of 64. All three frames go in as one
    // chunk, so the receiver has to find the next STX by itself after each error.
    fake.Feed(bad + Frame("=" + std::string(100, 'x')) + Frame("=ok"));
    ASSERT_TRUE(WaitFor([&] { return events.Count(CTransportLayer::EventPacketReceived) == 1; }));
    ASSERT_EQ(events.list.size(), 3u);
    EXPECT_EQ(events.list[0].id, CTransportLayer::EventChecksumError);
    EXPECT_EQ(events.list[0].data.substr(0, 3), "=ab");
    EXPECT_EQ(events.list[1].id, CTransportLayer::EventCommError);
    EXPECT_EQ(events.list[1].data, "Rxbuffer overflow: Packet too big!");
    EXPECT_EQ(events.list[2].data, "=ok");
}

TEST_F(SerialTransportTest, ErrorTexts)
{
    ASSERT_TRUE(Registry().SetInt("Serial", "MaxTxSize", 100));
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath(), 3);
    CSerialTransport transport;

    EXPECT_FALSE(transport.SendCommand(93, nullptr, 0));
    EXPECT_STREQ(transport.TakeLastError().GetString(), "Send error: Device not open!");
    EXPECT_FALSE(transport.SendAbort());
    EXPECT_STREQ(transport.TakeLastError().GetString(), "Send error: Device not open!");

    ASSERT_TRUE(transport.Open());
    EXPECT_FALSE(transport.Open());
    EXPECT_STREQ(transport.TakeLastError().GetString(), "COM3 is already in use!");

    const std::string text(97, 'a');
    // The limit counts the whole frame: 97 data bytes, the command byte and three framing bytes
    // make 101, one more than the 100 configured. With 96 bytes the frame is exactly 100 and
    // passes.
    EXPECT_FALSE(transport.SendCommand('A', reinterpret_cast<const BYTE*>(text.data()), 97));
    EXPECT_STREQ(transport.TakeLastError().GetString(),
                 "Send error: Packet too big.\nAdjust TxMaxPacketSize in the Configfile to a value higher as : 101");
    EXPECT_TRUE(transport.SendCommand('A', reinterpret_cast<const BYTE*>(text.data()), 96));
    EXPECT_TRUE(WaitFor([&] { return fake.GetWritten().size() == 100; }));
    // Taking an error text clears it, so the one from the refused frame does not come back after a
    // send that worked.
    EXPECT_STREQ(transport.TakeLastError().GetString(), "");

    transport.Close();
    UseDevice("/dev/no-such-serial-device", 3);
    EXPECT_FALSE(transport.Open());
    EXPECT_STREQ(transport.TakeLastError().GetString(), "COM Port error:\n\nPort not found");
    EXPECT_FALSE(transport.IsOpen());
}

TEST_F(SerialTransportTest, AnAccessErrorAppendsTheSystemText)
{
    CFakeSerialDevice fake;
    fake.SetOpenError(EACCES);
    UseDevice(fake.GetPath());
    CSerialTransport transport;
    EXPECT_FALSE(transport.Open());
    const std::string text = transport.TakeLastError().GetString();
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // tests the prefix. The text between prefix and system message is left unchecked.
    EXPECT_EQ(text.rfind("COM Port error:\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nPermission denied"), std::string::npos) << text;
    EXPECT_EQ(transport.GetPort(), nullptr);
}

TEST_F(SerialTransportTest, AFrameThatDoesNotFitTheOutputQueueIsNotQueuedAtAll)
{
    ASSERT_TRUE(Registry().SetInt("Serial", "MaxTxSize", 64));
    CFakeSerialDevice fake;
    fake.HoldOutput(true);
    auto transport = OpenOnFake(fake);
    const std::string text(56, 'b');
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
    // The output thread takes the first frame and waits on the held line with it.
    ASSERT_TRUE(transport->SendCommand('A', bytes, 56));
    // An empty queue together with a blocked write proves that the first frame is in the thread's
    // hands and no longer takes up room in the queue. Without this wait the second frame might not
    // fit.
    ASSERT_TRUE(WaitFor([&] { return fake.GetBlockedWrites() > 0 && transport->GetPort()->GetTxUsed() == 0; }));
    ASSERT_TRUE(transport->SendCommand('B', bytes, 56));
    // The second frame holds 56 + 4 = 60 bytes of the queue, and 10 more do not fit into 64. The
    // frame is refused whole; a part of it left in the queue would reach the device as a broken
    // frame, so the count has to stay at 60.
    EXPECT_FALSE(transport->SendCommand('C', bytes, 6));
    EXPECT_STREQ(transport->TakeLastError().GetString(), "Timeout");
    EXPECT_EQ(transport->GetPort()->GetTxUsed(), 60);

    fake.HoldOutput(false);
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten().size() == 120; }));
    PumpUntil([] { return false; }, 20);
    const std::string written = fake.GetWritten();
    ASSERT_EQ(written.size(), 120u);
    // Position 0 is the STX of the first frame and 60 that of the second, so the command letters
    // are at 1 and 61.
    EXPECT_EQ(written[1], 'A');
    EXPECT_EQ(written[61], 'B');
}

TEST_F(SerialTransportTest, RegistrySizesAreTakenAsSixteenBitsAndLimited)
{
    struct SCase
    {
        const char* stored;
        WORD expected;
    };
    // The stored number is cut to 16 bits first and limited to 64 through 64000 afterwards: 70000
    // - 65536 leaves 4464, which is within the limits, while 65000 fits 16 bits and is lowered to
    // 64000.
    const SCase cases[] = {{nullptr, 10000}, {"70000", 4464}, {"65000", 64000}, {"0", 64}, {"10", 64}};
    for (const SCase& c : cases) {
        CRegistrySettings registry = Registry();
        registry.SetString("Serial", "MaxRxSize", c.stored != nullptr ? c.stored : "10000");
        CSerialTransport transport;
        EXPECT_EQ(transport.GetConfig().maxRxSize, c.expected) << (c.stored ? c.stored : "absent");
    }

    CSerialTransport transport;
    CSerialConfig config = transport.GetConfig();
    config.baud = 9600;
    config.comPort = 2;
    config.maxTxSize = 300;
    // SetConfig applies the same lower limit as the registry read, so 0 becomes 64 here too.
    config.maxRxSize = 0;
    transport.SetConfig(config);
    EXPECT_TRUE(transport.SaveConfig());
    EXPECT_STREQ(Registry().GetString("Serial", "Baudrate", "").GetString(), "9600");
    EXPECT_STREQ(Registry().GetString("Serial", "ComPort", "").GetString(), "2");
    EXPECT_STREQ(Registry().GetString("Serial", "MaxTxSize", "").GetString(), "300");
    EXPECT_STREQ(Registry().GetString("Serial", "RxTimeout", "").GetString(), "2000");
    // 9600 baud at ten bits for each byte.
    EXPECT_EQ(transport.GetBytesPerSecond(), 960);
    EXPECT_EQ(transport.GetConfig().maxRxSize, 64);
}

// A new configuration on an open transport closes the port and opens it again, hence the second
// open of the fake. If the new port cannot be opened the transport stays closed and does not fall
// back to the old one, but listeners are still told of the change.
TEST_F(SerialTransportTest, SetConfigWhileOpenReopensAndAnnouncesEvenAFailure)
{
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    SEvents events(*transport);
    CSerialConfig config = transport->GetConfig();
    config.maxRxSize = 500;
    EXPECT_TRUE(transport->SetConfig(config));
    EXPECT_TRUE(transport->IsOpen());
    EXPECT_EQ(fake.GetOpenCount(), 2);
    EXPECT_EQ(events.Count(CTransportLayer::EventConfigChanged), 1);

    config.comPort = 4; // no device behind it
    EXPECT_FALSE(transport->SetConfig(config));
    EXPECT_FALSE(transport->IsOpen());
    EXPECT_EQ(events.Count(CTransportLayer::EventConfigChanged), 2);
}

TEST_F(SerialTransportTest, LineErrorsAreReportedAndSomeReplaceThePort)
{
    struct SCase
    {
        SerialErrorCounts counts;
        const char* text;
        bool replaced;
    };
    // Parity errors and breaks are only reported, and the open count stays at 1. The other three
    // kinds also make the transport replace its port, which shows as a second open. Each row
    // raises one counter by one and expects exactly one event.
    const SCase cases[] = {
        {{0, 0, 1, 0, 0}, "Parity Error", false},
        {{0, 0, 0, 1, 0}, "CommError: CE_Break.", false},
        {{1, 0, 0, 0, 0}, "Framing Error", true},
        {{0, 1, 0, 0, 0}, "Inputbuffer overflow: Communication is too slow!", true},
        {{0, 0, 0, 0, 1}, "Comm Error: RxBuffer overflow!", true},
    };
    for (const SCase& c : cases) {
        CFakeSerialDevice fake;
        auto transport = OpenOnFake(fake);
        SEvents events(*transport);
        fake.AddErrorCounts(c.counts);
        ASSERT_TRUE(WaitFor([&] { return events.Count(CTransportLayer::EventCommError) == 1; })) << c.text;
        if (c.replaced) {
            // The event is sent apart from the reopening, so the second open gets its own wait.
            ASSERT_TRUE(WaitFor([&] { return fake.GetOpenCount() == 2; })) << c.text;
        }
        PumpUntil([] { return false; }, 20);
        EXPECT_EQ(events.list[0].data, c.text);
        EXPECT_EQ(fake.GetOpenCount(), c.replaced ? 2 : 1) << c.text;
        EXPECT_TRUE(transport->IsOpen()) << c.text;

        // A notice whose flag was already taken gives nothing.
        transport->SendMessage(CSerialNotifyPort::MsgParityError, 0, 0);
        transport->SendMessage(CSerialNotifyPort::MsgFramingError, 0, 0);
        EXPECT_EQ(events.list.size(), 1u) << c.text;
    }
}

TEST_F(SerialTransportTest, NestedLoopsAndResetsInsideADeliveryLoseAndRepeatNothing)
{
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    SEvents events(*transport);
    const std::vector<std::string> sent = {"=p1", "=p2", "=p3", "=p4", "=p5"};
    int nested = 0;
    // Handles the first packet in the worst way: while p2 and p3 are still to be delivered, it
    // feeds more input, resets the receiver, makes the poll tick due and pumps a nested loop. The
    // packets must still come once each and in the order sent. The counter keeps later packets
    // from doing it all again.
    events.onEvent = [&](const SEvents::SEvent& event) {
        if (event.id != CTransportLayer::EventPacketReceived)
            return;
        ++nested;
        if (nested == 1) {
            // More input arrives while the first packet is handled, in the port and in scratch.
            fake.Feed(Frame("=p4") + Frame("=p5"));
            ASSERT_TRUE(WaitFor([&] { return fake.GetInputPending() == 0; }));
            EXPECT_TRUE(transport->ResetReceiver());
            AdvanceClock(100);
            PumpUntil([] { return false; }, 20);
        }
    };
    fake.Feed(Frame("=p1") + Frame("=p2") + Frame("=p3"));
    ASSERT_TRUE(WaitFor([&] { return events.Packets().size() >= 5; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(events.Packets(), sent);
}

TEST_F(SerialTransportTest, ClosingInsideADeliveryDropsTheRest)
{
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    SEvents events(*transport);
    // Both frames arrive in one chunk, so p2 may already have been read when the handler closes
    // the port. It must be dropped and not delivered from a closed transport.
    events.onEvent = [&](const SEvents::SEvent&) { transport->Close(); };
    fake.Feed(Frame("=p1") + Frame("=p2"));
    ASSERT_TRUE(WaitFor([&] { return !events.list.empty(); }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(events.Packets(), std::vector<std::string>{"=p1"});
    EXPECT_FALSE(transport->IsOpen());
    EXPECT_FALSE(fake.IsOpen());
}

TEST_F(SerialTransportTest, ACloseWaitsOnlyForBytesThatWaitAndDropsThoseTheLineHolds)
{
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    ASSERT_TRUE(transport->SendAcknowledge());
    // Waits for the pending count as well as the written byte, since the close looks at what is
    // still pending.
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten() == "\x0D" && transport->GetPort()->GetTxPending() == 0; }));
    // Nothing waits: the close does not wait either.
    const long sleeps = GetUiSleepCount();
    ASSERT_TRUE(transport->Close());
    // An unchanged sleep count proves that the close returned without a single wait step.
    EXPECT_EQ(GetUiSleepCount(), sleeps);

    // A line that takes nothing: the close gives up and the abort goes with the port.
    fake.HoldOutput(true);
    // The line is held before the open, so the output thread blocks on the abort byte. The close
    // still succeeds after its waiting time, and purging the output discards that byte.
    ASSERT_TRUE(transport->Open());
    ASSERT_TRUE(transport->SendAbort());
    ASSERT_TRUE(WaitFor([&] { return fake.GetBlockedWrites() > 0; }));
    ASSERT_TRUE(transport->Close());
    EXPECT_EQ(transport->GetPort(), nullptr);
    EXPECT_FALSE(fake.IsOpen());
    ASSERT_FALSE(fake.GetPurges().empty());
    EXPECT_TRUE(fake.GetPurges().back().output);
    fake.HoldOutput(false);
    PumpUntil([] { return false; }, 20);
    // Releasing the line afterwards must bring out nothing: the fake keeps its written bytes
    // across opens, so the 0x0D from the first half is all there may be.
    EXPECT_EQ(fake.GetWritten(), "\x0D");
}

TEST_F(SerialTransportTest, DestroyingTheWindowClosesThePort)
{
    CFakeSerialDevice fake;
    auto transport = OpenOnFake(fake);
    transport->DestroyWindow();
    EXPECT_FALSE(transport->IsOpen());
    EXPECT_EQ(transport->GetPort(), nullptr);
    EXPECT_FALSE(fake.IsOpen());
}

TEST_F(SerialTransportTest, SetPortName)
{
    CSerialTransport transport;
    EXPECT_FALSE(transport.SetPortName(CStringValue("")));
    EXPECT_TRUE(transport.SetPortName(CStringValue("COM7")));
    EXPECT_STREQ(transport.GetPortName().GetString(), "COM7");
    // The lower-case name is refused, and the refusal resets the name to COM1 instead of keeping
    // COM7.
    EXPECT_FALSE(transport.SetPortName(CStringValue("com5")));
    EXPECT_STREQ(transport.GetPortName().GetString(), "COM1");
    EXPECT_STREQ(transport.GetName().GetString(), "Serial-Transport-Layer for Win32");
}

TEST_F(SerialTransportTest, TheFactoryMakesTheSerialTransport)
{
    const std::unique_ptr<CTransportLayer> layer = CTransportFactory().CreateSerialTransport();
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetName().GetString(), "Serial-Transport-Layer for Win32");
}

// --- with the device link ------------------------------------------------------------------

class SerialLinkTest : public devicelinktest::DeviceLinkFixture
{
protected:
    // The link with the default factory, on the serial slot over the fake device.
    void MakeSerialLink(CFakeSerialDevice& fake)
    {
        CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
        ASSERT_TRUE(registry.SetString("Serial", "Device1", fake.GetPath().c_str()));
        m_link = std::make_unique<CST9Device>();
        // The creator returns no notice, so a comm error in these tests opens no window.
        m_link->SetNoticeCreator([](CWnd*, CST9Device*) -> CCommErrorNotice* { return nullptr; });
        ASSERT_TRUE(m_link->SelectTransport(CDeviceLink::TransportSerial, 0));
        ASSERT_TRUE(m_link->Open()) << m_link->TakeLastError().GetString();
        ASSERT_TRUE(fake.IsOpen());
        // Drops the traces of the opening, so that a test counts just those it causes itself.
        ClearTraces();
    }

};

// A reply handler that leaves the line for the simulator inside the delivery: the port is
// closed and joined while the delivery still runs, and the rest of the read is dropped.
TEST_F(SerialLinkTest, AFirmwareRequestHandlerSwitchingToTheSimulatorClosesThePortCleanly)
{
    CFakeSerialDevice fake;
    MakeSerialLink(fake);
    struct SHandler
    {
        CST9Device* link;
        int calls = 0;
        int length = -1;
        void On(CEventInfo* info)
        {
            ++calls;
            // The id of a reply event carries the length without the reply letter, so a bare ":"
            // gives 0.
            length = info->GetId();
            link->SelectTransport(CDeviceLink::TransportSimulator, 1);
        }
    } handler{m_link.get()};
    m_link->RegisterReplyHandler(':', CEventListener(&handler, &SHandler::On));
    m_link->PostCommand(94, CStringValue(""), 1000, -1);
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten().size() == 4; }));

    // All of it goes in as one feed, so the second reply and the prompt may be in the same read as
    // the first. Once the handler has switched the transport, they must not reach the link's
    // handlers.
    fake.Feed(Frame(":") + Frame("=p2") + ">");
    ASSERT_TRUE(WaitFor([&] { return handler.calls > 0; }));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.length, 0);
    EXPECT_EQ(m_link->GetTransportKind(), CDeviceLink::TransportSimulator);
    EXPECT_FALSE(fake.IsOpen());
    // Moves the clock by 100 at a time, up to 2000 in all, and pumps in between, so that the link
    // can work off its timers on the simulator until it is idle.
    for (int i = 0; i < 20 && !m_link->IsIdle(); ++i) {
        AdvanceClock(100);
        PumpUntil([&] { return m_link->IsIdle() != FALSE; }, 10);
    }
    EXPECT_TRUE(m_link->IsIdle());
    // The handler is local while the link belongs to the fixture, so it is unregistered before it
    // goes out of scope.
    m_link->UnregisterReplyHandler(':', CEventListener(&handler, &SHandler::On));
}

TEST_F(SerialLinkTest, ALineErrorIsTracedAndTheQueueIsKept)
{
    CFakeSerialDevice fake;
    MakeSerialLink(fake);
    m_link->PostCommand(94, CStringValue(""), 1000, -1);
    m_link->WriteAttribute(93, 1, 1000, -1);
    m_link->WriteAttribute(93, 2, 1000, -1);
    // The running command is interrupted for the queued writes: its frame, then 1B.
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten().size() == 5; }));
    // Taken once the abort byte is out. The fake answers nothing, so no reply can shorten the
    // queue, and a different count later would come from the error handling.
    const int queued = m_link->GetQueuedCount();
    EXPECT_GT(queued, 0);
    fake.AddErrorCounts(SerialErrorCounts{1, 0, 0, 0, 0});
    // A framing error also replaces the port, so the test waits for the trace and the second open
    // before it compares the queue.
    ASSERT_TRUE(WaitFor([&] { return CountTraces("COM: Error Framing Error") == 1 && fake.GetOpenCount() == 2; }));
    EXPECT_EQ(m_link->GetQueuedCount(), queued);
    EXPECT_TRUE(fake.IsOpen());
}
} // namespace
