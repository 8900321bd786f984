/*
 * Runs the serial port with its real input and output threads against two kinds of device: a
 * pseudo-terminal, which shows what a real driver accepts, and a fake device, which can hold
 * output, fail, pace itself and count its calls. A test first stores the device path in the
 * registry settings, then opens the port by its COM name and checks that its status is 0. The
 * port's hooks run on its own threads and write into a locked log, which also posts to the main
 * window. The tests therefore wait for a condition that proves how far a thread has come before
 * they check exact values. A port must be gone before the fixture's log is, because its threads
 * write there until they are joined.
 */
#include "comm/Win32Port.h"

#include "app/TessaroApp.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace
{
using SteadyClock = std::chrono::steady_clock;

// Bounds for waits on the port's threads: long enough never to run out in a correct run.

// The ids of the process's threads. A thread joined a moment ago may still be listed, so
// threads are told apart by id, not counted.
std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        // Skips "." and ".."; the remaining names in this directory are the thread ids of the
        // process.
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ids.insert(entry->d_name);
        closedir(dir);
    }
    return ids;
}

// The threads now that were not among those.
std::set<std::string> ThreadsSince(const std::set<std::string>& before)
{
    std::set<std::string> added;
    // Both inputs are sorted sets, as set_difference requires. Threads that ended since the
    // snapshot do not show up in the result, only new ones do.
    std::ranges::set_difference(ThreadIds(), before, std::inserter(added, added.end()));
    return added;
}

// Every value of a byte, mixed, the frame and flow-control bytes among them.
std::string Pattern(size_t size)
{
    // The factor 37 is odd, so 256 successive values of i give 256 different bytes: 11, 48, 85 and
    // so on. A size below 256 therefore repeats nothing, and a lost or swapped byte shows up in a
    // comparison; a size of 256 or more contains every value.
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

// The hooks as the port's threads call them, in order. Each entry wakes the test's message pump.
class CHookLog
{
public:
    // Takes no lock, so call it only while no port thread runs: SetUp sets the window before a
    // port exists, and TearDown clears it after the test's local ports are gone.
    void SetNotify(HWND notify) { m_notify = notify; }

    void Add(std::string entry)
    {
        {
            // The lock covers the append alone and is released before the message is posted, so a
            // test thread woken by the message does not find the log still locked by this entry.
            std::lock_guard lock(m_mutex);
            m_entries.push_back(std::move(entry));
        }
        if (m_notify != nullptr)
            PostMessage(m_notify, WM_NULL, 0, 0);
    }

    // The entries, without the output thread's TxEmpty unless asked for.
    std::vector<std::string> Get(bool withTxEmpty = false) const
    {
        // Returns a copy made under the lock, so the caller can compare it while the threads go on
        // logging. TxEmpty comes from another thread than the input hooks, so its place among them
        // is not fixed and would make exact comparisons fail at random.
        std::lock_guard lock(m_mutex);
        std::vector<std::string> entries;
        for (const std::string& e : m_entries)
            if (withTxEmpty || e != "TxEmpty")
                entries.push_back(e);
        return entries;
    }

    int Count(const std::string& entry) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_entries.begin(), m_entries.end(), entry));
    }

    size_t Size() const
    {
        // Counts TxEmpty entries too, unlike the default result of Get.
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
    HWND m_notify = nullptr;
};

// A port whose hooks write into a log: started once it is whole, stopped before it comes apart.
class CRecordingPort : public Win32Port
{
public:
    // The base class is built with DeferredStart so that no thread runs during its constructor. A
    // hook called then would miss the overrides below and m_log would not be bound yet. Each
    // capacity is handed over twice, and the final 1, 1, 0, 0, 0 are what the "Current port"
    // status line shows as DTR and RTS on and the three handshakes off.
    CRecordingPort(CHookLog& log, const char* name, int txCapacity, int rxCapacity, LONG baud)
        : Win32Port(DeferredStart{}, name, txCapacity, rxCapacity, txCapacity, rxCapacity, baud, 'N', 8, 1, 1, 1, 0,
                    0, 0),
          m_log(log)
    {
        StartThreads();
    }
    // The threads must be joined here, while the overrides and m_log still exist. Left to the base
    // destructor, a late hook would run on an object whose derived part is already gone.
    ~CRecordingPort() override { StopThreads(); }

protected:
    void OnRxData(int count) override { m_log.Add("RxData " + std::to_string(count)); }
    void OnTxEmpty() override { m_log.Add("TxEmpty"); }
    void OnParityError() override { m_log.Add("Parity"); }
    void OnFramingError() override { m_log.Add("Framing"); }
    void OnHwOverrun() override { m_log.Add("HwOverrun"); }
    void OnSwOverrun() override { m_log.Add("SwOverrun"); }
    void OnBreak() override { m_log.Add("Break"); }
    void OnCtsChange(int state) override { m_log.Add("Cts " + std::to_string(state)); }
    void OnDsrChange(int state) override { m_log.Add("Dsr " + std::to_string(state)); }
    void OnCdChange(int state) override { m_log.Add("Cd " + std::to_string(state)); }
    void OnRiChange(int state) override { m_log.Add("Ri " + std::to_string(state)); }

private:
    // Not owned: the log must outlive the port. The fixture owns it, and the tests hold their
    // ports in locals that end before the fixture does.
    CHookLog& m_log;
};

class Win32PortTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the main window whose handle is passed on
        // belongs to the platform it starts.
        PlatformTest::SetUp();
        m_log.SetNotify(MainWindow()->GetSafeHwnd());
    }

    void TearDown() override
    {
        // Detaches the window before the platform is taken down, so that the log no longer refers
        // to a handle that is about to disappear.
        m_log.SetNotify(nullptr);
        PlatformTest::TearDown();
    }

    // The device that "COM<n>" opens.
    static void UseDevice(const std::string& path, int comPort = 1)
    {
        // The key is "Device" plus the COM number, so comPort 3 stores the path under Device3. The
        // assertion leaves this helper only; a test that calls it runs on and notices the failure
        // at its own status check.
        CRegistrySettings registry(TessaroApp::kCompany, TessaroApp::kProduct);
        ASSERT_TRUE(registry.SetString("Serial", CString("Device") + CString(std::to_string(comPort)), path.c_str()));
    }

    // Does not check the result, so a caller has to test GetStatus itself. The default capacities
    // are larger than any block the tests send without giving sizes of their own, which keeps full
    // queues out of those tests.
    std::unique_ptr<CRecordingPort> OpenPort(const char* name = "COM1", int txCapacity = 4096, int rxCapacity = 10000,
                                             LONG baud = 38400)
    {
        return std::make_unique<CRecordingPort>(m_log, name, txCapacity, rxCapacity, baud);
    }


    CHookLog m_log;
};

// --- on a pseudo-terminal ------------------------------------------------------------------

