/*
 * Runs the waiting, counting and text code of the RS232 base class on a port that lives in memory.
 * The base class's Write and Read call the port's WriteBlock and ReadBlock and, while room or data
 * is lacking, its OnIdle, where a test's function frees room, feeds input or spends clock time.
 * Port and base class share the status, byte count and elapsed time, which the tests read back.
 * With no time limit, the idle function has to bring progress or a negative result, or the call
 * would not end.
 */
#include "comm/RS232.h"

#include "platform/Clock.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// A port over two byte strings with room for a fixed number of output bytes; OnIdle does what
// the test says (drain, feed, spend clock time) and counts its calls.
class CMemoryPort : public RS232
{
public:
    explicit CMemoryPort(int txRoom) : m_txRoom(txRoom) { m_portNumber = 2; }

    std::string sent;
    std::string input;
    int idleCalls = 0;
    // Gets the port itself, so that it can change room or input in the middle of a Write or Read;
    // its result becomes that of OnIdle, and a negative one ends the wait.
    std::function<int(CMemoryPort&)> idle;
    int readCalls = 0;

    void SetStatus(int status) { m_status = status; }
    void SetRoom(int room) { m_txRoom = room; }
    void SetCurrent(const PortSettings& s) { m_current = s; }
    void SetSaved(const PortSettings& s) { m_saved = s; }
    void SetTimes(unsigned count, LONG elapsed)
    {
        m_byteCount = count;
        m_elapsedTime = elapsed;
    }

    // Takes what is there and reports kTimeout when that is less than asked for, without waiting;
    // the waiting is left to Read. The NUL goes behind the bytes read, so the buffer needs room
    // for count + 1.
    int ReadBlock(char* buffer, int count) override
    {
        ++readCalls;
        if (m_status < 0)
            return m_status;
        const int n = std::min<int>(count, static_cast<int>(input.size()));
        std::memcpy(buffer, input.data(), static_cast<size_t>(n));
        buffer[n] = '\0';
        input.erase(0, static_cast<size_t>(n));
        m_byteCount = static_cast<unsigned>(n);
        return n < count ? kTimeout : 0;
    }
    int WriteBlock(const char* buffer, int count) override
    {
        if (m_status < 0)
            return m_status;
        const int n = std::min(count, m_txRoom);
        sent.append(buffer, static_cast<size_t>(n));
        m_txRoom -= n;
        m_byteCount = static_cast<unsigned>(n);
        return n < count ? kTimeout : 0;
    }
    int ReadChar() override { return kTimeout; }
    int WriteChar(int) override { return kTimeout; }
    int SetLineFormat(LONG, int, int, int) override { return 0; }
    int GetTxFree() override { return m_txRoom; }
    int GetRxUsed() override { return static_cast<int>(input.size()); }
    int GetCdLine() override { return 0; }
    int GetRiLine() override { return 0; }
    int GetCtsLine() override { return 0; }
    int GetDsrLine() override { return 0; }
    int GetParityError(int) override { return 0; }
    int GetBreakFlag(int) override { return 0; }
    int GetFramingError(int) override { return 0; }
    int GetHwOverrun(int) override { return 0; }
    int OnIdle() override
    {
        ++idleCalls;
        return idle ? idle(*this) : 0;
    }

private:
    int m_txRoom;
};

class RS232Test : public PlatformTest
{
};

TEST_F(RS232Test, WriteQueuesTheDataUpToItsNulAndThenTheTrailer)
{
    CMemoryPort port(100);
    // Count 0 means up to the NUL: 5 bytes, and the 2 of the trailer make 7.
    EXPECT_EQ(port.Write("Hello", 0, 0, "\r\n"), 0);
    EXPECT_EQ(port.sent, "Hello\r\n");
    EXPECT_EQ(port.GetByteCount(), 7u);
    EXPECT_EQ(port.idleCalls, 0);

    port.sent.clear();
    EXPECT_EQ(port.Write("ab\0cd", 5, 0), 0);  // a count takes NULs along
    EXPECT_EQ(port.sent, std::string("ab\0cd", 5));
}

TEST_F(RS232Test, WriteWithTimeOutZeroTriesOnce)
{
    CMemoryPort port(4);
    EXPECT_EQ(port.Write("0123456789", 10, 0), RS232::kTimeout);
    EXPECT_EQ(port.sent, "0123");
    EXPECT_EQ(port.GetByteCount(), 4u);
    EXPECT_EQ(port.idleCalls, 0);
    EXPECT_EQ(port.GetElapsedTime(), 0);
}

