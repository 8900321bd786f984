/*
 * Forks and execs a child, then follows it with waitpid calls that return at once, until the
 * destructor waits for a killed one. Both starting constructors meet in the one that takes an
 * SChildSetUp, which prepares the argument and environment arrays in the parent. HasEnded and
 * HasStopped may each reap the child; whichever does sets m_ended and m_status, and from then on
 * the process id is no longer signalled or waited for.
 */
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

CChildProcess::CChildProcess(const char* program, const std::vector<std::string>& arguments, const std::string& folder)
    : CChildProcess(program, arguments, [&] {
          SChildSetUp setUp;
          setUp.folder = folder;
          return setUp;
      }())
{
}

CChildProcess::CChildProcess(const char* program, const std::vector<std::string>& arguments, const SChildSetUp& setUp)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The environment is made before the fork: the child only hands it on.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    // Each change first drops the old entry, then adds the new one. For "HOME=/tmp" the name is
    // "HOME" and entries starting with "HOME=" go, while "HOMEPAGE=x" stays. "HOME" alone is no
    // longer than its name, so nothing is added; "HOME=" sets an empty value.
    for (const std::string& change : setUp.environment) {
        const std::string name = change.substr(0, change.find('='));
        variables.erase(std::remove_if(variables.begin(), variables.end(),
                                       [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; }),
                        variables.end());
        if (change.size() > name.size())
            variables.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const rlimit limit{setUp.openFiles, setUp.openFilesMax ? setUp.openFilesMax : setUp.openFiles};
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (!setUp.folder.empty() && ::chdir(setUp.folder.c_str()) != 0)
            ::_exit(126);
        if (setUp.folderRemoved && ::rmdir(setUp.folder.c_str()) != 0)
            ::_exit(126);
        if (!setUp.errorFile.empty()) {
            const int error = ::open(setUp.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (error < 0 || ::dup2(error, STDERR_FILENO) < 0)
                ::_exit(126);
        }
        // Set last before the exec, so that a low limit cannot make the open of the error file
        // fail.
        if (setUp.openFiles && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(126);
        ::execve(program, argv.data(), envp.data());
        ::_exit(127);
    }
}

CChildProcess::~CChildProcess()
{
    // After a failed fork m_pid is -1, and kill would then signal every process it may reach.
    if (m_pid <= 0 || m_ended)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
}

bool CChildProcess::Signal(int signal)
{
    if (m_pid <= 0 || m_ended || ::kill(m_pid, signal) != 0)
        return false;
    if (signal == SIGCONT)
        m_stopped = false;
    return true;
}

bool CChildProcess::HasEnded()
{
    if (m_pid <= 0 || m_ended)
        return m_ended;
    m_ended = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    return m_ended;
}

bool CChildProcess::HasStopped()
{
    if (m_pid <= 0 || m_ended || m_stopped)
        return m_stopped && !m_ended;
    // The kernel tells a stop once.
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG | WUNTRACED) != m_pid)
        return false;
    if (WIFSTOPPED(status)) {
        m_stopped = true;
        return true;
    }
    // waitpid gives an ended child's status only once, so it is kept here for GetExitCode.
    m_status = status;
    m_ended = true;
    return false;
}

std::optional<int> CChildProcess::GetExitCode() const
{
    if (!m_ended || !WIFEXITED(m_status))
        return std::nullopt;
    return WEXITSTATUS(m_status);
}
