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
        EXPECT_THAT(link->QueueTexts(), ElementsAre("C78:" + direction, "C49:" + direction));
        ASSERT_EQ(link->Calls().size(), 2u);
        EXPECT_EQ(link->Calls()[1].kind, 'P');
        EXPECT_EQ(link->Calls()[1].position, -1);
        EXPECT_EQ(link->Calls()[1].timeoutMs, 0);
        EXPECT_THAT(log, ElementsAre("event 4"));
        link->SendHead();
        link->FinishHead();
        link->SendHead();
        EXPECT_THAT(log, ElementsAre("event 4", c.startedEvent));
        // End the scan so the next case starts from idle.
        block->Trigger(TS::CmdStopScanning);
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
        int start;           // command that starts from idle
        int during;          // command while the frame runs, 0 none
        std::vector<std::string> next;
        int state;
    };
    const Case cases[] = {
        {"single frame up", 0, TS::CmdStartFrameUp, 0, {"C79:"}, TS::FrameIdle},
        {"alternate after up", 0, TS::CmdStartScanning, 0, {"C49:0"}, TS::FrameDown},
        {"always up", 1, TS::CmdStartScanning, 0, {"C78:1", "C49:1"}, TS::FrameUp},
        {"always down", 2, TS::CmdStartScanning, 0, {"C78:0", "C49:0"}, TS::FrameDown},
        {"unknown order ends", 5, TS::CmdStartScanning, 0, {"C79:"}, TS::FrameIdle},
        {"up requested during down", 2, TS::CmdStartFrameDown, TS::CmdStartFrameUp, {"C78:1", "C49:1"}, TS::FrameUp},
        {"down requested during scan", 0, TS::CmdStartScanning, TS::CmdStartFrameDown, {"C78:0", "C49:0"},
         TS::FrameDown},
        {"finish during scan", 0, TS::CmdStartScanning, TS::CmdFinishScanning, {"C79:"}, TS::FrameIdle},
        {"stop during scan", 1, TS::CmdStartScanning, TS::CmdStopScanning, {"C79:"}, TS::FrameIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLong(TS::ParamScanMode, c.scanMode);
        block->Trigger(c.start);
        if (c.during)
            block->Trigger(c.during);
        log.clear();
        // The running frame's jobs are queued: ending them ends the frame, and what the end
        // queues is left.
        ASSERT_FALSE(link->Queue().empty());
        FinishFrame();
        EXPECT_EQ(link->QueueTexts(), c.next);
        EXPECT_EQ(block->GetFrameState(), c.state);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(std::find(log.begin(), log.end(), "event 3"), log.end());
        EXPECT_EQ(log.back() == "event 5", c.state == TS::FrameIdle);
        // Back to idle for the next case.
        block->Trigger(TS::CmdStopScanning);
        while (block->GetFrameState() != TS::FrameIdle && !link->Queue().empty())
            FinishFrame();
        link->ClearJobs();
    }
}

} // namespace
