// Whether a process is blocked waiting for a file lock, as the kernel lists it: lets a test
// go on once another process waits, instead of guessing how long that takes.
#pragma once

#include <sys/types.h>

bool IsWaitingForLock(pid_t pid);
