#include "tests/support/BrokenPipe.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
class BrokenPipeTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // An earlier test of this program may have installed the program's own handling.
        ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &m_before), 0);
        HearBrokenPipesAsErrors();
    }
    void TearDown() override
    {
        ::sigaction(SIGPIPE, &m_before, nullptr);
        PlatformTest::TearDown();
    }

private:
    struct sigaction m_before = {};
};

// A write into a pipe or a socket whose reader has gone fails with EPIPE, and the test program
// goes on.
TEST_F(BrokenPipeTest, AWriteWhoseReaderHasGoneFailsAndTheProgramGoesOn)
{
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int ends[2];
        ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : ::pipe2(ends, O_CLOEXEC), 0);
        // The pipe's reader is its first end; either end of the pair reads.
        const int reader = socket ? ends[1] : ends[0];
        const int writer = socket ? ends[0] : ends[1];
        ::close(reader);
        errno = 0;
        EXPECT_EQ(::write(writer, "g", 1), -1);
        EXPECT_EQ(errno, EPIPE);
        ::close(writer);
    }
}

// A program the test starts meets SIGPIPE at its default, as a shell leaves it: the signal
// ends it.
TEST_F(BrokenPipeTest, AProgramTheTestStartsIsEndedBySigpipe)
{
    CChildProcess shell("/bin/sh", {"sh", "-c", "kill -PIPE $$; exit 0"});
    ASSERT_TRUE(shell.Started());
    ASSERT_TRUE(WaitFor([&] { return shell.HasEnded(); }, 30000));
    EXPECT_EQ(shell.GetExitCode(), std::nullopt) << "the shell went on past the signal";
}
} // namespace
