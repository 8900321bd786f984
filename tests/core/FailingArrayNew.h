// Makes array allocations fail on demand, so tests can show what a buffer does when its rows
// cannot be allocated. This test program replaces the global operator new[] for that; while no
// failure is armed it is plain malloc and free.
#pragma once

#include <cstddef>

// From now on, array allocations of at least minSize bytes succeed `allowed` more times, then
// throw std::bad_alloc until the guard goes. The data buffers' row cache is emptied first.
class CFailingArrayNew
{
public:
    CFailingArrayNew(int allowed, size_t minSize);
    ~CFailingArrayNew();
    CFailingArrayNew(const CFailingArrayNew&) = delete;
    CFailingArrayNew& operator=(const CFailingArrayNew&) = delete;

    // How many allocations of that size were refused.
    int GetRefused() const;
};

// Bytes given out by array allocations (the rows of data buffers among them) since the test
// program started; a test takes the difference over what it does.
size_t ArrayBytesAllocated();