TEST_F(Win32PortTest, EveryByteCrossesThePtyUnchangedBothWays)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    UseDevice(pty.GetSlavePath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);

    // 1200 bytes run through all 256 values four times and then through 176 more. The loop below
    // names the bytes a line discipline would be most likely to swallow or translate, and stops
    // the test should the pattern ever lack one of them.
    const std::string pattern = Pattern(1200);
    for (const char c : {'\x02', '\x03', '\x0D', '\x11', '\x13', '\x1A', '\x7F', '\xFF', '\x00'})
        ASSERT_NE(pattern.find(c), std::string::npos);

    // The whole block fits the 4096-byte queue, so the call returns 0 without depending on how
    // fast the output thread passes it on.
    EXPECT_EQ(port->WriteBlock(pattern.data(), static_cast<int>(pattern.size())), 0);
    EXPECT_EQ(pty.Read(pattern.size()), pattern);

    ASSERT_TRUE(pty.Write(pattern));
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 1200; }));
    // One byte more than is asked for, because ReadBlock puts a zero after the data. Every buffer
    // given to ReadBlock or PeekBlock needs this extra byte.
    std::vector<char> received(1201);
    EXPECT_EQ(port->ReadBlock(received.data(), 1200), 0);
    EXPECT_EQ(std::string(received.data(), 1200), pattern);
    EXPECT_EQ(received[1200], '\0');
}

// Every parity, data-bit and stop-bit setting with a few rates, as the driver must be given it.
struct SLineCase
{
    LONG baud;
    speed_t speed;
    char parity;
    tcflag_t parityFlags;
    int wordLength;
    tcflag_t size;
    int stopBits;

    std::string Name() const
    {
        return std::to_string(baud) + std::string(1, parity) + std::to_string(wordLength) + std::to_string(stopBits);
    }
};

// Builds 5 parities x 4 sizes x 2 stop settings = 40 cases. The order matters to the callers: the
// last case, index 39, is space parity with 8 bits and 2 stop bits at 115200 baud, and both tests
// go on from the line state it leaves behind.
std::vector<SLineCase> LineCases()
{
    // Mark and space parity are both PARENB with CMSPAR; PARODD is what tells mark from space. The
    // lower-case letters also show that the port accepts either case.
    const struct
    {
        char parity;
        tcflag_t flags;
    } parities[] = {
        {'N', 0}, {'O', PARENB | PARODD}, {'E', PARENB}, {'m', PARENB | CMSPAR | PARODD}, {'s', PARENB | CMSPAR},
    };
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    const struct
    {
        LONG baud;
        speed_t speed;
    } rates[] = {{1200, B1200}, {9600, B9600}, {38400, B38400}, {115200, B115200}};
    std::vector<SLineCase> cases;
    for (const auto& p : parities)
        for (int bits = 5; bits <= 8; ++bits)
            for (int stop = 1; stop <= 2; ++stop) {
                // The rate follows the running index instead of multiplying the cases by four.
                // Since the stop bits alternate fastest, 1 stop bit meets 1200 and 38400, and 2
                // stop bits meet 9600 and 115200.
                const auto& rate = rates[cases.size() % 4];
                cases.push_back({rate.baud, rate.speed, p.parity, p.flags, bits, sizes[bits - 5], stop});
            }
    return cases;
}

void ExpectRaw(const termios& line, const std::string& what)
{
    // Nothing translated, echoed, dropped or taken as a signal.
    EXPECT_EQ(line.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF), 0u) << what;
    EXPECT_EQ(line.c_oflag & OPOST, 0u) << what;
    EXPECT_EQ(line.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u) << what;
    // CLOCAL makes the line ignore carrier, CREAD turns the receiver on, and the absence of HUPCL
    // means the last close does not drop the modem lines.
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD | HUPCL), static_cast<tcflag_t>(CLOCAL | CREAD)) << what;
    // With VMIN and VTIME both 0 a read returns at once with whatever is there, so waiting is left
    // to the port's own thread and a read cannot block it.
    EXPECT_EQ(line.c_cc[VMIN], 0) << what;
    EXPECT_EQ(line.c_cc[VTIME], 0) << what;
}

TEST_F(Win32PortTest, LineSettingsReachTheDriverWhole)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);
    for (const SLineCase& c : LineCases()) {
        const std::string what = c.Name();
        // The count must grow by exactly one for each request: speed, parity, size and stop bits
        // reach the driver in a single call, so the line does not pass through a half-changed
        // format.
        const int setBefore = fake.GetSetLineCount();
        ASSERT_EQ(port->SetLineFormat(c.baud, c.parity, c.wordLength, c.stopBits), 0) << what;
        EXPECT_EQ(fake.GetSetLineCount(), setBefore + 1) << what;
        const termios line = fake.GetLine();
        EXPECT_EQ(line.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags) << what;
        // INPCK has to follow the parity setting in both directions, as the cases come in an order
        // that turns parity on but the check must also hold for 'N'.
        EXPECT_EQ((line.c_iflag & INPCK) != 0, c.parityFlags != 0) << what;
        EXPECT_EQ(line.c_cflag & CSIZE, c.size) << what;
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.stopBits == 2) << what;
        EXPECT_EQ(cfgetospeed(&line), c.speed) << what;
        EXPECT_EQ(cfgetispeed(&line), c.speed) << what;
        ExpectRaw(line, what);
    }

    // An invalid parity keeps the parity; the rest of the request still reaches the driver.
    const int setBefore = fake.GetSetLineCount();
    // The error concerns the parity alone. Rate, 7 data bits and 2 stop bits are applied, while
    // the line keeps the space parity of the last loop case, which is why PARENB with CMSPAR is
    // expected below.
    EXPECT_EQ(port->SetLineFormat(9600, 'x', 7, 2), RS232::kIllegalParity);
    EXPECT_EQ(fake.GetSetLineCount(), setBefore + 1);
    const termios line = fake.GetLine();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(line.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB | CMSPAR));
    // The request stays as it was made, so later settings say so too, until it is put right.
    EXPECT_EQ(port->GetCurrentSettings().parity, 'X');
    // Each settings call works on the whole stored request, so a change of flow control also
    // reports the bad parity stored earlier.
    EXPECT_EQ(port->SetXonXoffFlow(1), RS232::kIllegalParity);
    // An argument of -1 keeps that part of the request, so this replaces only the parity and makes
    // the request valid again.
    EXPECT_EQ(port->SetLineFormat(-1, 'e', -1, -1), 0);
    // On success the flow setters return the new state, 0 or 1, and not a success code.
    EXPECT_EQ(port->SetXonXoffFlow(1), 1);
}

