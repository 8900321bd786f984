#include "tests/app/FailingNew.h"

#include "core/DataBuffer.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
bool g_armed = false;
pthread_t g_thread;
size_t g_allowed = 0;
size_t g_count = 0;
bool g_failed = false;
bool g_ownCodeOnly = false;

// The caller of operator new lies in one of the toolkit's libraries.
bool FromToolkit(const void* caller)
{
    Dl_info info{};
    return ::dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt") != nullptr;
}

void* Allocate(size_t size, bool mayThrow, const void* caller)
{
    if (g_armed && ::pthread_equal(::pthread_self(), g_thread) && !(g_ownCodeOnly && FromToolkit(caller))) {
        if (g_count++ == g_allowed && !g_failed) {
            g_failed = true;
            if (mayThrow)
                throw std::bad_alloc();
            return nullptr;
        }
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    if (mayThrow)
        throw std::bad_alloc();
    return nullptr;
}
} // namespace

CFailingNew::CFailingNew(size_t allowed, EFrom from)
{
    g_ownCodeOnly = from == kOwnCode;
    CDataBuffer::FreeCachedRows();
    g_thread = ::pthread_self();
    g_allowed = allowed;
    g_count = 0;
    g_failed = false;
    g_armed = true;
}

CFailingNew::~CFailingNew()
{
    g_armed = false;
}

size_t CFailingNew::GetCount() const
{
    return g_count;
}

bool CFailingNew::HasFailed() const
{
    return g_failed;
}

void* operator new(size_t size)
{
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
