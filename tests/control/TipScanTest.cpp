/*
 * Checks the TipScan block's default data set, then drives the block against a recorded job queue
 * with no electronics behind it: a command is triggered, the queued jobs are ended by hand, and
 * the resulting job texts, events and frame state are compared. The link's queue holds what the
 * block wants sent, and the fixture's log holds the events it raised. One block serves all the
 * cases of a table, so each case has to bring it back to idle and get rid of leftover jobs and
 * events before the next comparison.
 */
#include "tests/control/TipScanFixture.h"

#include "core/ProfileSection.h"
#include "tests/support/FileBytes.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TipScanTest : public TipScanFixture
{
};

// The frame count of 7 counts slots, not buffers: slots 0 and 1 hold a buffer, while slot 2 is
// within the count and still gives null. The two buffers go with the default sample mask of 3,
// which has bits 0 and 1 set. The Z range is centred on zero, so a span of 20 starts at -10.
TEST_F(TipScanTest, DefaultsShapeOneForwardChannelWithTheErrorAndTopographyBuffers)
{
    ASSERT_NE(Data(), nullptr);
    ASSERT_EQ(Data()->GetChannelCount(), 1);
    EXPECT_EQ(Data()->GetChannelName(0), "ForwardScan");
    EXPECT_EQ(Data()->GetChannelId(0), 0);
    EXPECT_EQ(Data()->GetFrameCount(0), 7);
    ASSERT_NE(Buffer(0, 0), nullptr);
    ASSERT_NE(Buffer(0, 1), nullptr);
    EXPECT_EQ(Buffer(0, 2), nullptr);
    EXPECT_EQ(Buffer(0, 1)->GetPoints(), 256);
    EXPECT_EQ(Buffer(0, 1)->GetLines(), 256);
    EXPECT_EQ(Buffer(0, 1)->GetDimName(0), "X*");
    EXPECT_EQ(Buffer(0, 1)->GetDimUnit(1), "um");
    EXPECT_EQ(Buffer(0, 1)->GetDimUnit(2), "um");
    EXPECT_EQ(Data()->GetValueName(0, 1), "ZOutput");
    EXPECT_DOUBLE_EQ(Buffer(0, 1)->GetDimRange(2), 20.0);
    EXPECT_DOUBLE_EQ(Buffer(0, 1)->GetDimMin(2), -10.0);
    EXPECT_EQ(Get(TS::ParamOverScanSize).GetDouble(), 15.0);
    EXPECT_EQ(Get(TS::ParamSampleMask).GetLong(), 3);
    EXPECT_EQ(Get(TS::ParamChRegErrorGain).GetLong(), 4);
}