TEST_F(Win32PortTest, LineSettingsReachThePtySlave)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    UseDevice(pty.GetSlavePath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);

    // A pseudo-terminal keeps everything but the data bits and the parity generation, which
    // its driver always sets to 8 and none.
    for (const SLineCase& c : LineCases()) {
        const std::string what = c.Name();
        ASSERT_EQ(port->SetLineFormat(c.baud, c.parity, c.wordLength, c.stopBits), 0) << what;
        termios line{};
        ASSERT_TRUE(pty.GetSlaveLine(&line));
        // PARENB is left out of the mask because the terminal driver clears it; INPCK still shows
        // whether the port asked for parity.
        EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), c.parityFlags & (PARODD | CMSPAR)) << what;
        EXPECT_EQ((line.c_iflag & INPCK) != 0, c.parityFlags != 0) << what;
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.stopBits == 2) << what;
        EXPECT_EQ(cfgetospeed(&line), c.speed) << what;
        EXPECT_EQ(cfgetispeed(&line), c.speed) << what;
        ExpectRaw(line, what);
    }

    // A rate the line does not have is refused, and the line keeps its rate.
    EXPECT_EQ(port->SetLineFormat(12345, 'N', 8, 1), RS232::kSystemError);
    EXPECT_EQ(port->GetWindowsError(), static_cast<DWORD>(EINVAL));
    termios line{};
    ASSERT_TRUE(pty.GetSlaveLine(&line));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    // A rate of 0 is refused in the same way. In termios, B0 would mean hanging up the line.
    EXPECT_EQ(port->SetLineFormat(0, -1, -1, -1), RS232::kSystemError);
    EXPECT_EQ(port->GetStatus(), 0);    // settings results are returned, not stored
    EXPECT_EQ(port->SetLineFormat(38400, -1, -1, -1), 0);

    EXPECT_EQ(port->SetXonXoffFlow(1), 1);
    EXPECT_EQ(port->SetRtsCtsFlow(1), 1);
    ASSERT_TRUE(pty.GetSlaveLine(&line));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    // 0x11 and 0x13 are the usual XON and XOFF characters. They are written when the handshake is
    // switched on; the status line test shows that other characters found at opening stay while it
    // is off.
    EXPECT_EQ(line.c_cc[VSTART], 0x11);
    EXPECT_EQ(line.c_cc[VSTOP], 0x13);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(port->SetXonXoffFlow(0), 0);
    EXPECT_EQ(port->SetRtsCtsFlow(0), 0);
    ASSERT_TRUE(pty.GetSlaveLine(&line));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);

    // A pseudo-terminal has no modem lines: switching them is not an error.
    EXPECT_EQ(port->SetDtrLine(0), 0);
    EXPECT_EQ(port->SetRtsLine(1), 1);
}

