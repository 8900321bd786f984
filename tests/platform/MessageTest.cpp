// Sent and posted messages, the message pump, the message loop, quit requests and idle work.
#include "platform/Clock.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/TestApp.h"

#include <thread>
#include <vector>

namespace
{
// Both windows write into one log, so the order of events across windows can be compared as a
// single sequence.
class MessageTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(m_a.CreateChild(MainWindow()));
        ASSERT_TRUE(m_b.CreateChild(MainWindow()));
        // Entries logged while the windows were created are dropped, so each test compares only
        // what it caused itself.
        m_log.clear();
        // Idle passes show up in the log as "idle <count>"; the third step reports no more work.
        GetTestApp()->SetIdleHandler([this](LONG count) {
            // Counts 0 and 1 ask for more and count 2 stops, so one full round of idle work logs
            // "idle 0", "idle 1", "idle 2".
            m_log.push_back("idle " + std::to_string(count));
            return count < 2 ? TRUE : FALSE;
        });
    }

    // Declared before the windows, which hold its address: members are destroyed in reverse order,
    // so the log outlives both.
    CLog m_log;
    CRecordingWnd m_a{&m_log, "A"};
    CRecordingWnd m_b{&m_log, "B"};
};

TEST_F(MessageTest, SendMessageCallsTheWindowProcedureAtOnce)
{
    m_a.onUser = [](UINT message, WPARAM wParam, LPARAM lParam) {
        // Packs all three arguments into the result: message WM_USER + 3 with 2 and 1 gives 3 *
        // 100 + 2 * 10 + 1 = 321.
        return static_cast<LRESULT>(message - WM_USER) * 100 + static_cast<LRESULT>(wParam) * 10 + lParam;
    };
    EXPECT_EQ(m_a.SendMessage(WM_USER + 3, 2, 1), 321);
    EXPECT_EQ(SendMessage(m_a.GetSafeHwnd(), WM_USER + 4, 0, 0), 400);
    EXPECT_EQ(m_log, (CLog{"A user 3 2", "A user 4 0"}));
}

TEST_F(MessageTest, PostedMessagesArriveInPostingOrderWhenPumped)
{
    EXPECT_TRUE(m_a.PostMessage(WM_USER, 1));
    EXPECT_TRUE(m_b.PostMessage(WM_USER, 2));
    EXPECT_TRUE(PostMessage(m_a.GetSafeHwnd(), WM_USER + 1, 3, 0));
    // Posting has only queued so far; no handler has run.
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(GetApp()->PumpMessages());
    // Idle work starts once the queue is empty, not between two messages.
    EXPECT_EQ(m_log, (CLog{"A user 0 1", "B user 0 2", "A user 1 3", "idle 0", "idle 1", "idle 2"}));
}

TEST_F(MessageTest, MessagePostedToAWindowDestroyedBeforeDeliveryIsDropped)
{
    m_a.PostMessage(WM_USER, 1);
    m_b.PostMessage(WM_USER, 2);
    // Kept because m_a holds a different handle after it is created again.
    const HWND old = m_a.GetSafeHwnd();
    m_a.DestroyWindow();
    // A new window never receives what was meant for the old one.
    ASSERT_TRUE(m_a.CreateChild(MainWindow()));
    // A reused handle would let the message still queued for the old window reach the new one.
    EXPECT_NE(m_a.GetSafeHwnd(), old);
    m_log.clear();
    GetApp()->PumpMessages();
    EXPECT_EQ(m_log, (CLog{"B user 0 2", "idle 0", "idle 1", "idle 2"}));
    EXPECT_FALSE(PostMessage(old, WM_USER, 3, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 3, 0));
}

TEST_F(MessageTest, MessagesPostedFromOtherThreadsArriveOnTheUiThreadInOrder)
{
    constexpr int kPerThread = 2000;
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<WPARAM> fromFirst;
    std::vector<WPARAM> fromSecond;
    bool allOnUi = true;
    // The vectors and the flag are changed without a lock, which relies on this handler running on
    // the pumping thread alone; allOnUi checks exactly that.
    m_a.onUser = [&](UINT message, WPARAM wParam, LPARAM) {
        allOnUi = allOnUi && std::this_thread::get_id() == ui;
        (message == WM_USER ? fromFirst : fromSecond).push_back(wParam);
        return 0;
    };
    // Read here so that the posting threads use a plain handle value and never touch the window
    // object.
    const HWND target = m_a.GetSafeHwnd();
    auto poster = [target](UINT message) {
        for (int i = 0; i < kPerThread; ++i)
            PostMessage(target, message, static_cast<WPARAM>(i), 0);
    };
    std::thread first(poster, WM_USER);
    std::thread second(poster, WM_USER + 1);
    const bool arrived = PumpUntil([&] { return fromFirst.size() + fromSecond.size() == 2 * kPerThread; }, 20000);
    // Both threads are joined before the assertion that may leave the test, since destroying a
    // joinable std::thread ends the program.
    first.join();
    second.join();
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(allOnUi);
    // Order is promised per posting thread, not between the two, hence one vector for each.
    for (int i = 0; i < kPerThread; ++i) {
        ASSERT_EQ(fromFirst[i], static_cast<WPARAM>(i));
        ASSERT_EQ(fromSecond[i], static_cast<WPARAM>(i));
    }
}

