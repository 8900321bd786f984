// Timer windows on the platform clock.
#include "core/RepeatTimerWnd.h"
#include "core/TimerWnd.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Records the clock time of every callback and then runs the test's action.
class Probe
{
public:
    // The time is stored before the action runs, so an action can count the current call. Nothing
    // touches the timer afterwards, which lets the action delete it.
    void OnTimer(CTimerWnd* timer)
    {
        times.push_back(GetTickCount());
        last = timer;
        if (action)
            action(timer);
    }
    // Exists to form a callback on the same object that differs only in its method.
    void OnOther(CTimerWnd*) {}

    CTimerCallback Callback() { return CTimerCallback(this, &Probe::OnTimer); }

    std::vector<DWORD> times;
    CTimerWnd* last = nullptr;
    std::function<void(CTimerWnd*)> action;
};

using Times = std::vector<DWORD>;

class TimerWndTest : public PlatformTest
{
protected:
    // The timer comes back configured but not started, so a test can choose the moment from which
    // its interval counts.
    template <class Timer = CTimerWnd>
    std::unique_ptr<Timer> MakeTimer(UINT interval)
    {
        auto timer = std::make_unique<Timer>();
        timer->SetCallback(m_probe.Callback());
        timer->SetInterval(interval);
        return timer;
    }

    // The callbacks hold this object's address. It outlives the timers because those are locals of
    // the test bodies.
    Probe m_probe;
};

TEST_F(TimerWndTest, IsAHiddenChildOfTheMainWindow)
{
    CTimerWnd timer;
    ASSERT_TRUE(timer.HasWindow());
    EXPECT_EQ(timer.GetParent(), MainWindow());
    EXPECT_EQ(timer.GetWindowText(), "Dummy");
    EXPECT_EQ(timer.GetDlgCtrlID(), -1);
    EXPECT_FALSE(timer.GetStyle() & WS_VISIBLE);
    CRect rect;
    timer.GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, so the rectangle is converted to the main window's
    // client area before it is compared.
    MainWindow()->ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(10, 5, 90, 29));
    EXPECT_EQ(timer.GetInterval(), 10u);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.IsPeriodic());
    EXPECT_TRUE(CRepeatTimerWnd().IsPeriodic());
}

TEST_F(TimerWndTest, OneShotRestartedAfter600FiresOnce1000AfterTheRestart)
{
    auto timer = MakeTimer(1000);
    EXPECT_NE(timer->Start(), 0u);
    AdvanceClock(600);
    // The first start would have expired at 1000. Restarting at 600 moves that to 1600, so nothing
    // has fired by 1599, and the long advance after it shows that no second call follows.
    timer->Start();
    AdvanceClock(999);
    EXPECT_TRUE(m_probe.times.empty());
    EXPECT_TRUE(timer->IsRunning());
    AdvanceClock(5000);
    EXPECT_EQ(m_probe.times, (Times{1600}));
    EXPECT_EQ(m_probe.last, timer.get());
    EXPECT_FALSE(timer->IsRunning());
}

TEST_F(TimerWndTest, OneShotStartedAgainByItsCallbackFiresAtItsInterval)
{
    auto timer = MakeTimer(250);
    m_probe.action = [](CTimerWnd* t) {
        EXPECT_FALSE(t->IsRunning());    // stopped before the callback
        t->Start();
    };
    timer->Start();
    // One advance delivers all four expiries, each at its own due time, so a start made inside the
    // callback counts from that time and not from the end of the advance. The expiry due exactly
    // at 1000 is included.
    AdvanceClock(1000);
    EXPECT_EQ(m_probe.times, (Times{250, 500, 750, 1000}));
}

TEST_F(TimerWndTest, StoppedTimerNeverFiresAndOneWithoutCallbackExpiresSilently)
{
    auto stopped = MakeTimer(500);
    stopped->Start();
    AdvanceClock(499);
    stopped->Stop();
    stopped->Stop();                     // harmless when not running
    EXPECT_FALSE(stopped->IsRunning());

    // Started at 499 and due at 599. The running flag drops on expiry even though there is nobody
    // to call.
    CTimerWnd silent;
    silent.SetInterval(100);
    silent.Start();
    AdvanceClock(10000);
    EXPECT_TRUE(m_probe.times.empty());
    EXPECT_FALSE(silent.IsRunning());
}