TEST_F(Win32PortTest, ASecondOpenOfTheSameDeviceIsRefused)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    UseDevice(pty.GetSlavePath());
    std::unique_ptr<CRecordingPort> first = OpenPort();
    ASSERT_EQ(first->GetStatus(), 0);

    // Refused also to root and inside one process.
    const Win32Port second("COM1", 64, 64, 64, 64, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    // This port stays alive in its failed state while the third one opens the device, which shows
    // that a refused open keeps no hold on it.
    EXPECT_EQ(second.GetStatus(), RS232::kPortInUse);

    // Destroying the holder is what releases the device; nothing else changes between the second
    // and the third attempt.
    first.reset();
    const Win32Port third("COM1", 64, 64, 64, 64, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    EXPECT_EQ(third.GetStatus(), 0);
}

TEST_F(Win32PortTest, ANameThatIsNoCommNameIsTheDevicePath)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    Win32Port port(pty.GetSlavePath().c_str(), 64, 64, 64, 64, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    EXPECT_EQ(port.GetStatus(), 0);
    // Port numbers start at 0, so COM7 has number 6, and the status line prints the number plus
    // one. A plain path has -1 and therefore appears as COM0.
    EXPECT_EQ(port.GetPortNumber(), -1);
    char line[RS232::kStatusLineSize];
    ASSERT_EQ(port.StatusLine(line, 0), 0);
    EXPECT_STREQ(line, "Base class: RS232  COM0   Status: Success                            ");
}

TEST_F(Win32PortTest, DeletingAnOpenPortEndsItsThreadsAtOnce)
{
    // Taken before the first port is opened and used for all three parts, so each part also proves
    // that the ones before it left no thread behind.
    const std::set<std::string> threadsBefore = ThreadIds();
    // The port is passed by reference so that reset runs the destructor, and with it the joins,
    // inside this call. The wait afterwards is for the task list to catch up.
    const auto deleteAndJoin = [&](std::unique_ptr<CRecordingPort>& port, const char* what) {
        port.reset();
        // A joined thread leaves the task list a moment after the join returned.
        EXPECT_TRUE(WaitFor([&] { return ThreadsSince(threadsBefore).empty(); })) << what;
    };

    {
        CPtyPair pty;
        UseDevice(pty.GetSlavePath());
        std::unique_ptr<CRecordingPort> port = OpenPort();
        ASSERT_EQ(port->GetStatus(), 0);
        // One input thread and one output thread for each open port.
        EXPECT_EQ(ThreadsSince(threadsBefore).size(), 2u);
        // These two entries come from different threads: "Ri 0" ends the input side's start hooks
        // and TxEmpty comes from the output side. Waiting for both means the port is deleted when
        // its threads are running, not still starting.
        ASSERT_TRUE(WaitFor([&] { return m_log.Count("Ri 0") == 1 && m_log.Count("TxEmpty") == 1; }));
        deleteAndJoin(port, "peer open");
    }
    {
        CPtyPair pty;
        UseDevice(pty.GetSlavePath());
        std::unique_ptr<CRecordingPort> port = OpenPort();
        ASSERT_EQ(port->GetStatus(), 0);
        // The peer goes away first. The write that follows is what makes the port notice, and its
        // status leaves 0 once the output thread has failed.
        pty.CloseMaster();
        port->WriteBlock("abc", 3);    // fails on the hung-up line
        ASSERT_TRUE(WaitFor([&] { return port->GetStatus() != 0; }));
        deleteAndJoin(port, "peer closed");
    }
    {
        CFakeSerialDevice fake;
        UseDevice(fake.GetPath());
        std::unique_ptr<CRecordingPort> port = OpenPort();
        ASSERT_EQ(port->GetStatus(), 0);
        fake.Vanish();
        // Waits until the input thread has really received the read error, so the deletion meets
        // it in the state it takes after a failed read.
        ASSERT_TRUE(WaitFor([&] {
            for (const CFakeSerialDevice::SRead& read : fake.GetReads())
                if (read.got == -EIO)
                    return true;
            return false;
        }));
        deleteAndJoin(port, "vanished");
        // Its threads are joined: what they posted is handled here, and nothing more comes.
        const size_t hooks = m_log.Size();
        GetApp()->PumpMessages();
        EXPECT_EQ(m_log.Size(), hooks);
        EXPECT_FALSE(fake.IsOpen());
        // The output thread drops what the driver still holds when it ends.
        ASSERT_FALSE(fake.GetPurges().empty());
        EXPECT_TRUE(fake.GetPurges().back().output);
    }
}

// --- failures of opening -------------------------------------------------------------------

TEST_F(Win32PortTest, AFailedOpenStartsNoThreadAndEveryTestingOperationReturnsItsStatus)
{
    struct
    {
        const char* what;
        int openError;      // 0: the device does not exist; -1: it is held by another opener
        int status;
        DWORD windowsError;
    } const cases[] = {
        {"missing device", 0, RS232::kPortNotFound, ENOENT},
        {"held by another", -1, RS232::kPortInUse, EBUSY},
        {"no such device", ENODEV, RS232::kPortNotFound, ENODEV},
        {"no such address", ENXIO, RS232::kPortNotFound, ENXIO},
        {"access denied", EACCES, RS232::kSystemError, EACCES},
    };
    for (const auto& c : cases) {
        CFakeSerialDevice fake;
        UseDevice(c.openError == 0 ? "/dev/no-such-serial-device" : fake.GetPath());
        // Declared after the fake and before the port under test, so on leaving the loop body the
        // tested port goes first, then the holder, then the device.
        std::unique_ptr<CRecordingPort> holder;
        if (c.openError == -1)
            holder = OpenPort();
        else if (c.openError > 0)
            fake.SetOpenError(c.openError);

        // Taken after the holder was opened, so the holder's two threads belong to the baseline
        // and only threads of the failing port would count.
        const std::set<std::string> threadsBefore = ThreadIds();
        Win32Port port("COM1", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
        EXPECT_EQ(port.GetStatus(), c.status) << c.what;
        EXPECT_EQ(port.GetWindowsError(), c.windowsError) << c.what;
        EXPECT_TRUE(ThreadsSince(threadsBefore).empty()) << c.what;

        // The text makes any write by ReadBlock or PeekBlock visible: even the zero they put after
        // the data would shorten it.
        char buffer[16] = "untouched";
        // Each operation is wrapped in a function without arguments, so one loop can compare them
        // all with the status of the failed open. An operation that reports the port status
        // belongs in this list.
        const std::pair<const char*, std::function<int()>> testing[] = {
            {"ReadBlock", [&] { return port.ReadBlock(buffer, 4); }},
            {"WriteBlock", [&] { return port.WriteBlock("abcd", 4); }},
            {"ReadChar", [&] { return port.ReadChar(); }},
            {"WriteChar", [&] { return port.WriteChar('a'); }},
            {"PeekBlock", [&] { return port.PeekBlock(buffer, 4); }},
            {"GetParityError", [&] { return port.GetParityError(1); }},
            {"GetBreakFlag", [&] { return port.GetBreakFlag(1); }},
            {"GetFramingError", [&] { return port.GetFramingError(1); }},
            {"GetHwOverrun", [&] { return port.GetHwOverrun(1); }},
            {"GetSwOverrun", [&] { return port.GetSwOverrun(1); }},
            {"SetXonXoffFlow", [&] { return port.SetXonXoffFlow(1); }},
            {"SetRtsCtsFlow", [&] { return port.SetRtsCtsFlow(1); }},
            {"SetDtrDsrFlow", [&] { return port.SetDtrDsrFlow(0); }},
            {"SetDtrLine", [&] { return port.SetDtrLine(1); }},
            {"SetRtsLine", [&] { return port.SetRtsLine(1); }},
            {"PurgeRx", [&] { return port.PurgeRx(); }},
            {"PurgeTx", [&] { return port.PurgeTx(); }},
        };
        for (const auto& [name, operation] : testing)
            EXPECT_EQ(operation(), c.status) << c.what << ": " << name;
        EXPECT_STREQ(buffer, "untouched") << c.what;

        // These do not test the status.
        EXPECT_EQ(port.GetTxFree(), 8) << c.what;
        EXPECT_EQ(port.GetRxUsed(), 0) << c.what;
        EXPECT_EQ(port.SendBreakSignal(10), 0) << c.what;
        // The line format reports its own error here, kPortSetupFailure, and not the status of the
        // failed open.
        EXPECT_EQ(port.SetLineFormat(9600, 'N', 8, 1), RS232::kPortSetupFailure) << c.what;
        EXPECT_EQ(port.StatusLine(nullptr, 0), 13) << c.what;
    }
}

TEST_F(Win32PortTest, StatusLinesOfAPortThatFailedToOpen)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath(), 3);
    const Win32Port holder("COM3", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    ASSERT_EQ(holder.GetStatus(), 0);

    Win32Port inUse("COM3", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    char line[RS232::kStatusLineSize];
    // With a null buffer the call returns the number of lines, so valid line numbers run from 0 to
    // 12. Both 13 and -1 lie just outside that range.
    EXPECT_EQ(inUse.StatusLine(nullptr, 0), 13);
    EXPECT_EQ(inUse.StatusLine(line, 13), RS232::kIllegalLineNumber);
    EXPECT_EQ(inUse.StatusLine(line, -1), RS232::kIllegalLineNumber);
    ASSERT_EQ(inUse.StatusLine(line, 0), 0);
    EXPECT_STREQ(line, "Base class: RS232  COM3   Status: Port in use                        ");

    Win32Port missing("/dev/no-such-serial-device", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    ASSERT_EQ(missing.StatusLine(line, 0), 0);
    EXPECT_STREQ(line, "Base class: RS232  COM0   Status: Port not found                     ");
    // A port without a device still shows its line settings and no queued bytes.
    ASSERT_EQ(missing.StatusLine(line, 11), 0);
    EXPECT_STREQ(line, "COMSTAT-> fEof: 0  fTxim: 0  cbInQueue:     0  cbOutQueue:     0");
}

TEST_F(Win32PortTest, ErrorTextsOfThePort)
{
    // The texts depend on the code alone, so a port that could not be opened is enough to ask for
    // them.
    Win32Port port("/dev/no-such-serial-device", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
    struct
    {
        int code;
        const char* text;
    } const cases[] = {
        {0, "Success"},
        {-98, "Timeout"},
        {-192, "Handshake line is already in use"},
        {-193, "Failure to set port parameters"},
        {-194, "Check Windows error code in m_dwWindowsError"},
        {-197, "Port in use"},
        {-198, "Port not found"},
        {-101, "Undefined error"},
        {-1, "Undefined error"},
        {3, "???"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(port.ErrorText(c.code), c.text) << c.code;
}

TEST_F(Win32PortTest, TheDeviceComesFromTheRegistryElseFromTtyS)
{
    CFakeSerialDevice ttyS6("/dev/ttyS6");
    CFakeSerialDevice named("/dev/named-serial");
    {
        // With no registry entry, COM7 falls back to /dev/ttyS6, since COM names count from 1 and
        // ttyS names from 0.
        const Win32Port port("COM7", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
        EXPECT_EQ(port.GetStatus(), 0);
        EXPECT_EQ(port.GetPortNumber(), 6);
        EXPECT_TRUE(ttyS6.IsOpen());
    }
    UseDevice(named.GetPath(), 7);
    {
        // The name with the Windows device prefix is still recognised as COM7, so it finds the
        // Device7 entry and is not taken for a path.
        const Win32Port port("\\\\.\\COM7", 8, 8, 8, 8, 38400, 'N', 8, 1, 1, 1, 0, 0, 0);
        EXPECT_EQ(port.GetStatus(), 0);
        EXPECT_TRUE(named.IsOpen());
        // Still one open, the one from the first block: the registry entry is used instead of the
        // ttyS device, not tried after it.
        EXPECT_EQ(ttyS6.GetOpenCount(), 1);
    }
}

// --- queues and threads on the fake device --------------------------------------------------

TEST_F(Win32PortTest, WritesQueueWhatFitsAndReportTheRest)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort("COM1", 16, 64);
    ASSERT_EQ(port->GetStatus(), 0);
    // The output thread reports TxEmpty once at its start. Waiting for that one lets the later
    // condition of at least two mean that written data has gone out.
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("TxEmpty") == 1; }));

    // The output thread takes the first 16 bytes and waits for the line.
    fake.HoldOutput(true);
    EXPECT_EQ(port->WriteBlock("0123456789ABCDEF", 16), 0);
    // A blocked write proves that the thread has taken its piece out of the queue. Before that,
    // the free space and the counts below would depend on timing.
    ASSERT_TRUE(WaitFor([&] { return fake.GetBlockedWrites() > 0; }));
    EXPECT_EQ(port->GetTxFree(), 16);
    EXPECT_EQ(port->GetTxUsed(), 0);
    EXPECT_EQ(port->GetTxPending(), 16);    // the piece in the output thread's hands

    EXPECT_EQ(port->WriteBlock("abcdefghijkl", 12), 0);
    EXPECT_EQ(port->GetTxFree(), 4);
    // Only 4 of the 10 bytes fit. They are queued, GetByteCount tells how many, and kTimeout
    // reports the rest, which the caller has to send again. In all 16 bytes are then queued and 16
    // are with the thread, which makes 32 pending.
    EXPECT_EQ(port->WriteBlock("0123456789", 10), RS232::kTimeout);
    EXPECT_EQ(port->GetByteCount(), 4u);
    EXPECT_EQ(port->GetTxFree(), 0);
    EXPECT_EQ(port->GetTxUsed(), 16);
    EXPECT_EQ(port->GetTxPending(), 32);
    // A byte that finds no room is dropped, and says so.
    EXPECT_EQ(port->WriteChar('z'), RS232::kTimeout);
    // Writing zero bytes succeeds even though the queue is full.
    EXPECT_EQ(port->WriteBlock("z", 0), 0);

    fake.HoldOutput(false);
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("TxEmpty") >= 2; }));
    // The first 16 bytes, the 12 that followed and "0123" from the partial write, in order. The
    // 'z' refused above is missing, so the next one becomes byte 33.
    EXPECT_EQ(fake.GetWritten(), "0123456789ABCDEFabcdefghijkl0123");
    EXPECT_EQ(port->GetTxPending(), 0);
    EXPECT_EQ(port->WriteChar('z'), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten().size() == 33; }));
    EXPECT_EQ(fake.GetWritten().back(), 'z');
}

