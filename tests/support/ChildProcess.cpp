#include "tests/support/ChildProcess.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

CChildProcess::CChildProcess(const char* program, const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execv(program, argv.data());
        ::_exit(127);
    }
}

CChildProcess::~CChildProcess()
{
    if (m_pid <= 0 || m_ended)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
}

bool CChildProcess::Signal(int signal)
{
    return m_pid > 0 && !m_ended && ::kill(m_pid, signal) == 0;
}

bool CChildProcess::HasEnded()
{
    if (m_pid <= 0 || m_ended)
        return m_ended;
    m_ended = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    return m_ended;
}

std::optional<int> CChildProcess::GetExitCode() const
{
    if (!m_ended || !WIFEXITED(m_status))
        return std::nullopt;
    return WEXITSTATUS(m_status);
}
