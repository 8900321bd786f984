#include "platform/InstanceChannel.h"

#include "platform/Clock_p.h"
#include "platform/Dispatcher_p.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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

struct CInstanceServer::SConnection
{
    int fd = -1;
    std::string message;
    int64_t deadline = 0;   // platform clock
    std::unique_ptr<QSocketNotifier> notifier;

    ~SConnection()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

struct CInstanceServer::SImpl
{
    int fd = -1;
    CString path;
    Receiver receiver;
    std::unique_ptr<QSocketNotifier> notifier;
    // In the order they arrived.
    std::vector<std::unique_ptr<SConnection>> connections;
    // Paths taken and answered, not yet handed to the receiver, in the order they came.
    std::deque<CString> taken;
    bool delivering = false;
    // Closes the connections past their time while nothing else happens.
    std::unique_ptr<CCallbackTimer> deadlineTimer;
};

CInstanceServer::CInstanceServer() : m_impl(std::make_unique<SImpl>())
{
    m_impl->deadlineTimer = std::make_unique<CCallbackTimer>([this] { ServeAll(); });
}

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
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [this] { AcceptPending(); });
    return TRUE;
}

void CInstanceServer::Close()
{
    m_impl->deadlineTimer->Stop();
    m_impl->taken.clear();
    m_impl->connections.clear();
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
    bool accepted = false;
    for (;;) {
        const int client = ::accept4(m_impl->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        accepted = true;
        if (!PeerIsUs(client)) {
            ::close(client);
            continue;
        }
        auto& connections = m_impl->connections;
        if (connections.size() >= kMaxOpenConnections)
            connections.erase(connections.begin());
        auto connection = std::make_unique<SConnection>();
        connection->fd = client;
        connection->deadline = ClockNowMs() + kOfferTimeoutMs;
        connection->notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, [this] { ServeAll(); });
        connections.push_back(std::move(connection));
    }
    ServeAll();
    return accepted ? TRUE : FALSE;
}

size_t CInstanceServer::GetOpenConnectionCount() const
{
    return m_impl->connections.size();
}

void CInstanceServer::ServeAll()
{
    // Every connection is read, answered and closed at once, also while the receiver is busy
    // with an earlier path (a message it shows runs a nested loop that comes here again): a
    // connection left unread would wake the loop without end and its client would give up.
    auto& connections = m_impl->connections;
    constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    int64_t nextDeadline = kNone;
    for (size_t i = 0; i < connections.size();) {
        SConnection& connection = *connections[i];
        if (!Serve(connection)) {
            nextDeadline = std::min(nextDeadline, connection.deadline);
            ++i;
            continue;
        }
        const size_t end = connection.message.find('\0');
        if (end != std::string::npos && end > 0)
            m_impl->taken.emplace_back(connection.message.substr(0, end));
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (nextDeadline != kNone)
        m_impl->deadlineTimer->Start(static_cast<UINT>(std::max<int64_t>(nextDeadline - ClockNowMs(), 1)));
    else
        m_impl->deadlineTimer->Stop();
    HandOnTaken();
}

void CInstanceServer::HandOnTaken()
{
    // One path at a time: those taken while the receiver handles one wait for it to return, so
    // they reach it in order, after the message it shows is gone.
    if (m_impl->delivering)
        return;
    m_impl->delivering = true;
    while (!m_impl->taken.empty() && m_impl->fd >= 0) {
        const CString path = m_impl->taken.front();
        m_impl->taken.pop_front();
        const Receiver receiver = m_impl->receiver;
        if (receiver)
            receiver(path);
    }
    m_impl->delivering = false;
}

bool CInstanceServer::Serve(SConnection& connection)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            connection.message.append(buffer, static_cast<size_t>(n));
            const size_t end = connection.message.find('\0');
            if (end != std::string::npos) {
                // Complete: taken when it is a path of the allowed length, answered at once
                // (one byte always fits a new socket's buffer).
                if (end > 0 && end <= kMaxMessageBytes)
                    ::send(connection.fd, &kAccepted, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                else
                    connection.message.clear();
                return true;
            }
            if (connection.message.size() > kMaxMessageBytes) {
                connection.message.clear();
                return true;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing more yet: it may go on sending until its time is up.
            if (ClockNowMs() < connection.deadline)
                return false;
        }
        // Ended, broken, or past its time without a whole path.
        connection.message.clear();
        return true;
    }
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
