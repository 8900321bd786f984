/*
 * Routes the forms of operator new below through Allocate, which asks the armed watch before it
 * calls malloc; the deletes are plain free to match. Arm and Disarm only switch the watch pointer.
 */
#include "tests/support/new/ReplacedNew.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <pthread.h>

namespace
{
std::atomic<ReplacedNew::Watch> g_watch{nullptr};
pthread_t g_thread;

void* Allocate(size_t size, bool mayThrow, const void* caller)
{
    // Loaded once, so a Disarm in between cannot turn the call below into one through null.
    const ReplacedNew::Watch watch = g_watch.load(std::memory_order_acquire);
    void* p = nullptr;
    // malloc(0) may return null, which would pass for a failed allocation, so zero bytes are asked
    // for as one.
    if (!watch || !::pthread_equal(::pthread_self(), g_thread) || watch(size, caller))
        p = std::malloc(size ? size : 1);
    if (!p && mayThrow)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace ReplacedNew
{
void Arm(Watch watch)
{
    // Set before the release store: a thread that sees the watch also sees whose allocations it is
    // for.
    g_thread = ::pthread_self();
    g_watch.store(watch, std::memory_order_release);
}

void Disarm()
{
    g_watch.store(nullptr, std::memory_order_release);
}
} // namespace ReplacedNew

void* operator new(size_t size)
{
    // Taken here and not in Allocate, where it would point back into this operator.
    return Allocate(size, true, __builtin_return_address(0));
}

void* operator new[](size_t size)
{
    return Allocate(size, true, __builtin_return_address(0));
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, false, __builtin_return_address(0));
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, false, __builtin_return_address(0));
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
