// Window timers on the platform clock.
#include "platform/Clock.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <chrono>

namespace
{
// Timers are set on two recording child windows, a manual clock is moved by hand, and the log
// shared by both windows is compared with the expected lines, where the number after @ is the
// clock time of the timer message. AdvanceClock moves the time and handles what falls due on the
// way, while SpendClockTime only lets time pass, as a busy handler would. The derived fixture at
// the end runs the same windows on the real clock, where the event loop or the message pump has to
// deliver the timers.
class TimerTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_a.CreateChild(MainWindow()));
        ASSERT_TRUE(m_b.CreateChild(MainWindow()));
        // Creating the windows has logged lines of its own; they are dropped so that the expected
        // logs start with the timers.
        m_log.clear();
    }

    CLog m_log;
    CRecordingWnd m_a{&m_log, "A"};
    CRecordingWnd m_b{&m_log, "B"};
};

TEST_F(TimerTest, OneShotRestartedAt600FiresOnce1000AfterTheRestart)
{
    m_a.onTimer = [&](UINT_PTR id) { m_a.KillTimer(id); };   // one-shot
    EXPECT_NE(m_a.SetTimer(1, 1000), 0u);
    AdvanceClock(600);
    // Setting a running id again replaces it: the due time moves from 1000 to 600 + 1000 = 1600,
    // so nothing may fire up to 1599.
    EXPECT_NE(m_a.SetTimer(1, 1000), 0u);
    AdvanceClock(999);
    EXPECT_TRUE(m_log.empty());
    AdvanceClock(1);
    AdvanceClock(5000);
    EXPECT_EQ(m_log, (CLog{"A timer 1 @1600"}));
}

