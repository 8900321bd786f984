/*
 * Checks the helpers that let tests run on virtual time, and the counter of blocking calls made by
 * the user interface thread. CTickWnd counts timer messages and posts itself a message for each,
 * so its two counters show whether a run handled posted messages as well as timers.
 */
#include "tests/support/VirtualTime.h"

#include "platform/Clock.h"
#include "platform/SyncEvent.h"
#include "platform/Wnd.h"
#include "tests/support/NoSleepGuard.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>
#include <unistd.h>

namespace
{

class VirtualTimeTest : public PlatformTest
{
};

class CTickWnd : public CWnd
{
public:
    int ticks = 0;
    int posted = 0;

protected:
    void OnTimer(UINT_PTR) override
    {
        ++ticks;
        PostMessage(WM_USER + 7);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 7)
            ++posted;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(VirtualTimeTest, RunForMovesTheClockAndHandlesWhatTimersPost)
{
    CTickWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "tick", WS_CHILD, CRect(0, 0, 5, 5), MainWindow(), 1));
    wnd.SetTimer(1, 100);
    const DWORD start = GetTickCount();

    RunFor(1000);

    EXPECT_EQ(GetTickCount() - start, 1000u);
    EXPECT_EQ(wnd.ticks, 10);
    EXPECT_EQ(wnd.posted, 10);
}

TEST_F(VirtualTimeTest, RunUntilStopsAtTheConditionOrTheLimit)
{
    CTickWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "tick", WS_CHILD, CRect(0, 0, 5, 5), MainWindow(), 1));
    wnd.SetTimer(1, 50);
    const DWORD start = GetTickCount();

    // With a period of 50 the third post is handled at 150, so the run ends there and not at the
    // limit of 1000.
    EXPECT_TRUE(RunUntil([&] { return wnd.posted == 3; }, 1000));
    EXPECT_EQ(GetTickCount() - start, 150u);
    // A condition that already holds returns at once, even with a limit of zero.
    EXPECT_TRUE(RunUntil([] { return true; }, 0));
    EXPECT_EQ(GetTickCount() - start, 150u);
    EXPECT_FALSE(RunUntil([] { return false; }, 200));
    EXPECT_EQ(GetTickCount() - start, 350u);
}

TEST_F(VirtualTimeTest, TheGuardCountsBlockingCallsOfTheUserInterfaceThreadOnly)
{
    const long before = GetUiSleepCount();
    // Calls with a zero time do not block, so they leave the count alone.
    usleep(0);
    poll(nullptr, 0, 0);
    CSyncEvent event;
    event.Wait(0);
    EXPECT_EQ(GetUiSleepCount(), before);

    std::thread([&] {
        usleep(1);
        poll(nullptr, 0, 1);
        event.Wait(1);
    }).join();
    EXPECT_EQ(GetUiSleepCount(), before);

    usleep(1);
    poll(nullptr, 0, 1);
    event.Wait(1);
    EXPECT_EQ(GetUiSleepCount(), before + 3);
}

} // namespace
