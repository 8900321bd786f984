// The user-only socket between two starts: a path handed over and answered, a stale socket
// replaced, a live one kept, offers nobody takes, clients that say nothing, and clients that
// come while the receiver shows a message; the election of the server, a start that waits for
// one still starting, and paths held while the program asks whether it may end.
#include "platform/InstanceChannel.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "tests/support/LockWaiters.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/NoSleepGuard.h"
#include "tests/support/PlatformTest.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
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

    // Without a runtime folder there is no channel.
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(CInstanceServer::GetSocketPath().IsEmpty());
    EXPECT_FALSE(CInstanceServer::Offer(CInstanceServer::GetSocketPath(), "/data/scan.tqd"));
    ::setenv("XDG_RUNTIME_DIR", Environment().GetRuntimeFolder().GetString(), 1);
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
    EXPECT_TRUE(server.AcceptPending());
    EXPECT_EQ(GetUiSleepCount(), sleeps);
    EXPECT_EQ(server.GetOpenConnectionCount(), 9u);

    const pid_t child = OfferFromChild("/data/scan.tqd");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitFor([&] { server.AcceptPending(); return !received.empty(); }, 3000));
    EXPECT_EQ(ExitCode(child), 0);
    EXPECT_EQ(received, std::vector<CString>{"/data/scan.tqd"});

    // The slow one ends its path within its time: taken and answered.
    AdvanceClock(CInstanceServer::kOfferTimeoutMs - 10);
    ASSERT_EQ(::write(slow, "ow.tqd", 7), 7);
    server.AcceptPending();
    EXPECT_EQ(received, (std::vector<CString>{"/data/scan.tqd", "/data/slow.tqd"}));
    char answer = 0;
    EXPECT_EQ(::recv(slow, &answer, 1, MSG_DONTWAIT), 1);
    EXPECT_TRUE(IsClosed(slow));

    // One more arrives now: the eight are past their time first.
    const int late = Connect();
    ASSERT_GE(late, 0);
    server.AcceptPending();
    AdvanceClock(20);
    server.AcceptPending();
    for (const int fd : silent)
        EXPECT_TRUE(IsClosed(fd));
    EXPECT_FALSE(IsClosed(late));
    EXPECT_EQ(server.GetOpenConnectionCount(), 1u);
    AdvanceClock(CInstanceServer::kOfferTimeoutMs);
    server.AcceptPending();
    EXPECT_TRUE(IsClosed(late));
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
        server.AcceptPending();
    }
    EXPECT_EQ(server.GetOpenConnectionCount(), CInstanceServer::kMaxOpenConnections);
    EXPECT_TRUE(IsClosed(clients.front()));
    EXPECT_FALSE(IsClosed(clients.back()));
    for (const int fd : clients)
        ::close(fd);
}

// While the receiver shows a message about one path, the channel goes on serving: a client
// that sends a path and closes, one that closes at once, a second start and a silent one are
// answered or dropped at once and at no cost, and the paths reach the receiver, in order,
// when the message is gone.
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
        // The silent one is dropped by its own deadline, with nothing else happening.
        AdvanceClock(CInstanceServer::kOfferTimeoutMs);
        silentDropped = IsClosed(silent);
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
    ASSERT_TRUE(WaitFor([&] { return received.size() >= 3; }, 10000));
    EXPECT_EQ(ExitCode(folder), 0);
    ASSERT_EQ(box.GetCount(), 1);
    EXPECT_TRUE(nested);
    EXPECT_EQ(offerExit, 0);
    EXPECT_LT(waitCpuNs, 100 * 1000000) << "ns of CPU while the second start waited";
    EXPECT_EQ(openAfterWait, 1u) << "only the silent one is left";
    EXPECT_TRUE(silentDropped);
    EXPECT_EQ(openWhileUp, 0u);
    EXPECT_EQ(receivedWhileUp, std::vector<CString>{"/data"});
    EXPECT_EQ(received, (std::vector<CString>{"/data", "/data/first.tqd", "/data/scan.tqd"}));
}

TEST_F(InstanceChannelTest, AMessageWithoutItsEndOrTooLongIsRefused)
{
    CInstanceServer server;
    std::vector<CString> received;
    ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); }));
    EXPECT_FALSE(CInstanceServer::Offer(SocketPath(), CString(std::string(CInstanceServer::kMaxMessageBytes, 'a'))));
    // A client that sends part of a path and goes away.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", SocketPath().GetString());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::write(fd, "/data/sc", 8), 8);
    ::close(fd);
    EXPECT_TRUE(server.AcceptPending());
    EXPECT_TRUE(received.empty());
}
// The server is elected before its start-up and serves at its end: a start meanwhile waits
// for it (on the election's lock, not on a timer), then hands its path over, and ends.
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
    ASSERT_TRUE(WaitFor([&] { return IsWaitingForLock(child); }, 20000));
    std::vector<CString> received;
    ASSERT_TRUE(server.Serve([&](const CString& path) { received.push_back(path); }));
    EXPECT_TRUE(server.IsServing());
    ASSERT_TRUE(WaitFor([&] { server.AcceptPending(); return !received.empty(); }, 20000));
    EXPECT_EQ(ExitCode(child), static_cast<int>(CInstanceServer::EElection::HandedOver));
    EXPECT_EQ(received, std::vector<CString>{"/data/scan.tqd"});
    EXPECT_TRUE(CInstanceServer::IsServed(SocketPath()));
}

// While the program asks whether it may end, a path is answered "wait" and held, its start
// waiting: taken when the program goes on; when it ends instead, the start is told nothing,
// elects again and is the server itself.
TEST_F(InstanceChannelTest, APathHeldWhileTheProgramAsksIsTakenOrGoesToAStartThatRuns)
{
    struct SCase
    {
        const char* name;
        bool goesOn;
        CInstanceServer::EElection start;
        size_t received;
    };
    const SCase cases[] = {
        {"goes on", true, CInstanceServer::EElection::HandedOver, 1},
        {"ends", false, CInstanceServer::EElection::Server, 0},
    };
    for (const SCase& c : cases) {
        CInstanceServer server;
        std::vector<CString> received;
        ASSERT_TRUE(server.Listen(SocketPath(), [&](const CString& path) { received.push_back(path); })) << c.name;
        server.Hold();
        const pid_t child = ElectFromChild("/data/other.tqd");
        ASSERT_GT(child, 0) << c.name;
        ASSERT_TRUE(WaitFor([&] { server.AcceptPending(); return server.GetHeldCount() == 1; }, 20000)) << c.name;
        EXPECT_TRUE(received.empty()) << c.name;
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << c.name << ": the start waits";
        if (c.goesOn)
            server.Release();
        else
            server.Close();
        EXPECT_EQ(ExitCode(child), static_cast<int>(c.start)) << c.name;
        EXPECT_EQ(received.size(), c.received) << c.name;
        EXPECT_EQ(server.GetHeldCount(), 0u) << c.name;
    }
}
} // namespace
