// The device link on a scripted transport: queueing, reply routing, interruption and
// resumption, opening and closing, transport switching and port configuration.
#include "tests/comm/DeviceLinkFixture.h"

#include "platform/WinApp.h"
#include "tests/support/MessageBoxResponder.h"

#include <gtest/gtest.h>

namespace devicelinktest
{
namespace
{
constexpr int kSent = CDeviceLink::EventJobSent;
constexpr int kDone = CDeviceLink::EventJobDone;

// Starts each test with an open link on the scripted serial transport and with empty logs, so the
// first open is in no log. The tests play the device: a job stays on the wire until DeliverJobDone
// ends it.
class DeviceLinkTest : public DeviceLinkFixture
{
protected:
    void SetUp() override
    {
        DeviceLinkFixture::SetUp();
        MakeLink();
    }
};

TEST_F(DeviceLinkTest, OneJobOnTheWireAndOnlyCommandsNotify)
{
    // The link is idle, so 45 goes out at once; 52 has to wait for the reply to 45.
    Link().SendCommand(45, "0", 0, -1);
    Link().SendCommand(52, "", 0, -1);
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 45(0)"}));
    EXPECT_FALSE(Link().IsIdle());

    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 45(0)", "Send 52()"}));
    // The end of 45 is reported before the start of 52, so a listener sees the jobs one after the
    // other.
    EXPECT_EQ(m_events, CEvents({{kSent, 45}, {kDone, 45}, {kSent, 52}}));
    Serial()->DeliverJobDone();
    EXPECT_TRUE(Link().IsIdle());

    m_events.clear();
    Link().ReadAttribute(93, 0, -1);
    Serial()->DeliverJobDone();
    Link().WriteAttribute(60, -5, 0, -1);
    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 45(0)", "Send 52()", "Send 93()", "Send 60(-5)"}));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(DeviceLinkTest, PositionsInsertBeforeTheIndexOrAppend)
{
    // A job leaves the queue when it is sent, so the positions below count waiting jobs only and
    // this read is not among them.
    Link().ReadAttribute(93, 0, -1);             // running
    Link().WriteAttribute(60, 1, 0, -1);         // [1]
    Link().WriteAttribute(60, 2, 0, -1);         // [1 2]
    Link().WriteAttribute(60, 3, 0, 0);          // [3 1 2]
    Link().WriteAttribute(60, 4, 0, 99);         // [3 1 2 4]
    Link().WriteAttribute(60, 5, 0, 1);          // [3 5 1 2 4]
    Link().WriteAttribute(60, 6, 0, 5);          // index == count appends: [3 5 1 2 4 6]
    // Seven replies: one for the running read and six for the queued writes.
    for (int i = 0; i < 7; ++i)
        Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 93()", "Send 60(3)", "Send 60(5)", "Send 60(1)", "Send 60(2)",
                                         "Send 60(4)", "Send 60(6)"}));
    EXPECT_TRUE(Link().IsIdle());
}

TEST_F(DeviceLinkTest, FourByteWriteIsAnAppendedCommandWithTheCommandTimeout)
{
    Link().ReadAttribute(93, 0, -1);
    Link().WriteAttribute(60, 1, 0, -1);
    // The value travels as four decimal bytes, highest first: 0x500000 is 00 50 00 00 in hex, and
    // 0x50 is 80, hence "0,80,0,0".
    Link().WriteAttribute4(117, 0x500000, 77, 0);  // its own time-out and position are not used
    Serial()->DeliverJobDone();
    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 93()", "Send 60(1)", "Send 117(0,80,0,0)"}));
    // The write is queued as a command and therefore reports its start, which WriteAttribute's
    // jobs do not.
    EXPECT_EQ(m_events, CEvents({{kSent, 117}}));

    Serial()->ClearLog();
    // The command time-out is 10000 ms: nothing at 9999, the trace one millisecond later. The 77
    // passed above would have expired long before.
    AdvanceClock(9999);
    EXPECT_EQ(CountTraces("Timeout on command : 117"), 0);
    AdvanceClock(1);
    EXPECT_EQ(CountTraces("Timeout on command : 117"), 1);
}

