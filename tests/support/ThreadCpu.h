// The CPU time one thread of a process has used, found by its name (as pthread_setname_np set
// it), read from /proc: for tests that check a thread of another process stays idle while it
// waits, whatever the machine's load.
#pragma once

#include <cstdint>
#include <sys/types.h>

// Its user and system time in ms (at the kernel's tick); -1 when no thread of that name is found.
int64_t GetThreadCpuMs(pid_t process, const char* threadName);
// The time it was busy in ms: on a CPU, or runnable and waiting for one. A thread that never
// sleeps is busy all the time however loaded the machine is, one that waits is busy next to
// never; -1 when no thread of that name is found (or the kernel keeps no such figures).
int64_t GetThreadBusyMs(pid_t process, const char* threadName);