TEST_F(TimerWndTest, SetIntervalOnARunningTimerWaitsForTheNextStart)
{
    auto timer = MakeTimer(300);
    timer->Start();
    // The old interval is returned and the pending expiry stays at 300. The new one applies from
    // the start at 1000, which gives 1050.
    EXPECT_EQ(timer->SetInterval(50), 300u);
    AdvanceClock(1000);
    EXPECT_EQ(m_probe.times, (Times{300}));
    timer->Start();
    AdvanceClock(1000);
    EXPECT_EQ(m_probe.times, (Times{300, 1050}));
}

TEST_F(TimerWndTest, IntervalIsKeptAsGivenAndThePlatformRunsShortOnesAtTenMilliseconds)
{
    struct SCase
    {
        UINT interval;
        DWORD firesAt;
    };
    for (const SCase c : {SCase{0, 10}, SCase{1, 10}, SCase{9, 10}, SCase{10, 10}, SCase{11, 11}}) {
        SCOPED_TRACE(c.interval);
        // The expected times count from zero, so the clock is reset for each case.
        ResetManualClock();
        m_probe.times.clear();
        auto timer = MakeTimer(c.interval);
        EXPECT_EQ(timer->GetInterval(), c.interval);
        timer->Start();
        AdvanceClock(c.firesAt - 1);
        EXPECT_TRUE(m_probe.times.empty());
        AdvanceClock(1);
        EXPECT_EQ(m_probe.times, (Times{c.firesAt}));
    }
}

TEST_F(TimerWndTest, SetCallbackReturnsThePreviousOne)
{
    CTimerWnd timer;
    EXPECT_FALSE(timer.SetCallback(m_probe.Callback()).IsSet());
    const CTimerCallback other(&m_probe, &Probe::OnOther);
    // Both callbacks name the same object, so this comparison also depends on the method.
    EXPECT_TRUE(timer.SetCallback(other) == m_probe.Callback());
    EXPECT_TRUE(timer.SetCallback(CTimerCallback()) == other);
}

TEST_F(TimerWndTest, PeriodicTimerFiresEveryIntervalUntilItsCallbackStopsIt)
{
    auto timer = MakeTimer<CRepeatTimerWnd>(40);
    // Unlike a one-shot timer, a periodic one still counts as running inside its callback. The
    // third call already finds three recorded times and stops it, so nothing comes at 160.
    m_probe.action = [&](CTimerWnd* t) {
        EXPECT_TRUE(t->IsRunning());
        if (m_probe.times.size() == 3)
            t->Stop();
    };
    timer->Start();
    AdvanceClock(1000);
    EXPECT_EQ(m_probe.times, (Times{40, 80, 120}));
    EXPECT_FALSE(timer->IsRunning());
}

TEST_F(TimerWndTest, OtherTimerIdsOfTheWindowDoNotCallBack)
{
    auto timer = MakeTimer(100);
    // The timer's own Start is not called, so a recorded time could come only from this foreign
    // id, which expires ten times in 200 ms.
    ASSERT_NE(timer->SetTimer(1, 20), 0u);
    AdvanceClock(200);
    EXPECT_TRUE(m_probe.times.empty());
}

// A message posted before the due time and handled at it restarts the timer first: timer
// messages wait while any other message does.
TEST_F(TimerWndTest, PostedMessageThatRestartsTheTimerRunsBeforeItsExpiry)
{
    class CRestarter : public CWnd
    {
    public:
        CTimerWnd* timer = nullptr;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // The message is consumed here; the rest goes to the base class, which the window
            // needs for its creation and destruction.
            if (message == WM_USER) {
                timer->Start();
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };

    auto timer = MakeTimer(100);
    CRestarter restarter;
    restarter.timer = timer.get();
    ASSERT_TRUE(restarter.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainWindow(), 0));
    timer->Start();
    AdvanceClock(50);
    restarter.PostMessage(WM_USER);
    SpendClockTime(60);                  // busy past the due time before messages are handled
    // The clock stands at 110 with both the posted message and the expiry of 100 waiting. The
    // message goes first and restarts the timer, which drops the old expiry and sets the new one
    // to 210.
    AdvanceClock(0);
    EXPECT_TRUE(m_probe.times.empty());
    AdvanceClock(100);
    EXPECT_EQ(m_probe.times, (Times{210}));
}

