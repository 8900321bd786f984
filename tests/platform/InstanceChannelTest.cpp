// The user-only socket between two starts: a path handed over, answered and confirmed, a stale
// socket replaced, a live one kept, offers nobody takes, clients that say nothing or never
// confirm, and clients that come while the receiver shows a message; the election of the
// server, a start that finds one still starting, paths held while the program asks whether it
// may end, the runtime folder and the election's lock wherever they are odd, the socket's name
// per display, and starts beyond the program's descriptors.
#include "platform/InstanceChannel.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "tests/support/DescriptorLimit.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/NoSleepGuard.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/ThreadCpu.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class InstanceChannelTest : public PlatformTest
{
protected:
    CString SocketPath() const { return CInstanceServer::GetSocketPath(); }

    // The offer made by a child process (the second start); its exit code 0 when taken.
    pid_t OfferFromChild(const CString& path)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(CInstanceServer::Offer(SocketPath(), path) ? 0 : 1);
        return child;
    }

    // A start in a child process: its election's result is its exit code. One elected to
    // serve removes its socket again.
    pid_t ElectFromChild(const CString& path)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            CInstanceServer start;
            const CInstanceServer::EElection result = start.Elect(SocketPath(), path);
            start.Close();
            ::_exit(static_cast<int>(result));
        }
        return child;
    }

    // A client connected to the server, sending nothing yet.
    int Connect() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", SocketPath().GetString());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // The server has closed the client's connection (and sent nothing it has not read).
    static bool IsClosed(int fd)
    {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

    // A client that sends the path and goes away without waiting for the answer.
    void SendAndClose(const std::string& path) const
    {
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, path.c_str(), path.size() + 1), static_cast<ssize_t>(path.size() + 1));
        ::close(fd);
    }

    // The byte the server has answered, 0 while none came.
    static char Answer(int fd)
    {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1 ? byte : '\0';
    }

    // The CPU time this thread has used.
    static int64_t ThreadCpuNs()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    static int ExitCode(pid_t child)
    {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
};

