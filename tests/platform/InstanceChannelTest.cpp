// The user-only socket between two starts: a path handed over and answered, a stale socket
// replaced, a live one kept, and offers nobody takes.
#include "platform/InstanceChannel.h"
#include "tests/support/PlatformTest.h"

#include <cstdio>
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
    ASSERT_TRUE(WaitFor([&] { return server.AcceptPending() || !received.empty(); }));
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
} // namespace