TEST_F(TimerWndTest, WithoutMainWindowStartGivesZeroAndNothingFires)
{
    // Must come before MakeTimer, since the timer's window is created as a child of the main
    // window.
    EndTestMainWindow();
    ASSERT_EQ(GetMainWnd(), nullptr);
    auto timer = MakeTimer(100);
    EXPECT_FALSE(timer->HasWindow());
    // Only the return value tells that no timer was set; IsRunning cannot show it.
    EXPECT_EQ(timer->Start(), 0u);
    EXPECT_TRUE(timer->IsRunning());     // the flag is set all the same
    AdvanceClock(1000);
    EXPECT_TRUE(m_probe.times.empty());
    timer->Stop();
    EXPECT_FALSE(timer->IsRunning());
}

TEST_F(TimerWndTest, MainWindowDestroyedBeforeTheTimerObjectEndsItQuietly)
{
    auto oneShot = MakeTimer(100);
    auto periodic = MakeTimer<CRepeatTimerWnd>(100);
    oneShot->Start();
    periodic->Start();
    AdvanceClock(100);
    ASSERT_EQ(m_probe.times, (Times{100, 100}));
    // Destroying the parent destroys the child windows too, while the timer objects live on with
    // null handles. They must still accept Start and be destructible afterwards.
    MainWindow()->DestroyWindow();
    GetApp()->DiscardMessages();         // the main window's end asks to quit
    EXPECT_EQ(oneShot->GetSafeHwnd(), nullptr);
    EXPECT_EQ(periodic->GetSafeHwnd(), nullptr);
    AdvanceClock(1000);
    EXPECT_EQ(m_probe.times, (Times{100, 100}));
    EXPECT_EQ(periodic->Start(), 0u);
    periodic.reset();
    oneShot.reset();
}

TEST_F(TimerWndTest, TimerMayBeDeletedFromItsOwnCallback)
{
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        ResetManualClock();
        m_probe.times.clear();
        // The two branches have different pointer types, so the periodic one is converted
        // explicitly to give the conditional a common type.
        std::unique_ptr<CTimerWnd> timer = repeat ? std::unique_ptr<CTimerWnd>(MakeTimer<CRepeatTimerWnd>(30))
                                                  : MakeTimer(30);
        // The argument dangles once the reset returns, so the action ends there. For the periodic
        // timer the deletion must also end the repeats, otherwise 60, 90 and later times would be
        // recorded.
        m_probe.action = [&](CTimerWnd* t) {
            EXPECT_EQ(t, timer.get());
            timer.reset();
        };
        timer->Start();
        AdvanceClock(200);
        EXPECT_EQ(timer, nullptr);
        EXPECT_EQ(m_probe.times, (Times{30}));
    }
}

// The one test on the real clock: the timer message comes through the Qt event loop.
TEST_F(TimerWndTest, OnTheRealClockA20MillisecondTimerFiresThroughTheEventLoop)
{
    using Clock = std::chrono::steady_clock;
    UseRealClock();
    auto timer = MakeTimer(20);
    Clock::time_point fired;
    m_probe.action = [&](CTimerWnd*) { fired = Clock::now(); };
    const Clock::time_point started = Clock::now();
    timer->Start();
    const bool done = PumpUntil([&] { return !m_probe.times.empty(); }, 5000);
    // Restored before the assertion, because a failing ASSERT leaves the function at once and
    // would skip it.
    UseManualClock();
    ASSERT_TRUE(done);
    // The limit is 1 ms below the interval to allow for rounding between clocks. There is no upper
    // limit here, since a busy machine may deliver the message late.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(fired - started).count(), 19000);
    EXPECT_EQ(m_probe.times.size(), 1u);
}
} // namespace
