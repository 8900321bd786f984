#include "platform/InstanceChannel.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr char kAccepted = '1';

bool MakeAddress(const CString& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.IsEmpty() || static_cast<size_t>(path.GetLength()) >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.GetString(), static_cast<size_t>(path.GetLength()));
    return true;
}

bool PeerIsUs(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & events) != 0;
    }
}

// A connected socket to the path, or -1.
int Connect(const CString& path)
{
    sockaddr_un address;
    if (!MakeAddress(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* bytes, size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}
} // namespace

struct CInstanceServer::SImpl
{
    int fd = -1;
    CString path;
    Receiver receiver;
    std::unique_ptr<QSocketNotifier> notifier;
};

CInstanceServer::CInstanceServer() : m_impl(std::make_unique<SImpl>()) {}

CInstanceServer::~CInstanceServer()
{
    Close();
}

CString CInstanceServer::GetSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return CString();
    std::string path = runtime;
    if (path.back() != '/')
        path += "/";
    return CString(path + kSocketName);
}

BOOL CInstanceServer::IsListening() const
{
    return m_impl->fd >= 0;
}

BOOL CInstanceServer::Listen(const CString& socketPath, Receiver receiver)
{
    Close();
    sockaddr_un address;
    if (!MakeAddress(socketPath, &address))
        return FALSE;
    struct stat st;
    if (::lstat(socketPath.GetString(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return FALSE;
        // A live server keeps its socket; one nobody answers is left over from a program gone.
        if (const int live = Connect(socketPath); live >= 0) {
            ::close(live);
            return FALSE;
        }
        ::unlink(socketPath.GetString());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return FALSE;
    // Only the user may connect: the socket is made without group and other rights.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return FALSE;
    }
    m_impl->fd = fd;
    m_impl->path = socketPath;
    m_impl->receiver = std::move(receiver);
    m_impl->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [this] {
        while (AcceptPending()) {
        }
    });
    return TRUE;
}

void CInstanceServer::Close()
{
    m_impl->notifier.reset();
    if (m_impl->fd >= 0) {
        ::close(m_impl->fd);
        ::unlink(m_impl->path.GetString());
    }
    m_impl->fd = -1;
    m_impl->path.Empty();
    m_impl->receiver = nullptr;
}

BOOL CInstanceServer::AcceptPending()
{
    if (m_impl->fd < 0)
        return FALSE;
    const int client = ::accept4(m_impl->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
        return FALSE;
    std::string message;
    bool complete = false;
    if (PeerIsUs(client)) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kOfferTimeoutMs);
        char buffer[4096];
        while (!complete && message.size() <= kMaxMessageBytes) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n > 0) {
                message.append(buffer, static_cast<size_t>(n));
                complete = message.find('\0') != std::string::npos;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(client, POLLIN, deadline))
                continue;
            break;
        }
    }
    complete = complete && message.find('\0') <= kMaxMessageBytes && message.find('\0') > 0;
    if (complete)
        SendAll(client, &kAccepted, 1, Clock::now() + std::chrono::milliseconds(kOfferTimeoutMs));
    ::close(client);
    if (!complete)
        return TRUE;
    const Receiver receiver = m_impl->receiver;
    if (receiver)
        receiver(CString(message.substr(0, message.find('\0'))));
    return TRUE;
}

BOOL CInstanceServer::Offer(const CString& socketPath, const CString& path, DWORD timeoutMs)
{
    if (path.IsEmpty() || static_cast<size_t>(path.GetLength()) + 1 > kMaxMessageBytes)
        return FALSE;
    const int fd = Connect(socketPath);
    if (fd < 0)
        return FALSE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool taken = false;
    if (PeerIsUs(fd) && SendAll(fd, path.GetString(), static_cast<size_t>(path.GetLength()) + 1, deadline)) {
        char answer = 0;
        while (WaitFor(fd, POLLIN, deadline)) {
            const ssize_t n = ::recv(fd, &answer, 1, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            taken = n == 1 && answer == kAccepted;
            break;
        }
    }
    ::close(fd);
    return taken;
}
