// Makes one allocation fail on demand, so tests can show what a load does when memory runs
// out at any point of it. This test program replaces the global operator new and new[] for
// that; while no failure is armed they are plain malloc and free.
#pragma once

#include <cstddef>

// From now on the allocations of the thread that made the guard succeed `allowed` times; the
// next one throws std::bad_alloc, and those after it succeed again. The data buffers' row cache
// is emptied first, so a load allocates the same way every time.
class CFailingNew
{
public:
    explicit CFailingNew(size_t allowed);
    ~CFailingNew();
    CFailingNew(const CFailingNew&) = delete;
    CFailingNew& operator=(const CFailingNew&) = delete;

    // How many allocations the thread made since the guard was made, and whether one failed.
    size_t GetCount() const;
    bool HasFailed() const;
};
