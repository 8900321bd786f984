// Writes the program's icon as the desktop's PNG files: <folder>/<size>x<size>/apps/tessaro.png
// for each size given. Run by the build; exit code 1 when a file cannot be written.
#include "app/resources/Resources.h"
#include "platform/Folders.h"
#include "platform/ImageCapture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argc > 0 ? argv[0] : "MakeIcons");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "MakeIcons: bad size '%s'\n", argv[i]);
            return 1;
        }
        const std::string folder = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + "/apps";
        const std::string path = folder + "/tessaro.png";
        const std::vector<DWORD> pixels = DrawProgramIcon(size);
        if (!CreateFolderPath(CString(folder)) || !WriteArgbPng(size, size, pixels.data(), path.c_str())) {
            std::fprintf(stderr, "MakeIcons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
