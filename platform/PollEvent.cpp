#include "platform/PollEvent.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CPollEvent::CPollEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without its descriptor no thread could ever be woken; that is not a state to go on in.
    if (m_fd < 0)
        std::abort();
}

CPollEvent::~CPollEvent()
{
    close(m_fd);
}

void CPollEvent::Set()
{
    // The counter only grows; a Set on a set event keeps it set.
    const uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CPollEvent::Reset()
{
    // One read takes the whole counter back to 0; EAGAIN means it was not set.
    uint64_t count = 0;
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool CPollEvent::IsSet() const
{
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}
