// CPtyPair: a pseudo-terminal pair for tests that play the far end of a serial line. The code
// under test opens the slave by its path; the test works the master, non-blocking and in packet
// mode, so its reads also tell when the slave's output was purged. Every wait here is bounded
// by real time, so a missing byte fails a test instead of hanging it.
#pragma once

#include <string>
#include <sys/types.h>
#include <termios.h>

class CPtyPair
{
public:
    CPtyPair();                       // fails the running test when no pair can be made
    ~CPtyPair();

    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    const std::string& GetSlavePath() const { return m_slavePath; }
    int GetMaster() const { return m_master; }

    // Writes every byte into the master, waiting for room at most ms in all.
    bool Write(const std::string& bytes, int ms = 5000);
    // Reads from the master until count bytes came, the slave side is gone or ms passed.
    std::string Read(size_t count, int ms = 5000);
    // What the master can read now, without waiting.
    std::string ReadAvailable();

    // Either end's descriptor fd has nothing to read, every byte written into the other end so
    // far counted (a descriptor that cannot tell has nothing either; the slave must be raw, as
    // the serial port sets it). The kernel hands a pty's bytes to the other end on a worker of
    // its own, which under load may run well after the write returned: FIONREAD alone does not
    // count what it has not handed over yet.
    static bool IsInputDrained(int fd);

    // How often the reads have found the slave's output purged (by a port that closes with
    // bytes still queued, for instance; two purges between two reads count once). A purge is
    // read before the data the master had taken by then; what was still on its way is gone.
    int GetOutputPurges() const { return m_outputPurges; }

    // The slave's line settings (a master reports its slave's).
    bool GetSlaveLine(termios* line) const;

    // The far end goes away: the slave side sees a hang-up.
    void CloseMaster();

private:
    // One read of the master: its data appended to into (at most most bytes), a purge counted;
    // what read gave (the packet's size, or 0 or -1 with errno).
    ssize_t ReadPacket(std::string& into, size_t most);

    int m_master = -1;
    std::string m_slavePath;
    int m_outputPurges = 0;
};
