// The one clock of the platform layer. Window timers and GetTickCount run on it. In the program
// it is the real monotonic clock; tests switch to the manual clock and move it on themselves,
// so that no test waits for a timer.
#pragma once

#include "platform/Types.h"

// Milliseconds on the platform clock (wraps after 49.7 days, as callers expect).
DWORD GetTickCount();

// Test control of the clock, UI thread only. Switching keeps every timer's remaining time.
void UseManualClock();                   // the manual clock, from its current time
void UseRealClock();
BOOL IsManualClock();
void ResetManualClock();                 // the manual clock at 0

// Moves the manual clock on by ms. Every timer that falls due on the way fires at its due time,
// in due-time order (equal times in the order they were set), and every message that it causes
// (posted ones included) is handled before the clock moves on. A pending quit request does not
// stop it. With the real clock it only handles what waits.
void AdvanceClock(DWORD ms);

// Moves the manual clock on by ms without handling anything, as time spent in a long
// computation: timers that fall due meanwhile fire at the next message handling.
void SpendClockTime(DWORD ms);