TEST_F(Win32PortTest, ReadsTakeWhatIsQueued)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);

    fake.Feed("abc");
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("RxData 3") == 1; }));
    EXPECT_EQ(port->GetRxUsed(), 3);
    // Room for 10 bytes and the zero after them.
    char buffer[11];
    // Peeking asks for 10 bytes, finds 3 and still returns 0, and it leaves them in the queue.
    // ReadBlock below reports the same shortage as kTimeout.
    EXPECT_EQ(port->PeekBlock(buffer, 10), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(port->GetRxUsed(), 3);
    // A short read does not wait for more: it hands over the 3 queued bytes together with
    // kTimeout. The result alone does not mean that nothing came, so a caller has to look at
    // GetByteCount.
    EXPECT_EQ(port->ReadBlock(buffer, 10), RS232::kTimeout);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(port->GetByteCount(), 3u);
    EXPECT_EQ(port->ReadBlock(buffer, 10), RS232::kTimeout);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(port->GetByteCount(), 0u);
    EXPECT_EQ(port->ReadChar(), RS232::kTimeout);

    fake.Feed("\xFF\x01");
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 2; }));
    // The byte comes back as 255 and not as -1, so it cannot be mistaken for one of the negative
    // error codes.
    EXPECT_EQ(port->ReadChar(), 0xFF);
    EXPECT_EQ(port->ReadBlock(buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\x01');
}

TEST_F(Win32PortTest, TheInputThreadNeverReadsMoreThanTheQueueTakes)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort("COM1", 64, 16);
    ASSERT_EQ(port->GetStatus(), 0);

    const std::string sent = Pattern(100);
    fake.Feed(sent);
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 16; }));
    // 100 bytes were fed and 16 fit the queue, so 84 must still be with the device. Had the thread
    // read more than it had room for, this number would be smaller.
    EXPECT_EQ(fake.GetInputPending(), 84u);

    // Full: the thread waits for room without reading. One byte taken lets one byte in.
    const size_t readsWhenFull = fake.GetReads().size();
    // Taking one byte makes room for one, and the checks below expect exactly one more read that
    // asks for 1 byte.
    std::string received(1, static_cast<char>(port->ReadChar()));
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 16; }));
    const std::vector<CFakeSerialDevice::SRead> reads = fake.GetReads();
    ASSERT_EQ(reads.size(), readsWhenFull + 1);
    EXPECT_EQ(reads.back().asked, 1);
    EXPECT_EQ(reads.back().got, 1);

    while (received.size() < sent.size()) {
        ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() > 0; }));
        char buffer[17];
        // The result is ignored because kTimeout is normal here whenever fewer than 16 bytes are
        // queued; GetByteCount gives the length to append.
        port->ReadBlock(buffer, 16);
        received.append(buffer, port->GetByteCount());
    }
    EXPECT_EQ(received, sent);
    for (const CFakeSerialDevice::SRead& read : fake.GetReads()) {
        // A request for 0 bytes would show that the thread reads although the queue is full, and
        // one above 16 that it ignores the capacity.
        EXPECT_GE(read.asked, 1);
        EXPECT_LE(read.asked, 16);
    }
}

TEST_F(Win32PortTest, PurgesEmptyTheQueuesAndTheDriver)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort("COM1", 16, 4);
    ASSERT_EQ(port->GetStatus(), 0);

    fake.Feed("abcdefgh");
    // Of the 8 bytes 4 are queued and 4 wait in the driver, so the purge has to clear both places
    // to pass.
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 4; }));
    EXPECT_EQ(port->PurgeRx(), 0);
    EXPECT_EQ(port->GetRxUsed(), 0);
    EXPECT_EQ(fake.GetInputPending(), 0u);
    ASSERT_EQ(fake.GetPurges().size(), 1u);
    EXPECT_TRUE(fake.GetPurges()[0].input);
    EXPECT_FALSE(fake.GetPurges()[0].output);

    fake.HoldOutput(true);
    port->WriteBlock("0123456789ABCDEF", 16);
    // Once the write is blocked, the first 16 bytes are out of the queue. PurgeTx therefore drops
    // "queued" only, and the piece the thread already holds is still written when the line is
    // released.
    ASSERT_TRUE(WaitFor([&] { return fake.GetBlockedWrites() > 0; }));
    port->WriteBlock("queued", 6);
    EXPECT_EQ(port->PurgeTx(), 0);
    EXPECT_EQ(port->GetTxUsed(), 0);
    ASSERT_EQ(fake.GetPurges().size(), 2u);
    EXPECT_TRUE(fake.GetPurges()[1].output);
    fake.HoldOutput(false);
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("TxEmpty") >= 2; }));
    EXPECT_EQ(fake.GetWritten(), "0123456789ABCDEF");
}