TEST_F(InstanceChannelTest, APathIsHandedOverAndAnswered)
{
    EXPECT_EQ(SocketPath(), Environment().GetRuntimeFolder() + "/tessaro.sock");
    CInstanceServer server;
    std::vector<CString> received;
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
    struct stat st;
    ASSERT_EQ(::stat(SocketPath().GetString(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const CString path = "/data/scan \xB0 1.tqd";
    const pid_t child = OfferFromChild(path);
    ASSERT_GT(child, 0);
    // The connection is taken as the event loop takes it.
    ASSERT_TRUE(WaitFor([&] { server.AcceptPending(); return !received.empty(); }));
    EXPECT_EQ(ExitCode(child), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], path);

    // A second server on the live socket is refused and leaves it.
    CInstanceServer second;
    EXPECT_FALSE(second.Listen(SocketPath(), {}));
    EXPECT_TRUE(server.IsListening());
    server.Close();
    EXPECT_NE(::access(SocketPath().GetString(), F_OK), 0);
}

// The socket is named for the display the program runs on: one name per X server (its screen
// part and a "unix" host make no other), per host and per Wayland display; one name on a
// platform without a display. Every name is a plain file name, and a long display's is short.
TEST(InstanceSocketNameTest, TheSocketIsNamedForTheDisplay)
{
    const struct
    {
        const char* platform;
        const char* x;
        const char* wayland;
        const char* name;
    } cases[] = {
        {"xcb", ":0", nullptr, "tessaro-x0.sock"},
        {"xcb", ":0.0", "wayland-0", "tessaro-x0.sock"},
        {"", ":0.1", nullptr, "tessaro-x0.sock"},
        {"xcb", "unix:0", nullptr, "tessaro-x0.sock"},
        {"xcb", ":00.0", nullptr, "tessaro-x0.sock"},
        {"xcb", ":89", nullptr, "tessaro-x89.sock"},
        {"xcb", "localhost:10.0", nullptr, "tessaro-x10-localhost.sock"},
        {"xcb", "lab-pc.example:1", nullptr, "tessaro-x1-lab-pc.example.sock"},
        {"xcb", "../up/ down:1", nullptr, "tessaro-x1-..%2Fup%2F%20down.sock"},
        {"xcb", "host::0", nullptr, "tessaro-x0-host%3A.sock"},
        {"xcb", "no display", nullptr, "tessaro-x-no%20display.sock"},
        {"xcb", ":1.x", nullptr, "tessaro-x-%3A1.x.sock"},
        {"xcb", "", nullptr, "tessaro.sock"},
        {"xcb", nullptr, "wayland-0", "tessaro.sock"},
        {"wayland", ":0", "wayland-1", "tessaro-wl-wayland-1.sock"},
        {"wayland-egl", ":0", nullptr, "tessaro-wl-wayland-0.sock"},
        {"wayland;xcb", nullptr, "/run/user/7/wayland-0", "tessaro-wl-%2Frun%2Fuser%2F7%2Fwayland-0.sock"},
        {"offscreen", ":0", "wayland-0", "tessaro.sock"},
        {"minimal", ":0", nullptr, "tessaro.sock"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstanceServer::GetSocketName(c.platform, c.x, c.wayland).Str(), c.name) << c.platform << " " << (c.x ? c.x : "-");

    // Long displays: a short name each, their own.
    const std::string host(200, 'h');
    const CString first = CInstanceServer::GetSocketName("xcb", (host + ":0").c_str(), nullptr);
    const CString second = CInstanceServer::GetSocketName("xcb", (host + ":1").c_str(), nullptr);
    const CString third = CInstanceServer::GetSocketName("wayland", nullptr, ("/" + host).c_str());
    for (const CString& name : {first, second, third}) {
        EXPECT_EQ(name.GetLength(), static_cast<int>(std::strlen("tessaro-h0123456789abcdef.sock"))) << name.Str();
        EXPECT_EQ(name.Str().find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-"), std::string::npos) << name.Str();
    }
    EXPECT_NE(first, second);
    EXPECT_NE(first, third);
}

TEST_F(InstanceChannelTest, OffersNobodyTakesFailAndAStaleSocketIsReplaced)
{
    EXPECT_FALSE(CInstanceServer::Offer(SocketPath(), "/data/scan.tqd"));
    // A socket left by a program that is gone: nobody answers.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", SocketPath().GetString());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    EXPECT_FALSE(CInstanceServer::Offer(SocketPath(), "/data/scan.tqd"));
    CInstanceServer server;
    EXPECT_TRUE(server.Listen(SocketPath(), {}));
    server.Close();

    // A file in the socket's place is no socket: left alone.
    ASSERT_GE(::creat(SocketPath().GetString(), 0600), 0);
    EXPECT_FALSE(server.Listen(SocketPath(), {}));
    EXPECT_EQ(::access(SocketPath().GetString(), F_OK), 0);

}

// Clients that connect and say nothing, or send part of a path: the server never waits for
// them, so a second start hands its file over at once (real time, bounded), and each of them
// has its own time from its arrival (the platform clock) before it is closed.
TEST_F(InstanceChannelTest, SilentClientsNeitherDelayNorStopAHandOver)
{
    CInstanceServer server;
    std::vector<CString> received;
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(Connect());
        ASSERT_GE(silent.back(), 0);
    }
    const int slow = Connect();
    ASSERT_GE(slow, 0);
    ASSERT_EQ(::write(slow, "/data/sl", 8), 8);
    const long sleeps = GetUiSleepCount();
    server.AcceptPending();
    EXPECT_EQ(GetUiSleepCount(), sleeps);
    EXPECT_EQ(server.GetOpenConnectionCount(), 9u);

    const pid_t child = OfferFromChild("/data/scan.tqd");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return !received.empty(); }, 3000));
    EXPECT_EQ(ExitCode(child), 0);
    EXPECT_EQ(received, std::vector<CString>{"/data/scan.tqd"});

    // The slow one ends its path within its time: answered, and taken once it confirms.
    AdvanceClock(CInstanceServer::kOfferTimeoutMs - 10);
    ASSERT_EQ(::write(slow, "ow.tqd", 7), 7);
    server.AcceptPending();
    char answer = 0;
    ASSERT_TRUE(WaitFor([&] { return (answer = answer ? answer : Answer(slow)) != 0; }));
    EXPECT_EQ(answer, '1');
    EXPECT_EQ(received, std::vector<CString>{"/data/scan.tqd"});
    EXPECT_FALSE(server.IsSettled()) << "its confirmation is still to come";
    ASSERT_EQ(::write(slow, "k", 1), 1);
    EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<CString>{"/data/scan.tqd", "/data/slow.tqd"}));
    EXPECT_TRUE(server.IsSettled()) << "the silent clients are no hand-over";
    EXPECT_TRUE(WaitFor([&] { return IsClosed(slow); }));

    // One more arrives now: the eight are past their time first.
    const int late = Connect();
    ASSERT_GE(late, 0);
    server.AcceptPending();
    AdvanceClock(20);
    server.AcceptPending();
    // (A close is seen once the channel's thread, woken, lets go of the connection.)
    for (const int fd : silent)
        EXPECT_TRUE(WaitFor([&] { return IsClosed(fd); }));
    EXPECT_FALSE(IsClosed(late));
    EXPECT_EQ(server.GetOpenConnectionCount(), 1u);
    AdvanceClock(CInstanceServer::kOfferTimeoutMs);
    server.AcceptPending();
    EXPECT_TRUE(WaitFor([&] { return IsClosed(late); }));
    EXPECT_EQ(server.GetOpenConnectionCount(), 0u);
    for (const int fd : silent)
        ::close(fd);
    ::close(slow);
    ::close(late);
    EXPECT_EQ(received.size(), 2u);
}

