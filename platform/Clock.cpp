/*
 * Supplies the platform's millisecond time from one of two sources: the steady clock, or a counter
 * that stands still until code here moves it. ClockNowMs picks the source by the flag in
 * ClockState, and GetTickCount is built on it. Changing the source shifts the timer table by the
 * jump in time. AdvanceClock alternates between dispatching and stepping the counter to the next
 * due time.
 */
#include "platform/Clock.h"

#include "platform/Clock_p.h"
#include "platform/Dispatcher_p.h"
#include "platform/TimerTable_p.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

namespace
{
// Read from any thread (GetTickCount); changed on the UI thread only.
std::atomic<int64_t> g_manualMs{0};

int64_t RealNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetManualTime(int64_t ms)
{
    g_manualMs.store(ms, std::memory_order_relaxed);
}

// Switches to the given clock and time, keeping every timer's remaining time.
void SwitchClock(bool manual, int64_t newNow)
{
    // Must be read before the time and the flag change, as the shift is the difference between the
    // two clocks. Resetting to 0 at 5000 shifts by -5000, so a timer due at 5200 becomes due at
    // 200.
    const int64_t oldNow = ClockNowMs();
    if (manual)
        SetManualTime(newNow);
    ClockState::manual.store(manual, std::memory_order_relaxed);
    CTimerTable::Instance().Rebase(newNow - oldNow);
    RescheduleClockTimer();
}
} // namespace

int64_t ClockNowMs()
{
    return ManualClockRuns() ? g_manualMs.load(std::memory_order_relaxed)
                                                    : RealNowMs();
}

int64_t RealNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t RealCoarseNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(static_cast<uint64_t>(ClockNowMs()));
}

void UseManualClock()
{
    if (!IsManualClock())
        SwitchClock(true, g_manualMs.load(std::memory_order_relaxed));
}

void UseRealClock()
{
    if (IsManualClock())
        SwitchClock(false, RealNowMs());
}

BOOL IsManualClock()
{
    return ManualClockRuns();
}

void ResetManualClock()
{
    SwitchClock(true, 0);
}

void AdvanceClock(DWORD ms)
{
    if (!IsManualClock()) {
        DispatchAvailable(false);
        return;
    }
    const int64_t target = ClockNowMs() + ms;
    for (;;) {
        DispatchAvailable(false);
        // Handlers may have spent clock time beyond the target: then nothing more is due here.
        const int64_t next = CTimerTable::Instance().NextDue();
        if (next > target)
            break;
        // The maximum keeps the clock from running backwards when a handler has already spent time
        // past the next due time.
        SetManualTime(std::max(next, ClockNowMs()));
    }
    if (ClockNowMs() < target)
        SetManualTime(target);
}

void SpendClockTime(DWORD ms)
{
    if (IsManualClock())
        SetManualTime(ClockNowMs() + ms);
}