TEST_F(Win32PortTest, ADrainWaitsUntilTheBytesHaveLeftOrItsTimeIsUp)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);
    // With nothing pending, a time limit of 0 is enough.
    EXPECT_EQ(port->DrainTx(0), 0);

    // A held line: the time runs out and the bytes stay where they are.
    fake.HoldOutput(true);
    port->WriteBlock("abc", 3);
    // Makes sure "abc" is in the thread's hands before "de" is queued, so the 5 pending bytes
    // below cover both places.
    ASSERT_TRUE(WaitFor([&] { return fake.GetBlockedWrites() > 0; }));
    port->WriteBlock("de", 2);
    // Running out of time has no side effect: nothing is purged, and a later drain can still
    // succeed.
    EXPECT_EQ(port->DrainTx(20), RS232::kTimeout);
    EXPECT_EQ(port->GetTxPending(), 5);
    EXPECT_TRUE(fake.GetPurges().empty());
    // Released, they all go, and the drain ends with them.
    fake.HoldOutput(false);
    EXPECT_EQ(port->DrainTx(5000), 0);
    EXPECT_EQ(fake.GetWritten(), "abcde");
    EXPECT_EQ(port->GetTxPending(), 0);

    // A line that failed does not hold the drain.
    fake.Vanish();
    port->WriteBlock("f", 1);
    ASSERT_TRUE(WaitFor([&] { return port->GetStatus() != 0; }));
    // Returns the port's error instead of waiting out the 5 seconds for bytes that can no longer
    // leave.
    EXPECT_EQ(port->DrainTx(5000), RS232::kSystemError);
}

TEST_F(Win32PortTest, WhatTheDriverHoldsKeepsTheDrainWaitingAndIsDroppedWhenThePortGoes)
{
    // The paced line takes bytes a timer step before it sends them: the driver holds them until
    // the clock moves on.
    for (const bool advance : {true, false}) {
        CFakeSerialDevice fake;
        UseDevice(fake.GetPath());
        fake.SetPacing(38400);
        std::unique_ptr<CRecordingPort> port = OpenPort();
        ASSERT_EQ(port->GetStatus(), 0);
        port->WriteBlock("abcdefghij", 10);
        // The output thread counts the bytes as passed on only once its write returned, which
        // may be after the driver has them.
        ASSERT_TRUE(WaitFor([&] { return fake.GetWritten() == "abcdefghij" && port->GetTxPending() == 0; }));
        // Nothing is pending in the port any more, so this timeout is due to the driver's own
        // queue, which the drain must watch as well.
        EXPECT_EQ(port->DrainTx(20), RS232::kTimeout);
        if (advance) {
            // 10 ms at 3840 bytes per second are room for 38 bytes, enough for the 10 the driver
            // holds.
            AdvanceClock(10);
            EXPECT_EQ(port->DrainTx(5000), 0);
        }
        port.reset();
        // Only what is still held is dropped.
        const std::vector<CFakeSerialDevice::SPurge> purges = fake.GetPurges();
        // If the clock moved, the driver is empty and the last purge, if there is one, must not
        // concern output. If it did not, the destructor has to drop the held bytes as its last
        // purge.
        EXPECT_EQ(!purges.empty() && purges.back().output, !advance) << "advanced " << advance;
    }
}

TEST_F(Win32PortTest, ModemHooksRunAtStartThenOnlyForCarrierDetect)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    // Set before the port opens, so the start hooks report these states.
    fake.SetModemLines(TIOCM_CTS | TIOCM_CD | TIOCM_RI);
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);
    // "Ri 0" is the last of the four start hooks, so its arrival means all four are logged. Other
    // tests wait for it for the same reason.
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("Ri 0") == 1; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"Cts 1", "Dsr 0", "Cd 1", "Ri 0"}));
    EXPECT_EQ(port->GetCtsLine(), 1);
    EXPECT_EQ(port->GetDsrLine(), 0);
    EXPECT_EQ(port->GetCdLine(), 1);
    // The getter shows RI on while the start hook passed 0: the getters read the lines, and the
    // hook's argument is no substitute for them.
    EXPECT_EQ(port->GetRiLine(), 1);

    // CTS, DSR and RI change here while carrier stays on. The getters must follow, and the full
    // log compared below shows that no hook ran for these three.
    fake.SetModemLines(TIOCM_DSR | TIOCM_CD);
    ASSERT_TRUE(WaitFor([&] { return port->GetDsrLine() == 1 && port->GetCtsLine() == 0; }));
    EXPECT_EQ(port->GetRiLine(), 0);
    fake.SetModemLines(TIOCM_DSR);
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("Cd 0") == 1; }));
    EXPECT_EQ(port->GetCdLine(), 0);
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"Cts 1", "Dsr 0", "Cd 1", "Ri 0", "Cd 0"}));

    // DTR and RTS as the port drives them.
    EXPECT_EQ(fake.GetDrivenLines(), TIOCM_DTR | TIOCM_RTS);
    EXPECT_EQ(port->SetDtrLine(0), 0);
    EXPECT_EQ(fake.GetDrivenLines(), TIOCM_RTS);
    // -1 asks for the state without changing it.
    EXPECT_EQ(port->SetDtrLine(-1), 0);
    EXPECT_EQ(port->SetRtsCtsFlow(1), 1);
    // While RTS/CTS is on, the handshake owns RTS. The manual request is refused and the stored
    // setting stays TRUE.
    EXPECT_EQ(port->SetRtsLine(0), RS232::kHandshakeLineInUse);
    EXPECT_EQ(port->GetCurrentSettings().rts, TRUE);
    // The DTR/DSR handshake does not exist here and stays off.
    EXPECT_EQ(port->SetDtrDsrFlow(1), RS232::kDtrDsrNotSupported);
    EXPECT_EQ(port->SetDtrDsrFlow(-1), 0);
    EXPECT_EQ(port->SetDtrLine(1), 1);
    EXPECT_EQ(fake.GetDrivenLines() & TIOCM_DTR, TIOCM_DTR);
}