TEST_F(DeviceLinkTest, CancelQueuedChangesOnlyTheFirstJobOfTheCode)
{
    Link().ReadAttribute(93, 0, -1);
    Link().SendCommand(52, "", 0, -1);
    Link().SendCommand(52, "", 0, -1);
    // The job is not removed but turned into code 0 in its place. It is still sent and needs its
    // own reply, so the loop below delivers three.
    Link().CancelQueued(52);
    m_events.clear();
    for (int i = 0; i < 3; ++i)
        Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 93()", "Send 0()", "Send 52()"}));
    // One pair of events, from the second 52; the cancelled job reports neither start nor end.
    EXPECT_EQ(m_events, CEvents({{kSent, 52}, {kDone, 52}}));
    EXPECT_EQ(CountTraces("Job: Sync"), 1);
}

TEST_F(DeviceLinkTest, JobTraceNamesTheCodeFromTheTable)
{
    Link().ReadAttribute(93, 0, -1);
    Serial()->DeliverJobDone();
    Link().SendCommand(45, "0", 0, -1);
    Serial()->DeliverJobDone();
    // Code 200 lies outside the table's 45 to 137, so the trace shows the bare number with its
    // argument and uses class 1 instead of the attribute's 2 or the command's 4.
    Link().SendCommand(200, "x", 0, -1);
    Serial()->DeliverJobDone();
    EXPECT_EQ(TraceClassOf("Attr: HeadTyp()"), 2u);
    EXPECT_EQ(TraceClassOf("Cmd : SyncLoadDefault(0)"), 4u);
    EXPECT_EQ(TraceClassOf("Job: Unknown Packet 200=x"), 1u);
    EXPECT_EQ(TraceClassOf("Stat:>"), 8u);
}

TEST_F(DeviceLinkTest, InterruptedJobResumesWhenTheQueueIsEmpty)
{
    // A job from PostCommand gives way to a later one, whereas a job from SendCommand runs to its
    // end. The write therefore triggers the abort and saves a copy of the frame.
    Link().PostCommand(49, "1", 0, -1);
    Link().WriteAttribute(60, 5, 0, -1);
    EXPECT_EQ(Serial()->GetLog(), Log({"Send 49(1)", "Abort"}));
    EXPECT_TRUE(Link().IsAbortPending());
    EXPECT_TRUE(Link().HasInterruptedJob());
    EXPECT_EQ(CountTraces("Job: Interrupt Request."), 1);

    Serial()->DeliverJobDone();                 // the interrupted frame ends: no 1001
    EXPECT_FALSE(Link().IsAbortPending());
    EXPECT_EQ(m_events, CEvents({{kSent, 49}}));
    Serial()->DeliverJobDone();                 // the write is done: the frame is sent again
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 49(1)", "Send 60(5)", "Send 49(1)"}));
    EXPECT_EQ(m_events, CEvents({{kSent, 49}, {kSent, 49}}));
    Serial()->DeliverJobDone();
    // The frame was started twice but reports its end once, when the resumed run is over. A
    // listener can thus take the event as the real end of the frame.
    EXPECT_EQ(m_events, CEvents({{kSent, 49}, {kSent, 49}, {kDone, 49}}));
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_FALSE(Link().HasInterruptedJob());
}