TEST_F(TimerTest, StoppedBeforeExpiryNeverFires)
{
    m_a.SetTimer(1, 500);
    AdvanceClock(499);
    EXPECT_TRUE(m_a.KillTimer(1));
    EXPECT_FALSE(m_a.KillTimer(1));
    AdvanceClock(10000);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(TimerTest, PeriodicFiresAtEveryInterval)
{
    m_a.SetTimer(7, 30);
    AdvanceClock(100);
    EXPECT_EQ(m_log, (CLog{"A timer 7 @30", "A timer 7 @60", "A timer 7 @90"}));
}

TEST_F(TimerTest, PeriodicWhoseHandlerTakesLongerThanItsIntervalIsNotQueuedTwice)
{
    bool first = true;
    m_a.onTimer = [&](UINT_PTR) {
        // Only the first call is slow: it starts at 100 and ends at 350, passing the due times 200
        // and 300, which a single message makes up for.
        if (first)
            SpendClockTime(250);   // busy through two more periods
        first = false;
    };
    m_a.SetTimer(1, 100);
    AdvanceClock(100);
    // Once more as soon as messages are handled again, not once per missed period; then on
    // its own period again.
    EXPECT_EQ(m_log, (CLog{"A timer 1 @100", "A timer 1 @350"}));
    // The late message at 350 does not shift the period: the next ones come at 400 and 500, not at
    // 450.
    AdvanceClock(150);
    EXPECT_EQ(m_log, (CLog{"A timer 1 @100", "A timer 1 @350", "A timer 1 @400", "A timer 1 @500"}));
}

TEST_F(TimerTest, IntervalsBelowTenMillisecondsRunAtTen)
{
    struct SCase
    {
        UINT interval;
        DWORD firesAt;
    };
    for (const SCase& c : {SCase{0, 10}, SCase{1, 10}, SCase{9, 10}, SCase{10, 10}, SCase{11, 11}}) {
        SCOPED_TRACE(c.interval);
        m_log.clear();
        ResetManualClock();
        m_a.SetTimer(1, c.interval);
        AdvanceClock(c.firesAt - 1);
        EXPECT_TRUE(m_log.empty());
        AdvanceClock(1);
        EXPECT_EQ(m_log, (CLog{"A timer 1 @" + std::to_string(c.firesAt)}));
        m_a.KillTimer(1);
    }
}

TEST_F(TimerTest, DueTimersFireInDueOrderAndEqualTimesInTheOrderTheyWereSet)
{
    m_b.SetTimer(2, 300);
    m_a.SetTimer(1, 400);
    AdvanceClock(100);
    m_a.SetTimer(1, 200);       // restarted: now due at 300 too, but set after B's
    m_b.SetTimer(3, 150);       // due at 250
    AdvanceClock(200);
    EXPECT_EQ(m_log, (CLog{"B timer 3 @250", "B timer 2 @300", "A timer 1 @300"}));
}

// Timer messages come only when no other message waits.
TEST_F(TimerTest, MessagePostedByAnEarlierTimerRunsBeforeATimerDueAtTheSameTime)
{
    m_b.onTimer = [&](UINT_PTR) {
        m_b.KillTimer(1);
        m_a.PostMessage(WM_USER, 1);
    };
    // B's timer is set first, so at 100 its handler runs before A's timer message and can still
    // get a posted message in ahead of it.
    m_b.SetTimer(1, 100);
    m_a.SetTimer(1, 100);
    AdvanceClock(100);
    EXPECT_EQ(m_log, (CLog{"B timer 1 @100", "A user 0 1", "A timer 1 @100"}));
}

TEST_F(TimerTest, PostedMessageWaitingWhenATimerFallsDueIsHandledFirst)
{
    m_a.SetTimer(1, 100);
    m_a.PostMessage(WM_USER, 5);
    SpendClockTime(100);        // the timer falls due while the message waits
    EXPECT_TRUE(GetApp()->PumpMessages());
    EXPECT_EQ(m_log, (CLog{"A user 0 5", "A timer 1 @100"}));
}

TEST_F(TimerTest, RestartByAMessageHandledFirstCancelsTheDueTimerMessage)
{
    m_b.onTimer = [&](UINT_PTR) {
        m_b.KillTimer(1);
        m_a.PostMessage(WM_USER, 2);
    };
    m_a.onUser = [&](UINT, WPARAM, LPARAM) {
        // This runs at 100, with the timer already due: setting it again withdraws that firing and
        // makes it due at 200.
        m_a.SetTimer(1, 100);
        return 0;
    };
    m_b.SetTimer(1, 100);
    m_a.SetTimer(1, 100);       // due at 100 like B's, so it is ready when the message comes
    AdvanceClock(150);
    EXPECT_EQ(m_log, (CLog{"B timer 1 @100", "A user 0 2"}));
    AdvanceClock(50);
    EXPECT_EQ(m_log.back(), "A timer 1 @200");
}

TEST_F(TimerTest, TimersOfADestroyedWindowDieWithIt)
{
    m_a.SetTimer(1, 100);
    m_a.DestroyWindow();
    AdvanceClock(1000);
    EXPECT_EQ(m_log, (CLog{"A destroy", "A ncdestroy", "A postncdestroy"}));
    EXPECT_EQ(m_a.SetTimer(1, 100), 0u);
    EXPECT_FALSE(m_a.KillTimer(1));
}

TEST_F(TimerTest, SetTimerWithoutLiveWindowReturnsZero)
{
    CRecordingWnd never(&m_log, "N");
    EXPECT_EQ(never.SetTimer(1, 100), 0u);
    AdvanceClock(1000);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(TimerTest, TimerIdsOfOneWindowAreIndependent)
{
    m_a.SetTimer(1, 100);
    m_a.SetTimer(2, 150);
    AdvanceClock(120);
    m_a.KillTimer(1);
    // The time runs from 120 to 320: timer 2 fires at 150 and 300, and the stopped timer 1 misses
    // 200 and 300.
    AdvanceClock(200);
    EXPECT_EQ(m_log, (CLog{"A timer 1 @100", "A timer 2 @150", "A timer 2 @300"}));
}

TEST_F(TimerTest, HandlerThatAdvancesTheClockIsEnteredAgainFromInside)
{
    int depth = 0;
    int deepest = 0;
    m_a.onTimer = [&](UINT_PTR) {
        ++depth;
        deepest = std::max(deepest, depth);
        // Only the outer call moves the clock, from 100 to 200; without this check each nested
        // call would go on to the next firing and the recursion would not end.
        if (depth == 1)
            AdvanceClock(100);     // a nested loop that lets time pass
        --depth;
    };
    m_a.SetTimer(1, 100);
    AdvanceClock(100);
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(m_log, (CLog{"A timer 1 @100", "A timer 1 @200"}));
}

TEST_F(TimerTest, GetTickCountFollowsTheManualClock)
{
    EXPECT_EQ(GetTickCount(), 0u);
    AdvanceClock(1234);
    EXPECT_EQ(GetTickCount(), 1234u);
    SpendClockTime(6);
    EXPECT_EQ(GetTickCount(), 1240u);
}

// The program's clock: the Qt event loop drives the timers, also while a long operation only
// calls the message pump.
class RealClockTimerTest : public TimerTest
{
protected:
    void SetUp() override
    {
        TimerTest::SetUp();
        UseRealClock();
    }
    void TearDown() override
    {
        // The manual clock is restored before the base class cleans up, so that the real clock
        // stays confined to this fixture.
        UseManualClock();
        TimerTest::TearDown();
    }
};

TEST_F(RealClockTimerTest, FiresThroughTheEventLoopNotBeforeItsTime)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point firedAt;
    m_a.onTimer = [&](UINT_PTR id) {
        m_a.KillTimer(id);
        firedAt = Clock::now();
    };
    const Clock::time_point start = Clock::now();
    m_a.SetTimer(1, 20);
    ASSERT_TRUE(PumpUntil([&] { return !m_log.empty(); }, 5000));
    EXPECT_GE(firedAt - start, std::chrono::milliseconds(19));
    EXPECT_EQ(m_log.size(), 1u);
}

TEST_F(RealClockTimerTest, FiresWhileALongOperationPumps)
{
    m_a.onTimer = [&](UINT_PTR id) { m_a.KillTimer(id); };
    m_a.SetTimer(1, 20);
    // The limit in real time ends the loop if the timer never fires; the log is then empty and the
    // size check fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_log.empty() && std::chrono::steady_clock::now() < deadline)
        EXPECT_TRUE(GetApp()->PumpMessages());
    EXPECT_EQ(m_log.size(), 1u);
}
} // namespace
