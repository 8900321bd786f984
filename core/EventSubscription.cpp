/*
 * Keeps one listener registered with one source by way of a forwarding record, which Record()
 * builds alike for adding and removing. Both Subscribe overloads end the old subscription, store
 * the members and only then register, so a notice sent during registration already finds them
 * filled. Forward receives what the source sends and passes it to the stored listener, drops it,
 * or forgets a source that is being destroyed.
 */
#include "core/EventSubscription.h"

void CEventSubscription::Subscribe(CEventSource* source, const CEventListener& listener)
{
    Reset();
    if (!source)
        return;
    m_source = source;
    m_listener = listener;
    source->AddListener(Record());
}

void CEventSubscription::Subscribe(CEventSource* source, const CEventChannel& channel, std::span<const int> ids,
                                   const CEventListener& listener)
{
    Reset();
    if (!source)
        return;
    m_source = source;
    m_channel = &channel;
    m_ids.assign(ids.begin(), ids.end());
    m_listener = listener;
    // The source's own list tells of its destruction; channels need not.
    source->AddListener(Record());
    for (int id : m_ids)
        channel.add(*source, id, Record());
}

void CEventSubscription::Reset()
{
    // Members move to locals and are cleared before the source is called, so a nested Reset finds
    // nothing left to undo.
    CEventSource* source = m_source;
    const CEventChannel* channel = m_channel;
    const std::vector<int> ids = std::move(m_ids);
    m_source = nullptr;
    m_channel = nullptr;
    m_ids.clear();
    m_listener = CEventListener();
    if (!source)
        return;
    if (channel) {
        for (int id : ids)
            channel->remove(*source, id, Record());
    }
    source->RemoveListener(Record());
}

void CEventSubscription::Forward(CEventInfo* info)
{
    const bool fromSource = info->GetSender() == m_source;
    if (fromSource && info->GetId() == CEventSource::kDestroyed) {
        // Partly destroyed already: nothing may be taken out of it any more.
        const bool channels = m_channel != nullptr;
        const CEventListener listener = m_listener;
        m_source = nullptr;
        m_channel = nullptr;
        m_ids.clear();
        m_listener = CEventListener();
        if (!channels)
            listener.Call(info);
        return;
    }
    // A channel subscription hears the source's own list only for the destruction.
    if (m_channel && fromSource)
        return;
    // Called through a copy: the listener may reset or destroy this subscription while it runs.
    const CEventListener listener = m_listener;
    listener.Call(info);
}