// Clients beyond the most held open at once push out the oldest.
TEST_F(InstanceChannelTest, TheOldestConnectionMakesRoomForANewOne)
{
    CInstanceServer server;
    ASSERT_TRUE(server.Listen(SocketPath(), {}));
    std::vector<int> clients;
    for (size_t i = 0; i <= CInstanceServer::kMaxOpenConnections; ++i) {
        clients.push_back(Connect());
        ASSERT_GE(clients.back(), 0);
    }
    server.AcceptPending();
    EXPECT_EQ(server.GetOpenConnectionCount(), CInstanceServer::kMaxOpenConnections);
    EXPECT_TRUE(WaitFor([&] { return IsClosed(clients.front()); }));
    EXPECT_FALSE(IsClosed(clients[1]));
    EXPECT_FALSE(IsClosed(clients.back()));
    for (const int fd : clients)
        ::close(fd);
}

// While the receiver shows a message about one path, the channel goes on serving: a client
// that sends a path and closes, one that closes at once, a second start and a silent one are
// answered or dropped at once and at no cost to this thread, and the second start's path
// reaches the receiver when the message is gone. The path of the one that went away without
// its answer is never taken: its start would open the file itself.
TEST_F(InstanceChannelTest, ClientsAreServedWhileTheReceiverShowsAMessage)
{
    CInstanceServer server;
    std::vector<CString> received;
    CMessageBoxResponder box;
    bool nested = false;
    int offerExit = -1;
    int64_t waitCpuNs = -1;
    bool silentDropped = false;
    size_t openAfterWait = 0;
    size_t openWhileUp = 0;
    std::vector<CString> receivedWhileUp;
    box.SetWhileShownInLoop([&] {
        nested = IsInNestedLoop() != FALSE;
        SendAndClose("/data/first.tqd");
        ::close(Connect());
        const int silent = Connect();
        const pid_t child = OfferFromChild("/data/scan.tqd");
        ASSERT_GT(child, 0);
        // A bounded wait for the second start's end, on the channel's events alone.
        const int64_t before = ThreadCpuNs();
        int status = 0;
        bool ended = false;
        WaitFor([&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; }, 3000);
        waitCpuNs = ThreadCpuNs() - before;
        offerExit = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        openAfterWait = server.GetOpenConnectionCount();
        // The silent one is dropped by its own deadline, with nothing else happening here.
        AdvanceClock(CInstanceServer::kOfferTimeoutMs);
        silentDropped = WaitFor([&] { return IsClosed(silent); }, 20000);
        ::close(silent);
        openWhileUp = server.GetOpenConnectionCount();
        receivedWhileUp = received;
    });
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) {
        received.push_back(path);
        if (received.size() == 1)
            AppMessageBox("A folder, not a file - /data", MB_OK | MB_ICONEXCLAMATION);
    }));
    const pid_t folder = OfferFromChild("/data");
    ASSERT_GT(folder, 0);
    ASSERT_TRUE(WaitFor([&] { return received.size() >= 2; }, 30000));
    EXPECT_EQ(ExitCode(folder), 0);
    ASSERT_EQ(box.GetCount(), 1);
    EXPECT_TRUE(nested);
    EXPECT_EQ(offerExit, 0);
    EXPECT_LT(waitCpuNs, 100 * 1000000) << "ns of CPU while the second start waited";
    EXPECT_EQ(openAfterWait, 1u) << "only the silent one is left";
    EXPECT_TRUE(silentDropped);
    EXPECT_EQ(openWhileUp, 0u);
    EXPECT_EQ(receivedWhileUp, std::vector<CString>{"/data"});
    server.AcceptPending();
    EXPECT_EQ(received, (std::vector<CString>{"/data", "/data/scan.tqd"}));
}

