// Clock readings for the platform's own use. Private to platform .cpp files.
#pragma once

#include <atomic>
#include <cstdint>

// Whether the manual clock runs: read from any thread (GetTickCount), changed on the UI thread
// only. Inline, as the message pump asks after every loaded or drawn line.
namespace ClockState
{
inline std::atomic<bool> manual{false};
}
inline bool ManualClockRuns()
{
    return ClockState::manual.load(std::memory_order_relaxed);
}

// The platform clock in milliseconds (real or manual), as 64 bits so that it never wraps.
int64_t ClockNowMs();

// The real monotonic clock in nanoseconds, whatever the platform clock is.
int64_t RealNowNs();
// The real monotonic time at the kernel tick's resolution (a few ms), far cheaper to read.
int64_t RealCoarseNowNs();