TEST_F(Win32PortTest, LineErrorsComeFromTheDriverCounters)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("Ri 0") == 1; }));

    using Getter = int (Win32Port::*)(int);
    // Each row raises one driver counter and names the hook, the getter and the status line that
    // must show it. The increases of 2 and 5 check that a jump counts as one event: the hook runs
    // once and the flag is 1.
    struct
    {
        const char* what;
        SerialErrorCounts increase;
        const char* hook;
        Getter getter;
        const char* line12;
    } const cases[] = {
        {"frame", {.frame = 1}, "Framing", &Win32Port::GetFramingError,
         "CE_-> BREAK: 0  FRAME: 1  OVERRUN: 0  RXOVER: 0  RXPARITY: 0  TXFULL: 0"},
        {"overrun", {.overrun = 2}, "HwOverrun", &Win32Port::GetHwOverrun,
         "CE_-> BREAK: 0  FRAME: 0  OVERRUN: 1  RXOVER: 0  RXPARITY: 0  TXFULL: 0"},
        {"parity", {.parity = 1}, "Parity", &Win32Port::GetParityError,
         "CE_-> BREAK: 0  FRAME: 0  OVERRUN: 0  RXOVER: 0  RXPARITY: 1  TXFULL: 0"},
        {"brk", {.brk = 1}, "Break", &Win32Port::GetBreakFlag,
         "CE_-> BREAK: 1  FRAME: 0  OVERRUN: 0  RXOVER: 0  RXPARITY: 0  TXFULL: 0"},
        {"buf_overrun", {.bufOverrun = 5}, "SwOverrun", &Win32Port::GetSwOverrun,
         "CE_-> BREAK: 0  FRAME: 0  OVERRUN: 0  RXOVER: 1  RXPARITY: 0  TXFULL: 0"},
    };
    const Getter all[] = {&Win32Port::GetFramingError, &Win32Port::GetHwOverrun, &Win32Port::GetParityError,
                          &Win32Port::GetBreakFlag, &Win32Port::GetSwOverrun};
    char line[RS232::kStatusLineSize];
    for (const auto& c : cases) {
        m_log.Clear();
        fake.AddErrorCounts(c.increase);
        ASSERT_TRUE(WaitFor([&] { return m_log.Count(c.hook) == 1; })) << c.what;
        // The whole log is compared, so a counter that also triggers the hook of another error
        // fails here.
        EXPECT_EQ(m_log.Get(), std::vector<std::string>{c.hook}) << c.what;
        ASSERT_EQ(port->StatusLine(line, 12), 0);
        EXPECT_STREQ(line, c.line12) << c.what;
        // The row before cleared its own flag with its last calls, so only the flag of this row
        // may be set.
        for (const Getter getter : all)
            EXPECT_EQ((port.get()->*getter)(0), getter == c.getter ? 1 : 0) << c.what;
        // 0 and -1 leave the bit, anything else clears it after reporting it.
        EXPECT_EQ((port.get()->*c.getter)(-1), 1) << c.what;
        EXPECT_EQ((port.get()->*c.getter)(0), 1) << c.what;
        EXPECT_EQ((port.get()->*c.getter)(1), 1) << c.what;
        EXPECT_EQ((port.get()->*c.getter)(0), 0) << c.what;
    }

    // Several at once: one hook each, in the order break, framing, overrun, parity, overflow.
    m_log.Clear();
    fake.AddErrorCounts({.frame = 1, .overrun = 1, .parity = 1, .brk = 1, .bufOverrun = 1});
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() >= 5; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"Break", "Framing", "HwOverrun", "Parity", "SwOverrun"}));

    // Status lines 10 and 11 collect too, on the calling thread; whichever thread comes
    // first reports the error, once.
    m_log.Clear();
    fake.AddErrorCounts({.frame = 1});
    // Collects on this thread, in competition with the input thread. The wait below therefore
    // accepts the hook from either of them and also waits for the flag.
    ASSERT_EQ(port->StatusLine(line, 10), 0);
    EXPECT_STREQ(line, "COMSTAT-> fCtsHold: 0  fDsrHold: 0  fRlsHold: 0  fXoffHold: 0  fXoffSent: 0");
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("Framing") == 1 && port->GetFramingError(0) == 1; }));
    // Two more passes of the input thread, each collecting the counters, report nothing again.
    const unsigned passes = port->GetInputPasses();
    // A pass may already be under way when the counter is read; asking for two more makes sure
    // that a whole one has run since.
    ASSERT_TRUE(WaitFor([&] { return port->GetInputPasses() >= passes + 2; }));
    GetApp()->PumpMessages();
    EXPECT_EQ(m_log.Count("Framing"), 1);
}

TEST_F(Win32PortTest, ADriverWithoutCountersReportsNoLineErrors)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    fake.SetCountersSupported(false);
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);
    fake.AddErrorCounts({.frame = 1, .overrun = 1, .parity = 1, .brk = 1, .bufOverrun = 1});
    char line[RS232::kStatusLineSize];
    ASSERT_EQ(port->StatusLine(line, 10), 0);
    ASSERT_EQ(port->StatusLine(line, 12), 0);
    EXPECT_STREQ(line, "CE_-> BREAK: 0  FRAME: 0  OVERRUN: 0  RXOVER: 0  RXPARITY: 0  TXFULL: 0");
    EXPECT_EQ(m_log.Count("Framing"), 0);
}

TEST_F(Win32PortTest, ABreakIsHeldOnThePlatformClockForAtMostOneSecond)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);

    // Returns at once; the output thread switches the break on and off. The 5000 ms asked for are
    // cut to 1000, so the break is still on at 999 ms and ends with the next millisecond.
    EXPECT_EQ(port->SendBreakSignal(5000), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.GetBreaks().size() == 1; }));
    const DWORD start = fake.GetBreaks()[0].time;
    EXPECT_TRUE(fake.GetBreaks()[0].on);
    AdvanceClock(999);
    // The output thread has looked at the clock since it moved, and still holds the break.
    const unsigned looks = port->GetBreakClockLooks();
    // The first look counted may have read the clock before it was moved, the second cannot have.
    // Only then does the unchanged number of breaks mean that 999 ms were not enough.
    ASSERT_TRUE(WaitFor([&] { return port->GetBreakClockLooks() >= looks + 2; }));
    EXPECT_EQ(fake.GetBreaks().size(), 1u);
    AdvanceClock(1);
    ASSERT_TRUE(WaitFor([&] { return fake.GetBreaks().size() == 2; }));
    EXPECT_FALSE(fake.GetBreaks()[1].on);
    EXPECT_EQ(fake.GetBreaks()[1].time - start, 1000u);

    // Data queued meanwhile waits for the end of the break.
    EXPECT_EQ(port->SendBreakSignal(250), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.GetBreaks().size() == 3; }));
    EXPECT_EQ(port->WriteBlock("after", 5), 0);
    EXPECT_EQ(fake.GetWritten(), "");
    AdvanceClock(250);
    ASSERT_TRUE(WaitFor([&] { return fake.GetBreaks().size() == 4; }));
    // A request below the limit is kept as it is: 250 ms from switching on to switching off.
    EXPECT_EQ(fake.GetBreaks()[3].time - fake.GetBreaks()[2].time, 250u);
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten() == "after"; }));
}

TEST_F(Win32PortTest, AFailedWriteSetsTheStatusAndDropsTheChunk)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);

    fake.Vanish();
    // Returns 0 because it only queues the bytes. The failure happens later on the output thread
    // and is visible through the port's status.
    EXPECT_EQ(port->WriteBlock("abc", 3), 0);
    ASSERT_TRUE(WaitFor([&] { return port->GetStatus() != 0; }));
    EXPECT_EQ(port->GetStatus(), RS232::kSystemError);
    EXPECT_EQ(port->GetWindowsError(), static_cast<DWORD>(EIO));
    EXPECT_EQ(port->GetTxUsed(), 0);
    EXPECT_EQ(fake.GetWritten(), "");
    // The error stays: later writes and reads return it at once, and the refused byte does not
    // enter the queue.
    EXPECT_EQ(port->WriteBlock("d", 1), RS232::kSystemError);
    EXPECT_EQ(port->ReadChar(), RS232::kSystemError);
    EXPECT_EQ(port->GetTxUsed(), 0);
}

