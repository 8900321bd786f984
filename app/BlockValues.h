// Reading and writing one block parameter by the block's kind, looked up anew every time.
#pragma once

#include "platform/Types.h"

// FALSE, leaving value as it was, without the network or the block.
bool ReadBlockLong(DWORD kind, int id, LONG* value);
bool ReadBlockDouble(DWORD kind, int id, double* value);
// Nothing without the network or the block.
void WriteBlockLong(DWORD kind, int id, LONG value);
void WriteBlockDouble(DWORD kind, int id, double value);
