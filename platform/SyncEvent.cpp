#include "platform/SyncEvent.h"

#include "platform/Dispatcher_p.h"

#include <atomic>

#include <algorithm>
#include <chrono>

using Clock = std::chrono::steady_clock;

// One thread inside WaitForAny. Set marks it woken under its own lock, so a Set between the
// waiter's look at the events and its sleep is never lost. Lock order: event, then waiter.
struct CSyncEvent::Waiter
{
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
};

CSyncEvent::CSyncEvent(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_signalled(initialState)
{
}

CSyncEvent::~CSyncEvent() = default;

void CSyncEvent::Set()
{
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    // Every waiter is woken; the first to take the signal wins, the others wait on.
    m_changed.notify_all();
    for (Waiter* waiter : m_waiters) {
        std::lock_guard waiterLock(waiter->mutex);
        waiter->woken = true;
        waiter->wake.notify_one();
    }
}

void CSyncEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool CSyncEvent::TakeLocked()
{
    if (!m_signalled)
        return false;
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

bool CSyncEvent::TryTake()
{
    std::lock_guard lock(m_mutex);
    return TakeLocked();
}

void CSyncEvent::AddWaiter(Waiter* waiter)
{
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(waiter);
}

void CSyncEvent::RemoveWaiter(Waiter* waiter)
{
    std::lock_guard lock(m_mutex);
    const auto at = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (at != m_waiters.end())
        m_waiters.erase(at);
}

namespace
{
std::atomic<long> g_uiTimedWaits{0};

void CountWait(int timeoutMs)
{
    if (timeoutMs != 0 && IsUiThread())
        g_uiTimedWaits.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

long CSyncEvent::GetUiTimedWaitCount()
{
    return g_uiTimedWaits.load(std::memory_order_relaxed);
}

bool CSyncEvent::Wait(int timeoutMs)
{
    CountWait(timeoutMs);
    std::unique_lock lock(m_mutex);
    const auto taken = [this] { return TakeLocked(); };
    if (timeoutMs < 0) {
        m_changed.wait(lock, taken);
        return true;
    }
    return m_changed.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), taken);
}

int CSyncEvent::WaitForAny(CSyncEvent* const* events, int count, int timeoutMs)
{
    if (count <= 0)
        return -1;
    CountWait(timeoutMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    const auto takeFirst = [&] {
        for (int i = 0; i < count; ++i)
            if (events[i]->TryTake())
                return i;
        return -1;
    };
    int index = takeFirst();
    if (index >= 0 || timeoutMs == 0)
        return index;

    Waiter waiter;
    for (int i = 0; i < count; ++i)
        events[i]->AddWaiter(&waiter);
    for (;;) {
        // Registered first, looked second: a Set after the look marks the waiter woken.
        index = takeFirst();
        if (index >= 0)
            break;
        std::unique_lock lock(waiter.mutex);
        const auto woken = [&] { return waiter.woken; };
        if (timeoutMs < 0) {
            waiter.wake.wait(lock, woken);
        } else if (!waiter.wake.wait_until(lock, deadline, woken)) {
            break; // time-out; a signal that came after it stays for the next wait
        }
        waiter.woken = false;
    }
    for (int i = 0; i < count; ++i)
        events[i]->RemoveWaiter(&waiter);
    return index;
}