TEST_F(RS232Test, WriteWithoutLimitWaitsThroughOnIdleUntilEverythingIsQueued)
{
    CMemoryPort port(3);
    port.idle = [](CMemoryPort& p) {
        p.SetRoom(3);   // the line took what was queued
        return 0;
    };
    // The data goes out as 3, 3, 3 and 1 bytes with an OnIdle call after each of the first three.
    // The last refill leaves room for 2, so the trailer needs no further wait.
    EXPECT_EQ(port.Write("0123456789", 10, -1, "!"), 0);
    EXPECT_EQ(port.sent, "0123456789!");
    EXPECT_EQ(port.GetByteCount(), 11u);
    EXPECT_EQ(port.idleCalls, 3);
}

TEST_F(RS232Test, WriteEndsWithANegativeOnIdleResult)
{
    CMemoryPort port(2);
    // The count is raised before the function runs, so the second call returns -100. Room was
    // never freed, which leaves the byte count at the 2 bytes of the first try.
    port.idle = [](CMemoryPort& p) { return p.idleCalls == 2 ? -100 : 0; };
    EXPECT_EQ(port.Write("0123456789", 10, -1), -100);
    EXPECT_EQ(port.GetByteCount(), 2u);
}

TEST_F(RS232Test, WriteStopsWhenItsTimeOutHasPassedOnThePlatformClock)
{
    CMemoryPort port(1);
    port.idle = [](CMemoryPort& p) {
        SpendClockTime(20);
        p.SetRoom(1);
        return 0;
    };
    EXPECT_EQ(port.Write("0123456789", 10, 50), RS232::kTimeout);
    // Tries at 0, 20, 40 and 60 ms: the last one comes after the limit was passed.
    EXPECT_EQ(port.sent, "0123");
    EXPECT_EQ(port.idleCalls, 3);
    EXPECT_EQ(port.GetElapsedTime(), 60);
}

TEST_F(RS232Test, WriteReturnsAFailedStatusAtOnce)
{
    CMemoryPort port(10);
    port.SetStatus(RS232::kPortInUse);
    // Without a time limit the failed status has to end this call, so it must be looked at before
    // the first wait.
    EXPECT_EQ(port.Write("abc", 3, -1), RS232::kPortInUse);
    EXPECT_EQ(port.GetByteCount(), 0u);
    EXPECT_EQ(port.idleCalls, 0);
}

TEST_F(RS232Test, ReadCollectsWhatComesUntilCountOrTimeOut)
{
    CMemoryPort port(0);
    port.input = "abc";
    char buffer[16];
    // Filled with 'x' so that the comparison fails unless Read puts the NUL behind the third byte.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(port.Read(buffer, 5, 0), RS232::kTimeout);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(port.GetByteCount(), 3u);

    port.idle = [](CMemoryPort& p) {
        p.input += "de";
        return 0;
    };
    // The input is empty at first, then each OnIdle call brings 2 bytes: 2 + 2 + 2 + 1 make 7, and
    // the second byte of the fourth pair stays in the input.
    EXPECT_EQ(port.Read(buffer, 7, -1), 0);
    EXPECT_EQ(port.GetByteCount(), 7u);
    EXPECT_EQ(std::string(buffer), "dededed");
    EXPECT_EQ(port.input, "e");

    port.idle = [](CMemoryPort&) { return -91; };
    port.input.clear();
    EXPECT_EQ(port.Read(buffer, 4, -1), -91);
    EXPECT_STREQ(buffer, "");
}

TEST_F(RS232Test, BasePurgeReadsUntilNothingIsLeft)
{
    CMemoryPort port(0);
    port.input = std::string(70, 'z');
    // The short third read does not end the purge; only a read that gets nothing does.
    EXPECT_EQ(port.PurgeRx(), 0);
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(port.readCalls, 4);   // 32, 32, 6, 0
}

TEST_F(RS232Test, TheBaseLeavesTheOptionalOperationsUnsupported)
{
    CMemoryPort port(0);
    char buffer[8];
    EXPECT_EQ(port.SendBreakSignal(100), RS232::kNotSupported);
    EXPECT_EQ(port.GetSwOverrun(1), RS232::kNotSupported);
    EXPECT_EQ(port.SetXonXoffFlow(1), RS232::kNotSupported);
    EXPECT_EQ(port.SetRtsCtsFlow(1), RS232::kNotSupported);
    EXPECT_EQ(port.SetDtrDsrFlow(1), RS232::kNotSupported);
    EXPECT_EQ(port.SetDtrLine(1), RS232::kNotSupported);
    EXPECT_EQ(port.SetRtsLine(1), RS232::kNotSupported);
    EXPECT_EQ(port.PeekBlock(buffer, 4), RS232::kNotSupported);
    EXPECT_EQ(port.GetRxFree(), RS232::kNotSupported);
    EXPECT_EQ(port.GetTxUsed(), RS232::kNotSupported);
    EXPECT_EQ(port.PurgeTx(), RS232::kNotSupported);
    EXPECT_EQ(port.OnIdle(), 0);
}

