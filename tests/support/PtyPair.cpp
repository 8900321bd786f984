/*
 * Works the master end of a pseudo-terminal without blocking reads or writes: the timed loops try
 * the call first and poll only when it made no progress, up to a deadline. All reads go through
 * ReadPacket, which strips the packet-mode status byte and counts purges. An m_master of -1 marks
 * a closed pair, on which reads return an empty string and Write succeeds only for empty input.
 */
#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative time would make poll wait without limit, so a passed deadline gives 0.
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

CPtyPair::CPtyPair()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int packetMode = 1;
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr ||
        ioctl(master, TIOCPKT, &packetMode) != 0) {
        ADD_FAILURE() << "no pseudo-terminal pair: errno " << errno;
        if (master >= 0)
            close(master);
        return;
    }
    // The members are set only once every step has worked, so after a failure IsOpen is false and
    // the path empty.
    m_master = master;
    m_slavePath = ptsname(master);
}

CPtyPair::~CPtyPair()
{
    CloseMaster();
}

void CPtyPair::CloseMaster()
{
    if (m_master >= 0)
        close(m_master);
    // This lets the destructor follow an explicit close without closing a descriptor number that
    // may since have been reused.
    m_master = -1;
}

bool CPtyPair::Write(const std::string& bytes, int ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    size_t done = 0;
    while (done < bytes.size() && m_master >= 0) {
        const ssize_t put = write(m_master, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            // The master may take only part: if 4 of 10 bytes went in, the next write starts at
            // offset 4 with 6 left.
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int left = MsLeft(deadline);
        if (left == 0)
            return false;
        pollfd p{m_master, POLLOUT, 0};
        poll(&p, 1, left);
    }
    return done == bytes.size();
}

ssize_t CPtyPair::ReadPacket(std::string& into, size_t most)
{
    // A packet is a status byte and, when the status is 0, the data after it.
    char buffer[4097];
    // One byte more than asked for leaves room for the status: a most of 100 reads up to 101
    // bytes, 100 of them data.
    const ssize_t n = read(m_master, buffer, std::min(sizeof buffer, most + 1));
    if (n <= 0)
        return n;
    if (buffer[0] == TIOCPKT_DATA)
        into.append(buffer + 1, static_cast<size_t>(n - 1));
    else if ((buffer[0] & TIOCPKT_FLUSHWRITE) != 0)
        ++m_outputPurges;
    // A status packet gives a positive n with nothing appended, so callers judge progress by n and
    // read on.
    return n;
}

std::string CPtyPair::Read(size_t count, int ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::string got;
    while (got.size() < count && m_master >= 0) {
        const ssize_t n = ReadPacket(got, count - got.size());
        if (n > 0)
            continue;
        // EIO: no slave is open (any more); nothing more will come.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
        const int left = MsLeft(deadline);
        if (left == 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        poll(&p, 1, left);
    }
    return got;
}

std::string CPtyPair::ReadAvailable()
{
    std::string got;
    // Each round takes one packet; the loop ends when a read gives 0 or fails, as with EAGAIN on
    // an empty master.
    while (m_master >= 0 && ReadPacket(got, 4096) > 0) {
    }
    return got;
}

bool CPtyPair::IsInputDrained(int fd)
{
    // A terminal's poll that finds nothing to read first waits for the pending hand-over and
    // looks again; with a time-out of 0 it waits for nothing else.
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 0);
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0;
}

bool CPtyPair::GetSlaveLine(termios* line) const
{
    return m_master >= 0 && tcgetattr(m_master, line) == 0;
}