TEST_F(InstanceChannelTest, AMessageWithoutItsEndOrTooLongIsRefused)
{
    CInstanceServer server;
    std::vector<CString> received;
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
    // Both ends take the same longest path: a start offers only what the program takes.
    const std::string longest(CInstanceServer::kMaxMessageBytes - 1, 'a');
    EXPECT_TRUE(CInstanceServer::Offer(SocketPath(), CString(longest)));
    EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return !received.empty(); }, 20000));
    EXPECT_EQ(received, std::vector<CString>{CString(longest)});
    received.clear();
    const std::string tooLong = longest + 'a';
    EXPECT_FALSE(CInstanceServer::Offer(SocketPath(), CString(tooLong)));
    {
        // Sent all the same, it is refused without an answer.
        const int client = Connect();
        ASSERT_GE(client, 0);
        ASSERT_EQ(::send(client, tooLong.c_str(), tooLong.size() + 1, MSG_NOSIGNAL), static_cast<ssize_t>(tooLong.size() + 1));
        EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return IsClosed(client); }));
        ::close(client);
    }
    // A client that sends part of a path and goes away.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", SocketPath().GetString());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::write(fd, "/data/sc", 8), 8);
    ::close(fd);
    EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return server.GetOpenConnectionCount() == 0; }));
    EXPECT_TRUE(received.empty());
}
// A start answered "taken" opens nothing itself once it confirmed, and the program opens only
// what was confirmed: a confirmation within the time is taken; one that comes after it fails at
// the start, so that start goes on with the file, and the program never opens it.
TEST_F(InstanceChannelTest, OnlyAConfirmedPathIsTaken)
{
    CInstanceServer server;
    std::vector<CString> received;
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
    struct SCase
    {
        const char* path;
        DWORD confirmAfterMs;
        bool taken;
    };
    const SCase cases[] = {{"/data/in time.tqd", CInstanceServer::kOfferTimeoutMs - 10, true},
                           {"/data/late.tqd", CInstanceServer::kOfferTimeoutMs, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        received.clear();
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        const std::string bytes = std::string(c.path) + '\0';
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        char answer = 0;
        ASSERT_TRUE(WaitFor([&] { return (answer = answer ? answer : Answer(fd)) != 0; }));
        EXPECT_EQ(answer, '1');
        AdvanceClock(c.confirmAfterMs);
        server.AcceptPending();
        EXPECT_EQ(::send(fd, "k", 1, MSG_NOSIGNAL) == 1, c.taken);
        EXPECT_EQ(WaitFor([&] { server.AcceptPending(); return !received.empty(); }, c.taken ? 20000 : 500), c.taken);
        ::close(fd);
        server.AcceptPending();
        EXPECT_EQ(received.size(), c.taken ? 1u : 0u);
    }

    // A program that never answers (stopped, hung): the start gives up within its time.
    server.Close();
    const int quiet = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", SocketPath().GetString());
    ASSERT_EQ(::bind(quiet, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(quiet, 4), 0);
    EXPECT_FALSE(CInstanceServer::Offer(SocketPath(), "/data/scan.tqd", 200));
    ::close(quiet);
}

// The server is elected before its start-up and answers at once from then on: a start meanwhile
// is told to wait, and goes on waiting past its own time as long as it is told so; once the
// start-up is done its path is taken, and it ends.
TEST_F(InstanceChannelTest, AStartThatFindsAServerStillStartingWaitsAndHandsOver)
{
    CInstanceServer server;
    ASSERT_TRUE(server.Bind(SocketPath()));
    EXPECT_FALSE(server.IsServing());
    EXPECT_FALSE(CInstanceServer::IsServed(SocketPath()));
    // Nobody else is elected meanwhile, with a path or without.
    CInstanceServer other;
    EXPECT_EQ(other.Elect(SocketPath(), ""), CInstanceServer::EElection::Alone);
    EXPECT_FALSE(other.IsListening());

    const pid_t child = ElectFromChild("/data/scan.tqd");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitFor([&] { return server.GetHeldCount() == 1; }, 20000));
    // Well past the time a start waits for an answer, it still waits.
    int status = 0;
    EXPECT_FALSE(WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                         3 * static_cast<int>(CInstanceServer::kOfferTimeoutMs) / 2));
    std::vector<CString> received;
    ASSERT_TRUE(server.Serve([&](const CString& path) { received.push_back(path); }));
    EXPECT_TRUE(server.IsServing());
    ASSERT_TRUE(WaitFor([&] { server.AcceptPending(); return !received.empty(); }, 20000));
    EXPECT_EQ(ExitCode(child), static_cast<int>(CInstanceServer::EElection::HandedOver));
    EXPECT_EQ(received, std::vector<CString>{"/data/scan.tqd"});
    EXPECT_TRUE(CInstanceServer::IsServed(SocketPath()));
}

