#include "views/LineOpDerive.h"

#include <cstdint>

void CLineOpDerive::Compute(const signed char* row, signed char* out, int n)
{
    if (n < 2) {
        out[0] = 0;
        return;
    }
    // Unrolled: a view asks for every line it draws, and the loop is little more than its
    // stores.
#pragma GCC unroll 4
    for (int i = 0; i + 1 < n; ++i)
        out[i] = static_cast<signed char>(static_cast<uint8_t>(row[i + 1] - row[i]));
    out[n - 1] = out[n - 2];
}
