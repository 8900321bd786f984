// Running the system on the manual clock: time moves in 10 ms steps, the shortest timer
// interval, and after every step the posted messages are handled. Nothing here waits.
#pragma once

#include <functional>

// Moves the clock on by ms (rounded up to whole steps).
void RunFor(int ms);
// Steps until the condition holds or maxMs have passed; returns the condition. The condition
// is checked before the first step, so a condition that already holds costs no time.
bool RunUntil(const std::function<bool()>& condition, int maxMs);