// While the program asks whether it may end, any number of paths are answered "wait" and held,
// their starts waiting: taken, in order, when the program goes on; when it ends instead, the
// starts are told nothing, elect again, and one of them is the server. A held start ends on the
// first SIGTERM.
TEST_F(InstanceChannelTest, PathsHeldWhileTheProgramAsksAreTakenOrGoToAStartThatRuns)
{
    struct SCase
    {
        const char* name;
        int starts;
        bool goesOn;
    };
    const SCase cases[] = {{"goes on", 20, true}, {"ends", 2, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CInstanceServer server;
        std::vector<CString> received;
        ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
        server.Hold();
        std::vector<pid_t> children;
        std::vector<CString> paths;
        for (int i = 0; i < c.starts; ++i) {
            CString path;
            path.Format("/data/other %d.tqd", i);
            paths.push_back(path);
            children.push_back(ElectFromChild(path));
            ASSERT_GT(children.back(), 0);
            // In turn, so that they are held in this order.
            ASSERT_TRUE(WaitFor([&] { return server.GetHeldCount() == children.size(); }, 20000));
        }
        const pid_t signalled = ElectFromChild("/data/signalled.tqd");
        ASSERT_GT(signalled, 0);
        ASSERT_TRUE(WaitFor([&] { return server.GetHeldCount() == children.size() + 1; }, 20000));
        ASSERT_EQ(::kill(signalled, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(signalled, &status, 0), signalled);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
        EXPECT_TRUE(WaitFor([&] { return server.GetHeldCount() == children.size(); }, 20000));
        EXPECT_TRUE(received.empty());
        for (const pid_t child : children)
            EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the start waits";
        if (c.goesOn) {
            server.Release();
            for (const pid_t child : children)
                EXPECT_EQ(ExitCode(child), static_cast<int>(CInstanceServer::EElection::HandedOver));
            EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return received.size() == paths.size(); }, 20000));
            EXPECT_EQ(received, paths);
        } else {
            server.Close();
            std::vector<int> results;
            for (const pid_t child : children)
                results.push_back(ExitCode(child));
            std::sort(results.begin(), results.end());
            // The first to elect again serves until it ends; the other then elects once more.
            EXPECT_EQ(results, (std::vector<int>(children.size(), static_cast<int>(CInstanceServer::EElection::Server))));
            EXPECT_TRUE(received.empty());
        }
        EXPECT_EQ(server.GetHeldCount(), 0u);
    }
}