TEST_F(Win32PortTest, ADeviceThatReadsNothingIsLookedAtOnlyEvery100ms)
{
    struct
    {
        const char* what;
        void (CFakeSerialDevice::*fault)();
        long got;
    } const cases[] = {
        {"peer closed", &CFakeSerialDevice::HangUp, 0},
        {"vanished", &CFakeSerialDevice::Vanish, -EIO},
    };
    for (const auto& c : cases) {
        CFakeSerialDevice fake;
        UseDevice(fake.GetPath());
        const std::unique_ptr<CRecordingPort> port = OpenPort();
        ASSERT_EQ(port->GetStatus(), 0);
        // Picks out the reads that ended in the way this fault causes: 0 bytes after a hang-up,
        // -EIO for a vanished device.
        const auto faultyReads = [&] {
            std::vector<SteadyClock::time_point> times;
            for (const CFakeSerialDevice::SRead& read : fake.GetReads())
                if (read.got == c.got)
                    times.push_back(read.at);
            return times;
        };
        (fake.*c.fault)();
        ASSERT_TRUE(WaitFor([&] { return faultyReads().size() >= 4; })) << c.what;
        // Timed at the reads themselves, not when this thread saw them.
        const std::vector<SteadyClock::time_point> times = faultyReads();
        // Four reads have three gaps of 100 ms, 300 ms in all. The bound of 270 allows 10 ms less
        // for each gap, and a thread that reads in a tight loop stays far below it.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(times[3] - times[0]).count(), 270) << c.what;
    }
}

TEST_F(Win32PortTest, APacedLineMovesATenthOfItsBaudRateInBytesPerSecond)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath());
    fake.SetPacing(38400);
    const std::unique_ptr<CRecordingPort> port = OpenPort();
    ASSERT_EQ(port->GetStatus(), 0);

    // 528 bytes at 3840 bytes per second take 137.5 ms.
    fake.Feed(Pattern(528));
    // The expected total is computed from the whole time, so fractions are not lost: 38 bytes
    // after 10 ms, 76 after 20 and 192 after 50, not five times 38. After 130 ms it is 499; the
    // step to 140 would allow 537 and brings the remaining 29.
    for (DWORD t = 10; t <= 130; t += 10) {
        AdvanceClock(10);
        ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == static_cast<int>(t * 3840 / 1000); })) << t;
    }
    AdvanceClock(10);
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 528; }));

    // Output goes out at the same pace; the port waits for the line in between.
    const std::string sent = Pattern(100);
    port->WriteBlock(sent.data(), 100);
    // The line accepts 38 bytes before the clock moves and 76 after one step. The blocked write
    // shows that the port is waiting for room, so each step starts from a settled state; the
    // second step allows the last 24.
    for (const size_t written : {38u, 76u}) {
        ASSERT_TRUE(WaitFor([&] { return fake.GetWritten().size() == written && fake.GetBlockedWrites() > 0; }))
            << written;
        AdvanceClock(10);
    }
    ASSERT_TRUE(WaitFor([&] { return fake.GetWritten().size() == 100; }));
    EXPECT_EQ(fake.GetWritten(), sent);
}

TEST_F(Win32PortTest, StatusLinesOfAnOpenPort)
{
    CFakeSerialDevice fake;
    UseDevice(fake.GetPath(), 2);
    // Gives the line settings of its own before the port opens it. They must come back in the
    // "Saved port" status line as 9600,E,7,2, while the "Current port" line shows what the port
    // has set.
    termios found = fake.GetLine();
    cfsetispeed(&found, B9600);
    cfsetospeed(&found, B9600);
    found.c_cflag = (found.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    found.c_iflag |= INPCK;
    found.c_cc[VSTART] = 's';
    found.c_cc[VSTOP] = 't';
    fake.SetLine(found);

    const std::unique_ptr<CRecordingPort> port = OpenPort("COM2", 4096, 16);
    ASSERT_EQ(port->GetStatus(), 0);
    // 20 bytes against a queue of 16: "RX Used" must show 16 and "cbInQueue" the 4 still in the
    // driver.
    fake.Feed(std::string(20, 'x'));
    ASSERT_TRUE(WaitFor([&] { return port->GetRxUsed() == 16; }));
    fake.AddErrorCounts({.parity = 1});
    ASSERT_TRUE(WaitFor([&] { return m_log.Count("Parity") == 1; }));

    const char* const expected[] = {
        "Base class: RS232  COM2   Status: Success                            ",
        "Byte count:     0  Elapsed time:         0  TX Free:  4096  RX Used:    16",
        "Saved port:   9600,E, 7, 2  DTR,RTS:  0, 0  XON/OFF,RTS/CTS,DTR/DSR:  0, 0, 0",
        "Current port:  38400,N,8,1  DTR,RTS:  1, 1  XON/OFF,RTS/CTS,DTR/DSR:  0, 0, 0",
        "DCB-> Baud:  38400  fBinary: 1  fParity: 0  fOutxCtsFlow: 0  fOutxDsrFlow: 0",
        "DCB-> fDtrControl:    ENABLE  fDsrSensitivity: 0  fTXContinueOnXoff: 0  ",
        "DCB-> fOutX: 0  fInX: 0  fErrorChar: 0  fNull: 0  fRtsControl:    ENABLE",
        "DCB-> fAbortOnError: 1  XonLim:  128  XoffLim:  128  ByteSize: 8  Parity: N ",
        "DCB-> StopBits:   1  XonChar: s  XoffChar: 0x74  ErrorChar: 0x00  ",
        "DCB-> EofChar: 0x00  EvtChar: 0x00  ",
        "COMSTAT-> fCtsHold: 0  fDsrHold: 0  fRlsHold: 0  fXoffHold: 0  fXoffSent: 0",
        "COMSTAT-> fEof: 0  fTxim: 0  cbInQueue:     4  cbOutQueue:     0",
        "CE_-> BREAK: 0  FRAME: 0  OVERRUN: 0  RXOVER: 0  RXPARITY: 1  TXFULL: 0",
    };
    // The count must match the expected table, since the loop below runs over exactly 13 lines.
    ASSERT_EQ(port->StatusLine(nullptr, 0), 13);
    for (int i = 0; i < 13; ++i) {
        char line[RS232::kStatusLineSize];
        ASSERT_EQ(port->StatusLine(line, i), 0) << i;
        EXPECT_STREQ(line, expected[i]) << i;
    }

    // Rts/cts shows as handshake and keeps RTS there when switched off again.
    port->SetRtsCtsFlow(1);
    port->SetRtsCtsFlow(0);
    char line[RS232::kStatusLineSize];
    port->StatusLine(line, 6);
    EXPECT_STREQ(line, "DCB-> fOutX: 0  fInX: 0  fErrorChar: 0  fNull: 0  fRtsControl:    ENABLE");
    port->SetRtsCtsFlow(1);
    port->StatusLine(line, 6);
    EXPECT_STREQ(line, "DCB-> fOutX: 0  fInX: 0  fErrorChar: 0  fNull: 0  fRtsControl: HANDSHAKE");
    port->StatusLine(line, 4);
    EXPECT_STREQ(line, "DCB-> Baud:  38400  fBinary: 1  fParity: 0  fOutxCtsFlow: 1  fOutxDsrFlow: 0");
}
} // namespace
