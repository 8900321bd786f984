// The byte copy that keeps a source's holes: the new file's and the write in place's copier.
#pragma once

#include "platform/FileReplaceSeam.h"

#include <cstdint>

namespace FileReplace
{
// The first size bytes of from into to at the same places, following from's data: where from
// has a hole, to gets one (punched where to had bytes; written as zeros where the file system
// punches none), and a file system without holes gets every byte. The kernel copies where it
// can. Where from's data lies is asked once per stretch of data (where it starts, where it ends),
// however many pieces it takes. Before each piece Announce(own, EStep::Write, the bytes done
// before it). 0 or the errno;
// readFailed tells that it was from's (EIO for a from shorter than size).
int CopyData(int from, int to, uint64_t size, const StepHook* own, bool& readFailed);
} // namespace FileReplace
