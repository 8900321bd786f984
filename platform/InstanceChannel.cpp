#include "platform/InstanceChannel.h"

#include "platform/Folders.h"

#include "platform/Clock_p.h"

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// The server's answers: taken (once the start confirms), or held for now.
constexpr char kTaken = '1';
constexpr char kWait = 'w';
// The start's confirmation of a taken path.
constexpr char kConfirm = 'k';
// The elections a start takes part in when the program it offered its path to ended without
// taking it: beyond them it runs on its own.
constexpr int kElectionRounds = 8;
// While a start waits for the election's lock, which another holds only while it binds.
constexpr int kLockRetryMs = 5;
// Keys of the channel thread's epoll set beside the connections' sequence numbers.
constexpr uint64_t kWakeKey = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kListenKey = kWakeKey - 1;
// Held starts are told "wait" again up to this much early, so that their reminders go out
// together rather than each on its own wake-up of the thread.
constexpr int64_t kStillHeldSlackNs = int64_t(100) * 1000000;
// No descriptor free, not even the spare one: the listening socket rests this long (real time).
constexpr int64_t kAcceptPauseNs = int64_t(50) * 1000000;

// The one rule of both ends: a path and its NUL fit one message.
bool FitsMessage(size_t pathLength)
{
    return pathLength < CInstanceServer::kMaxMessageBytes;
}

std::function<void()>& LastReadSeam()
{
    static std::function<void()> seam;
    return seam;
}

void AfterLastRead()
{
    if (const std::function<void()>& seam = LastReadSeam())
        seam();
}

// A start told to wait and let go comes again after a while, spread so that many such do not
// come together.
void PauseBeforeComingAgain()
{
    const int half = static_cast<int>(CInstanceServer::kStillHeldMs / 2);
    ::poll(nullptr, 0, half + static_cast<int>((RealNowNs() / 1000) % half));
}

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
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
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

bool SendByte(int fd, char byte)
{
    return ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
}

// The election's lock: the file beside the socket for writing, else for reading, else the
// socket's folder. -1 when none opens.
int OpenLock(const CString& socketPath)
{
    const CString lockPath = CInstanceServer::GetLockPath(socketPath);
    int fd = ::open(lockPath.GetString(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        fd = ::open(lockPath.GetString(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        std::string folder = socketPath.Str();
        folder.resize(folder.rfind('/') + 1);
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return fd;
}

// Takes the lock within the deadline (at once when there is none to wait for).
bool TakeLock(int fd, Clock::time_point deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || Clock::now() >= deadline)
            return false;
        ::poll(nullptr, 0, std::min(kLockRetryMs, RemainingMs(deadline)));
    }
}

// While it lives, the first SIGINT, SIGTERM or SIGHUP ends the start at once: it waits for
// another program and has nothing of its own to close yet.
class CElectionSignals
{
public:
    CElectionSignals()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction action = {};
            action.sa_handler = &End;
            sigemptyset(&action.sa_mask);
            m_saved[i].set = ::sigaction(kSignals[i], &action, &m_saved[i].action) == 0;
        }
    }
    ~CElectionSignals()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (m_saved[i].set)
                ::sigaction(kSignals[i], &m_saved[i].action, nullptr);
    }
    CElectionSignals(const CElectionSignals&) = delete;
    CElectionSignals& operator=(const CElectionSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static void End(int signal) { ::_exit(128 + signal); }
    struct SSaved
    {
        struct sigaction action = {};
        bool set = false;
    };
    SSaved m_saved[std::size(kSignals)];
};
} // namespace

struct CInstanceServer::SConnection
{
    enum class EState
    {
        Reading,    // its path has not come whole yet
        Held,       // told to wait
        Answered,   // told "taken", its confirmation not yet come
    };
    int fd = -1;
    uint64_t sequence = 0;   // the order of arrival
    EState state = EState::Reading;
    std::string message;
    int64_t deadline = 0;        // platform clock: for the whole path, then for the confirmation
    int64_t stillHeldDue = 0;    // real clock, ns: the next "wait" of a held one
    bool ready = false;          // the thread heard something on it

    ~SConnection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CString Path() const { return CString(message.substr(0, message.find('\0'))); }
};

