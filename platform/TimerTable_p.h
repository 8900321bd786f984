// The window timers of the UI thread. Private to platform .cpp files.
#pragma once

#include "platform/Messages.h"

#include <cstdint>
#include <limits>
#include <vector>

// A timer that falls due becomes ready: it then has one timer message to give, however many
// periods pass before the message is taken, and is re-armed for its next period at once (in
// phase with the time it was set). Ready timers give their messages in the order they fell
// due, equal times in the order they were set. Times are platform clock milliseconds.
class CTimerTable
{
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    static constexpr UINT kMinimumInterval = 10;

    static CTimerTable& Instance();

    // Sets or restarts a timer: due interval ms from now, not ready.
    void Set(HWND hwnd, UINT_PTR id, UINT intervalMs, int64_t now);
    bool Kill(HWND hwnd, UINT_PTR id);
    void KillAll(HWND hwnd);

    // Marks every timer due at now as ready.
    void CollectExpired(int64_t now)
    {
        if (now >= m_nextDue)
            Expire(now);
    }
    // Takes the message of the ready timer that fell due first, clearing its ready mark.
    bool TakeReady(MSG& msg);

    int64_t NextDue() const { return m_nextDue; }  // kNever without timers
    bool Exists(HWND hwnd, UINT_PTR id) const;

    // Moves every due time by delta (a change of clock).
    void Rebase(int64_t delta);

private:
    struct SEntry
    {
        HWND hwnd;
        UINT_PTR id;
        int64_t interval;
        int64_t due;
        uint64_t order;     // when it was last set
        bool ready;
        int64_t readyAt;    // the due time at which it became ready
    };

    CTimerTable() = default;
    void Expire(int64_t now);
    void UpdateNextDue();

    std::vector<SEntry> m_entries;
    int64_t m_nextDue = kNever;
    uint64_t m_order = 0;
};
