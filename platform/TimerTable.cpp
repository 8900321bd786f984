/*
 * Keeps the armed timers in one unsorted vector and turns their due times into WM_TIMER messages.
 * Time enters only as the now that callers pass: Expire marks due entries ready and re-arms them,
 * and TakeReady later hands out one message per call. The earliest due time is cached, so every
 * change to the entries or their due times ends in UpdateNextDue.
 */
#include "platform/TimerTable_p.h"

#include <algorithm>

CTimerTable& CTimerTable::Instance()
{
    static CTimerTable table;
    return table;
}

void CTimerTable::Set(HWND hwnd, UINT_PTR id, UINT intervalMs, int64_t now)
{
    // Raising short intervals, zero included, to 10 also keeps Expire from dividing by zero.
    const int64_t interval = std::max<int64_t>(intervalMs, kMinimumInterval);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const SEntry& e) { return e.hwnd == hwnd && e.id == id; });
    // Restarting drops a message not yet taken and moves the timer behind others in a tie.
    SEntry entry{hwnd, id, interval, now + interval, ++m_order, false, 0};
    if (found != m_entries.end())
        *found = entry;
    else
        m_entries.push_back(entry);
    UpdateNextDue();
}

bool CTimerTable::Kill(HWND hwnd, UINT_PTR id)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const SEntry& e) { return e.hwnd == hwnd && e.id == id; });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    UpdateNextDue();
    return true;
}

void CTimerTable::KillAll(HWND hwnd)
{
    std::erase_if(m_entries, [&](const SEntry& e) { return e.hwnd == hwnd; });
    UpdateNextDue();
}

bool CTimerTable::Exists(HWND hwnd, UINT_PTR id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const SEntry& e) { return e.hwnd == hwnd && e.id == id; });
}

void CTimerTable::Expire(int64_t now)
{
    for (SEntry& e : m_entries) {
        if (e.due > now)
            continue;
        // A timer still waiting keeps its first readyAt, and so its place in the queue.
        if (!e.ready) {
            e.ready = true;
            e.readyAt = e.due;
        }
        // Periods missed while the message waited give no further messages.
        const int64_t periods = (now - e.due) / e.interval + 1;
        // Due 100, interval 50, now 230: periods is 3 and due becomes 250.
        e.due += periods * e.interval;
    }
    UpdateNextDue();
}

bool CTimerTable::TakeReady(MSG& msg)
{
    SEntry* first = nullptr;
    for (SEntry& e : m_entries) {
        if (e.ready && (!first || e.readyAt < first->readyAt ||
                        (e.readyAt == first->readyAt && e.order < first->order)))
            first = &e;
    }
    if (!first)
        return false;
    first->ready = false;
    msg = MSG{first->hwnd, WM_TIMER, static_cast<WPARAM>(first->id), 0};
    return true;
}

void CTimerTable::Rebase(int64_t delta)
{
    for (SEntry& e : m_entries) {
        e.due += delta;
        // Shifted too, so waiting timers still compare rightly with ones falling due on the new
        // clock.
        e.readyAt += delta;
    }
    UpdateNextDue();
}

void CTimerTable::UpdateNextDue()
{
    m_nextDue = kNever;
    for (const SEntry& e : m_entries)
        m_nextDue = std::min(m_nextDue, e.due);
}
