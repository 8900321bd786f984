// Time-outs, retries, the communication-error notice and the busy cursor of the device link,
// on a scripted serial line whose receiver reset finds no waiting input.
#include "tests/comm/DeviceLinkFixture.h"

#include "platform/WinApp.h"

#include <gtest/gtest.h>

#include <climits>

namespace devicelinktest
{
namespace
{
class DeviceLinkTimeoutTest : public DeviceLinkFixture
{
protected:
    // The transport behind Serial() comes with the link that MakeLink builds, so the reset result
    // is set after it. A test that calls MakeLink again gets a new transport and has to set the
    // result again.
    void SetUp() override
    {
        DeviceLinkFixture::SetUp();
        MakeLink();
        Serial()->SetResetResult(FALSE);
    }
};

// What one retry of command 93 puts in the transport's log: the device is told to stop, the
// receiver is cleared, and only then is the command sent again.
const Log kRetry93 = {"Abort", "Reset", "Send 93()"};

TEST_F(DeviceLinkTimeoutTest, UnansweredReadIsRetriedTwiceThenTheNoticeComes)
{
    Link().ReadAttribute(93, 0, -1);
    Serial()->ClearLog();
    // Time-out 0 in ReadAttribute selects the link's attribute time-out, 300 ms by default, so 299
    // ms pass in silence and the next one brings the retry.
    AdvanceClock(299);
    EXPECT_TRUE(Serial()->GetLog().empty());
    AdvanceClock(1);
    EXPECT_EQ(Serial()->GetLog(), kRetry93);
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 1);
    EXPECT_EQ(CountTraces("Retry command : 93"), 1);
    EXPECT_TRUE(Link().IsAbortPending());

    Serial()->ClearLog();
    AdvanceClock(300);
    EXPECT_EQ(Serial()->GetLog(), kRetry93);
    EXPECT_EQ(m_noticeLog.created, 0);

    Serial()->ClearLog();
    // The third expiry in a row, at 900 ms, finds two retries already counted and raises the
    // notice in place of a third.
    AdvanceClock(300);
    EXPECT_TRUE(Serial()->GetLog().empty());
    EXPECT_EQ(m_noticeLog.created, 1);
    EXPECT_EQ(m_noticeLog.parent, GetMainWnd());
    EXPECT_EQ(m_noticeLog.helpTexts, std::vector<CString>({"Check power supply and serial cable connection."}));
    EXPECT_EQ(CountTraces("Retry command : 93"), 2);
    ASSERT_NE(Notice(), nullptr);

    // The operator decides now: the link waits, sending nothing.
    AdvanceClock(3000);
    EXPECT_TRUE(Serial()->GetLog().empty());
    // Three expiries in 3900 ms: the one that raised the notice did not arm the timer again.
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 3);

    // A packet restarts the timer; the next time-out raises the same notice again, no retry.
    Serial()->DeliverPacket("Z");
    AdvanceClock(300);
    EXPECT_TRUE(Serial()->GetLog().empty());
    EXPECT_EQ(m_noticeLog.created, 1);
    EXPECT_EQ(m_noticeLog.helpTexts.size(), 2u);
}

TEST_F(DeviceLinkTimeoutTest, TryAgainResendsAndTheNoticeGoesFromInsideItsHandler)
{
    Link().SendCommand(57, "", 300, -1);
    AdvanceClock(900);
    ASSERT_NE(Notice(), nullptr);
    Serial()->ClearLog();
    m_events.clear();

    Notice()->Click(CFakeCommErrorNotice::kTryAgain);
    // Unlike a timed retry, the operator's resend has no abort in front of it.
    EXPECT_EQ(Serial()->GetLog(), Log({"Reset", "Send 57()"}));
    EXPECT_TRUE(m_events.empty());              // a resend is no new 1004
    // The click deletes the notice before it returns, so the pointer used for the click is dead
    // here. The counters are in the fixture's log and can still be read.
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(m_noticeLog.deleted, 1);

    // The count stays at two until a job-done reply: the next time-out shows it at once.
    Serial()->ClearLog();
    AdvanceClock(300);
    EXPECT_TRUE(Serial()->GetLog().empty());
    EXPECT_EQ(m_noticeLog.created, 2);

    Serial()->DeliverJobDone();
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(m_noticeLog.deleted, 2);
    Link().ReadAttribute(93, 0, -1);
    Serial()->ClearLog();
    AdvanceClock(300);
    EXPECT_EQ(Serial()->GetLog(), kRetry93);
}

TEST_F(DeviceLinkTimeoutTest, TryAgainWithoutAJobOnlyClosesTheNotice)
{
    Link().ReadAttribute(93, 0, -1);
    AdvanceClock(900);
    ASSERT_NE(Notice(), nullptr);
    // The job ends while its notice stays open, so the click finds nothing to resend.
    Link().EndCurrentJob(TRUE);
    Serial()->ClearLog();
    Notice()->Click(CFakeCommErrorNotice::kTryAgain);
    EXPECT_TRUE(Serial()->GetSends().empty());
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(m_noticeLog.deleted, 1);
}