TEST_F(MessageTest, PumpRunsIdleWorkOnlyAfterHandlingAMessage)
{
    // With nothing queued the pump still returns TRUE, and it does no idle work.
    EXPECT_TRUE(GetApp()->PumpMessages());
    EXPECT_TRUE(m_log.empty());
    m_a.PostMessage(WM_USER, 1);
    EXPECT_TRUE(GetApp()->PumpMessages());
    EXPECT_TRUE(GetApp()->PumpMessages());
    EXPECT_EQ(m_log, (CLog{"A user 0 1", "idle 0", "idle 1", "idle 2"}));
}

TEST_F(MessageTest, PumpHandlesWhatWaitsThenReportsAPendingQuitUntilTheLoopTakesIt)
{
    m_a.PostMessage(WM_USER, 1);
    // The quit does not keep its place in the queue: B's message, posted after it, is still
    // delivered by the next pump.
    PostQuitMessage(5);
    m_b.PostMessage(WM_USER, 2);
    // FALSE reports the quit, and the idle round that would normally follow the messages is left
    // out.
    EXPECT_FALSE(GetApp()->PumpMessages());
    EXPECT_EQ(m_log, (CLog{"A user 0 1", "B user 0 2"}));
    // The quit stays pending: further pumps refuse and timers wait.
    m_a.SetTimer(1, 10);
    SpendClockTime(10);
    EXPECT_FALSE(GetApp()->PumpMessages());
    EXPECT_EQ(m_log.size(), 2u);
    // Run returns the pending quit's code and uses the quit up, so the pump after it returns TRUE
    // again.
    EXPECT_EQ(GetApp()->Run(), 5);
    EXPECT_EQ(GetApp()->GetExitCode(), 5);
    EXPECT_TRUE(GetApp()->PumpMessages());
    EXPECT_EQ(m_log, (CLog{"A user 0 1", "B user 0 2", "A timer 1 @10", "idle 0", "idle 1", "idle 2"}));
}

TEST_F(MessageTest, RunHandlesMessagesAndIdleWorkUntilAQuitRequest)
{
    // Each message posts its successor, 1 to 2 to 3, and the chain ends there. Idle work has to
    // wait for all three, though the last two are posted while the loop is handling messages.
    m_a.onUser = [&](UINT, WPARAM wParam, LPARAM) {
        if (wParam < 3)
            m_a.PostMessage(WM_USER, wParam + 1);
        return 0;
    };
    GetTestApp()->SetIdleHandler([&](LONG count) {
        m_log.push_back("idle " + std::to_string(count));
        if (count == 1)
            PostQuitMessage(9);
        return count < 5 ? TRUE : FALSE;    // more work, but the quit request comes first
    });
    m_a.PostMessage(WM_USER, 1);
    EXPECT_EQ(GetApp()->Run(), 9);
    EXPECT_EQ(m_log, (CLog{"A user 0 1", "A user 0 2", "A user 0 3", "idle 0", "idle 1"}));
}

TEST_F(MessageTest, QuitPostedFromAnotherThreadEndsTheLoop)
{
    // The quit may be posted before Run starts or while it waits; the loop has to end in both
    // cases.
    std::thread quitter([] { PostQuitMessage(4); });
    EXPECT_EQ(GetApp()->Run(), 4);
    quitter.join();
}

TEST_F(MessageTest, CloseDestroysUnlessTheHandlerRefuses)
{
    // This handler logs and does not destroy the window, which is all a refusal takes.
    m_b.onClose = [&] { m_b.Log("refused"); };
    m_b.SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(m_b.GetSafeHwnd()));
    m_a.SendMessage(WM_CLOSE);
    EXPECT_EQ(m_a.GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_log, (CLog{"B close", "B refused", "A close", "A destroy", "A ncdestroy", "A postncdestroy"}));
}

TEST_F(MessageTest, SendingToAWindowWithoutHandleDoesNothing)
{
    // Never created, so it has no handle: a send returns 0, a post returns FALSE, and the pump
    // finds no message that would bring on idle work.
    CRecordingWnd none(&m_log, "N");
    EXPECT_EQ(none.SendMessage(WM_USER, 1), 0);
    EXPECT_FALSE(none.PostMessage(WM_USER, 1));
    GetApp()->PumpMessages();
    EXPECT_TRUE(m_log.empty());
}
} // namespace