// The runtime folder is the session's only when it is absolute, a folder, the user's and of mode
// 0700; else the user's own runtime-<user> in the temporary folder, made so, is used. A link or
// another user's folder there is refused: no channel.
TEST_F(InstanceChannelTest, TheRuntimeFolderIsPrivateOrThereIsNone)
{
    const CString fallback = Environment().GetTempFolder() + "/runtime-" + CString(::getpwuid(::getuid())->pw_name);
    const CString work = Environment().GetWorkFolder();
    const CString open = work + "/open";
    ASSERT_EQ(::mkdir(open.GetString(), 0755), 0);
    const CString shared = work + "/shared";
    ASSERT_EQ(::mkdir(shared.GetString(), 0700), 0);
    ASSERT_EQ(::chmod(shared.GetString(), 01777), 0);
    const CString foreign = work + "/foreign";
    ASSERT_EQ(::mkdir(foreign.GetString(), 0700), 0);
    const bool root = ::getuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(foreign.GetString(), 65534, 65534), 0);
    }
    struct SCase
    {
        const char* name;
        const char* runtime;   // nullptr: unset
        CString folder;
    };
    std::vector<SCase> cases = {
        {"private", Environment().GetRuntimeFolder().GetString(), Environment().GetRuntimeFolder()},
        {"relative", "run", fallback},
        {"unset", nullptr, fallback},
        {"empty", "", fallback},
        {"open to others", open.GetString(), fallback},
        {"written by all", shared.GetString(), fallback},
    };
    // Only root can give a folder to another user.
    if (root)
        cases.push_back({"another user's", foreign.GetString(), fallback});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtime)
            ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(CInstanceServer::GetRuntimeFolder(), c.folder);
        EXPECT_EQ(CInstanceServer::GetSocketPath(), c.folder + "/tessaro.sock");
    }
    struct stat st;
    ASSERT_EQ(::lstat(fallback.GetString(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The user's own fallback of another mode is made private again.
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(::chmod(fallback.GetString(), 0755), 0);
    EXPECT_EQ(CInstanceServer::GetRuntimeFolder(), fallback);
    ASSERT_EQ(::stat(fallback.GetString(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A link in its place, or another user's folder: no channel.
    ASSERT_EQ(::rmdir(fallback.GetString()), 0);
    ASSERT_EQ(::symlink(Environment().GetRuntimeFolder().GetString(), fallback.GetString()), 0);
    CString refused;
    EXPECT_TRUE(CInstanceServer::GetRuntimeFolder(&refused).IsEmpty());
    EXPECT_EQ(refused, fallback);
    EXPECT_TRUE(CInstanceServer::GetSocketPath().IsEmpty());
    EXPECT_FALSE(CInstanceServer::Offer(CInstanceServer::GetSocketPath(), "/data/scan.tqd"));
    if (root) {
        ASSERT_EQ(::unlink(fallback.GetString()), 0);
        ASSERT_EQ(::mkdir(fallback.GetString(), 0700), 0);
        ASSERT_EQ(::chown(fallback.GetString(), 65534, 65534), 0);
        EXPECT_TRUE(CInstanceServer::GetRuntimeFolder().IsEmpty());
    }
    ::setenv("XDG_RUNTIME_DIR", Environment().GetRuntimeFolder().GetString(), 1);
}

// The election's lock is one object for every start, whatever lies at its path: a file for
// writing, a read-only file, a folder (both opened for reading), or a link (the socket's folder is
// locked instead). While another holds that object, nobody binds; once it is free, one does.
TEST_F(InstanceChannelTest, TheElectionsLockIsOneObjectWhateverItsPathIs)
{
    const CString lockPath = CInstanceServer::GetLockPath(SocketPath());
    const CString target = Environment().GetWorkFolder() + "/target";
    ASSERT_EQ(::close(::creat(target.GetString(), 0600)), 0);
    struct SCase
    {
        const char* name;
        std::function<void()> make;
        CString locked;   // what a start locks
    };
    const std::vector<SCase> cases = {
        {"a file", [&] { ASSERT_EQ(::close(::creat(lockPath.GetString(), 0600)), 0); }, lockPath},
        {"read-only", [&] { ASSERT_EQ(::close(::creat(lockPath.GetString(), 0400)), 0); }, lockPath},
        {"a folder", [&] { ASSERT_EQ(::mkdir(lockPath.GetString(), 0700), 0); }, lockPath},
        {"a link", [&] { ASSERT_EQ(::symlink(target.GetString(), lockPath.GetString()), 0); },
         Environment().GetRuntimeFolder()},
        {"a dangling link", [&] { ASSERT_EQ(::symlink((target + ".none").GetString(), lockPath.GetString()), 0); },
         Environment().GetRuntimeFolder()},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(lockPath.GetString());
        ::rmdir(lockPath.GetString());
        c.make();
        {
            const int held = ::open(c.locked.GetString(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
            CInstanceServer server;
            EXPECT_FALSE(server.Bind(SocketPath()));
            ::close(held);
            ASSERT_TRUE(server.Bind(SocketPath()));
            // A second start finds it live.
            CInstanceServer second;
            EXPECT_FALSE(second.Bind(SocketPath()));
        }
        EXPECT_NE(::access((target + ".none").GetString(), F_OK), 0) << "a link is never followed";
    }
    ::unlink(lockPath.GetString());
}

// The program ends its hand-overs only when no path it took still waits for the receiver: a
// confirmed path keeps it serving, and it reaches the receiver; a path answered and not yet
// confirmed is refused at its start, and a held one is dropped, so both starts elect again.
TEST_F(InstanceChannelTest, TheChannelClosesOnlyWhenNoTakenPathWaits)
{
    struct SCase
    {
        const char* name;
        bool confirms;
        bool held;
    };
    const SCase cases[] = {{"confirmed", true, false}, {"not yet confirmed", false, false}, {"held", false, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CInstanceServer server;
        std::vector<CString> received;
        ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
        if (c.held) {
            server.Hold();
        }
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        const std::string bytes = std::string("/data/scan.tqd") + '\0';
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        char answer = 0;
        ASSERT_TRUE(WaitFor([&] { return (answer = answer ? answer : Answer(fd)) != 0; }));
        EXPECT_EQ(answer, c.held ? 'w' : '1');
        if (c.confirms) {
            ASSERT_EQ(::send(fd, "k", 1, MSG_NOSIGNAL), 1);
        }
        EXPECT_EQ(server.CloseUnlessTaken(), c.confirms ? FALSE : TRUE);
        EXPECT_EQ(server.IsListening(), c.confirms ? TRUE : FALSE);
        if (c.confirms) {
            EXPECT_TRUE(WaitFor([&] { return !received.empty(); }, 20000));
            EXPECT_EQ(received, std::vector<CString>{"/data/scan.tqd"});
            // Nothing is held after: the next start is taken.
            const pid_t child = OfferFromChild("/data/next.tqd");
            ASSERT_GT(child, 0);
            EXPECT_EQ(ExitCode(child), 0);
        } else {
            if (!c.held) {
                EXPECT_NE(::send(fd, "k", 1, MSG_NOSIGNAL), 1);
            }
            EXPECT_TRUE(WaitFor([&] { return IsClosed(fd); }));
            EXPECT_NE(::access(SocketPath().GetString(), F_OK), 0);
            EXPECT_TRUE(received.empty());
        }
        ::close(fd);
    }
}

// The last read of a path answered "taken" (at the close, or when its time is up) comes after the
// connection is shut for reading: a confirmation sent right after it (the seam sends it there)
// fails at its start, which then opens its file itself, and the program never takes the path.
TEST_F(InstanceChannelTest, AConfirmationAfterTheLastReadIsRefused)
{
    struct SCase
    {
        const char* name;
        bool atTheClose;
    };
    const SCase cases[] = {{"at the close", true}, {"past its time", false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CInstanceServer server;
        std::vector<CString> received;
        ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
        const int fd = Connect();
        ASSERT_GE(fd, 0);
        const std::string bytes = std::string("/data/late.tqd") + '\0';
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        char answer = 0;
        ASSERT_TRUE(WaitFor([&] { return (answer = answer ? answer : Answer(fd)) != 0; }));
        EXPECT_EQ(answer, '1');
        std::atomic<int> lastReads{0};
        std::atomic<bool> confirmed{false};
        CInstanceServer::SetLastReadSeam([&] {
            ++lastReads;
            confirmed = ::send(fd, "k", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
        });
        if (c.atTheClose) {
            EXPECT_TRUE(server.CloseUnlessTaken());
        } else {
            AdvanceClock(CInstanceServer::kOfferTimeoutMs);
            server.AcceptPending();
        }
        CInstanceServer::SetLastReadSeam({});
        EXPECT_EQ(lastReads, 1);
        EXPECT_FALSE(confirmed) << "the start counts its path taken";
        server.AcceptPending();
        EXPECT_TRUE(received.empty());
        ::close(fd);
    }
}

// A program holds no more starts than leave it room in its descriptor limit (256 kept below a
// limit of several hundred, half of a small one): the rest are told "wait" and let go, and come
// again. With no descriptor free at all (its own files took them), a start is still told "wait"
// at once; when not even the spare one can be had, the start waits in the socket's queue until a
// descriptor is free again. The channel's thread stays idle meanwhile. The program runs in a
// child process, its limit lowered there.
TEST_F(InstanceChannelTest, StartsBeyondTheProgramsRoomAreToldToWaitAndLetGo)
{
    const struct
    {
        rlim_t limit;
        size_t held;
        bool takesAll;   // then its own files take every descriptor
    } cases[] = {{128, 64, true}, {640, 640 - CInstanceServer::kReservedDescriptors, false}};
    // This test holds the clients' ends of the connections.
    const CRaisedDescriptorLimit raised;
    ASSERT_GE(raised.GetLimit(), rlim_t(1024)) << "the test needs more descriptors";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        int toChild[2];
        int fromChild[2];
        ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{c.limit, c.limit};
            CInstanceServer server;
            char reply = ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && server.Bind(SocketPath()) ? 'b' : 'x';
            for (char command = 0; ::write(fromChild[1], &reply, 1) == 1 && ::read(toChild[0], &command, 1) == 1;) {
                reply = 'x';
                if (command == 'f') {
                    // Its own files take every descriptor left.
                    while (::dup(0) >= 0) {
                    }
                    reply = errno == EMFILE ? 'f' : 'x';
                } else if (command == 'z') {
                    // Not even the spare one can be had again once it is let go.
                    const rlimit none{0, c.limit};
                    reply = ::setrlimit(RLIMIT_NOFILE, &none) == 0 ? 'z' : 'x';
                } else if (command == 'r') {
                    reply = ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? 'r' : 'x';
                }
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        struct SChildEnd
        {
            pid_t pid;
            int toChild;
            int fromChild;
            ~SChildEnd()
            {
                ::close(toChild);
                ::close(fromChild);
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } childEnd{child, toChild[1], fromChild[0]};
        const auto reply = [&] {
            pollfd p{fromChild[0], POLLIN, 0};
            char byte = 0;
            return ::poll(&p, 1, 20000) == 1 && ::read(fromChild[0], &byte, 1) == 1 ? byte : '\0';
        };
        const auto tell = [&](char command) {
            return ::write(toChild[1], &command, 1) == 1 ? reply() : '\0';
        };
        ASSERT_EQ(reply(), 'b');

        // Each client sends a path and hears "wait": held, or let go.
        const auto offer = [&](size_t index) {
            const int fd = Connect();
            CString path;
            path.Format("/data/flood %zu.tqd", index);
            if (fd >= 0)
                ::send(fd, path.GetString(), static_cast<size_t>(path.GetLength()) + 1, MSG_NOSIGNAL);
            return fd;
        };
        std::vector<int> clients;
        const auto closeClients = [&] {
            for (const int fd : clients)
                ::close(fd);
        };
        const size_t count = static_cast<size_t>(c.limit) * 3 / 4;
        for (size_t i = 0; i < count; ++i) {
            clients.push_back(offer(i));
            ASSERT_GE(clients.back(), 0);
        }
        std::vector<char> answers(clients.size(), '\0');
        ASSERT_TRUE(WaitFor([&] {
            for (size_t i = 0; i < clients.size(); ++i)
                answers[i] = answers[i] ? answers[i] : Answer(clients[i]);
            return std::count(answers.begin(), answers.end(), '\0') == 0;
        }, 20000));
        EXPECT_EQ(static_cast<size_t>(std::count(answers.begin(), answers.end(), 'w')), count);
        // The answer of one let go is followed by its end at once; a held one hears "wait" again.
        const auto letGo = [&](int fd) {
            pollfd p{fd, POLLIN, 0};
            char byte = 0;
            // Its path unread, the end comes as a reset.
            if (::poll(&p, 1, 2000) != 1)
                return false;
            const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        };
        size_t held = 0;
        for (const int fd : clients)
            held += letGo(fd) ? 0 : 1;
        EXPECT_EQ(held, c.held);
        if (!c.takesAll) {
            closeClients();
            continue;
        }

        ASSERT_EQ(tell('f'), 'f');
        ASSERT_GE(GetThreadBusyMs(child, "instance-chan"), 0);
        clients.push_back(offer(count));
        ASSERT_GE(clients.back(), 0);
        char answer = 0;
        EXPECT_TRUE(WaitFor([&] { return (answer = answer ? answer : Answer(clients.back())) != 0; }, 20000));
        EXPECT_EQ(answer, 'w');
        EXPECT_TRUE(letGo(clients.back()));

        // Waiting starts, a second's worth: a thread that went on trying would be busy all the
        // time, whatever the machine's load; an idle one is next to never.
        const auto staysIdle = [&] {
            const int64_t before = GetThreadBusyMs(child, "instance-chan");
            const bool busy = WaitFor([&] { return GetThreadBusyMs(child, "instance-chan") - before > 700; }, 1000);
            return !busy && before >= 0;
        };
        clients.push_back(offer(count + 1));
        EXPECT_TRUE(staysIdle()) << "with the spare descriptor";
        ASSERT_EQ(tell('z'), 'z');
        clients.push_back(offer(count + 2));
        EXPECT_TRUE(staysIdle()) << "without the spare descriptor";
        EXPECT_EQ(Answer(clients.back()), '\0') << "the start waits in the queue";
        // A descriptor free again: the start is answered.
        ASSERT_EQ(tell('r'), 'r');
        answer = 0;
        EXPECT_TRUE(WaitFor([&] { return (answer = answer ? answer : Answer(clients.back())) != 0; }, 20000));
        EXPECT_EQ(answer, 'w');
        closeClients();
    }
}

// A copy of the program made by fork (a child process that goes its own way) has no channel of
// its own: what it does with the server's copy reaches neither the socket nor the starts, and
// the program goes on serving.
TEST_F(InstanceChannelTest, ACopyMadeByForkLeavesTheChannelToTheProgram)
{
    CInstanceServer server;
    std::vector<CString> received;
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
    const int waiting = Connect();
    ASSERT_GE(waiting, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        server.Hold();
        server.AcceptPending();
        server.Release();
        const bool inert = !server.IsListening() && !server.IsServing() && server.CloseUnlessTaken();
        server.Close();
        ::_exit(inert ? 0 : 1);
    }
    EXPECT_EQ(ExitCode(child), 0);
    EXPECT_EQ(::access(SocketPath().GetString(), F_OK), 0);
    EXPECT_FALSE(IsClosed(waiting));
    const pid_t offer = OfferFromChild("/data/scan.tqd");
    ASSERT_GT(offer, 0);
    EXPECT_EQ(ExitCode(offer), 0);
    EXPECT_TRUE(WaitFor([&] { return !received.empty(); }, 20000));
    ::close(waiting);
}
} // namespace