// A stop of the interrupted job while it waits for newer jobs ends it: its 1001 at once, the
// queued jobs after in order, the frame never again; a plain abort and a flush leave the saved
// frame alone.
TEST_F(DeviceLinkTest, AbortWithSavedJobEndsItWithItsNoticeAndTheQueueGoesOn)
{
    struct SCase
    {
        const char* name;
        int repliesBeforeAbort;   // 0: the demoted frame still runs; 1: the first write runs
    };
    const SCase cases[] = {{"demoted frame running", 0}, {"write running", 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case, so no saved job or pending abort carries over. MakeLink also
        // empties the events, including the one the old link sends when it is destroyed.
        MakeLink();
        Link().PostCommand(49, "1", 0, -1);
        Link().WriteAttribute(60, 5, 0, -1);
        Link().WriteAttribute(61, 6, 0, -1);
        // With one reply the demoted frame has ended and write 60 is on the wire; without one the
        // frame itself still is. The outcome must be the same.
        for (int i = 0; i < c.repliesBeforeAbort; ++i)
            Serial()->DeliverJobDone();
        m_events.clear();
        Link().AbortWithSavedJob();
        // The event comes from the call itself, before any further reply, because the saved copy
        // will not run again to report it.
        EXPECT_EQ(m_events, CEvents({{kDone, 49}}));
        EXPECT_FALSE(Link().HasInterruptedJob());
        EXPECT_TRUE(Link().IsAbortPending());
        // Runs the queue dry. A frame that came back would add another "Send 49(1)" to the log
        // checked below.
        while (!Link().IsIdle())
            Serial()->DeliverJobDone();
        EXPECT_EQ(Serial()->GetSends(), Log({"Send 49(1)", "Send 60(5)", "Send 61(6)"}));
        // Still the one event: neither the end of the demoted run nor the attribute writes add
        // another.
        EXPECT_EQ(m_events, CEvents({{kDone, 49}}));
    }

    // Closed before the demoted frame answered: the reopen sends what was queued, not the frame.
    MakeLink();
    Link().PostCommand(49, "1", 0, -1);
    Link().WriteAttribute(60, 5, 0, -1);
    Link().AbortWithSavedJob();
    Link().Close(0);
    Serial()->ClearLog();
    EXPECT_TRUE(Link().Open());
    EXPECT_EQ(Serial()->GetLog(), Log({"Open", "Send 60(5)"}));

    // A plain abort ends the running write only: the saved frame comes back after the queue.
    MakeLink();
    Link().PostCommand(49, "1", 0, -1);
    Link().WriteAttribute(60, 5, 0, -1);
    // Ends the demoted frame, so write 60 is the running job that the abort hits.
    Serial()->DeliverJobDone();
    m_events.clear();
    Link().Abort();
    EXPECT_TRUE(Link().HasInterruptedJob());
    EXPECT_TRUE(m_events.empty());
    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 49(1)", "Send 60(5)", "Send 49(1)"}));

    // A flush drops the queue; the saved frame is resumed by the next open.
    MakeLink();
    Link().PostCommand(49, "1", 0, -1);
    Link().WriteAttribute(60, 5, 0, -1);
    m_events.clear();
    Link().Close(1);
    EXPECT_TRUE(Link().HasInterruptedJob());
    EXPECT_TRUE(m_events.empty());
    Serial()->ClearLog();
    EXPECT_TRUE(Link().Open());
    // The queued write is gone, while the saved copy lives outside the queue and survives the
    // flush.
    EXPECT_EQ(Serial()->GetLog(), Log({"Open", "Send 49(1)"}));
}

TEST_F(DeviceLinkTest, SyncMarkerDiscardsTheSavedJobAndTheNextJobStartsInTheSamePass)
{
    Link().PostCommand(49, "1", 0, -1);
    // The marker queues behind the frame like any other job, so the frame is interrupted and its
    // copy saved first.
    Link().Sync();                               // interrupts the frame
    Link().ReadAttribute(93, 0, -1);
    // One reply does three things: it ends the frame, lets the marker drop the saved copy, and
    // sends 93. The marker itself never reaches the wire, so waiting for a reply to it would stall
    // the queue.
    Serial()->DeliverJobDone();
    EXPECT_FALSE(Link().HasInterruptedJob());
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 49(1)", "Send 93()"}));
    Serial()->DeliverJobDone();
    EXPECT_TRUE(Link().IsIdle());               // the frame does not come back

    Serial()->ClearLog();
    Link().Sync();                               // no saved job: an abort
    EXPECT_EQ(Serial()->GetLog(), Log({"Abort"}));
    EXPECT_TRUE(Link().IsAbortPending());
}

// Reopening with a saved copy: the demoted instance gives way to its copy; a job running in
// its own right is sent again and the copy waits for the empty queue.
TEST_F(DeviceLinkTest, ReopenResumesTheRightJob)
{
    Link().PostCommand(49, "1", 0, -1);
    Link().WriteAttribute(60, 5, 0, -1);         // the frame is demoted, its copy saved
    Link().Close(0);
    // Closing leaves the abort request standing; it is the next open that clears it.
    EXPECT_TRUE(Link().IsAbortPending());
    Serial()->ClearLog();
    m_events.clear();
    EXPECT_TRUE(Link().Open());
    EXPECT_FALSE(Link().IsAbortPending());
    // The frame exists twice at this point, as the demoted job and as its copy. A single send
    // shows that only one of them survives, and it goes ahead of the waiting write.
    EXPECT_EQ(Serial()->GetLog(), Log({"Open", "Send 49(1)"}));
    EXPECT_EQ(m_events, CEvents({{kSent, 49}}));
    Serial()->DeliverJobDone();                  // the copy reports its end, then the write goes
    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 49(1)", "Send 60(5)"}));
    // The end is reported because the copy is a full job again; the demoted instance would have
    // ended silently.
    EXPECT_EQ(m_events, CEvents({{kSent, 49}, {kDone, 49}}));
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_FALSE(Link().HasInterruptedJob());

    Link().PostCommand(49, "1", 0, -1);
    Link().WriteAttribute(60, 6, 0, -1);
    Serial()->DeliverJobDone();                  // the write runs, the frame's copy waits
    Link().Close(0);
    Serial()->ClearLog();
    m_events.clear();
    EXPECT_TRUE(Link().Open());
    // Write 60 was running in its own right when the link closed, so it is repeated first and the
    // frame's copy keeps waiting.
    EXPECT_EQ(Serial()->GetLog(), Log({"Open", "Send 60(6)"}));
    EXPECT_FALSE(Link().IsAbortPending());
    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 60(6)", "Send 49(1)"}));
    EXPECT_EQ(m_events, CEvents({{kSent, 49}}));
}

TEST_F(DeviceLinkTest, OpenWithoutTransportOrWithAClosedLayerTriesAgain)
{
    Link().Close(0);
    Link().SelectTransport(7, 0);                // no transport
    EXPECT_FALSE(Link().IsOpen());
    EXPECT_FALSE(Link().Open());
    // IsOpen tells that the link is meant to be open, not that a transport works: it is true even
    // after a failed Open.
    EXPECT_TRUE(Link().IsOpen());
    EXPECT_EQ(Link().TakeLastError(), "Open error: Selected transport layer not avaiable.");
    EXPECT_FALSE(Link().Close(0));
    EXPECT_EQ(Link().TakeLastError(), "No transportation layer selected.");

    Link().SelectTransport(CDeviceLink::TransportSerial, 0);
    Serial()->SetOpenResult(FALSE, "COM1 is already in use!");
    EXPECT_FALSE(Link().Open());
    EXPECT_TRUE(Link().IsOpen());
    Serial()->SetOpenResult(TRUE);
    EXPECT_TRUE(Link().Open());                  // the flag alone does not count as open
    EXPECT_TRUE(Link().Open());
    // The failed attempt and the successful one. The last Open found the layer open and did not
    // touch it.
    EXPECT_EQ(Serial()->Count("Open"), 2);
}

TEST_F(DeviceLinkTest, FailedOpenThenSwitchToTheSimulatorSendsTheWaitingJob)
{
    Link().Close(0);
    Serial()->SetOpenResult(FALSE, "COM Port error:\n\nno such device");
    // Queued while the link is closed, so it waits. The failed open below must not lose it.
    Link().ReadAttribute(109, 0, -1);
    EXPECT_FALSE(Link().Open());
    EXPECT_EQ(Link().TakeLastError(), "COM Port error:\n\nno such device");
    EXPECT_TRUE(Link().IsOpen());

    m_events.clear();
    // The failed Open has left the link marked as open, so the switch opens the new transport
    // itself and sends the waiting read without another Open call.
    EXPECT_TRUE(Link().SelectTransport(CDeviceLink::TransportSimulator, 0));
    EXPECT_EQ(Link().GetTransportKind(), CDeviceLink::TransportSimulator);
    EXPECT_EQ(Simulator()->GetLog(), Log({"Open", "Send 109()"}));
    EXPECT_EQ(m_events, CEvents({{CDeviceLink::EventTransportSelected, 0}}));

    // Back to a line that cannot be opened: a message box with the text, which stays.
    CMessageBoxResponder boxes;
    // The serial transport still has its failing open result from above, so the switch back
    // returns false.
    EXPECT_FALSE(Link().SelectTransport(CDeviceLink::TransportSerial, 0));
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "COM Port error:\n\nno such device");
    EXPECT_EQ(Link().TakeLastError(), "COM Port error:\n\nno such device");
}

