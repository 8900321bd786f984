// DirFerry as its own main runs it, for the tests that start it from a shell: held at the first
// piece at or past 1 MiB of its first such copy until the test lets it go on. DIRFERRY_HELD names
// two descriptors, "<held>,<go>": a byte is written to the first once held, and the run goes on
// when a byte can be read from the second.

#include "dirferry/DirFerry.h"
#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    int held = -1, go = -1;
    if (const char* fds = std::getenv("DIRFERRY_HELD"))
    {
        char* end = nullptr;
        held = static_cast<int>(std::strtol(fds, &end, 10));
        go = *end == ',' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : -1;
    }
    if (held >= 0 && go >= 0)
    {
        FileReplace::SetStepHook([held, go, once = false](FileReplace::EStep step, uint64_t bytes) mutable {
            if (step == FileReplace::EStep::Write && bytes >= (uint64_t{1} << 20) && !once)
            {
                once = true;
                char c = 'h';
                (void)!write(held, &c, 1);
                while (read(go, &c, 1) < 0 && errno == EINTR)
                {
                }
            }
            return 0;
        });
    }
    return DirFerryEnd(DirFerryMain(argc, argv));
}
