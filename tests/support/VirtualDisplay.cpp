#include "tests/support/VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

CVirtualDisplay::CVirtualDisplay()
{
    int numbers[2];
    if (::pipe2(numbers, O_CLOEXEC) != 0)
        return;
    // The server writes its display number to this descriptor once it listens.
    const std::string fd = std::to_string(numbers[1]);
    m_server = ::fork();
    if (m_server == 0) {
        ::fcntl(numbers[1], F_SETFD, 0);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        // -noreset: a client that comes and goes before the program connects would otherwise
        // leave the program knocking while the server resets.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(numbers[1]);
    std::string said;
    for (;;) {
        pollfd p{numbers[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 20000);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[32];
        const ssize_t n = ready == 1 ? ::read(numbers[0], buffer, sizeof buffer) : 0;
        if (n <= 0)
            break;
        said.append(buffer, static_cast<size_t>(n));
        if (said.find('\n') != std::string::npos)
            break;
    }
    ::close(numbers[0]);
    if (m_server > 0 && !said.empty() && said[0] >= '0' && said[0] <= '9')
        m_number = std::stoi(said);
}

CVirtualDisplay::~CVirtualDisplay()
{
    if (m_server <= 0)
        return;
    ::kill(m_server, SIGTERM);
    ::waitpid(m_server, nullptr, 0);
}
