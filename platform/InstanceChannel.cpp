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
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr char kAccepted = '1';
// The program asks whether it may end: the path is held until it knows.
constexpr char kWait = 'w';
// The elections a start takes part in when the program it offered its path to ended without
// taking it: beyond them it runs on its own.
constexpr int kElectionRounds = 8;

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
        const int error = errno;
        ::close(fd);
        errno = error;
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
    // The election's lock while this server is bound and not yet serving.
    int lockFd = -1;
    bool holding = false;
    // Complete paths answered "wait", in the order they came, their connections open.
    std::vector<std::unique_ptr<SConnection>> held;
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

CString CInstanceServer::GetLockPath(const CString& socketPath)
{
    return socketPath + ".lock";
}

CInstanceServer::EBind CInstanceServer::BindAs(const CString& socketPath, bool wait, int* liveFd)
{
    Close();
    if (liveFd)
        *liveFd = -1;
    sockaddr_un address;
    if (!MakeAddress(socketPath, &address))
        return EBind::Failed;
    // The lock is never removed: a start that removed it could meet one that still holds it.
    const int lock = ::open(GetLockPath(socketPath).GetString(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return EBind::Failed;
    while (::flock(lock, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) {
            ::close(lock);
            return EBind::Failed;
        }
    }
    const auto fail = [lock](EBind result) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return result;
    };
    struct stat st;
    if (::lstat(socketPath.GetString(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(EBind::Failed);
        // A live server keeps its socket (one whose queue is full is live too); one nobody
        // answers is left over from a program gone.
        const int live = Connect(socketPath);
        if (live >= 0 || errno == EAGAIN) {
            if (liveFd)
                *liveFd = live;
            else if (live >= 0)
                ::close(live);
            return fail(EBind::Live);
        }
        ::unlink(socketPath.GetString());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(EBind::Failed);
    // Only the user may connect: the socket is made without group and other rights.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(mask);
    // Every start of one moment waits in the queue while this one starts up.
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return fail(EBind::Failed);
    }
    m_impl->fd = fd;
    m_impl->path = socketPath;
    m_impl->lockFd = lock;
    return EBind::Bound;
}

BOOL CInstanceServer::Bind(const CString& socketPath)
{
    return BindAs(socketPath, false, nullptr) == EBind::Bound ? TRUE : FALSE;
}

BOOL CInstanceServer::Serve(Receiver receiver)
{
    if (m_impl->fd < 0)
        return FALSE;
    m_impl->receiver = std::move(receiver);
    if (!m_impl->notifier) {
        m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Read);
        QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [this] { AcceptPending(); });
    }
    // The starts waiting for this one go on: each finds it serving.
    ReleaseLock();
    return TRUE;
}

BOOL CInstanceServer::Listen(const CString& socketPath, Receiver receiver)
{
    return Bind(socketPath) && Serve(std::move(receiver)) ? TRUE : FALSE;
}

BOOL CInstanceServer::IsServing() const
{
    return m_impl->fd >= 0 && m_impl->notifier ? TRUE : FALSE;
}

BOOL CInstanceServer::IsServed(const CString& socketPath)
{
    struct stat st;
    if (::lstat(socketPath.GetString(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return FALSE;
    const int live = Connect(socketPath);
    if (live < 0)
        return FALSE;
    ::close(live);
    const int lock = ::open(GetLockPath(socketPath).GetString(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (lock < 0)
        return FALSE;
    const bool free = ::flock(lock, LOCK_SH | LOCK_NB) == 0;
    ::close(lock);
    return free ? TRUE : FALSE;
}

void CInstanceServer::ReleaseLock()
{
    if (m_impl->lockFd < 0)
        return;
    // Explicitly: a child forked meanwhile shares the lock until it is released.
    ::flock(m_impl->lockFd, LOCK_UN);
    ::close(m_impl->lockFd);
    m_impl->lockFd = -1;
}

void CInstanceServer::Close()
{
    m_impl->deadlineTimer->Stop();
    m_impl->taken.clear();
    m_impl->holding = false;
    m_impl->notifier.reset();
    if (m_impl->fd >= 0) {
        // The socket goes while it still listens, so that no other program's can have taken
        // its place; then the connections, so that a start that was held elects again and
        // finds none.
        ::unlink(m_impl->path.GetString());
        ::close(m_impl->fd);
    }
    m_impl->held.clear();
    m_impl->connections.clear();
    m_impl->fd = -1;
    m_impl->path.Empty();
    m_impl->receiver = nullptr;
    ReleaseLock();
}

void CInstanceServer::Hold()
{
    m_impl->holding = true;
}

void CInstanceServer::Release()
{
    m_impl->holding = false;
    std::vector<std::unique_ptr<SConnection>> held = std::move(m_impl->held);
    m_impl->held.clear();
    for (const auto& connection : held) {
        // A start that is gone was told nothing: it opens nothing, and neither does this one.
        if (::send(connection->fd, &kAccepted, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1)
            m_impl->taken.emplace_back(connection->message.substr(0, connection->message.find('\0')));
    }
    HandOnTaken();
}

size_t CInstanceServer::GetHeldCount() const
{
    return m_impl->held.size();
}

CInstanceServer::EElection CInstanceServer::Elect(const CString& socketPath, const CString& path)
{
    if (path.IsEmpty() || static_cast<size_t>(path.GetLength()) + 1 > kMaxMessageBytes)
        return Bind(socketPath) ? EElection::Server : EElection::Alone;
    for (int round = 0; round < kElectionRounds; ++round) {
        int live = -1;
        switch (BindAs(socketPath, true, &live)) {
        case EBind::Bound:
            return EElection::Server;
        case EBind::Failed:
            return EElection::Alone;
        case EBind::Live:
            break;
        }
        switch (OfferOn(live >= 0 ? live : Connect(socketPath), path, kOfferTimeoutMs)) {
        case EOffer::Taken:
            return EElection::HandedOver;
        case EOffer::NotTaken:
            return EElection::Alone;
        case EOffer::NoServer:
            break;   // it ended meanwhile: elect again
        }
    }
    return EElection::Alone;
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
        // Complete: a path of the allowed length is answered at once (one byte always fits a
        // new socket's buffer); taken, or held while the program asks whether it may end.
        const size_t end = connection.message.find('\0');
        if (end != std::string::npos && end > 0) {
            if (m_impl->holding) {
                ::send(connection.fd, &kWait, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                // Held connections are not read again: one whose client went would wake the loop.
                connection.notifier.reset();
                auto& held = m_impl->held;
                if (held.size() >= kMaxOpenConnections)
                    held.erase(held.begin());
                held.push_back(std::move(connections[i]));
            } else {
                ::send(connection.fd, &kAccepted, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                m_impl->taken.emplace_back(connection.message.substr(0, end));
            }
        }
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
                // Complete; only a path of the allowed length is kept.
                if (end == 0 || end > kMaxMessageBytes)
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

CInstanceServer::EOffer CInstanceServer::OfferOn(int fd, const CString& path, DWORD timeoutMs)
{
    if (fd < 0)
        return EOffer::NoServer;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    EOffer result = EOffer::NotTaken;
    if (!PeerIsUs(fd)) {
        ::close(fd);
        return result;
    }
    if (!SendAll(fd, path.GetString(), static_cast<size_t>(path.GetLength()) + 1, deadline)) {
        const int error = errno;
        ::close(fd);
        return error == EPIPE || error == ECONNRESET || error == ENOTCONN ? EOffer::NoServer : EOffer::NotTaken;
    }
    // Told to wait, a start waits as long as the program takes to know whether it ends.
    bool told = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, told ? -1 : RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char answer = 0;
        const ssize_t got = ::recv(fd, &answer, 1, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got == 1 && answer == kWait) {
            told = true;
            continue;
        }
        if (got == 1)
            result = answer == kAccepted ? EOffer::Taken : EOffer::NotTaken;
        else
            result = EOffer::NoServer;   // it ended, or dropped the path untaken
        break;
    }
    ::close(fd);
    return result;
}

BOOL CInstanceServer::Offer(const CString& socketPath, const CString& path, DWORD timeoutMs)
{
    if (path.IsEmpty() || static_cast<size_t>(path.GetLength()) + 1 > kMaxMessageBytes)
        return FALSE;
    return OfferOn(Connect(socketPath), path, timeoutMs) == EOffer::Taken ? TRUE : FALSE;
}
