#include "platform/SyncEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Long enough never to run out in a correct run; a lost Set shows as a failed wait, not a hang.
constexpr int kNoHang = 10000;

TEST(SyncEventTest, AutoResetIsClearedByTheWaitItReleases)
{
    CSyncEvent event(false, false);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set(); // a second Set before a wait releases only one wait
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    CSyncEvent initiallySet(false, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0));
}

TEST(SyncEventTest, ManualResetStaysSetUntilReset)
{
    CSyncEvent event(true, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(-1));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
}

TEST(SyncEventTest, TimeOutReturnsFalseAfterTheTimeOut)
{
    CSyncEvent event;
    CSyncEvent* events[] = {&event};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(15));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));

    const auto anyStart = std::chrono::steady_clock::now();
    EXPECT_EQ(CSyncEvent::WaitForAny(events, 1, 15), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - anyStart, std::chrono::milliseconds(15));
}

TEST(SyncEventTest, WaitForAnyTakesTheLowestSetEventOnly)
{
    CSyncEvent stop(false, false), data(false, false), manual(true, false);
    CSyncEvent* events[] = {&stop, &data, &manual};

    EXPECT_EQ(CSyncEvent::WaitForAny(events, 3, 0), -1);

    data.Set();
    manual.Set();
    EXPECT_EQ(CSyncEvent::WaitForAny(events, 3, 0), 1);
    EXPECT_EQ(CSyncEvent::WaitForAny(events, 3, 0), 2); // data was reset, manual was not
    EXPECT_EQ(CSyncEvent::WaitForAny(events, 3, 0), 2);
    EXPECT_TRUE(manual.Wait(0));

    stop.Set();
    data.Set();
    EXPECT_EQ(CSyncEvent::WaitForAny(events, 3, kNoHang), 0);
    EXPECT_TRUE(data.Wait(0)); // still set: only the releasing event was reset
    EXPECT_FALSE(stop.Wait(0));

    EXPECT_EQ(CSyncEvent::WaitForAny(events, 0, 0), -1);
}

TEST(SyncEventTest, SetFromAnotherThreadWakesWaiter)
{
    CSyncEvent single, first, second;
    CSyncEvent* events[] = {&first, &second};
    std::thread setter([&] {
        single.Set();
        second.Set();
    });
    EXPECT_TRUE(single.Wait(kNoHang));
    EXPECT_EQ(CSyncEvent::WaitForAny(events, 2, kNoHang), 1);
    setter.join();
    EXPECT_FALSE(second.Wait(0));
}

TEST(SyncEventTest, AutoResetReleasesOneOfTwoWaiters)
{
    CSyncEvent event, released;
    std::atomic<int> count{0};
    const auto waiter = [&] {
        if (event.Wait(kNoHang)) {
            ++count;
            released.Set();
        }
    };
    std::thread a(waiter), b(waiter);

    event.Set();
    ASSERT_TRUE(released.Wait(kNoHang));
    // A second release would show within this short time-out.
    EXPECT_FALSE(released.Wait(20));
    EXPECT_EQ(count.load(), 1);

    event.Set();
    ASSERT_TRUE(released.Wait(kNoHang));
    a.join();
    b.join();
    EXPECT_EQ(count.load(), 2);
    EXPECT_FALSE(event.Wait(0));
}

TEST(SyncEventTest, ManualResetReleasesEveryWaiter)
{
    CSyncEvent stop(true, false), other;
    CSyncEvent* events[] = {&other, &stop};
    std::atomic<int> started{0}, released{0};
    const auto single = [&] { ++started; released += stop.Wait(kNoHang); };
    const auto any = [&] { ++started; released += CSyncEvent::WaitForAny(events, 2, kNoHang) == 1; };
    std::thread a(single), b(single), c(any);
    while (started.load() < 3)
        std::this_thread::yield();
    stop.Set();
    a.join();
    b.join();
    c.join();
    // Woken by the Set: a wait that ran into its end would not count.
    EXPECT_EQ(released.load(), 3);
    EXPECT_TRUE(stop.Wait(0));
}

TEST(SyncEventTest, NoSetIsLostBetweenThreads)
{
    // Two threads hand a token back and forth, each waiting for any of two events as the serial
    // threads do; one lost Set stops the exchange and a wait fails.
    CSyncEvent stop, ping, pong;
    CSyncEvent* peerEvents[] = {&stop, &ping};
    constexpr int kRounds = 20000;
    std::atomic<int> answered{0};

    std::thread peer([&] {
        for (;;) {
            const int which = CSyncEvent::WaitForAny(peerEvents, 2, kNoHang);
            if (which != 1)
                return;
            ++answered;
            pong.Set();
        }
    });
    int rounds = 0;
    for (; rounds < kRounds; ++rounds) {
        ping.Set();
        if (!pong.Wait(kNoHang))
            break;
    }
    stop.Set();
    peer.join();
    EXPECT_EQ(rounds, kRounds);
    EXPECT_EQ(answered.load(), kRounds);
}
} // namespace
