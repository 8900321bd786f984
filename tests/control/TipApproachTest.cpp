#include "control/TipApproach.h"

#include "app/TessaroApp.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "core/PanelManager.h"
#include "panels/ApproachPanel.h"
#include "tests/control/FakeFxBlock.h"
#include "tests/control/FeedbackControlFixture.h"
#include "tests/support/app/RecordingDeviceLink.h"
#include "tests/support/app/TessaroTest.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A network with a stand-in MeassureSystem (head type 7), FeedbackControl and TipScan (fakes
// that log their commands and settings), the recording link and the block under test, started
// and ready. One log holds the block's statuses, events and step counts and the peers' calls.
class TipApproachTest : public TessaroTest
{
protected:
    using TA = CTipApproach;

    // Virtual so that a derived fixture can run the same setup with another head type; SetUp reads
    // it when it makes the system block.
    virtual long HeadType() const { return 7; }

    // The peers join the network before the block under test, and loading ends before the start.
    // The test's listeners are added last, so the log holds nothing of the start-up.
    void SetUp() override
    {
        TessaroTest::SetUp();
        net = new CFxNet;
        App().SetFxNet(net);
        system = new CFakeSystemBlock(HeadType(), 2);
        feedback = new CFakeFxBlock(CFxBlock::kFeedbackControl, "Feedback", log);
        scan = new CFakeFxBlock(CFxBlock::kTipScan, "Scan", log);
        for (CFxBlock* peer : {static_cast<CFxBlock*>(system), static_cast<CFxBlock*>(feedback),
                               static_cast<CFxBlock*>(scan)})
            net->AddBlock(peer);
        // The scan's position gets a Z of 3, so the approach tests can see that Z alone is set to
        // 0.
        scan->Store(2, CFxValue(CVector3(1.0, 2.0, 3.0)));
        // The link pointer is filled when the factory is asked for a link, so it stays null until
        // the block has been set up with this factory.
        factory = new CFxBlockFactory([this] { return link = new CRecordingDeviceLink(linkLog); });
        block = new CTipApproach(CFxBlock::kTipApproach, "TipApproach");
        block->SetFactory(factory);
        net->AddBlock(block);
        net->SetLoading(FALSE);
        net->StartAll();
        // What the defaults left flagged while the network loaded goes out, as after start-up.
        link->RequestResend();
        block->AddListener(CEventListener(this, &TipApproachTest::OnNotice));
        // The block's events have the ids 1 to 9; TearDown must unsubscribe the same range.
        for (int event = 1; event <= 9; ++event)
            block->Subscribe(event, CEventListener(this, &TipApproachTest::OnEvent));
        Clear();
    }

    // Takes down in reverse: listeners off, blocks stopped and removed, and the network detached
    // from the application before it is deleted. The blocks are deleted here, after leaving the
    // network, and the factory goes after the block that was given it.
    void TearDown() override
    {
        block->RemoveListener(CEventListener(this, &TipApproachTest::OnNotice));
        for (int event = 1; event <= 9; ++event)
            block->Unsubscribe(event, CEventListener(this, &TipApproachTest::OnEvent));
        net->StopAll();
        for (CFxBlock* b : {static_cast<CFxBlock*>(system), static_cast<CFxBlock*>(feedback),
                            static_cast<CFxBlock*>(scan), static_cast<CFxBlock*>(block)})
            net->RemoveBlock(b);
        App().SetFxNet(nullptr);
        delete net;
        delete block;
        delete scan;
        delete feedback;
        delete system;
        delete factory;
        TessaroTest::TearDown();
    }