TEST_F(DeviceLinkTest, CloseKeepsOrFlushesTheQueue)
{
    Link().SendCommand(52, "", 0, -1);
    Link().SendCommand(53, "2", 0, -1);
    Link().ReadAttribute(93, 0, -1);
    EXPECT_TRUE(Link().Close(0));
    // The running job is aborted before the port closes. It is not part of the queued count, so 53
    // and 93 make the two.
    EXPECT_EQ(Serial()->GetLog(), Log({"Send 52()", "Abort", "Close"}));
    EXPECT_EQ(Link().GetQueuedCount(), 2);
    EXPECT_FALSE(Link().IsOpen());

    EXPECT_TRUE(Link().Open());
    Serial()->ClearLog();
    m_events.clear();
    EXPECT_TRUE(Link().Close(1));
    EXPECT_EQ(Serial()->GetLog(), Log({"Abort", "Abort", "Close"}));
    EXPECT_EQ(Link().GetQueuedCount(), 0);
    // 53 never reaches the wire, as the log above has no send for it, yet it reports start and end
    // so that a listener waiting for it is released. The flushed read of 93 stays silent, as
    // attributes do.
    EXPECT_EQ(m_events, CEvents({{kSent, 53}, {kDone, 53}}));
    EXPECT_EQ(CountTraces("Job: Flush Queue"), 1);

    Serial()->SetCloseResult(FALSE, "close failed");
    Link().Open();
    EXPECT_FALSE(Link().Close(0));
    EXPECT_EQ(Link().TakeLastError(), "close failed");
}

