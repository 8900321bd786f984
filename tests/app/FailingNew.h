// Makes one allocation fail on demand, so tests can show what a load does when memory runs
// out at any point of it. This test program replaces the global operator new and delete for
// that (ReplacedNew.h); while no failure is armed they are plain malloc and free.
#pragma once

#include <cstddef>

// From now on the allocations of the thread that made the guard succeed `allowed` times; the
// next one throws std::bad_alloc, and those after it succeed again. The data buffers' row cache
// is emptied first, so a load allocates the same way every time.
//
// kOwnCode counts only what the program's own code allocates, not the toolkit's libraries: the
// toolkit is not made to survive an exception out of its own allocations, so a load that moves
// and shows windows is swept with that.
class CFailingNew
{
public:
    enum EFrom
    {
        kAnywhere,
        kOwnCode,
    };
    explicit CFailingNew(size_t allowed, EFrom from = kAnywhere);
    ~CFailingNew();
    CFailingNew(const CFailingNew&) = delete;
    CFailingNew& operator=(const CFailingNew&) = delete;

    // How many allocations the thread made since the guard was made, and whether one failed.
    size_t GetCount() const;
    bool HasFailed() const;
};
