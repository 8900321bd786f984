// What objects in the given address ranges (other blocks, their panels) still have registered
// with MeassureSystem, its calibration and its signals, and the application: when
// MeassureSystem goes last, a block gone before must have left nothing behind.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class CEventSource;
class CMeassureSystem;

using ObjectRanges = std::vector<std::pair<const void*, size_t>>;

int CountForeignListeners(CMeassureSystem& system, const CEventSource& application, const ObjectRanges& others);
