// The global operator new and delete of a test program that watches its allocations: linked
// into such programs only (tests/CMakeLists.txt). Every allocation of the thread that armed the
// watch is shown to it first, and it may make that one fail; the others, and all while no watch
// is armed, are plain malloc and free.
#pragma once

#include <cstddef>

namespace ReplacedNew
{
// Sees one allocation of size bytes, asked for by the code at caller (the return address in
// operator new); false makes it fail: std::bad_alloc, or NULL from the nothrow forms. It must
// not allocate itself.
using Watch = bool (*)(size_t size, const void* caller);

// The calling thread's allocations go to watch from now on, until Disarm.
void Arm(Watch watch);
void Disarm();
} // namespace ReplacedNew
