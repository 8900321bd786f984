#include "tests/platform/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <pthread.h>

namespace
{
std::atomic<bool> g_counting{false};
pthread_t g_thread;
size_t g_bytes = 0;

void* Allocate(size_t size, bool mayThrow)
{
    if (g_counting.load(std::memory_order_acquire) && ::pthread_equal(::pthread_self(), g_thread))
        g_bytes += size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    if (mayThrow)
        throw std::bad_alloc();
    return nullptr;
}
} // namespace

CAllocationCount::CAllocationCount()
{
    g_thread = ::pthread_self();
    g_bytes = 0;
    g_counting.store(true, std::memory_order_release);
}

CAllocationCount::~CAllocationCount()
{
    g_counting.store(false, std::memory_order_release);
}

size_t CAllocationCount::GetBytes() const
{
    return g_bytes;
}

void* operator new(size_t size)
{
    return Allocate(size, true);
}

void* operator new[](size_t size)
{
    return Allocate(size, true);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, false);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, false);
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
