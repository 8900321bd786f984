// CEventSubscription: one listener subscribed with one source for the life of the object (or
// until Reset). It subscribes either to every notification of the source or to the channels
// of some ids that the source offers (a block's events, a calibration's signals), and takes
// the listener out again when it ends. A source that notifies its destruction (event 1) may
// go first: the subscription then forgets it and ends without touching it. The subscription
// sits where its record points, so it can be neither copied nor moved.
#pragma once

#include "core/EventSource.h"
#include "platform/Types.h"

#include <initializer_list>
#include <span>
#include <vector>

// How listeners of one id are added to and removed from the channels of a source.
struct CEventChannel
{
    void (*add)(CEventSource& source, int id, const CEventListener& listener);
    void (*remove)(CEventSource& source, int id, const CEventListener& listener);
};

// The channel of a source class whose members Add and Remove take (id, listener).
template <class Source, auto Add, auto Remove>
const CEventChannel& EventChannelOf()
{
    static const CEventChannel channel{
        [](CEventSource& source, int id, const CEventListener& listener) {
            (static_cast<Source&>(source).*Add)(id, listener);
        },
        [](CEventSource& source, int id, const CEventListener& listener) {
            (static_cast<Source&>(source).*Remove)(id, listener);
        },
    };
    return channel;
}

class CEventSubscription
{
public:
    CEventSubscription() = default;
    CEventSubscription(CEventSource* source, const CEventListener& listener) { Subscribe(source, listener); }
    ~CEventSubscription() { Reset(); }

    CEventSubscription(const CEventSubscription&) = delete;
    CEventSubscription& operator=(const CEventSubscription&) = delete;

    // Every notification of the source; a subscription held before ends first. NULL: none.
    void Subscribe(CEventSource* source, const CEventListener& listener);
    // The channels of the ids, in their order; the same, and the source's own notifications
    // reach the listener only through another subscription.
    void Subscribe(CEventSource* source, const CEventChannel& channel, std::span<const int> ids,
                   const CEventListener& listener);
    void Subscribe(CEventSource* source, const CEventChannel& channel, std::initializer_list<int> ids,
                   const CEventListener& listener)
    {
        Subscribe(source, channel, std::span<const int>(ids.begin(), ids.size()), listener);
    }

    // Takes the listener out of the source and forgets both; nothing when not subscribed.
    void Reset();

    BOOL IsSubscribed() const { return m_source != nullptr; }
    CEventSource* GetSource() const { return m_source; }

private:
    // The one record the source holds: it passes the notification on, and on the source's
    // destruction forgets the source first (the listener may end this subscription's owner).
    void Forward(CEventInfo* info);
    CEventListener Record() { return CEventListener(this, &CEventSubscription::Forward); }

    CEventSource* m_source = nullptr;
    const CEventChannel* m_channel = nullptr;  // NULL: every notification of the source
    std::vector<int> m_ids;
    CEventListener m_listener;
};
