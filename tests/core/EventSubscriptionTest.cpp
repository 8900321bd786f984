/*
 * Checks that a CEventSubscription keeps its listener registered just as long as it is subscribed,
 * whether to a whole source or to some channels of one. Reset, destruction and a new Subscribe
 * each have to take the records out again, which the tests see in the listener counts and in the
 * ids that SRecorder collects. The reverse order is covered too: a source created with TRUE
 * announces its end, and the subscription must then forget it so that a later Reset touches
 * nothing.
 */
#include "core/EventSubscription.h"

#include "core/EventSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// The source's record points into the subscription object itself, so the object must stay at its
// address while it is subscribed.
static_assert(!std::is_copy_constructible_v<CEventSubscription> && !std::is_move_constructible_v<CEventSubscription>);

// A source with one channel per id, as blocks and calibrations offer them; the channels give
// no notice of their end, only the source's own list does.
class CChannelSource : public CEventSource
{
public:
    CChannelSource() : CEventSource(TRUE) {}

    void FireChannel(int id) { Channel(id).Notify(id); }
    // Creates the channel on first use, so merely asking for a listener count makes an empty one.
    // The reference stays valid as long as the source lives.
    CEventSource& Channel(int id)
    {
        auto& channel = m_channels[id];
        if (!channel)
            channel = std::make_unique<CEventSource>(FALSE);
        return *channel;
    }
    int ChannelListeners(int id) { return Channel(id).GetListenerCount(); }

    // Holds the adding function first and the removing one second. Both cast without a check, so
    // the source they are given must be a CChannelSource.
    static const CEventChannel& Channels()
    {
        static const CEventChannel channel{
            [](CEventSource& source, int id, const CEventListener& listener) {
                static_cast<CChannelSource&>(source).Channel(id).AddListener(listener);
            },
            [](CEventSource& source, int id, const CEventListener& listener) {
                static_cast<CChannelSource&>(source).Channel(id).RemoveListener(listener);
            },
        };
        return channel;
    }

private:
    // Destroyed before the CEventSource base sends its end notice, so whoever hears that notice
    // can no longer reach a channel.
    std::map<int, std::unique_ptr<CEventSource>> m_channels;
};

struct SRecorder
{
    void OnEvent(CEventInfo* info)
    {
        // Stored before the action, which may end the subscription that delivered the notice.
        ids.push_back(info->GetId());
        if (action)
            action(info);
    }
    CEventListener Listener() { return CEventListener(this, &SRecorder::OnEvent); }

    std::vector<int> ids;
    std::function<void(CEventInfo*)> action;
};

// Of the four notices only 1001 and 1003 arrive: 1002 falls between Reset and the new Subscribe,
// and 1004 comes after the destructor.
TEST(EventSubscriptionTest, EveryNotificationUntilResetOrDestruction)
{
    CEventSource source(TRUE);
    SRecorder recorder;
    {
        CEventSubscription subscription(&source, recorder.Listener());
        EXPECT_TRUE(subscription.IsSubscribed());
        EXPECT_EQ(subscription.GetSource(), &source);
        // The registered object is the subscription, not the recorder; it receives the notice and
        // passes it on.
        EXPECT_EQ(source.CountListenersWithin(&subscription, sizeof subscription), 1);
        source.Notify(1001);
        subscription.Reset();
        EXPECT_FALSE(subscription.IsSubscribed());
        source.Notify(1002);
        subscription.Subscribe(&source, recorder.Listener());
        source.Notify(1003);
    }
    source.Notify(1004);
    EXPECT_EQ(recorder.ids, (std::vector<int>{1001, 1003}));
    EXPECT_EQ(source.GetListenerCount(), 0);

    // A null source is accepted and simply leaves the object unsubscribed.
    CEventSubscription none(nullptr, recorder.Listener());
    EXPECT_FALSE(none.IsSubscribed());
}

TEST(EventSubscriptionTest, SubscribingAgainEndsTheFirstSubscription)
{
    CEventSource first(FALSE);
    CEventSource second(FALSE);
    SRecorder recorder;
    CEventSubscription subscription(&first, recorder.Listener());
    subscription.Subscribe(&second, recorder.Listener());
    EXPECT_EQ(first.GetListenerCount(), 0);
    EXPECT_EQ(second.GetListenerCount(), 1);
}

TEST(EventSubscriptionTest, ChannelsOfTheIdsOnly)
{
    CChannelSource source;
    SRecorder recorder;
    {
        CEventSubscription subscription;
        subscription.Subscribe(&source, CChannelSource::Channels(), {3, 5}, recorder.Listener());
        source.FireChannel(3);
        source.FireChannel(4);
        source.FireChannel(5);
        source.Notify(1001);  // the source's own notices go elsewhere
        EXPECT_EQ(source.ChannelListeners(3), 1);
    }
    EXPECT_EQ(recorder.ids, (std::vector<int>{3, 5}));
    EXPECT_EQ(source.ChannelListeners(3), 0);
    EXPECT_EQ(source.ChannelListeners(5), 0);
    // The end of the source is announced only in its own list, so a record kept there for the
    // channels has to be gone as well.
    EXPECT_EQ(source.GetListenerCount(), 0);
}

TEST(EventSubscriptionTest, SourceGoingFirstIsForgotten)
{
    SRecorder recorder;
    // Both are declared outside the block so that they outlive the source.
    CEventSubscription whole;
    CEventSubscription channels;
    {
        CChannelSource source;
        whole.Subscribe(&source, recorder.Listener());
        channels.Subscribe(&source, CChannelSource::Channels(), {2}, recorder.Listener());
    }
    // The listener of the whole source hears the end once; the channels' one does not.
    EXPECT_EQ(recorder.ids, (std::vector<int>{CEventSource::kDestroyed}));
    EXPECT_FALSE(whole.IsSubscribed());
    EXPECT_FALSE(channels.IsSubscribed());
    whole.Reset();     // nothing left to touch
    channels.Reset();
}

TEST(EventSubscriptionTest, ListenerMayEndItsSubscriptionOrItsOwner)
{
    CEventSource source(TRUE);
    SRecorder recorder;
    auto owned = std::make_unique<CEventSubscription>(&source, recorder.Listener());
    // Lets the first notice reset the subscription without deleting it; the pointer is not used
    // after the second one.
    CEventSubscription* raw = owned.get();
    recorder.action = [&](CEventInfo* info) {
        if (info->GetId() == 1001)
            raw->Reset();
        else
            owned.reset();
    };
    source.Notify(1001);
    EXPECT_FALSE(raw->IsSubscribed());
    raw->Subscribe(&source, recorder.Listener());
    // Once the listener returns, the subscription no longer exists, so the code that forwarded the
    // notice must not touch its members again.
    source.Notify(1002);  // deletes the subscription from inside its own notification
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(source.GetListenerCount(), 0);
    EXPECT_EQ(recorder.ids, (std::vector<int>{1001, 1002}));
}
} // namespace
