#include "platform/SerialDevice.h"

#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace
{
TEST(SerialDeviceTest, OpeningFailsWithTheSystemsReason)
{
    int error = 0;
    EXPECT_EQ(OpenSerialDevice("/dev/no-such-serial-device", &error), nullptr);
    EXPECT_EQ(error, ENOENT);

    // Not a terminal: it cannot be held exclusively.
    EXPECT_EQ(OpenSerialDevice("/dev/null", &error), nullptr);
    EXPECT_EQ(error, ENOTTY);
}

TEST(SerialDeviceTest, ATtyIsHeldExclusively)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    int error = 0;
    std::unique_ptr<CSerialDevice> first = OpenSerialDevice(pty.GetSlavePath().c_str(), &error);
    ASSERT_NE(first, nullptr) << error;

    // Also for root, and within one process.
    EXPECT_EQ(OpenSerialDevice(pty.GetSlavePath().c_str(), &error), nullptr);
    EXPECT_EQ(error, EBUSY);

    first.reset();
    EXPECT_NE(OpenSerialDevice(pty.GetSlavePath().c_str(), &error), nullptr);
}

TEST(SerialDeviceTest, APseudoTerminalMovesBytesAndKeepsNoErrorCounters)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    int error = 0;
    const std::unique_ptr<CSerialDevice> device = OpenSerialDevice(pty.GetSlavePath().c_str(), &error);
    ASSERT_NE(device, nullptr) << error;
    termios line{};
    ASSERT_EQ(device->GetLine(&line), 0);
    cfmakeraw(&line);
    ASSERT_EQ(device->SetLine(line), 0);

    char buffer[8];
    EXPECT_EQ(device->Read(buffer, sizeof buffer), -EAGAIN);
    EXPECT_EQ(device->Write("ping", 4), 4);
    EXPECT_EQ(pty.Read(4), "ping");
    ASSERT_TRUE(pty.Write("pong"));
    std::string got;
    while (got.size() < 4) {
        const SerialPoll input = device->GetInputPoll();
        pollfd p{input.fd, input.events, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        const long n = device->Read(buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "pong");

    SerialErrorCounts counts;
    EXPECT_LT(device->GetErrorCounts(&counts), 0);
    int bits = 0;
    EXPECT_LT(device->GetModemLines(&bits), 0);

    // The far end gone: a read gives nothing more, a write fails.
    pty.CloseMaster();
    EXPECT_EQ(device->Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(device->Write("x", 1), -EIO);
}

// The far end the tests play: a raw slave opened as the port opens it.
class PtyPairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.IsOpen());
        m_slave = open(m_pty.GetSlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_slave, 0);
        termios line{};
        ASSERT_EQ(tcgetattr(m_slave, &line), 0);
        cfmakeraw(&line);
        ASSERT_EQ(tcsetattr(m_slave, TCSANOW, &line), 0);
    }
    void TearDown() override
    {
        if (m_slave >= 0)
            close(m_slave);
    }

    std::string ReadSlave(size_t count)
    {
        std::string got;
        char buffer[64];
        while (got.size() < count) {
            pollfd p{m_slave, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1)
                break;
            const ssize_t n = read(m_slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    CPtyPair m_pty;
    int m_slave = -1;
};

// The tests' quiet check: a byte just written into one end is unread at the other although the
// kernel may not have handed it over yet.
TEST_F(PtyPairTest, BytesOnTheirWayThroughTheKernelCountAsUnread)
{
    const int master = m_pty.GetMaster();
    m_pty.ReadAvailable();      // the slave's new settings, told to the master
    EXPECT_TRUE(CPtyPair::IsInputDrained(m_slave));
    EXPECT_TRUE(CPtyPair::IsInputDrained(master));
    // Many rounds: a hand-over still pending when the reader looks shows in some of them.
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(write(master, "abcde", 5), 5);
        ASSERT_FALSE(CPtyPair::IsInputDrained(m_slave));
        ASSERT_EQ(ReadSlave(5), "abcde");
        ASSERT_TRUE(CPtyPair::IsInputDrained(m_slave));

        ASSERT_EQ(write(m_slave, "fghij", 5), 5);
        ASSERT_FALSE(CPtyPair::IsInputDrained(master));
        ASSERT_EQ(m_pty.Read(5), "fghij");
        ASSERT_TRUE(CPtyPair::IsInputDrained(master));
    }
}

// A port that closes with bytes still queued purges its output: the master's reads tell, and
// what the master had taken arrives all the same.
TEST_F(PtyPairTest, APurgeOfTheSlavesOutputIsTold)
{
    ASSERT_EQ(write(m_slave, "abc", 3), 3);
    ASSERT_EQ(tcflush(m_slave, TCIFLUSH), 0);    // input purges do not count
    EXPECT_EQ(m_pty.Read(3), "abc");
    EXPECT_EQ(m_pty.GetOutputPurges(), 0);

    ASSERT_EQ(write(m_slave, "def", 3), 3);
    ASSERT_FALSE(CPtyPair::IsInputDrained(m_pty.GetMaster()));
    ASSERT_EQ(tcflush(m_slave, TCOFLUSH), 0);
    ASSERT_EQ(tcflush(m_slave, TCOFLUSH), 0);
    close(m_slave);
    m_slave = -1;
    EXPECT_EQ(m_pty.Read(10), "def");
    EXPECT_EQ(m_pty.GetOutputPurges(), 1);
}

// A stand-in that only says where it came from.
class CNamedDevice final : public CSerialDevice
{
public:
    int GetLine(termios*) override { return -ENOTTY; }
    int SetLine(const termios&) override { return -ENOTTY; }
    int GetModemLines(int*) override { return -ENOTTY; }
    int SetModemLines(int, int) override { return -ENOTTY; }
    int GetErrorCounts(SerialErrorCounts*) override { return -ENOTTY; }
    int GetQueueCounts(int*, int*) override { return -ENOTTY; }
    int Purge(bool, bool) override { return 0; }
    int SetBreak(bool) override { return 0; }
    long Read(void*, long) override { return -EAGAIN; }
    long Write(const void*, long count) override { return count; }
    SerialPoll GetInputPoll() const override { return {}; }
    SerialPoll GetOutputPoll() const override { return {}; }
};

TEST(SerialDeviceTest, TheHookTakesThePathsItKnowsAndLeavesTheRest)
{
    SetSerialDeviceHook([](const char* path, int* error) -> std::unique_ptr<CSerialDevice> {
        if (std::string(path) == "/dev/hooked")
            return std::make_unique<CNamedDevice>();
        if (std::string(path) == "/dev/refused")
            *error = EACCES;
        return nullptr;
    });
    int error = 0;
    EXPECT_NE(OpenSerialDevice("/dev/hooked", &error), nullptr);
    EXPECT_EQ(OpenSerialDevice("/dev/refused", &error), nullptr);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(OpenSerialDevice("/dev/no-such-serial-device", &error), nullptr);
    EXPECT_EQ(error, ENOENT);

    SetSerialDeviceHook(nullptr);
    EXPECT_EQ(OpenSerialDevice("/dev/hooked", &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}
} // namespace