// The limits count the code byte: "5" makes 2 bytes and "12345678" makes 9, the shortest and
// longest payloads accepted.
TEST_F(DeviceLinkTest, ValueRepliesOfTwoToNineBytesSetTheValue)
{
    struct Case
    {
        std::string digits;   // the payload is the code byte and these
        LONG expected;
    };
    const Case cases[] = {
        {"", 11},                   // length 1: ignored
        {"5", 5},
        {"-3", -3},
        {"1234567", 1234567},
        {"12345678", 12345678},     // length 9
        {"123456789", 11},          // length 10: ignored
    };
    for (const Case& c : cases) {
        // Sets a known value first, so that an ignored payload shows as 11 and not as the result
        // of the row before.
        Serial()->DeliverValue(93, "11");
        Serial()->DeliverValue(93, c.digits);
        // The call returns the last value received without waiting for its own reply. The reply
        // after it frees the link for the next row.
        EXPECT_EQ(Link().ReadAttribute(93, 0, -1), c.expected) << "digits \"" << c.digits << "\"";
        Serial()->DeliverJobDone();
    }
}

TEST_F(DeviceLinkTest, StatusThreeResendsTheJobWithoutEvents)
{
    // 93 is an attribute in the code table, but sent through SendCommand it is a command job and
    // raises events.
    Link().SendCommand(93, "", 0, -1);
    // The status only marks the running job; the resend waits until the job's end arrives.
    Serial()->DeliverPacket("?3");
    Serial()->DeliverJobDone();
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 93()", "Send 93()"}));
    // The failed run has no end event and the resend no second start event, so to a listener the
    // two look like one job.
    EXPECT_EQ(m_events, CEvents({{kSent, 93}}));
    EXPECT_EQ(CountTraces("CRCError reported. Resend job  : 93"), 1);
    Serial()->DeliverJobDone();                  // the resend's status is fresh
    EXPECT_EQ(m_events, CEvents({{kSent, 93}, {kDone, 93}}));
    EXPECT_TRUE(Link().IsIdle());
}