struct CInstanceServer::SImpl
{
    // Taken by the channel's thread for each pass and by the UI thread's calls; never held
    // while anybody waits.
    mutable std::mutex mutex;
    int fd = -1;
    CString path;
    // What the channel's thread waits on (the socket, the wake pipe, every connection), a
    // descriptor kept free to answer a start when none other is, and the most connections held.
    int epoll = -1;
    int spare = -1;
    size_t limit = 0;
    // No descriptor to accept with: until then the socket is not watched.
    int64_t acceptPausedUntil = 0;
    bool listenWatched = true;
    // In the order they arrived (their sequence numbers ascending).
    std::vector<std::unique_ptr<SConnection>> connections;
    // Bound, Serve not yet called: paths are held as the program starts up.
    bool starting = false;
    // The program asks whether it may end.
    bool holding = false;
    // Confirmed paths, in the order they came, not yet handed to the receiver.
    std::deque<std::pair<uint64_t, CString>> confirmed;
    uint64_t nextSequence = 0;

    // The channel's thread, the pipe that wakes it, and what tells it to end.
    pthread_t thread{};
    bool threadRuns = false;
    bool stopping = false;
    int wakeThread[2] = {-1, -1};
    // The process that made the thread. A copy made by fork has no thread and a mutex that
    // thread may have held: it touches neither, and leaves the socket to the process that
    // serves it.
    pid_t owner = 0;

    // UI side: the event the thread sets when paths are confirmed, heard by the event loop.
    int wakeUi = -1;
    std::unique_ptr<QSocketNotifier> uiNotifier;
    Receiver receiver;
    bool delivering = false;

    bool ForkedCopy() const { return threadRuns && owner != ::getpid(); }
    void WakeThread() const
    {
        if (wakeThread[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t n = ::write(wakeThread[1], &byte, 1);
        }
    }
    void WakeUi() const
    {
        if (wakeUi >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeUi, &one, sizeof one);
        }
    }
    bool Holds() const { return starting || holding; }
    void Watch(int descriptor, uint64_t key) const
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = key;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, descriptor, &event);
    }
    void OpenSpare() { spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
    void Confirm(const SConnection& connection)
    {
        const auto at = std::find_if(confirmed.begin(), confirmed.end(),
                                     [&](const auto& path) { return path.first > connection.sequence; });
        confirmed.insert(at, {connection.sequence, connection.Path()});
    }
    // The oldest confirmed path when no start that came before it still has to confirm: paths
    // reach the receiver in the order their starts came.
    bool TakeConfirmed(CString* path)
    {
        if (confirmed.empty())
            return false;
        for (const auto& connection : connections)
            if (connection->state == SConnection::EState::Answered && connection->sequence < confirmed.front().first)
                return false;
        *path = confirmed.front().second;
        confirmed.pop_front();
        return true;
    }
    size_t HeldCount() const
    {
        return static_cast<size_t>(std::count_if(connections.begin(), connections.end(), [](const auto& c) {
            return c->state == SConnection::EState::Held;
        }));
    }
};

CInstanceServer::CInstanceServer() : m_impl(std::make_unique<SImpl>()) {}

CInstanceServer::~CInstanceServer()
{
    Close();
}

CString CInstanceServer::GetRuntimeFolder(CString* refused)
{
    return GetUserRuntimeFolder(refused);
}

namespace
{
// Bytes a file name may hold as they are; every other one is written "%XX", so that no two
// displays share a name.
std::string EscapedForFileName(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.'
            || byte == '_' || byte == '-') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An X display "[host]:N[.screen]" as its server: "x<N>" on this host (no host, or "unix"),
// "x<N>-<host>" on another one; "x-<display>" for one that does not parse.
std::string XDisplayKey(std::string_view display)
{
    const size_t colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view host = display.substr(0, colon);
        std::string_view number = display.substr(colon + 1);
        const size_t dot = number.find('.');
        const std::string_view screen = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
        number = number.substr(0, dot);
        if (AllDigits(number) && (dot == std::string_view::npos || AllDigits(screen))) {
            // Leading zeros name the same display.
            const size_t first = std::min(number.find_first_not_of('0'), number.size() - 1);
            std::string key = "x" + std::string(number.substr(first));
            if (!host.empty() && host != "unix")
                key += "-" + EscapedForFileName(host);
            return key;
        }
    }
    return "x-" + EscapedForFileName(display);
}
} // namespace

