#include "core/EventSource.h"

#include <algorithm>
#include <utility>

CEventSource::CEventSource(BOOL notifyOnDestroy) : m_notifyOnDestroy(notifyOnDestroy) {}

CEventSource::~CEventSource()
{
    // Each record leaves the list before its listener hears event 1, so a listener that removes
    // itself from its handler finds nothing to remove.
    while (!m_entries.empty()) {
        Entry entry = std::move(m_entries.front());
        m_entries.erase(m_entries.begin());
        if (m_notifyOnDestroy && !entry.removed) {
            CEventInfo info(kDestroyed, 0, this);
            entry.listener.Call(&info);
        }
    }
}

void CEventSource::AddListener(const CEventListener& listener)
{
    m_entries.push_back(Entry{listener});
}

void CEventSource::RemoveListener(const CEventListener& listener)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return !e.removed && e.listener == listener; });
    if (it == m_entries.end())
        return;
    if (m_notifyDepth > 0) {
        // A running notification may still walk past this position: keep the slot, skip it.
        it->removed = true;
        m_hasRemoved = true;
    } else {
        m_entries.erase(it);
    }
}

void CEventSource::Notify(int id, intptr_t param)
{
    CEventInfo info(id, param, this);

    // Removals are only marked while any notification runs, so positions below the count
    // taken here keep denoting the records that were registered at entry.
    struct DepthGuard
    {
        CEventSource& source;
        explicit DepthGuard(CEventSource& s) : source(s) { ++source.m_notifyDepth; }
        ~DepthGuard()
        {
            if (--source.m_notifyDepth == 0 && source.m_hasRemoved)
                source.Compact();
        }
    } guard(*this);

    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_entries[i].removed)
            continue;
        // A copy: the listener may add records and so move the list.
        const CEventListener listener = m_entries[i].listener;
        listener.Call(&info);
    }
}

void CEventSource::Compact()
{
    std::erase_if(m_entries, [](const Entry& e) { return e.removed; });
    m_hasRemoved = false;
}

int CEventSource::GetListenerCount() const
{
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.removed; }));
}

int CEventSource::CountListenersWithin(const void* begin, size_t size) const
{
    const auto first = reinterpret_cast<uintptr_t>(begin);
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        const auto object = reinterpret_cast<uintptr_t>(e.listener.GetObject());
        return !e.removed && object >= first && object - first < size;
    }));
}
