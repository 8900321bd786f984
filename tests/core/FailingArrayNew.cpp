#include "tests/core/FailingArrayNew.h"

#include "core/DataBuffer.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// UI thread only; the other threads of a test never allocate rows.
bool g_armed = false;
int g_allowed = 0;
size_t g_minSize = 0;
int g_refused = 0;
std::atomic<size_t> g_bytes{0};

void* Allocate(size_t size)
{
    if (g_armed && size >= g_minSize) {
        if (g_allowed == 0) {
            ++g_refused;
            return nullptr;
        }
        --g_allowed;
    }
    g_bytes += size;
    return std::malloc(size ? size : 1);
}
} // namespace

CFailingArrayNew::CFailingArrayNew(int allowed, size_t minSize)
{
    // Rows waiting for reuse would answer the allocations this guard is meant to refuse.
    CDataBuffer::FreeCachedRows();
    g_allowed = allowed;
    g_minSize = minSize;
    g_refused = 0;
    g_armed = true;
}

CFailingArrayNew::~CFailingArrayNew()
{
    g_armed = false;
}

size_t ArrayBytesAllocated()
{
    return g_bytes;
}

int CFailingArrayNew::GetRefused() const
{
    return g_refused;
}

void* operator new[](size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
