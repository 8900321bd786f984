// Prints the MIME type the desktop's database gives each file named, one per line, as the file
// managers see it (XDG_DATA_DIRS chooses the databases).
#include "platform/MimeType.h"

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", GetFileMimeType(CString(argv[i])).GetString());
    return 0;
}
