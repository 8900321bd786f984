/*
 * Moves the manual clock in fixed steps and pumps the application's messages after each.
 */
#include "tests/support/VirtualTime.h"

#include "platform/Clock.h"
#include "platform/WinApp.h"

namespace
{

constexpr int kStepMs = 10;

void Step()
{
    AdvanceClock(kStepMs);
    if (CWinApp* app = GetApp())
        app->PumpMessages();
}

} // namespace

void RunFor(int ms)
{
    for (int elapsed = 0; elapsed < ms; elapsed += kStepMs)
        Step();
}

bool RunUntil(const std::function<bool()>& condition, int maxMs)
{
    // With maxMs 25 the steps end at 10, 20 and 30, and the condition is checked at 30 before
    // giving up.
    for (int elapsed = 0; !condition(); elapsed += kStepMs) {
        if (elapsed >= maxMs)
            return false;
        Step();
    }
    return true;
}