    void Clear()
    {
        log.clear();
        link->ClearJobs();
    }
    // Turns each notice into a short text. Statuses and step counts carry their number in the
    // parameter itself, but a changed value carries a pointer to its id, which is read at once.
    void OnNotice(CEventInfo* info)
    {
        switch (info->GetId()) {
        case TA::NotifyStatus: log.push_back("status " + std::to_string(info->GetParam())); break;
        case TA::NotifyMoveSteps: log.push_back("1006(" + std::to_string(info->GetParam()) + ")"); break;
        case TA::NotifyApproachSteps: log.push_back("1007(" + std::to_string(info->GetParam()) + ")"); break;
        case CFxBlock::NotifyValueChanged:
            log.push_back("1003(" + std::to_string(*reinterpret_cast<const int*>(info->GetParam())) + ")");
            break;
        default: break;
        }
    }
    void OnEvent(CEventInfo* info) { log.push_back("event " + std::to_string(info->GetId())); }

    // Sends and ends the head job of the queue.
    void RunHead()
    {
        link->SendHead();
        link->FinishHead();
    }
    // Sends and ends jobs until the one with that text has ended.
    void RunThrough(const std::string& text)
    {
        while (!link->Queue().empty()) {
            // The text is compared before the job runs, because finishing it changes the queue. If
            // no job matches, the whole queue has been run and the test fails with the missing
            // text.
            const bool last = link->Queue().front().text == text;
            RunHead();
            if (last)
                return;
        }
        ADD_FAILURE() << text << " was not queued";
    }
    CFxValue Get(int id)
    {
        CFxValue value(0L);
        return block->GetValue(value, id);
    }

    CFxNet* net = nullptr;
    CFakeSystemBlock* system = nullptr;
    CFakeFxBlock* feedback = nullptr;
    CFakeFxBlock* scan = nullptr;
    CFxBlockFactory* factory = nullptr;
    CRecordingDeviceLink* link = nullptr;
    CTipApproach* block = nullptr;
    std::vector<std::string> linkLog;
    std::vector<std::string> log;
};

