// The device link on the real simulator: replies inside the send call, nested queueing, and an
// interrupted frame that resumes after a write.
#include "tests/comm/DeviceLinkFixture.h"

#include <gtest/gtest.h>

namespace devicelinktest
{
namespace
{
// Runs the link on the real simulator, so no test delivers replies by hand: they come from the
// send call itself or when AdvanceClock moves the time on. Simulator() stays null here, as the
// factory records only scripted layers.
class DeviceLinkSimulatorTest : public DeviceLinkFixture
{
protected:
    void SetUp() override
    {
        DeviceLinkFixture::SetUp();
        MakeLink(false, CDeviceLink::TransportSimulator);
    }
};

TEST_F(DeviceLinkSimulatorTest, ReadAnswersInsideTheCall)
{
    // The value is in before the call returns, but the job still counts as running until its end
    // arrives with the clock.
    EXPECT_EQ(Link().ReadAttribute(93, 0, -1), 7);
    EXPECT_FALSE(Link().IsIdle());
    AdvanceClock(10);
    EXPECT_TRUE(Link().IsIdle());
    // The 7 is still the value of the read of 93 above.
    EXPECT_EQ(Link().SendCommand(70, "300", 0, -1), 7);   // a write answers nothing
    AdvanceClock(10);
    EXPECT_EQ(Link().ReadAttribute(70, 0, -1), 44);
    AdvanceClock(10);
    EXPECT_TRUE(Link().IsIdle());
}

// Starts a second read from inside the reply to the first. The counter stops the chain: the reply
// to 109 is value 2 and queues nothing more.
struct SNestedReader
{
    CST9Device* link = nullptr;
    int values = 0;
    void OnValue(CEventInfo* /*info*/)
    {
        if (++values == 1)
            link->ReadAttribute(109, 0, -1);   // from inside the simulator's send
    }
};

TEST_F(DeviceLinkSimulatorTest, QueueingFromANestedReplyKeepsTheQueueConsistent)
{
    SNestedReader reader{&Link()};
    Link().RegisterReplyHandler('=', CEventListener(&reader, &SNestedReader::OnValue));
    EXPECT_EQ(Link().ReadAttribute(93, 0, -1), 7);
    // The nested read came while 93 was still running, so it waits in the queue instead of going
    // out.
    EXPECT_EQ(Link().GetQueuedCount(), 1);
    EXPECT_FALSE(Link().IsIdle());
    AdvanceClock(10);                           // 93 done, 109 answered inside its send
    EXPECT_EQ(reader.values, 2);
    EXPECT_EQ(Link().GetQueuedCount(), 0);
    AdvanceClock(10);
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_EQ(CountTraces("Attr: SerialNr()"), 1);
    // The reader is a local that is gone before TearDown destroys the link, so its listener must
    // be taken out here.
    Link().UnregisterReplyHandler('=', CEventListener(&reader, &SNestedReader::OnValue));
}

// Keeps the part of each '!' payload before its first comma. The event carries the payload's
// length as its id and its address as its parameter.
struct SLineRecorder
{
    std::vector<std::string> passes;
    void OnLine(CEventInfo* info)
    {
        const std::string payload(reinterpret_cast<const char*>(info->GetParam()), static_cast<size_t>(info->GetId()));
        passes.push_back(payload.substr(0, payload.find(',')));
    }
};

TEST_F(DeviceLinkSimulatorTest, AWriteDuringAFrameEndsItAfterTheBackwardPassThenTheFrameResumes)
{
    SLineRecorder lines;
    Link().RegisterReplyHandler('!', CEventListener(&lines, &SLineRecorder::OnLine));
    Link().PostCommand(49, "1", 0, -1);
    AdvanceClock(150);                           // the first forward pass is in
    ASSERT_EQ(lines.passes, std::vector<std::string>({"0"}));
    ClearTraces();
    // The write cannot overtake the frame: it asks for an abort and waits until the frame has
    // ended.
    Link().WriteAttribute(60, 5, 0, -1);
    EXPECT_TRUE(Link().IsAbortPending());

    AdvanceClock(100);                           // the backward pass ends the frame
    EXPECT_EQ(lines.passes, std::vector<std::string>({"0", "1"}));
    AdvanceClock(30);                            // the write and its '>'
    const std::vector<std::string> traces = Traces();
    std::vector<std::string> jobs;
    for (const std::string& line : traces)
        if (line.rfind("Attr: ", 0) == 0 || line.rfind("Cmd : ", 0) == 0)
            jobs.push_back(line);
    EXPECT_EQ(jobs, std::vector<std::string>({"Attr: GapVoltage(5)", "Cmd : DoFrame(1)"}));
    // Both events belong to the frame, its first start and its resumption. The interrupted run
    // reports no end, and attribute writes raise no events.
    EXPECT_EQ(m_events, CEvents({{CDeviceLink::EventJobSent, 49}, {CDeviceLink::EventJobSent, 49}}));
    EXPECT_FALSE(Link().IsAbortPending());
    EXPECT_FALSE(Link().HasInterruptedJob());

    AdvanceClock(110);
    EXPECT_EQ(lines.passes.size(), 3u);         // scanning again
    Link().UnregisterReplyHandler('!', CEventListener(&lines, &SLineRecorder::OnLine));
}

// The 100 ms time-out can expire three times before the first step at 400 ms. That gives two retry
// traces and one notice, yet the single DoStep trace shows that the command went out once. The end
// of the job also removes the notice.
TEST_F(DeviceLinkSimulatorTest, TimeoutsNeverResendToTheSimulator)
{
    Link().SendCommand(53, "10", 100, -1);       // steps come every 400 ms
    AdvanceClock(300);
    EXPECT_EQ(CountTraces("Retry command : 53"), 2);
    EXPECT_EQ(m_noticeLog.created, 1);
    AdvanceClock(100);                           // the abort ends the stepping
    EXPECT_EQ(CountTraces("Cmd : DoStep(10)"), 1);
    EXPECT_TRUE(Link().IsIdle());
    EXPECT_EQ(Notice(), nullptr);
}
} // namespace
} // namespace devicelinktest