TEST_F(DeviceLinkTimeoutTest, TryAgainWhoseResetFinishesTheJobSendsNothingMore)
{
    Link().ReadAttribute(93, 0, -1);
    Link().ReadAttribute(109, 0, -1);
    AdvanceClock(900);
    ASSERT_NE(Notice(), nullptr);
    Serial()->ClearLog();
    // The '>' arrives during the reset that the click causes: it finishes 93 and starts 109. The
    // handler must notice that its job is gone, or 93 would be sent again on top of 109.
    Serial()->QueuePacketForReset(">");
    Notice()->Click(CFakeCommErrorNotice::kTryAgain);
    EXPECT_EQ(Serial()->GetLog(), Log({"Reset", "Send 109()"}));
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(m_noticeLog.deleted, 1);
}

TEST_F(DeviceLinkTimeoutTest, ANoticeClosedByTheUserIsForgotten)
{
    Link().ReadAttribute(93, 0, -1);
    AdvanceClock(900);
    ASSERT_NE(Notice(), nullptr);
    Notice()->DestroyWindow();
    // The link has to drop its pointer when the window goes by itself; otherwise the next time-out
    // would use a deleted notice.
    EXPECT_EQ(Link().GetCommErrorNotice(), nullptr);
    // The packet arms the timer that the notice had left stopped. The count is still two, so the
    // expiry asks for a notice at once, and a new one is created.
    Serial()->DeliverPacket("Z");
    AdvanceClock(300);
    EXPECT_EQ(m_noticeLog.created, 2);
    m_link.reset();                             // destroys the second one
    EXPECT_EQ(m_noticeLog.deleted, 2);
}

TEST_F(DeviceLinkTimeoutTest, TimeoutsComeFromTheRegistryWhenTheLinkIsBuilt)
{
    CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
    registry.SetInt("Application", "CommAttrTimeout", 50);
    registry.SetInt("Application", "CommCmdTimeout", 2000);
    MakeLink();
    Serial()->SetResetResult(FALSE);
    registry.SetInt("Application", "CommAttrTimeout", 70);   // read once: no effect now
    EXPECT_EQ(Link().GetAttrTimeout(), 50);
    EXPECT_EQ(Link().GetCmdTimeout(), 2000);

    Link().ReadAttribute(93, 0, -1);
    AdvanceClock(50);
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 1);
    Serial()->DeliverJobDone();
    // Time-out 0 means the command time-out here, 2000 ms, and not the 50 ms of attribute reads.
    Link().SendCommand(52, "", 0, -1);
    AdvanceClock(1999);
    EXPECT_EQ(CountTraces("Timeout on command : 52"), 0);
    AdvanceClock(1);
    EXPECT_EQ(CountTraces("Timeout on command : 52"), 1);
}

// A stored time-out below 1 ms (a damaged or hand-edited settings file) selects the default, as
// a caller's does; it neither times every job out at once nor waits for good.
TEST_F(DeviceLinkTimeoutTest, AStoredTimeoutBelowOneSelectsTheDefault)
{
    for (const int stored : {0, -1, -300, INT_MIN}) {
        SCOPED_TRACE(stored);
        CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
        registry.SetInt("Application", "CommAttrTimeout", stored);
        registry.SetInt("Application", "CommCmdTimeout", stored);
        MakeLink();
        Serial()->SetResetResult(FALSE);
        ClearTraces();
        EXPECT_EQ(Link().GetAttrTimeout(), 300);
        EXPECT_EQ(Link().GetCmdTimeout(), 10000);

        Link().ReadAttribute(93, 0, -1);
        AdvanceClock(299);
        EXPECT_EQ(CountTraces("Timeout on command : 93"), 0);
        AdvanceClock(1);
        EXPECT_EQ(CountTraces("Timeout on command : 93"), 1);
        // Drops the unanswered read, so that 52 starts now and its 10000 ms count from here.
        Link().EndCurrentJob(TRUE);
        Link().SendCommand(52, "", 0, -1);
        AdvanceClock(9999);
        EXPECT_EQ(CountTraces("Timeout on command : 52"), 0);
        AdvanceClock(1);
        EXPECT_EQ(CountTraces("Timeout on command : 52"), 1);
    }
}

TEST_F(DeviceLinkTimeoutTest, ATimeoutOfAnotherCodeStartsTheCountAgain)
{
    Link().ReadAttribute(109, 0, -1);
    AdvanceClock(600);                          // two retries of 109
    EXPECT_EQ(CountTraces("Retry command : 109"), 2);
    // Stops 250 ms short of the third expiry of 109, which would open the notice.
    AdvanceClock(50);
    Link().EndCurrentJob(TRUE);
    Link().ReadAttribute(93, 0, -1);
    Serial()->ClearLog();
    AdvanceClock(300);
    // With the two retries of 109 still counted, this expiry would raise the notice; a retry shows
    // that the count began anew.
    EXPECT_EQ(Serial()->GetLog(), kRetry93);
    EXPECT_EQ(m_noticeLog.created, 0);
}

