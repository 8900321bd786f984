// The local wall-clock time, for the date and time that measurements record. It is separate
// from the timer clock; tests fix it so that recorded texts are known.
#pragma once

struct SLocalTime
{
    int day = 1;          // 1 .. 31
    int month = 1;        // 1 .. 12
    int year = 1970;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The current local time, or the fixed one while a test has set it.
SLocalTime GetLocalTime();
// Fixes the local time (NULL returns to the real one).
void SetFixedLocalTime(const SLocalTime* time);
