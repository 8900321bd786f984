#include "views/NameTable.h"

WORD CountNames(const char* const* names)
{
    WORD count = 0;
    while (names[count])
        ++count;
    return count;
}

CString NameAt(const char* const* names, WORD count, WORD index)
{
    return index < count ? CString(names[index]) : CString();
}

short IndexOfName(const char* const* names, WORD count, const CString& name)
{
    for (WORD i = 0; i < count; ++i) {
        if (name == names[i])
            return static_cast<short>(i);
    }
    return -1;
}
