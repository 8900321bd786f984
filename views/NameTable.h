// The NULL-ended name tables of the view kinds and line operations, read by index and name.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

// The number of names before the NULL entry.
WORD CountNames(const char* const* names);
// The name at index; an empty one for an index not below count.
CString NameAt(const char* const* names, WORD count, WORD index);
// The first index whose name equals name exactly (case matters); -1 when none.
short IndexOfName(const char* const* names, WORD count, const CString& name);