TEST_F(DeviceLinkTest, ChecksumErrorTracesAndRestartsTheJobTimer)
{
    Link().ReadAttribute(93, 0, -1);
    // Uses up 200 ms of the read's 300 ms time-out. The damaged packet starts it anew, so it
    // expires at 200 + 300 = 500 ms.
    AdvanceClock(200);
    Serial()->DeliverChecksumError("=]7");
    // 61 is the ASCII code of '=', the first byte of the damaged packet.
    EXPECT_EQ(CountTraces("COM: CRC-Error : 61"), 1);
    AdvanceClock(299);
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 0);
    AdvanceClock(1);
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 1);

    Serial()->DeliverCommError("Rxbuffer overflow: Packet too big!");
    EXPECT_EQ(CountTraces("COM: Error Rxbuffer overflow: Packet too big!"), 1);
}

struct SReplyRecorder
{
    CST9Device* link = nullptr;
    std::vector<std::string> seen;
    bool leaveAfterFirst = false;
    void OnFirst(CEventInfo* info)
    {
        // Builds the text from address and length, since a payload may contain zero bytes that
        // would end a C string early.
        seen.push_back("first " + std::string(reinterpret_cast<const char*>(info->GetParam()),
                                              static_cast<size_t>(info->GetId())));
        // Unregisters from inside the delivery, while the link is still going through the handlers
        // of this packet.
        if (leaveAfterFirst)
            link->UnregisterReplyHandler('Z', CEventListener(this, &SReplyRecorder::OnFirst));
    }
    void OnSecond(CEventInfo* info)
    {
        seen.push_back("second " + std::to_string(info->GetId()));
    }
};

TEST_F(DeviceLinkTest, RepliesReachTheirHandlersInOrder)
{
    SReplyRecorder recorder{&Link(), {}, true};
    Link().RegisterReplyHandler('Z', CEventListener(&recorder, &SReplyRecorder::OnFirst));
    Link().RegisterReplyHandler('Z', CEventListener(&recorder, &SReplyRecorder::OnSecond));
    // The literal is split because "\02" would be read as one octal escape. The explicit length of
    // 4 keeps the zero byte and the digit after it.
    Serial()->DeliverPacket(std::string("Z1\0" "2", 4));
    Serial()->DeliverPacket("Zab");
    Serial()->DeliverPacket("Q");                // no handler: dropped
    // The type byte 'Z' is stripped: "first " and the three payload bytes make 9. The second
    // handler still gets the packet during which the first one left, and "Zab" reaches the second
    // alone.
    EXPECT_EQ(recorder.seen, std::vector<std::string>({std::string("first 1\0" "2", 9), "second 3", "second 2"}));
    EXPECT_EQ(CountTraces(std::string("Stat:Z1\0" "2", 9)), 1);

    // An empty packet has no type byte to route by, so it is traced and reaches no handler.
    Serial()->DeliverPacket("");
    EXPECT_EQ(Traces().back(), "ST9Dev:Rx-Packetsize 0 received!");
    EXPECT_EQ(recorder.seen.size(), 3u);
    Link().UnregisterReplyHandler('Z', CEventListener(&recorder, &SReplyRecorder::OnSecond));
}