TEST_F(TipScanTest, CommandsFromIdleStartTheFrameOfTheirDirection)
{
    struct Case
    {
        long scanMode;
        int command;
        const char* direction;
        const char* startedEvent;
    };
    // The two frame commands carry their own direction, while CmdStartScanning takes it from the
    // scan mode: 0 and 1 begin upwards, 2 and 5 downwards.
    const Case cases[] = {
        {0, TS::CmdStartFrameUp, "1", "event 1"},   {0, TS::CmdStartFrameDown, "0", "event 2"},
        {0, TS::CmdStartScanning, "1", "event 1"},  {1, TS::CmdStartScanning, "1", "event 1"},
        {2, TS::CmdStartScanning, "0", "event 2"},  {5, TS::CmdStartScanning, "0", "event 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scanMode) + "/" + std::to_string(c.command));
        SetLong(TS::ParamScanMode, c.scanMode);
        Clear();
        block->Trigger(c.command);
        const std::string direction = c.direction;
        // Both jobs are queued by the one command, but neither has been sent yet, so the log holds
        // the start of the scan and no start of a frame.
        EXPECT_THAT(link->QueueTexts(), ElementsAre("C78:" + direction, "C49:" + direction));
        ASSERT_EQ(link->Calls().size(), 2u);
        EXPECT_EQ(link->Calls()[1].kind, 'P');
        EXPECT_EQ(link->Calls()[1].position, -1);
        EXPECT_EQ(link->Calls()[1].timeoutMs, 0);
        EXPECT_THAT(log, ElementsAre("event 4"));
        // The 78 job goes first. Ending it brings the 49 job to the head, and the event for the
        // frame's direction is expected once that job has been sent.
        link->SendHead();
        link->FinishHead();
        link->SendHead();
        EXPECT_THAT(log, ElementsAre("event 4", c.startedEvent));
        // End the scan so the next case starts from idle.
        block->Trigger(TS::CmdStopScanning);
        // This ends the 49 job sent above, so the frame finishes with the stop already requested.
        link->FinishHead();
        EXPECT_EQ(block->GetFrameState(), TS::FrameIdle);
    }
}

TEST_F(TipScanTest, TheEndOfAFrameDecidesWhatComesNext)
{
    struct Case
    {
        const char* name;
        long scanMode;
        int start;                 // command that starts from idle
        std::vector<int> during;   // commands while the frame runs
        // The whole queue once the frame has ended, in order. In mode 0 an upward frame leaves
        // just "C49:0", with no 78 job before the turn, while mode 1 queues both jobs again.
        std::vector<std::string> next;
        // The state right after the frame's end. It is already idle while "C79:" still waits in
        // the queue.
        int state;
    };
    constexpr int Up = TS::CmdStartFrameUp;
    constexpr int Down = TS::CmdStartFrameDown;
    constexpr int Start = TS::CmdStartScanning;
    constexpr int Stop = TS::CmdStopScanning;
    constexpr int Finish = TS::CmdFinishScanning;
    const Case cases[] = {
        {"single frame up", 0, Up, {}, {"C79:"}, TS::FrameIdle},
        {"alternate after up", 0, Start, {}, {"C49:0"}, TS::FrameDown},
        {"always up", 1, Start, {}, {"C78:1", "C49:1"}, TS::FrameUp},
        {"always down", 2, Start, {}, {"C78:0", "C49:0"}, TS::FrameDown},
        {"unknown order ends", 5, Start, {}, {"C79:"}, TS::FrameIdle},
        {"up requested during down", 2, Down, {Up}, {"C78:1", "C49:1"}, TS::FrameUp},
        {"down requested during scan", 0, Start, {Down}, {"C78:0", "C49:0"}, TS::FrameDown},
        {"finish during scan", 0, Start, {Finish}, {"C79:"}, TS::FrameIdle},
        {"stop during scan", 1, Start, {Stop}, {"C79:"}, TS::FrameIdle},
        // A Start while the Stop ends the frame: the scan ends, and a new one starts afresh.
        {"start after stop", 0, Start, {Stop, Start}, {"C79:", "C78:1", "C49:1"}, TS::FrameUp},
        {"start after stop, always down", 2, Start, {Stop, Start}, {"C79:", "C78:0", "C49:0"}, TS::FrameDown},
        {"start after stopping a single frame", 0, Down, {Stop, Start}, {"C79:", "C78:1", "C49:1"}, TS::FrameUp},
        {"stop again after the start", 0, Start, {Stop, Start, Stop}, {"C79:"}, TS::FrameIdle},
        {"finish after the start", 0, Start, {Stop, Start, Finish}, {"C79:"}, TS::FrameIdle},
        {"frame asked for after stop and start", 0, Start, {Stop, Start, Down}, {"C78:0", "C49:0"}, TS::FrameDown},
        // After a Finish a Start keeps the scan going from where the frame ends.
        {"start after finish", 0, Start, {Finish, Start}, {"C49:0"}, TS::FrameDown},
        {"start after finishing a single frame", 1, Up, {Finish, Start}, {"C78:1", "C49:1"}, TS::FrameUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLong(TS::ParamScanMode, c.scanMode);
        block->Trigger(c.start);
        for (const int command : c.during)
            block->Trigger(command);
        // Drops the events of the start, whose "event 4" would spoil the counts below.
        log.clear();
        // The running frame's jobs are queued: ending them ends the frame, and what the end
        // queues is left.
        ASSERT_FALSE(link->Queue().empty());
        FinishFrame();
        EXPECT_EQ(link->QueueTexts(), c.next);
        EXPECT_EQ(block->GetFrameState(), c.state);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(std::find(log.begin(), log.end(), "event 3"), log.end());
        // When a scan starts again, "event 4" comes after "event 5", so "event 5" is last only
        // where the block stays idle.
        EXPECT_EQ(log.back() == "event 5", c.state == TS::FrameIdle);
        // The scan ended ("Scan finished") exactly where "InitPlane" went out, and a scan that
        // started again announced it.
        const bool ended = c.next.front() == "C79:";
        EXPECT_EQ(std::count(log.begin(), log.end(), "event 5"), ended ? 1 : 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), "event 4"), ended && c.state != TS::FrameIdle ? 1 : 0);
        // Back to idle for the next case.
        block->Trigger(TS::CmdStopScanning);
        // A case may leave a following frame under way, which has to end before the block is idle.
        // The test for an empty queue keeps the loop from spinning if idle is never reached.
        while (block->GetFrameState() != TS::FrameIdle && !link->Queue().empty())
            FinishFrame();
        // An idle block can still have "C79:" queued, which would turn up in the next case's
        // comparison.
        link->ClearJobs();
    }
}

} // namespace
