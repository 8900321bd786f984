// The observer core of the model classes: CEventInfo, CEventListener and CEventSource.
#pragma once

#include "core/Callback.h"
#include "core/Notice.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CEventSource;

// What a listener is handed: {event id, parameter, sender}. Event 1 means that the sender is
// being destroyed; each source class numbers its own events from 1001. The parameter is a
// number or an address, as the event's definition says: handlers read it with As, through the
// notice that the sending class declares (core/Notice.h). Lives for one notification only.
class CEventInfo
{
public:
    CEventInfo(int id, intptr_t param, CEventSource* sender) : m_id(id), m_param(param), m_sender(sender) {}

    int GetId() const { return m_id; }
    intptr_t GetParam() const { return m_param; }
    // During event 1 the sender is already partly destroyed: compare it, forget it, call nothing.
    CEventSource* GetSender() const { return m_sender; }

    // The parameter as the notice's declaration types it.
    template <int Id, typename P>
    NoticeTravel::Result<P> As(CNotice<Id, P>) const
    {
        return NoticeTravel::Kind<P>::Unpack(m_param);
    }
    template <typename P>
    NoticeTravel::Result<P> As(CNoticeFamily<P>) const
    {
        return NoticeTravel::Kind<P>::Unpack(m_param);
    }

private:
    int m_id;
    intptr_t m_param;
    CEventSource* m_sender;
};

// {object, member function taking a CEventInfo*}, added and removed as a pair.
using CEventListener = CMemberCallback<CEventInfo>;

// The list of listeners of one object and the notification that calls them.
class CEventSource
{
public:
    // The event of a sender being destroyed.
    static constexpr int kDestroyed = 1;

    // notifyOnDestroy: the destructor calls every listener still registered with event 1.
    explicit CEventSource(BOOL notifyOnDestroy);
    virtual ~CEventSource();

    CEventSource(const CEventSource&) = delete;
    CEventSource& operator=(const CEventSource&) = delete;

    // Appends a copy; the same record added twice is called twice and needs two removals.
    void AddListener(const CEventListener& listener);
    // Removes the first record equal to the given one; nothing when there is none.
    void RemoveListener(const CEventListener& listener);

    // Calls, in list order, every listener that was registered when the call began and is still
    // registered when its turn comes. Listeners may add and remove records (their own or
    // others') and notify again from inside; records added wait for the next notification.
    void Notify(int id, intptr_t param = 0);
    // The typed forms: the payload must be of the type the notice declares, or, for a notice
    // that carries nothing, absent.
    template <int Id, typename P>
    void Notify(CNotice<Id, P>)
    {
        NoticeTravel::CheckEmpty<P>();
        Notify(Id, 0);
    }
    template <int Id, typename P, typename A>
    void Notify(CNotice<Id, P>, A&& payload)
    {
        Notify(Id, NoticeTravel::Pack<P>(static_cast<A&&>(payload)));
    }
    template <typename P, typename A>
    void Notify(CNoticeFamily<P>, int id, A&& payload)
    {
        Notify(id, NoticeTravel::Pack<P>(static_cast<A&&>(payload)));
    }

    // Listeners registered now (records taken out during a running notification not counted).
    int GetListenerCount() const;
    // Of those, the ones whose object lies within [begin, begin + size): the listeners an
    // object and its members hold here.
    int CountListenersWithin(const void* begin, size_t size) const;

private:
    struct Entry
    {
        CEventListener listener;
        bool removed = false;  // taken out while a notification runs; erased when all have ended
    };

    void Compact();

    std::vector<Entry> m_entries;
    int m_notifyDepth = 0;      // notifications running on this source, nested ones included
    bool m_hasRemoved = false;  // some entry is marked removed
    BOOL m_notifyOnDestroy;
};
