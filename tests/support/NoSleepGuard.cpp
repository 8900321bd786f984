/*
 * Defines sleep and poll functions under their C library names, so that the program's calls arrive
 * here first. Each one notes whether the call could block and then hands it on unchanged to the
 * next definition. Only calls on the thread recorded at static initialisation are counted.
 */
#include "tests/support/NoSleepGuard.h"

#include "platform/SyncEvent.h"

#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace
{

// Static initialisation runs on the thread of main, which is the user-interface thread of
// every test program.
const pthread_t g_uiThread = pthread_self();
std::atomic<long> g_uiSleeps{0};

void Count(bool blocks)
{
    // Relaxed order is enough, as the counter publishes no other data.
    if (blocks && pthread_equal(pthread_self(), g_uiThread))
        g_uiSleeps.fetch_add(1, std::memory_order_relaxed);
}

template <typename Function>
Function Next(const char* name)
{
    // RTLD_NEXT starts the search after this object; a lookup that found the function here would
    // call itself without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsNonZero(const timespec* time)
{
    return time != nullptr && (time->tv_sec != 0 || time->tv_nsec != 0);
}

} // namespace

long GetUiSleepCount()
{
    return g_uiSleeps.load(std::memory_order_relaxed) + CSyncEvent::GetUiTimedWaitCount();
}

extern "C" {

int nanosleep(const timespec* request, timespec* remaining)
{
    static const auto next = Next<int (*)(const timespec*, timespec*)>("nanosleep");
    Count(IsNonZero(request));
    return next(request, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining)
{
    static const auto next = Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    // The flags are not looked at, so an absolute time counts even when it has already passed.
    Count(IsNonZero(request));
    return next(clock, flags, request, remaining);
}

int usleep(useconds_t microseconds)
{
    static const auto next = Next<int (*)(useconds_t)>("usleep");
    Count(microseconds != 0);
    return next(microseconds);
}

unsigned int sleep(unsigned int seconds)
{
    static const auto next = Next<unsigned int (*)(unsigned int)>("sleep");
    Count(seconds != 0);
    return next(seconds);
}

int poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    static const auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
    // A negative time-out waits without limit and counts as well; only 0 returns at once.
    Count(timeoutMs != 0);
    return next(fds, count, timeoutMs);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    static const auto next = Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    // A null timeout makes ppoll wait without limit, yet IsNonZero gives false for null, hence the
    // separate test.
    Count(timeout == nullptr || IsNonZero(timeout));
    return next(fds, count, timeout, mask);
}

} // extern "C"
