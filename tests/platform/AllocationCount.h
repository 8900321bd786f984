// Counts what the thread that made it allocates while it lives, so a test can tell work that
// copies a text again and again from work that does not, without a clock. This test program
// replaces the global operator new and delete for that (ReplacedNew.h); uncounted they are plain
// malloc and free.
#pragma once

#include <cstddef>

class CAllocationCount
{
public:
    CAllocationCount();
    ~CAllocationCount();
    CAllocationCount(const CAllocationCount&) = delete;
    CAllocationCount& operator=(const CAllocationCount&) = delete;

    // The bytes asked for since the count was made.
    size_t GetBytes() const;
};