TEST_F(DeviceLinkTest, DestructionEndsTheBusyCursorAndSaysGoodbye)
{
    // This packet puts up the wait cursor, and nothing takes it down before the link is destroyed.
    Serial()->DeliverPacket("-");
    EXPECT_EQ(GetApp()->GetWaitCursorDepth(), 1);
    AdvanceClock(300);
    m_link.reset();
    EXPECT_EQ(GetApp()->GetWaitCursorDepth(), 0);
    ASSERT_FALSE(m_events.empty());
    // The destroyed event must be the last one, as no listener may hear from the link afterwards.
    EXPECT_EQ(m_events.back(), std::make_pair(int(CDeviceLink::EventDestroyed), intptr_t(0)));
    AdvanceClock(1000);                           // no timer of the link is left to fire
    EXPECT_EQ(GetApp()->GetWaitCursorDepth(), 0);
}

TEST_F(DeviceLinkTest, AbortAndAcknowledge)
{
    Link().SendCommand(52, "", 0, -1);
    Link().Abort();
    Link().Acknowledge();
    EXPECT_EQ(Serial()->GetLog(), Log({"Send 52()", "Abort", "Ack"}));
    // Abort is a request: the job keeps running until its reply comes, and an acknowledge does not
    // settle it.
    EXPECT_TRUE(Link().IsAbortPending());
    EXPECT_EQ(CountTraces("Job: Abort Request."), 1);
    EXPECT_EQ(CountTraces("Job: Acknowledge"), 1);
    Serial()->DeliverJobDone();
    EXPECT_FALSE(Link().IsAbortPending());
}

TEST_F(DeviceLinkTest, EndCurrentJobKeepsACopyUnlessDiscarded)
{
    Link().SendCommand(52, "", 0, -1);
    Link().EndCurrentJob(FALSE);
    // The job ends without a reply from the device. A saved copy does not count against being
    // idle, so code that needs the frame or command finished must ask HasInterruptedJob too.
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_TRUE(Link().HasInterruptedJob());
    Link().ReadAttribute(93, 0, -1);
    Serial()->DeliverJobDone();
    // The copy waits until the queue is empty, so the read goes first and 52 is repeated after it.
    EXPECT_EQ(Serial()->GetSends(), Log({"Send 52()", "Send 93()", "Send 52()"}));

    Link().EndCurrentJob(TRUE);
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_FALSE(Link().HasInterruptedJob());
}

TEST_F(DeviceLinkTest, ThroughputFollowsTheLineRateAndIsNeverZero)
{
    // The usable share is not a fixed ratio: 3692 of 3840 is about 96 percent, 800 of 960 about
    // 83. Zero and negative rates give 1, so a caller can divide by the result.
    const std::pair<int, int> cases[] = {{3840, 3692}, {960, 800}, {4000, 3846}, {11520, 10378}, {0, 1}, {-5, 1}};
    for (const auto& [bytes, usable] : cases) {
        Serial()->SetBytesPerSecond(bytes);
        EXPECT_EQ(Link().GetThroughput(), usable) << bytes << " bytes/s";
    }
    Link().Close(0);
    Link().SelectTransport(9, 0);
    // Without a transport the result is the one for 3840 bytes/s.
    EXPECT_EQ(Link().GetThroughput(), 3692);
}

TEST_F(DeviceLinkTest, PortNameChangeReopens)
{
    EXPECT_TRUE(Link().SetPortName("COM1"));     // unchanged: nothing happens
    EXPECT_TRUE(Serial()->GetLog().empty());
    EXPECT_TRUE(Link().SetPortName("COM2"));
    // The name is set while the port is closed, and the link opens again by itself. No abort
    // appears, as no job is running.
    EXPECT_EQ(Serial()->GetLog(), Log({"Close", "SetPortName COM2", "Open"}));
    EXPECT_EQ(Link().GetPortName(), "COM2");
}

