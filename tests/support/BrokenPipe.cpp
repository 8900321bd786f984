/*
 * A static initializer installs the empty SIGPIPE handler before main, and SA_RESTART lets system
 * calls that the signal interrupts resume.
 */
#include "tests/support/BrokenPipe.h"

#include <csignal>

namespace
{
void Heard(int) {}
} // namespace

void HearBrokenPipesAsErrors()
{
    struct sigaction action = {};
    action.sa_handler = &Heard;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

namespace
{
[[maybe_unused]] const bool g_heardFromTheStart = (HearBrokenPipesAsErrors(), true);
} // namespace