TEST_F(DeviceLinkTimeoutTest, DoFrameIsResetButNeverResentAndStillReachesTheNotice)
{
    Link().PostCommand(49, "1", 0, -1);
    Serial()->ClearLog();
    AdvanceClock(10000);
    // A time-out of DoFrame first resets the receiver, then takes the abort and reset of a retry
    // but leaves out the send.
    EXPECT_EQ(Serial()->GetLog(), Log({"Reset", "Abort", "Reset"}));
    Serial()->ClearLog();
    AdvanceClock(10000);                         // the timer was armed again without a resend
    EXPECT_EQ(Serial()->GetLog(), Log({"Reset", "Abort", "Reset"}));
    Serial()->ClearLog();
    AdvanceClock(10000);
    EXPECT_EQ(Serial()->GetLog(), Log({"Reset"}));
    EXPECT_EQ(m_noticeLog.created, 1);
}

// A reset that processes waiting input may deliver the job's '>' and start the next job: the
// time-out handler leaves that one alone.
TEST_F(DeviceLinkTimeoutTest, AResetThatFinishesTheJobLeavesTheNextJobAlone)
{
    struct Case
    {
        BYTE code;
        int timeoutMs;
        Log expected;
    };
    // A retry of 93 sends its abort before the reset that delivers '>', so the abort is in the
    // log. For 49 the '>' comes in the reset before the abort, and the abort must not follow
    // because it would hit 109.
    const Case cases[] = {
        {93, 300, {"Abort", "Reset", "Send 109()"}},   // the retry's reset
        {49, 10000, {"Reset", "Send 109()"}},          // DoFrame's first reset
    };
    for (const Case& c : cases) {
        if (c.code == 49)
            Link().SendCommand(c.code, "1", 0, -1);
        else
            Link().ReadAttribute(c.code, 0, -1);
        Link().ReadAttribute(109, 0, -1);
        Serial()->ClearLog();
        Serial()->QueuePacketForReset(">");
        AdvanceClock(c.timeoutMs);
        EXPECT_EQ(Serial()->GetLog(), c.expected) << int(c.code);
        Serial()->ClearLog();
        AdvanceClock(299);                      // 109 runs on its own clock
        EXPECT_TRUE(Serial()->GetLog().empty()) << int(c.code);
        Serial()->DeliverJobDone();
        ASSERT_TRUE(Link().IsIdle());
    }
}

TEST_F(DeviceLinkTimeoutTest, PacketsKeepAJobAliveAndAnIdleExpiryOnlyWarns)
{
    Link().ReadAttribute(93, 0, -1);
    // One second passes in gaps of 200 ms. Each value restarts the 300 ms, so only the silence
    // after the last one counts as a time-out.
    for (int i = 0; i < 5; ++i) {
        AdvanceClock(200);
        Serial()->DeliverValue(93, "7");
    }
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 0);
    AdvanceClock(300);
    EXPECT_EQ(CountTraces("Timeout on command : 93"), 1);

    Serial()->DeliverJobDone();
    Serial()->ClearLog();
    ClearTraces();
    // A packet arms the timer even with no job, so the expiry must cope with an empty link: a
    // trace, no abort and no send.
    Serial()->DeliverPacket("Z");
    AdvanceClock(300);
    EXPECT_EQ(Traces(), std::vector<std::string>({"Stat:Z", "Warning: JobTimeout while no Jop is running!"}));
    EXPECT_TRUE(Serial()->GetLog().empty());
}

TEST_F(DeviceLinkTimeoutTest, BusyRepliesHoldTheWaitCursorUntil700MsAfterTheLast)
{
    CWinApp* app = GetApp();
    Serial()->DeliverPacket("-");
    EXPECT_EQ(app->GetWaitCursorDepth(), 1);
    AdvanceClock(500);
    Serial()->DeliverPacket("-");
    AdvanceClock(500);
    Serial()->DeliverPacket("-");
    EXPECT_EQ(app->GetWaitCursorDepth(), 1);     // begun once
    // The last '-' came at 1000 ms, so the cursor ends at 1700 ms, not at 700 or 1200.
    AdvanceClock(699);
    EXPECT_EQ(app->GetWaitCursorDepth(), 1);
    EXPECT_TRUE(Link().IsBusyCursorShown());
    AdvanceClock(1);
    EXPECT_EQ(app->GetWaitCursorDepth(), 0);
    EXPECT_FALSE(Link().IsBusyCursorShown());
}

TEST_F(DeviceLinkTimeoutTest, StartSimulationMovesTheRunningJobToTheSimulator)
{
    Link().ReadAttribute(93, 0, -1);
    AdvanceClock(900);
    ASSERT_NE(Notice(), nullptr);
    Notice()->Click(CFakeCommErrorNotice::kStartSimulation);
    EXPECT_EQ(Link().GetTransportKind(), CDeviceLink::TransportSimulator);
    EXPECT_EQ(Simulator()->GetLog(), Log({"Open", "Send 93()"}));
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(m_noticeLog.deleted, 1);
}
} // namespace
} // namespace devicelinktest
