/*
 * Keeps one global total that the hook armed by the constructor adds to, so only one count may
 * live at a time.
 */
#include "tests/platform/AllocationCount.h"

#include "tests/support/new/ReplacedNew.h"

namespace
{
size_t g_bytes = 0;

bool Count(size_t size, const void*)
{
    // Only ever added to: a block freed again still counts.
    g_bytes += size;
    return true;
}
} // namespace

CAllocationCount::CAllocationCount()
{
    g_bytes = 0;
    ReplacedNew::Arm(&Count);
}

CAllocationCount::~CAllocationCount()
{
    ReplacedNew::Disarm();
}

size_t CAllocationCount::GetBytes() const
{
    return g_bytes;
}