TEST_F(TipApproachTest, ParametersAreLimitedAndQuantised)
{
    EXPECT_EQ(Get(TA::ParamApproachSteps).GetLong(), 65000);
    // Speeds are kept in steps of 1/127; the default is 11 of them.
    EXPECT_DOUBLE_EQ(Get(TA::ParamApproachSpeed).GetDouble(), 11 * (1.0 / 127));
    struct Case
    {
        int id;
        CFxValue value;
        CFxValue stored;
    };
    // Counts are cut to their limits, 0 up to 1 and 70000 down to 65535. A speed of 0.1 is 12.7
    // steps, rounded to 13, and -2.0 stops at -128 steps. Times are held in thousandths: 40 ends
    // at 32.767 and 0.0123 becomes 0.012.
    const Case cases[] = {
        {TA::ParamApproachSteps, CFxValue(0L), CFxValue(1L)},
        {TA::ParamWithdrawSteps, CFxValue(70000L), CFxValue(65535L)},
        {TA::ParamSlope, CFxValue(300L), CFxValue(255L)},
        {TA::ParamApproachSpeed, CFxValue(0.1), CFxValue(13 * (1.0 / 127))},
        {TA::ParamManualSpeed, CFxValue(-2.0), CFxValue(-128 * (1.0 / 127))},
        {TA::ParamAutoPeriode, CFxValue(40.0), CFxValue(32.767)},
        {TA::ParamMovePeriode, CFxValue(0.0123), CFxValue(0.012)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        log.clear();
        block->SetValue(c.id, c.value);
        // Adding both readings lets one line compare integer and floating-point parameters without
        // asking for the kind.
        EXPECT_DOUBLE_EQ(Get(c.id).GetDouble() + Get(c.id).GetLong(), c.stored.GetDouble() + c.stored.GetLong());
        EXPECT_THAT(log, ElementsAre("1003(" + std::to_string(c.id) + ")"));
    }
    EXPECT_THAT(link->QueueTexts(), IsEmpty());      // nothing goes out on a set
}

// Settings travel with the next command and not when they are set. Speed 17/127 goes out as W81=17
// and the time 4.007 as W82=4007; the second command repeats W80 but leaves out the two that did
// not change.
TEST_F(TipApproachTest, TheStepperGetsTheQuantisedValuesOfWhatChanged)
{
    block->SetValue(TA::ParamApproachSpeed, CFxValue(17.0 / 127));
    block->SetValue(TA::ParamAutoPeriode, CFxValue(4.007));
    block->Trigger(TA::CmdMakeSnoop);
    EXPECT_THAT(link->QueueTexts(), ElementsAre("W80=0", "W81=17", "W82=4007", "C127:1"));

    link->ClearJobs();
    block->Trigger(TA::CmdMakeSnoop);
    EXPECT_THAT(link->QueueTexts(), ElementsAre("W80=0", "C127:1"));

    link->ClearJobs();
    net->SetLoading(TRUE);
    block->Trigger(TA::CmdStartMovingDown);          // manual stepper: size and periode change
    // While the network loads the settings are held back but the command itself is still queued.
    // The resend afterwards brings the values of the manual movement.
    EXPECT_THAT(link->QueueTexts(), ElementsAre("C85:"));
    net->SetLoading(FALSE);
    link->ClearJobs();
    link->RequestResend();
    EXPECT_THAT(link->QueueTexts(), ElementsAre("W80=0", "W81=127", "W82=20", "W84=0", "W83=3"));
}

// Follows one approach from the sensor adjustment to contact. Numbers passed to FireEvent are the
// feedback block's events, where 3 is the calibration's start, 4 its failure and 6 its end;
// "event" lines in the log are the approach block's own, so the two sixes are unrelated.
TEST_F(TipApproachTest, AnApproachAdjustsTheSensorFirstThenApproaches)
{
    block->Trigger(TA::CmdStartApproach);
    EXPECT_THAT(log, ElementsAre("event 1", "status 1", "Feedback: Execute 4"));
    EXPECT_EQ(block->GetState(), TA::Adjusting);
    log.clear();
    feedback->FireEvent(3);
    feedback->FireEvent(5);
    feedback->FireEvent(6);
    EXPECT_THAT(log, ElementsAre("status 1", "status 14", "Scan: Set Double=V[1,2,0]", "event 6"));
    EXPECT_THAT(link->QueueTexts(), ElementsAre("W80=0", "W81=11", "W92=0", "C52:65000"));

    log.clear();
    // Runs the settings queued ahead, so that the approach job is at the head and can be answered
    // while it is running.
    while (link->Queue().front().text != "C52:65000")
        RunHead();
    link->SendHead();
    // The reply "0,125" is logged as a step count of 125; the next two, with a leading 1 and
    // without a count, log nothing. The '+' reply marks success: with it the job ends in event 2
    // and status 3, without it in event 3 and status 4.
    link->Deliver('.', "0,125");
    link->Deliver('.', "1,126");
    link->Deliver('.', "0");
    link->Deliver('+', "");
    link->FinishHead();
    EXPECT_THAT(log, ElementsAre("status 2", "1007(125)", "event 2", "status 3", "Scan: Execute 3", "event 7"));
    EXPECT_EQ(block->GetState(), TA::Idle);
}

TEST_F(TipApproachTest, AnApproachWithoutItsDoneReplyReportsTheLastReason)
{
    struct Case
    {
        const char* reason;
        const char* status;
    };
    // The row without a reason runs first, before the block has been told any, and expects the
    // general status 4. Reason 3 gives status 13 and reason 0 status 12.
    for (const Case& c : {Case{nullptr, "status 4"}, Case{"3", "status 13"}, Case{"0", "status 12"}}) {
        SCOPED_TRACE(c.status);
        if (c.reason)
            link->Deliver('=', std::string("\x34") + c.reason);
        block->Trigger(TA::CmdStartApproach);
        feedback->FireEvent(6);
        log.clear();
        RunThrough("C52:65000");
        EXPECT_THAT(log, ElementsAre("status 2", "event 3", c.status, "event 7"));
        link->ClearJobs();
    }
}

// The withdraw asks the link to abort, but the approach stays in charge until its job has really
// ended. Only then do its closing events appear, followed by the start of the withdraw, so the two
// movements never overlap in the log.
TEST_F(TipApproachTest, AWithdrawDuringAnApproachWaitsForTheApproachJob)
{
    block->Trigger(TA::CmdStartApproach);
    feedback->FireEvent(6);
    while (link->Queue().front().text != "C52:65000")
        RunHead();
    link->SendHead();
    log.clear();
    block->Trigger(TA::CmdStartWithdraw);
    EXPECT_EQ(linkLog.back(), "Abort");
    link->FinishHead();
    EXPECT_THAT(log, ElementsAre("event 3", "status 4", "event 7", "Scan: Execute 4", "event 6", "event 4", "status 7"));
    EXPECT_EQ(block->GetState(), TA::Withdrawing);
    // The withdraw job goes in last, behind its settings, with the default of 1000 steps.
    EXPECT_EQ(link->QueueTexts().back(), "C53:1000");
}

// The withdraw job was queued but never sent, so the stop can end the movement at once instead of
// waiting for a reply. The last text is then a setting, W92=32767, and no longer the movement job.
TEST_F(TipApproachTest, StopWithNothingRunningTakesTheQueuedJobBack)
{
    block->Trigger(TA::CmdStartWithdraw);
    log.clear();
    block->Trigger(TA::CmdStopMoving);
    EXPECT_THAT(log, ElementsAre("event 5", "status 0", "event 7"));
    EXPECT_EQ(link->QueueTexts().back(), "W92=32767");
    EXPECT_EQ(block->GetState(), TA::Idle);

    // The latch of that stop does not abort the next, unrelated movement.
    block->Trigger(TA::CmdStartMovingUp);
    linkLog.clear();
    RunThrough("C85:");
    EXPECT_THAT(linkLog, ::testing::Not(::testing::Contains("Abort")));

    // A stop while idle does nothing.
    log.clear();
    block->Trigger(TA::CmdStopMoving);
    EXPECT_THAT(log, IsEmpty());
}

// A command given while the sensor calibrates is remembered and takes effect when the feedback
// block reports its end. The same closing event 6 then leads to an approach, to idle or to a
// withdraw.
TEST_F(TipApproachTest, CommandsDuringTheAdjustmentDecideHowItEnds)
{
    struct Case
    {
        const char* name;
        int command;        // during the adjustment, 0 none
        bool started;       // FeedbackControl reported the calibration's start first
        std::vector<std::string> end;
        int state;
    };
    const Case cases[] = {
        {"normal", 0, true, {"status 14", "Scan: Set Double=V[1,2,0]", "event 6"}, TA::Approaching},
        {"stop while calibrating", TA::CmdStopMoving, true, {"event 3", "status 12", "status 0", "event 7"}, TA::Idle},
        {"withdraw while calibrating", TA::CmdStartWithdraw, true,
         {"event 3", "status 12", "event 7", "Scan: Execute 4", "event 6", "event 4", "status 7"}, TA::Withdrawing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block->Trigger(TA::CmdStartApproach);
        if (c.started)
            feedback->FireEvent(3);
        if (c.command)
            block->Trigger(c.command);
        // Cleared after the command, so the list holds just what the end of the adjustment sets
        // off.
        log.clear();
        feedback->FireEvent(6);
        EXPECT_EQ(log, c.end);
        EXPECT_EQ(block->GetState(), c.state);
        // Back to idle for the next case.
        if (block->GetState() != TA::Idle) {
            block->Trigger(TA::CmdStopMoving);
            link->ClearJobs();
        }
        ASSERT_EQ(block->GetState(), TA::Idle);
        // The normal case set the scan's Z to 0; the position is put back so that the next case
        // starts from the same values.
        scan->Store(2, CFxValue(CVector3(1.0, 2.0, 3.0)));
    }

    // A stop before the calibration started ends at once.
    block->Trigger(TA::CmdStartApproach);
    log.clear();
    block->Trigger(TA::CmdStopMoving);
    EXPECT_THAT(log, ElementsAre("event 3", "status 12", "status 0", "event 7"));
    EXPECT_EQ(block->GetState(), TA::Idle);
}

TEST_F(TipApproachTest, AFailedCalibrationEndsOnlyTheAdjustment)
{
    block->Trigger(TA::CmdStartApproach);
    feedback->FireEvent(3);
    log.clear();
    feedback->FireEvent(4);
    // The end that follows a failure must add nothing: the block is idle already, and a second
    // reaction could start the approach after all.
    feedback->FireEvent(6);
    EXPECT_THAT(log, ElementsAre("status 11"));
    EXPECT_EQ(block->GetState(), TA::Idle);
    EXPECT_FALSE(block->IsDeviceMoving());

    // During a withdraw the flag and the status only; the movement ends through its job.
    block->Trigger(TA::CmdStartWithdraw);
    // The withdraw job has to be running before the failure is fired, so that the block has a
    // movement that could be ended by mistake.
    while (link->Queue().front().text != "C53:1000")
        RunHead();
    link->SendHead();
    log.clear();
    feedback->FireEvent(4);
    EXPECT_THAT(log, ElementsAre("status 11"));
    EXPECT_EQ(block->GetState(), TA::Withdrawing);
    EXPECT_TRUE(block->IsDeviceMoving());
}

// Both passes run the same job to its end; the 'M' reply during the job alone decides between
// event 9 with status 6 and a plain return to status 0.
TEST_F(TipApproachTest, ParkingEndsWithTheParkedStatusOnlyAfterTheParkedReply)
{
    for (bool parked : {true, false}) {
        SCOPED_TRACE(parked);
        block->Trigger(TA::CmdStartParking);
        log.clear();
        while (link->Queue().front().text != "C85:")
            RunHead();
        link->SendHead();
        if (parked)
            link->Deliver('M', "0,125");
        link->FinishHead();
        if (parked)
            EXPECT_THAT(log, ElementsAre("event 9", "status 6", "event 7"));
        else
            EXPECT_THAT(log, ElementsAre("status 0", "event 7"));
        link->ClearJobs();
    }
}

TEST_F(TipApproachTest, TestFunctionsSendTheirValues)
{
    block->SetValue(TA::ParamApproachSteps, CFxValue(1000L));
    link->ClearJobs();
    block->Trigger(TA::CmdTestFunc2);
    block->Trigger(TA::CmdTestFunc3);
    block->Trigger(TA::CmdTestFunc1);
    // Three commands leave two jobs in the queue. W134 carries the approach steps set to 1000
    // above.
    EXPECT_THAT(link->QueueTexts(), ElementsAre("C117:0,2,187,13", "W134=1000"));
}

TEST_F(TipApproachTest, ThePanelShowsEveryStatusAndLeavesWithTheBlock)
{
    CPanelManager* panels = App().GetFxPanels();
    ASSERT_NE(panels, nullptr);
    auto* panel = static_cast<CApproachPanel*>(panels->FindPanel(CFxBlock::kTipApproach));
    ASSERT_NE(panel, nullptr);
    link->Deliver('=', "40");                          // the electronics' reason 0: a user break
    block->Trigger(TA::CmdStartApproach);
    EXPECT_EQ(panel->GetStatusText(), "Adjusting...");
    feedback->FireEvent(6);
    RunThrough("C52:65000");
    EXPECT_EQ(panel->GetStatusText(), "User break.");
    // A status number without a text of its own gets a fallback text.
    EXPECT_EQ(std::string(CTipApproach::StatusText(15)), "Unknown Message.");

    // The block leaves the network before it is deleted, so the network holds no pointer to a
    // freed block; its panel must be gone afterwards.
    net->RemoveBlock(block);
    delete block;
    block = nullptr;
    EXPECT_EQ(panels->FindPanel(CFxBlock::kTipApproach), nullptr);
    // The replacement never had the test's listeners, so the tear-down takes off listeners that
    // were not added to it.
    block = new CTipApproach(CFxBlock::kTipApproach, "TipApproach");   // for the tear-down
    net->AddBlock(block);
}

} // namespace
