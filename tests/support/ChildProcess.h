// A program run as a child of the test, as the desktop would start it: with the test's
// environment (its home, runtime folder and settings), in a chosen folder. The test waits for
// its end by pumping its own messages, never by sleeping.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// How the child is started beside its arguments.
struct SChildSetUp
{
    std::string folder;              // its working folder (empty: the test's current directory)
    bool folderRemoved = false;      // the folder removed once the child is in it
    std::string errorFile;           // its standard error written to this file (empty: the test's)
    unsigned long openFiles = 0;     // its descriptor limit, soft (0: the test's)
    unsigned long openFilesMax = 0;  // and hard (0: as the soft one)
    // Changes to the test's environment: "NAME=value" sets a variable, "NAME" removes it.
    std::vector<std::string> environment;
};

class CChildProcess
{
public:
    // Starts program with the arguments (the first is the name it is started under) in
    // folder (empty: the test's current directory). Started() is false when fork failed.
    CChildProcess(const char* program, const std::vector<std::string>& arguments, const std::string& folder = {});
    CChildProcess(const char* program, const std::vector<std::string>& arguments, const SChildSetUp& setUp);
    // Takes over a child the test forked itself.
    explicit CChildProcess(pid_t forked) : m_pid(forked) {}
    // A child still running is killed and reaped.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t GetPid() const { return m_pid; }
    // Sends it the signal; false when it has ended or could not be reached.
    bool Signal(int signal);
    // Looks without waiting: true once the child has ended (reaped).
    bool HasEnded();
    // Looks without waiting: true once the child has stopped, every thread of it, until a
    // SIGCONT is sent. A stop signal sent has not stopped it yet: its threads go on until each
    // has taken the signal. A child found ended is reaped (HasEnded tells).
    bool HasStopped();
    // Its exit code once it ended normally; none while it runs or after a signal.
    std::optional<int> GetExitCode() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    bool m_stopped = false;
    int m_status = 0;
};