// Replaces the port dialog with a runner that records the parent and the proposed index, then
// overwrites the index with m_choice and returns m_answer. The index counts from 0, so the default
// choice 4 stands for COM5.
class DeviceLinkPortTest : public DeviceLinkTest
{
protected:
    void SetUp() override
    {
        DeviceLinkTest::SetUp();
        Link().SetPortDialogRunner([this](CWnd* parent, int& index) {
            ++m_dialogs;
            m_parent = parent;
            m_preset = index;
            index = m_choice;
            return m_answer;
        });
    }

    int m_dialogs = 0;
    CWnd* m_parent = nullptr;
    int m_preset = -1;
    int m_choice = 4;
    int m_answer = IDOK;
};

TEST_F(DeviceLinkPortTest, PresetIndexComesFromThePortName)
{
    const std::pair<const char*, int> cases[] = {{"", 0}, {"COM3", 2}, {"COM9", 8}};
    // The runner still writes its choice into the index, but a cancelled dialog must neither
    // rename the port nor save.
    m_answer = IDCANCEL;
    for (const auto& [name, preset] : cases) {
        Serial()->SetPortName(name);
        EXPECT_EQ(Link().ConfigurePort(1), IDCANCEL) << name;
        EXPECT_EQ(m_preset, preset) << name;
    }
    EXPECT_EQ(m_parent, GetMainWnd());
    EXPECT_EQ(Serial()->Count("SaveConfig"), 0);

    // After COM a number of at least 1 is required. These names fail before the dialog is run,
    // unlike the empty name, which proposes index 0.
    for (const char* name : {"COMX", "COM0", "COM"}) {
        m_dialogs = 0;
        Serial()->SetPortName(name);
        EXPECT_EQ(Link().ConfigurePort(1), -1) << name;
        EXPECT_EQ(m_dialogs, 0) << name;
    }
    EXPECT_EQ(Link().ConfigurePort(2), -1);
}

TEST_F(DeviceLinkPortTest, OkChangesSavesAndAsksForTheSerialNumber)
{
    EXPECT_EQ(Link().ConfigurePort(1), IDOK);
    // The order matters: the serial number is asked for on the reopened port, and the
    // configuration is saved after the new name is set.
    EXPECT_EQ(Serial()->GetLog(), Log({"Close", "SetPortName COM5", "Open", "Send 109()", "SaveConfig"}));

    // With the simulator selected only the serial transport's name changes.
    Link().SelectTransport(CDeviceLink::TransportSimulator, 0);
    // The switch itself opens the simulator and may send to it, so both logs are emptied to show
    // the effect of ConfigurePort alone.
    Serial()->ClearLog();
    Simulator()->ClearLog();
    m_choice = 6;
    EXPECT_EQ(Link().ConfigurePort(1), IDOK);
    // The serial port is not in use, so it is neither closed nor opened, and no serial number is
    // requested.
    EXPECT_EQ(Serial()->GetLog(), Log({"SetPortName COM7", "SaveConfig"}));
    EXPECT_TRUE(Simulator()->GetSends().empty());
}

TEST_F(DeviceLinkPortTest, FailedReopenShowsTheErrorAndGivesMinusOne)
{
    Serial()->SetOpenResult(FALSE, "COM5 is already in use!");
    CMessageBoxResponder boxes;
    EXPECT_EQ(Link().ConfigurePort(1), -1);
    ASSERT_EQ(boxes.GetCount(), 1);
    EXPECT_EQ(boxes.GetRecords()[0].text, "COM5 is already in use!");
    // The chosen name is saved even though the port did not open. The serial number is not
    // requested, and the result is -1 in spite of the OK.
    EXPECT_EQ(Serial()->Count("SaveConfig"), 1);
    EXPECT_TRUE(Serial()->GetSends().empty());
}
} // namespace
} // namespace devicelinktest
