// An event object for the serial port's threads: set by one thread, waited for by another,
// alone or together with others. An auto-reset event is cleared by the wait it releases, so
// each Set releases at most one wait; a manual-reset event stays set until Reset.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

class CSyncEvent
{
public:
    explicit CSyncEvent(bool manualReset = false, bool initialState = false);
    ~CSyncEvent();                               // no thread may still be waiting

    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    void Set();
    void Reset();

    // Waits until the event is set; timeoutMs -1 (or any negative value) waits without limit,
    // 0 only tests. Returns whether the event released the wait (false: time-out).
    bool Wait(int timeoutMs);

    // Waits until any of count events is set. Returns the index of the event that released
    // the wait (the lowest index when several are set; only that one is reset if auto-reset),
    // or -1 on time-out or when count is not positive.
    static int WaitForAny(CSyncEvent* const* events, int count, int timeoutMs);

    // How many waits that could block (any time-out but 0) the user-interface thread has made
    // so far; tests check that the user-interface thread never waits for time to pass.
    static long GetUiTimedWaitCount();

private:
    struct Waiter;

    // Takes the signal when set (clearing it if auto-reset); the caller holds m_mutex.
    bool TakeLocked();
    bool TryTake();
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

    const bool m_manualReset;
    std::mutex m_mutex;
    std::condition_variable m_changed;           // single-event waits
    bool m_signalled;
    std::vector<Waiter*> m_waiters;              // WaitForAny calls that include this event
};
