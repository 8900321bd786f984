/*
 * Checks that an event's descriptor polls readable while the event is set and not otherwise, on
 * one thread and with a second thread doing the setting.
 */
#include "platform/PollEvent.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>

namespace
{
bool Readable(const CPollEvent& event, int timeoutMs)
{
    pollfd p{event.GetDescriptor(), POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

TEST(PollEventTest, TheDescriptorIsReadableWhileTheEventIsSet)
{
    CPollEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(Readable(event, 0));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(Readable(event, 0));
    EXPECT_TRUE(event.IsSet());     // polling does not take it
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    event.Reset();                  // resetting a clear event is harmless
    EXPECT_FALSE(Readable(event, 0));
}

TEST(PollEventTest, ASetOnAnotherThreadWakesAPoll)
{
    CPollEvent event;
    std::thread setter([&] { event.Set(); });
    // The ten seconds merely bound a failing run. A set that lands before the poll starts still
    // counts, because the descriptor stays readable.
    EXPECT_TRUE(Readable(event, 10000));
    setter.join();
}
} // namespace
