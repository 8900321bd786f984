// The no-sleep guard of the test programs: sleeping calls and polls that could block
// (nanosleep, clock_nanosleep, usleep, sleep, poll and ppoll with a time-out) are interposed
// and counted when the user-interface thread makes them, together with the timed waits of the
// platform's event object. A test that drives time with the manual clock expects no change.
#pragma once

long GetUiSleepCount();