TEST_F(RS232Test, ErrorTextsOfTheBase)
{
    // The known codes are 0, -86 to -100 and -195 to -200. -101 and -194 lie just outside these
    // ranges and 5 is positive, so all three give the fallback text.
    struct
    {
        int code;
        const char* text;
    } const cases[] = {
        {0, "Success"},
        {-86, "XON/XOFF handshaking not supported"},
        {-87, "DTR/DSR handshaking not supported"},
        {-88, "RTS/CTS handshaking not supported"},
        {-89, "RTS control not supported"},
        {-90, "DTR control not supported"},
        {-91, "No terminator"},
        {-92, "No modem response"},
        {-93, "Illegal line number"},
        {-94, "Illegal stop bits"},
        {-95, "Illegal word length"},
        {-96, "Illegal parity setting"},
        {-97, "Illegal baud rate"},
        {-98, "Timeout"},
        {-99, "Function not supported"},
        {-100, "General Warning"},
        {-195, "Memory allocation error"},
        {-196, "Illegal IRQ"},
        {-197, "Port in use"},
        {-198, "Port not found"},
        {-199, "IRQ line in use"},
        {-200, "General Error"},
        {-194, "???"},
        {-101, "???"},
        {5, "???"},
    };
    CMemoryPort port(0);
    for (const auto& c : cases)
        EXPECT_STREQ(port.ErrorText(c.code), c.text) << c.code;
}

TEST_F(RS232Test, PortNumberComesFromACommName)
{
    // COM numbers start at 1 and the results at 0, so com12 gives 11. Case does not matter, the
    // device prefix is skipped and text behind the digits is ignored; a missing number or COM0
    // gives -1.
    struct
    {
        const char* name;
        int number;
    } const cases[] = {
        {"COM1", 0},   {"com12", 11}, {"\\\\.\\COM3", 2}, {"Com4x", 3},  {"COM", -1},
        {"COM0", -1},  {"COMX", -1},  {"/dev/ttyUSB0", -1}, {"", -1},  {"\\\\.\\tty", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RS232::PortNumberOfName(c.name), c.number) << c.name;
}

TEST_F(RS232Test, TheBaseHasFourStatusLines)
{
    CMemoryPort port(17);
    port.input = "abc";
    PortSettings saved;
    // After rate, parity, word length and stop bits come DTR and RTS, then the XON/XOFF, RTS/CTS
    // and DTR/DSR switches, in the order in which the status line prints them.
    saved.Set(9600, 'E', 7, 2, 1, 0, 1, 0, 0);
    PortSettings current;
    current.Set(38400, 'N', 8, 1, 1, 1, 0, 1, 0);
    port.SetSaved(saved);
    port.SetCurrent(current);
    port.SetTimes(12, 3456);
    port.SetStatus(RS232::kPortInUse);

    EXPECT_EQ(port.StatusLine(nullptr, 0), 4);
    char line[RS232::kStatusLineSize];
    ASSERT_EQ(port.StatusLine(line, 0), 0);
    EXPECT_STREQ(line, "Base class: RS232  COM3   Status: Port in use                        ");
    ASSERT_EQ(port.StatusLine(line, 1), 0);
    EXPECT_STREQ(line, "Byte count:    12  Elapsed time:      3456  TX Free:    17  RX Used:     3");
    ASSERT_EQ(port.StatusLine(line, 2), 0);
    EXPECT_STREQ(line, "Saved port:   9600,E, 7, 2  DTR,RTS:  1, 0  XON/OFF,RTS/CTS,DTR/DSR:  1, 0, 0");
    ASSERT_EQ(port.StatusLine(line, 3), 0);
    EXPECT_STREQ(line, "Current port:  38400,N,8,1  DTR,RTS:  1, 1  XON/OFF,RTS/CTS,DTR/DSR:  0, 1, 0");
    EXPECT_EQ(port.StatusLine(line, 4), RS232::kIllegalLineNumber);
    EXPECT_EQ(port.StatusLine(line, -1), RS232::kIllegalLineNumber);
}
} // namespace
