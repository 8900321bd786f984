#include "tests/support/LockWaiters.h"

#include <fstream>
#include <sstream>
#include <string>

bool IsWaitingForLock(pid_t pid)
{
    // A waiter's line: "<n>: -> FLOCK  ADVISORY  WRITE <pid> <device:inode> <start> <end>".
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, arrow, kind, mode, access;
        long owner = 0;
        if (fields >> number >> arrow >> kind >> mode >> access >> owner && arrow == "->" && owner == pid)
            return true;
    }
    return false;
}