CString CInstanceServer::GetSocketName(const char* platform, const char* xDisplay, const char* waylandDisplay)
{
    // The platform's name up to its options ("wayland:...") or its fallbacks ("wayland;xcb").
    std::string_view name = platform ? platform : "";
    name = name.substr(0, name.find_first_of(":;"));
    std::string key;
    if (name.empty() || name == "xcb") {
        if (xDisplay && *xDisplay)
            key = XDisplayKey(xDisplay);
    } else if (name.substr(0, 7) == "wayland") {
        key = "wl-" + EscapedForFileName(waylandDisplay && *waylandDisplay ? waylandDisplay : "wayland-0");
    }
    if (key.empty())
        return CString(kSocketName);
    // Well within a file name's and a socket address's length.
    constexpr size_t kLongestKey = 40;
    if (key.size() > kLongestKey) {
        uint64_t hash = 14695981039346656037ull;   // FNV-1a
        for (const char c : key)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        key = std::string("h") + hex;
    }
    return CString("tessaro-" + key + ".sock");
}

CString CInstanceServer::GetSocketName()
{
    std::string platform;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName().toStdString();
    else if (const char* asked = std::getenv("QT_QPA_PLATFORM"))
        platform = asked;
    return GetSocketName(platform.c_str(), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

CString CInstanceServer::GetSocketPath(CString* tooLong)
{
    const CString name = GetSocketName();
    const auto inFolder = [&](const CString& folder) {
        return folder.IsEmpty() ? folder : folder == "/" ? folder + name : folder + "/" + name;
    };
    const auto fits = [](const CString& path) {
        return static_cast<size_t>(path.GetLength()) < sizeof(sockaddr_un::sun_path);
    };
    const CString path = inFolder(GetRuntimeFolder());
    if (path.IsEmpty() || fits(path))
        return path;
    if (tooLong)
        *tooLong = path;
    const CString fallback = inFolder(GetPrivateRuntimeFolder());
    return fallback != path && fits(fallback) ? fallback : CString();
}

void CInstanceServer::RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

size_t CInstanceServer::GetConnectionLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return kMaxOpenConnections;
    const size_t soft = limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<size_t>::max() / 2
                                                        : static_cast<size_t>(limit.rlim_cur);
    return soft >= 2 * kReservedDescriptors ? soft - kReservedDescriptors : soft / 2;
}

void CInstanceServer::SetLastReadSeam(std::function<void()> seam)
{
    LastReadSeam() = std::move(seam);
}

BOOL CInstanceServer::IsListening() const
{
    return m_impl->fd >= 0 && !m_impl->ForkedCopy();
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
    const int lock = OpenLock(socketPath);
    if (lock < 0)
        return EBind::Failed;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait ? kOfferTimeoutMs : 0);
    if (!TakeLock(lock, deadline)) {
        ::close(lock);
        return EBind::Failed;
    }
    // Explicitly: a child forked meanwhile shares the lock until it is released.
    const auto unlock = [lock](EBind result) {
        ::flock(lock, LOCK_UN);
        ::close(lock);
        return result;
    };
    struct stat st;
    if (::lstat(socketPath.GetString(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return unlock(EBind::Failed);
        // A live server keeps its socket (one whose queue is full is live too, and so is one
        // that is stopped: the kernel queues its connections); one nobody answers is left over
        // from a program gone.
        const int live = Connect(socketPath);
        if (live >= 0 || errno == EAGAIN) {
            if (liveFd)
                *liveFd = live;
            else if (live >= 0)
                ::close(live);
            return unlock(EBind::Live);
        }
        ::unlink(socketPath.GetString());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return unlock(EBind::Failed);
    // Only the user may connect: the socket is made without group and other rights.
    const mode_t mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(mask);
    int wakeUi = -1;
    int wakeThread[2] = {-1, -1};
    int epoll = -1;
    bool ok = bound && ::listen(fd, SOMAXCONN) == 0;
    ok = ok && (wakeUi = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0;
    ok = ok && ::pipe2(wakeThread, O_CLOEXEC | O_NONBLOCK) == 0;
    ok = ok && (epoll = ::epoll_create1(EPOLL_CLOEXEC)) >= 0;
    SImpl& s = *m_impl;
    if (ok) {
        s.epoll = epoll;
        s.Watch(wakeThread[0], kWakeKey);
        s.Watch(fd, kListenKey);
        s.listenWatched = true;
        s.acceptPausedUntil = 0;
        s.OpenSpare();
        s.limit = GetConnectionLimit();
        s.fd = fd;
        s.path = socketPath;
        s.starting = true;
        s.holding = false;
        s.stopping = false;
        s.wakeUi = wakeUi;
        s.wakeThread[0] = wakeThread[0];
        s.wakeThread[1] = wakeThread[1];
        s.owner = ::getpid();
        // Signals go to the UI thread, never to this one.
        sigset_t all;
        sigset_t saved;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        s.threadRuns = ::pthread_create(&s.thread, nullptr, &ThreadMain, this) == 0;
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        if (s.threadRuns)
            ::pthread_setname_np(s.thread, "instance-chan");
        ok = s.threadRuns;
    }
    if (!ok) {
        if (bound)
            ::unlink(socketPath.GetString());
        ::close(fd);
        for (const int wake : {wakeUi, wakeThread[0], wakeThread[1], epoll, s.spare})
            if (wake >= 0)
                ::close(wake);
        s.fd = -1;
        s.path.Empty();
        s.wakeUi = s.wakeThread[0] = s.wakeThread[1] = s.epoll = s.spare = -1;
        return unlock(EBind::Failed);
    }
    // Starts that wait for the lock find this one live and are answered from now on.
    return unlock(EBind::Bound);
}

BOOL CInstanceServer::Bind(const CString& socketPath)
{
    return BindAs(socketPath, false, nullptr) == EBind::Bound ? TRUE : FALSE;
}

BOOL CInstanceServer::Serve(Receiver receiver)
{
    if (m_impl->fd < 0 || m_impl->ForkedCopy())
        return FALSE;
    if (!m_impl->uiNotifier) {
        m_impl->uiNotifier = std::make_unique<QSocketNotifier>(m_impl->wakeUi, QSocketNotifier::Read);
        QObject::connect(m_impl->uiNotifier.get(), &QSocketNotifier::activated, [this] { Deliver(); });
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->receiver = std::move(receiver);
        // The starts held while this one started up are taken now.
        m_impl->starting = false;
        ServeAll();
    }
    m_impl->WakeThread();
    return TRUE;
}

BOOL CInstanceServer::Listen(const CString& socketPath, Receiver receiver)
{
    return Bind(socketPath) && Serve(std::move(receiver)) ? TRUE : FALSE;
}

BOOL CInstanceServer::IsServing() const
{
    if (m_impl->ForkedCopy())
        return FALSE;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->fd >= 0 && !m_impl->starting ? TRUE : FALSE;
}

BOOL CInstanceServer::IsServed(const CString& socketPath)
{
    struct stat st;
    if (::lstat(socketPath.GetString(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return FALSE;
    const int fd = Connect(socketPath);
    if (fd < 0)
        return FALSE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kOfferTimeoutMs);
    const char ask = '\0';
    char answer = 0;
    const bool answered = PeerIsUs(fd) && SendAll(fd, &ask, 1, deadline) && WaitFor(fd, POLLIN, deadline) &&
                          ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1;
    ::close(fd);
    return answered && answer == kTaken ? TRUE : FALSE;
}

void CInstanceServer::Close()
{
    SImpl& s = *m_impl;
    if (s.ForkedCopy()) {
        // The serving process's socket and thread are not this copy's to end.
        s.uiNotifier.reset();
        s.connections.clear();
        for (int* fd : {&s.fd, &s.wakeUi, &s.wakeThread[0], &s.wakeThread[1], &s.epoll, &s.spare}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        // It stays a copy (threadRuns kept): a later call here must not take the mutex, which
        // the serving process's thread may have held at the fork.
        s.path.Empty();
        s.confirmed.clear();
        s.receiver = nullptr;
        return;
    }
    if (s.threadRuns) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.stopping = true;
        }
        s.WakeThread();
        ::pthread_join(s.thread, nullptr);
        s.threadRuns = false;
    }
    s.uiNotifier.reset();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fd >= 0) {
        // The socket goes while it still listens, so that no other program's can have taken
        // its place; then the connections, so that a start that was held elects again and
        // finds none.
        ::unlink(s.path.GetString());
        ::close(s.fd);
    }
    s.connections.clear();
    s.confirmed.clear();
    for (int* fd : {&s.wakeUi, &s.wakeThread[0], &s.wakeThread[1], &s.epoll, &s.spare}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    s.fd = -1;
    s.path.Empty();
    s.starting = false;
    s.holding = false;
    s.stopping = false;
    s.receiver = nullptr;
}

BOOL CInstanceServer::CloseUnlessTaken()
{
    SImpl& s = *m_impl;
    if (s.fd < 0 || s.ForkedCopy()) {
        Close();
        return TRUE;
    }
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Nothing is taken from here on; a confirmation already sent still counts, and one not
        // yet sent fails at its start, which then elects again.
        s.holding = true;
        for (auto it = s.connections.begin(); it != s.connections.end();) {
            SConnection& connection = **it;
            if (connection.state != SConnection::EState::Answered) {
                ++it;
                continue;
            }
            // Shut first: a confirmation sent after the read fails at its start.
            ::shutdown(connection.fd, SHUT_RD);
            char byte = 0;
            if (::recv(connection.fd, &byte, 1, MSG_DONTWAIT) == 1 && byte == kConfirm)
                s.Confirm(connection);
            AfterLastRead();
            it = s.connections.erase(it);
        }
        taken = !s.confirmed.empty();
        if (taken) {
            s.holding = false;
            ServeAll();
            s.WakeUi();
        }
    }
    s.WakeThread();
    if (taken)
        return FALSE;
    Close();
    return TRUE;
}

void CInstanceServer::Hold()
{
    if (m_impl->ForkedCopy())
        return;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->holding = true;
}

void CInstanceServer::Release()
{
    if (m_impl->ForkedCopy())
        return;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->holding = false;
        if (m_impl->fd >= 0)
            ServeAll();
    }
    m_impl->WakeThread();
}

size_t CInstanceServer::GetHeldCount() const
{
    if (m_impl->ForkedCopy())
        return 0;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->HeldCount();
}

BOOL CInstanceServer::IsSettled() const
{
    if (m_impl->ForkedCopy())
        return TRUE;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const bool answered = std::any_of(m_impl->connections.begin(), m_impl->connections.end(), [](const auto& c) {
        return c->state == SConnection::EState::Answered;
    });
    return !answered && m_impl->confirmed.empty() ? TRUE : FALSE;
}

size_t CInstanceServer::GetOpenConnectionCount() const
{
    if (m_impl->ForkedCopy())
        return 0;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return static_cast<size_t>(std::count_if(m_impl->connections.begin(), m_impl->connections.end(), [](const auto& c) {
        return c->state == SConnection::EState::Reading;
    }));
}

CInstanceServer::EElection CInstanceServer::Elect(const CString& socketPath, const CString& path)
{
    const CElectionSignals endOnSignal;
    if (path.IsEmpty() || !FitsMessage(static_cast<size_t>(path.GetLength())))
        return Bind(socketPath) ? EElection::Server : EElection::Alone;
    // Rounds count the programs that ended without taking the path; one that answers "wait"
    // is waited for as long as it says so.
    // A queue that stays too full to connect to is a program that takes nobody (stopped, hung):
    // waited for as for an answer.
    bool queueWasFull = false;
    Clock::time_point queueFullUntil{};
    for (int round = 0; round < kElectionRounds;) {
        int live = -1;
        switch (BindAs(socketPath, true, &live)) {
        case EBind::Bound:
            return EElection::Server;
        case EBind::Failed:
            return EElection::Alone;
        case EBind::Live:
            break;
        }
        const int fd = live >= 0 ? live : Connect(socketPath);
        const bool queueFull = fd < 0 && errno == EAGAIN;
        if (queueFull && !queueWasFull)
            queueFullUntil = Clock::now() + std::chrono::milliseconds(kOfferTimeoutMs);
        else if (queueFull && Clock::now() >= queueFullUntil)
            return EElection::Alone;
        queueWasFull = queueFull;
        // A queue too full to connect to is a live program's too.
        switch (queueFull ? EOffer::Wait : OfferOn(fd, path, kOfferTimeoutMs)) {
        case EOffer::Taken:
            return EElection::HandedOver;
        case EOffer::NotTaken:
            return EElection::Alone;
        case EOffer::NoServer:
            ++round;   // it ended meanwhile: elect again
            break;
        case EOffer::Wait:
            PauseBeforeComingAgain();
            break;
        }
    }
    return EElection::Alone;
}

BOOL CInstanceServer::AcceptPending()
{
    if (m_impl->fd < 0 || m_impl->ForkedCopy())
        return FALSE;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        accepted = ServeAll();
    }
    m_impl->WakeThread();
    Deliver();
    return accepted ? TRUE : FALSE;
}

bool CInstanceServer::ServeAll(bool all)
{
    SImpl& s = *m_impl;
    if (s.fd < 0)
        return false;
    using EState = SConnection::EState;
    bool accepted = false;
    bool settled = false;
    const int64_t now = ClockNowMs();
    const int64_t realNow = RealNowNs();
    // A start that finds no room hears "wait" and is let go: it comes again, and meanwhile costs
    // the program no descriptor.
    const auto letGo = [](int client) {
        SendByte(client, kWait);
        ::close(client);
    };
    while (realNow >= s.acceptPausedUntil) {
        const int client = ::accept4(s.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EMFILE && errno != ENFILE)
                break;
            // No descriptor free: the spare one takes the start to tell it "wait". Without it
            // the socket rests a while, so that its waiting starts do not keep the thread busy.
            if (s.spare >= 0) {
                ::close(s.spare);
                const int waiting = ::accept4(s.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (waiting >= 0)
                    letGo(waiting);
                s.OpenSpare();
                if (waiting >= 0 && s.spare >= 0)
                    continue;
            }
            s.acceptPausedUntil = realNow + kAcceptPauseNs;
            break;
        }
        accepted = true;
        if (!PeerIsUs(client)) {
            ::close(client);
            continue;
        }
        if (s.connections.size() >= s.limit) {
            letGo(client);
            continue;
        }
        auto connection = std::make_unique<SConnection>();
        connection->fd = client;
        connection->sequence = s.nextSequence++;
        connection->deadline = now + kOfferTimeoutMs;
        connection->ready = true;
        s.Watch(client, connection->sequence);
        s.connections.push_back(std::move(connection));
    }

    const auto answer = [&](SConnection& connection) {
        if (!SendByte(connection.fd, kTaken))
            return false;
        connection.state = EState::Answered;
        connection.deadline = now + kOfferTimeoutMs;
        return true;
    };
    // Each connection the thread heard of is read and answered at once (one left unread would
    // wake the thread without end, and its start would give up); the others only when due, so
    // that with many starts held a pass makes no call on each of them.
    const auto due = [&](const SConnection& connection) {
        if (connection.state == EState::Held)
            return !s.Holds() || realNow + kStillHeldSlackNs >= connection.stillHeldDue;
        return now >= connection.deadline;
    };
    for (auto it = s.connections.begin(); it != s.connections.end();) {
        SConnection& connection = **it;
        if (!all && !connection.ready && !due(connection)) {
            ++it;
            continue;
        }
        connection.ready = false;
        bool done = false;
        char buffer[4096];
        switch (connection.state) {
        case EState::Reading: {
            bool complete = false;
            for (;;) {
                const ssize_t n = ::recv(connection.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                if (n > 0) {
                    connection.message.append(buffer, static_cast<size_t>(n));
                    const size_t end = connection.message.find('\0');
                    if (end != std::string::npos) {
                        // Only a path of the allowed length, with nothing after its end, counts.
                        complete = FitsMessage(end) && end + 1 == connection.message.size();
                        done = !complete;
                        break;
                    }
                    if (connection.message.size() > kMaxMessageBytes) {
                        done = true;
                        break;
                    }
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // Nothing more yet: it may go on sending until its time is up. Else it ended
                // or broke without a whole path.
                done = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || now >= connection.deadline;
                break;
            }
            if (!complete)
                break;
            if (connection.message.size() == 1) {
                // Asks whether the program serves.
                SendByte(connection.fd, s.Holds() ? kWait : kTaken);
                done = true;
            } else if (s.Holds()) {
                done = !SendByte(connection.fd, kWait);
                connection.state = EState::Held;
                connection.stillHeldDue = realNow + int64_t(kStillHeldMs) * 1000000;
            } else {
                done = !answer(connection);
            }
            break;
        }
        case EState::Held: {
            // A held start says nothing more: bytes or its end drop it.
            const ssize_t n = ::recv(connection.fd, buffer, 1, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                done = true;
            } else if (!s.Holds()) {
                done = !answer(connection);
            } else if (realNow + kStillHeldSlackNs >= connection.stillHeldDue) {
                // A full buffer (a start that reads nothing) is no reason to drop it.
                done = !SendByte(connection.fd, kWait) && errno != EAGAIN && errno != EWOULDBLOCK;
                connection.stillHeldDue = realNow + int64_t(kStillHeldMs) * 1000000;
            }
            break;
        }
        case EState::Answered: {
            char byte = 0;
            ssize_t n = ::recv(connection.fd, &byte, 1, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                if (now < connection.deadline)
                    break;
                // Past its time: from here on its confirmation fails at the start, and one
                // that came first still counts.
                ::shutdown(connection.fd, SHUT_RD);
                n = ::recv(connection.fd, &byte, 1, MSG_DONTWAIT);
                AfterLastRead();
            }
            if (n == 1 && byte == kConfirm)
                s.Confirm(connection);
            done = true;
            break;
        }
        }
        // Confirmed or not, the paths that came after it may go on.
        settled = settled || (done && connection.state == EState::Answered);
        it = done ? s.connections.erase(it) : it + 1;
    }
    if (settled && !s.confirmed.empty())
        s.WakeUi();
    // Too many whose path has not come: the oldest go.
    size_t reading = static_cast<size_t>(std::count_if(s.connections.begin(), s.connections.end(), [](const auto& c) {
        return c->state == EState::Reading;
    }));
    for (auto it = s.connections.begin(); reading > kMaxOpenConnections && it != s.connections.end();) {
        if ((*it)->state == EState::Reading) {
            it = s.connections.erase(it);
            --reading;
        } else {
            ++it;
        }
    }
    return accepted;
}

void CInstanceServer::Deliver()
{
    SImpl& s = *m_impl;
    if (s.ForkedCopy()) {
        // The event is the serving process's to take.
        if (s.uiNotifier)
            s.uiNotifier->setEnabled(false);
        return;
    }
    if (s.wakeUi >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(s.wakeUi, &count, sizeof count);
    }
    // One path at a time: those confirmed while the receiver handles one wait for it to
    // return, so they reach it in order, after the message it shows is gone.
    if (s.delivering)
        return;
    s.delivering = true;
    for (;;) {
        CString path;
        Receiver receiver;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.fd < 0 || !s.TakeConfirmed(&path))
                break;
            receiver = s.receiver;
        }
        if (receiver)
            receiver(path);
    }
    s.delivering = false;
}

void* CInstanceServer::ThreadMain(void* server)
{
    static_cast<CInstanceServer*>(server)->RunThread();
    return nullptr;
}

void CInstanceServer::RunThread()
{
    SImpl& s = *m_impl;
    std::vector<epoll_event> events(64);
    std::vector<uint64_t> ready;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.stopping) {
        // The next deadline: a path or a confirmation past its time (platform clock), a held
        // start to be told again (real clock), the socket's rest. None: the thread sleeps until
        // something comes.
        constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
        int64_t nextMs = kNone;
        const int64_t now = ClockNowMs();
        const int64_t realNow = RealNowNs();
        for (const auto& connection : s.connections) {
            if (connection->state == SConnection::EState::Held)
                nextMs = std::min(nextMs, (connection->stillHeldDue - kStillHeldSlackNs - realNow) / 1000000 + 1);
            else
                nextMs = std::min(nextMs, connection->deadline - now);
        }
        const bool watchListen = realNow >= s.acceptPausedUntil;
        if (!watchListen)
            nextMs = std::min(nextMs, (s.acceptPausedUntil - realNow) / 1000000 + 1);
        if (watchListen != s.listenWatched) {
            epoll_event event{};
            event.events = watchListen ? uint32_t(EPOLLIN) : 0u;
            event.data.u64 = kListenKey;
            ::epoll_ctl(s.epoll, EPOLL_CTL_MOD, s.fd, &event);
            s.listenWatched = watchListen;
        }
        const int timeout = nextMs == kNone ? -1 : static_cast<int>(std::clamp<int64_t>(nextMs, 0, kOfferTimeoutMs));
        lock.unlock();
        const int n = ::epoll_wait(s.epoll, events.data(), static_cast<int>(events.size()), timeout);
        lock.lock();
        if (s.stopping)
            break;
        char bytes[64];
        while (::read(s.wakeThread[0], bytes, sizeof bytes) > 0) {
        }
        // The connections heard of, found by their sequence numbers (those gone meanwhile are
        // not found).
        ready.clear();
        for (int i = 0; i < n; ++i) {
            // By value: the kernel's event is packed, its key not aligned.
            const uint64_t key = events[static_cast<size_t>(i)].data.u64;
            if (key < kListenKey)
                ready.push_back(key);
        }
        std::sort(ready.begin(), ready.end());
        auto at = s.connections.begin();
        for (const uint64_t sequence : ready) {
            at = std::lower_bound(at, s.connections.end(), sequence,
                                  [](const auto& connection, uint64_t key) { return connection->sequence < key; });
            if (at != s.connections.end() && (*at)->sequence == sequence)
                (*at)->ready = true;
        }
        ServeAll(false);
    }
}

CInstanceServer::EOffer CInstanceServer::OfferOn(int fd, const CString& path, DWORD timeoutMs)
{
    if (fd < 0)
        return EOffer::NoServer;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    EOffer result = EOffer::NotTaken;
    if (!PeerIsUs(fd)) {
        ::close(fd);
        return result;
    }
    if (!SendAll(fd, path.GetString(), static_cast<size_t>(path.GetLength()) + 1, deadline)) {
        const int error = errno;
        // Let go before the path was read: told to wait first, it comes again.
        char answer = 0;
        const bool toldWait = ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1 && answer == kWait;
        ::close(fd);
        if (toldWait)
            return EOffer::Wait;
        return error == EPIPE || error == ECONNRESET || error == ENOTCONN ? EOffer::NoServer : EOffer::NotTaken;
    }
    bool toldWait = false;
    for (;;) {
        // No answer in time: the program is stopped or hangs, and this start gives up. Its
        // path is never taken there, as it never confirms.
        if (!WaitFor(fd, POLLIN, deadline))
            break;
        char answer = 0;
        const ssize_t got = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got == 1 && answer == kWait) {
            // Held: it waits as long as the program keeps telling it so.
            toldWait = true;
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            continue;
        }
        if (got == 1 && answer == kTaken) {
            // Fails once the program refuses it (it ends, or the confirmation came too late).
            if (SendByte(fd, kConfirm))
                result = EOffer::Taken;
            else
                result = errno == EAGAIN || errno == EWOULDBLOCK ? EOffer::NotTaken : EOffer::NoServer;
        } else if (got == 1) {
            result = EOffer::NotTaken;
        } else {
            // Let go unanswered: after "wait" the program may still be there (it held no more),
            // else it ended.
            result = toldWait ? EOffer::Wait : EOffer::NoServer;
        }
        break;
    }
    ::close(fd);
    return result;
}

BOOL CInstanceServer::Offer(const CString& socketPath, const CString& path, DWORD timeoutMs)
{
    if (path.IsEmpty() || !FitsMessage(static_cast<size_t>(path.GetLength())))
        return FALSE;
    return OfferOn(Connect(socketPath), path, timeoutMs) == EOffer::Taken ? TRUE : FALSE;
}
