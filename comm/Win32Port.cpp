/*
 * Runs a serial port with two threads and two byte queues behind an interface of status codes and
 * line settings. Callers only touch the queues, each under its own lock; the input thread fills
 * one from the device and the output thread empties the other into it. Events wake the threads for
 * new data, new room, a break or the stop. A failed open or write is kept in m_status, and reads
 * and writes return a negative status at once. The device is opened before the threads start and
 * released after they have been joined, since they use it without a lock.
 */
#include "comm/Win32Port.h"

#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>

namespace
{
constexpr int kBaseStatusLines = 4;
constexpr int kStatusLines = 13;
// Size of the input thread's buffer, and so the most that one read takes from the device.
constexpr int kMaxRead = 256;
// The most that Send takes off the output queue at once, which also bounds what a failed write can
// lose.
constexpr int kMaxWrite = 500;
constexpr int kMaxBreakMs = 1000;
// The input thread's longest sleep, and how long a device that reads nothing (closed peer,
// unplugged adapter) stays out of its poll.
constexpr int kInputPollMs = 100;
// The break is held on the platform clock, which the thread looks at this often.
constexpr int kBreakClockStepMs = 10;
// The driver's output buffer empties with no event to wait for: a drain looks at it this often.
constexpr int kDrainLookMs = 2;

using SteadyClock = std::chrono::steady_clock;

// The status of a failed open or write.
int StatusOfErrno(int error)
{
    // Other errors, a refused permission for instance, become kSystemError; the callers keep the
    // number itself in m_dwWindowsError.
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return RS232::kPortNotFound;
    case EBUSY:
        return RS232::kPortInUse;
    default:
        return RS232::kSystemError;
    }
}

CString DevicePathOfName(const char* name, int portNumber)
{
    if (portNumber < 0) {
        if (std::strncmp(name, "\\\\.\\", 4) == 0)
            name += 4;
        return name;
    }
    CString key;
    // The registry keys count from one: port number 0 looks up "Device1" and, without an entry,
    // becomes /dev/ttyS0.
    key.Format("Device%d", portNumber + 1);
    const CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    const CString device = registry.GetString("Serial", key, "");
    if (!device.IsEmpty())
        return device;
    CString path;
    path.Format("/dev/ttyS%d", portNumber);
    return path;
}

DWORD ModemStatusOfBits(int bits)
{
    DWORD status = 0;
    if (bits & TIOCM_CTS)
        status |= Win32Port::kModemCts;
    if (bits & TIOCM_DSR)
        status |= Win32Port::kModemDsr;
    if (bits & TIOCM_RI)
        status |= Win32Port::kModemRing;
    if (bits & TIOCM_CD)
        status |= Win32Port::kModemRlsd;
    return status;
}

// Moves the seen count of one counter up to value; true when it moved. Threads that collect
// at the same time each take only their own part of the increase.
bool AdvanceCounter(std::atomic<DWORD>& seen, DWORD value)
{
    DWORD current = seen.load();
    // The signed difference survives a counter that wraps: from 0xFFFFFFFE to 1 is an advance of
    // 3. An older snapshot gives a negative difference and changes nothing.
    while (static_cast<int32_t>(value - current) > 0) {
        // A failed exchange loads the present count into current, and the loop condition then
        // decides whether anything is left to claim.
        if (seen.compare_exchange_weak(current, value))
            return true;
    }
    return false;
}

const char* DtrControlName(int control)
{
    static const char* const kNames[] = {"DISABLE", "ENABLE", "HANDSHAKE", "???"};
    // The mask keeps the index within the four names.
    return kNames[control & 3];
}

const char* RtsControlName(int control)
{
    static const char* const kNames[] = {"DISABLE", "ENABLE", "HANDSHAKE", "TOGGLE"};
    return kNames[control & 3];
}

const char* StopBitsName(BYTE stopBits)
{
    switch (stopBits) {
    case CSerialSettings::kOneStopBit: return "1";
    case CSerialSettings::kOne5StopBits: return "1.5";
    case CSerialSettings::kTwoStopBits: return "2";
    default: return "???";
    }
}

// Returned by value, so several texts can stand side by side in one snprintf call without sharing
// a buffer.
struct SCharText
{
    // Room for the longest form, such as 0x0D, and its terminator.
    char text[5];
};

SCharText CharText(char c)
{
    // Through unsigned char, so a byte above 127 does not turn into a negative code.
    const unsigned code = static_cast<unsigned char>(c);
    SCharText t{};
    if (code >= 32 && code <= 115) {
        t.text[0] = c;
    } else {
        std::snprintf(t.text, sizeof t.text, "0x%02X", code);
    }
    return t;
}
} // namespace

// --- the byte queue -------------------------------------------------------------------------

Win32Port::CByteQueue::CByteQueue(int capacity) : m_bytes(static_cast<size_t>(std::max(capacity, 0)))
{
}

// Takes as many bytes as fit and returns that number; the rest stays with the caller. The copy
// runs in at most two pieces around the end of the ring: with capacity 8, head 6 and size 1, four
// bytes go to index 7 and then to 0 to 2.
int Win32Port::CByteQueue::Push(const char* data, int count)
{
    const int n = std::clamp(count, 0, GetFree());
    const int capacity = GetCapacity();
    // With a capacity of 0 the modulo would divide by zero.
    int tail = (m_head + m_size) % std::max(capacity, 1);
    for (int done = 0; done < n;) {
        const int run = std::min(n - done, capacity - tail);
        std::memcpy(m_bytes.data() + tail, data + done, static_cast<size_t>(run));
        done += run;
        tail = (tail + run) % capacity;
    }
    m_size += n;
    return n;
}

// Copies from the head without moving it, so a later Peek or Pop sees the same bytes again.
int Win32Port::CByteQueue::Peek(char* out, int count) const
{
    const int n = std::clamp(count, 0, m_size);
    const int capacity = GetCapacity();
    int at = m_head;
    for (int done = 0; done < n;) {
        const int run = std::min(n - done, capacity - at);
        std::memcpy(out + done, m_bytes.data() + at, static_cast<size_t>(run));
        done += run;
        at = (at + run) % capacity;
    }
    return n;
}

int Win32Port::CByteQueue::Pop(char* out, int count)
{
    const int n = Peek(out, count);
    // Also keeps the modulo away from a queue of capacity 0, from which nothing can be taken.
    if (n > 0) {
        m_head = (m_head + n) % GetCapacity();
        m_size -= n;
    }
    // An empty queue starts again at index 0, so the next block lies in one piece.
    if (m_size == 0)
        m_head = 0;
    return n;
}

// --- opening and closing --------------------------------------------------------------------

Win32Port::Win32Port(const char* name, int txCapacity, int rxCapacity, int driverTxSize, int driverRxSize,
                     LONG baud, int parity, int wordLength, int stopBits, int dtr, int rts, int xonXoff,
                     int rtsCts, int dtrDsr)
    : Win32Port(DeferredStart{}, name, txCapacity, rxCapacity, driverTxSize, driverRxSize, baud, parity,
                wordLength, stopBits, dtr, rts, xonXoff, rtsCts, dtrDsr)
{
    // The delegated constructor has opened the port by now; if that failed, no thread is started.
    StartThreads();
}

// Opens the port but leaves the threads to a later StartThreads call, so the caller chooses when
// the hooks begin to run. The two driver buffer sizes are accepted and ignored.
Win32Port::Win32Port(DeferredStart, const char* name, int txCapacity, int rxCapacity, int, int, LONG baud,
                     int parity, int wordLength, int stopBits, int dtr, int rts, int xonXoff, int rtsCts,
                     int dtrDsr)
    : m_baseStatusLines(kBaseStatusLines), m_output(txCapacity), m_input(rxCapacity)
{
    m_statusLineCount = kStatusLines;
    Open(name != nullptr ? name : "", baud, parity, wordLength, stopBits, dtr, rts, xonXoff, rtsCts, dtrDsr);
}

Win32Port::~Win32Port()
{
    // The threads use m_device without a lock, so they must be joined before it goes.
    StopThreads();
    m_device.reset();
}

void Win32Port::Open(const char* name, LONG baud, int parity, int wordLength, int stopBits, int dtr, int rts,
                     int xonXoff, int rtsCts, int dtrDsr)
{
    m_status = 0;
    m_byteCount = 0;
    m_elapsedTime = 0;
    m_portNumber = PortNumberOfName(name);

    int error = 0;
    m_device = OpenSerialDevice(DevicePathOfName(name, m_portNumber), &error);
    if (!m_device) {
        // The system's error number is kept beside the status, which tells only a few causes
        // apart.
        m_dwWindowsError = static_cast<DWORD>(error);
        m_status = StatusOfErrno(error);
        return;
    }

    m_errors = 0;
    m_breakDuration = 0;
    termios line{};
    // The settings start from what the device has now, with -1 in place of modem lines that cannot
    // be read.
    if (m_device->GetLine(&line) == 0) {
        int bits = 0;
        m_line.FromTermios(line, m_device->GetModemLines(&bits) == 0 ? bits : -1);
    }
    m_current = m_line.ToPortSettings();
    m_saved = m_current;

    // Line errors are the counters' growth from here on.
    SerialErrorCounts counts;
    // A driver without counters switches CollectLineErrors off for this port.
    m_hasCounters = m_device->GetErrorCounts(&counts) == 0;
    m_countersSeen[0] = counts.frame;
    m_countersSeen[1] = counts.overrun;
    m_countersSeen[2] = counts.parity;
    m_countersSeen[3] = counts.brk;
    m_countersSeen[4] = counts.bufOverrun;

    // The first call lays down the defaults, DTR and RTS on and all flow control off; the second
    // puts the caller's values over them. A -1 leaves a value as it is, so a baud rate of -1 keeps
    // the device's own.
    m_current.Set(-1, -1, -1, -1, TRUE, TRUE, FALSE, FALSE, FALSE);
    m_current.Set(baud, parity, wordLength, stopBits, dtr, rts, xonXoff, rtsCts, dtrDsr);
    const int status = WriteSettings();
    // Any status other than 0 gives the device up, a request for DTR/DSR flow control included,
    // and StartThreads then does nothing.
    if (status != 0) {
        m_status = status;
        m_device.reset();
    }
}

void Win32Port::StartThreads()
{
    // A second call while the input thread exists changes nothing.
    if (m_status.load() != 0 || !m_device || m_inputThread.joinable())
        return;
    m_stopping = false;
    m_inputThread = std::thread(&Win32Port::InputThread, this);
    m_outputThread = std::thread(&Win32Port::OutputThread, this);
}

void Win32Port::StopThreads()
{
    if (!m_inputThread.joinable() && !m_outputThread.joinable())
        return;
    // The flag is set before the event, so a thread woken by m_stop finds it true. The event is
    // not reset here and reaches both threads, also in the waits inside Send and HoldBreak.
    m_stopping = true;
    m_stop.Set();
    if (m_outputThread.joinable())
        m_outputThread.join();
    if (m_inputThread.joinable())
        m_inputThread.join();
}

// Brings m_current to the device. A DTR/DSR request is dropped and remembered, so the other
// settings still take effect and the caller learns of it from the result. Returns
// kPortSetupFailure without a device and kSystemError when the driver refuses.
int Win32Port::WriteSettings()
{
    int unsupported = 0;
    if (m_current.dtrDsr) {
        m_current.dtrDsr = FALSE;
        unsupported = kDtrDsrNotSupported;
    }
    int status = m_line.Apply(m_current);
    if (unsupported != 0)
        status = unsupported;
    if (!m_device)
        return kPortSetupFailure;

    termios line{};
    // The driver's present settings are read and altered, so whatever m_line does not cover stays
    // as it was.
    int rc = m_device->GetLine(&line);
    // Negated to match the device calls, which report failure as a negative error number.
    if (rc == 0)
        rc = -m_line.ToTermios(&line);
    if (rc == 0)
        rc = m_device->SetLine(line);
    if (rc < 0) {
        m_dwWindowsError = static_cast<DWORD>(-rc);
        return kSystemError;
    }

    // Lines under handshake belong to the driver. Drivers without modem lines (pseudo-terminals)
    // refuse this, which changes nothing.
    int setBits = 0;
    int clearBits = 0;
    if (m_line.GetDtrControl() == CSerialSettings::kControlEnable)
        setBits |= TIOCM_DTR;
    else if (m_line.GetDtrControl() == CSerialSettings::kControlDisable)
        clearBits |= TIOCM_DTR;
    if (m_line.GetRtsControl() == CSerialSettings::kControlEnable)
        setBits |= TIOCM_RTS;
    else if (m_line.GetRtsControl() == CSerialSettings::kControlDisable)
        clearBits |= TIOCM_RTS;
    m_device->SetModemLines(setBits, clearBits);
    return status;
}

// --- the queues -----------------------------------------------------------------------------

void Win32Port::SignalRoom()
{
    if (m_waitingForRoom.load())
        m_roomToReceive.Set();
}

// Takes what is queued without waiting. The buffer needs count + 1 bytes for the terminator.
// Asking for 10 with 4 queued copies 4, sets buffer[4] to zero and m_byteCount to 4, and returns
// kTimeout.
int Win32Port::ReadBlock(char* buffer, int count)
{
    if (m_status.load() < 0)
        return m_status.load();
    count = std::max(count, 0);
    int taken;
    {
        std::lock_guard lock(m_inputLock);
        taken = m_input.Pop(buffer, count);
    }
    buffer[taken] = '\0';
    m_byteCount = static_cast<unsigned>(taken);
    // Taking bytes may have made the room that the input thread is waiting for.
    SignalRoom();
    return taken < count ? kTimeout : 0;
}

// Queues what fits and returns at once. On kTimeout m_byteCount tells how many bytes were
// accepted, and the caller has to offer the rest again.
int Win32Port::WriteBlock(const char* buffer, int count)
{
    if (m_status.load() < 0)
        return m_status.load();
    count = std::max(count, 0);
    int queued;
    {
        std::lock_guard lock(m_outputLock);
        queued = m_output.Push(buffer, count);
    }
    m_byteCount = static_cast<unsigned>(queued);
    m_dataToSend.Set();
    return queued < count ? kTimeout : 0;
}

int Win32Port::ReadChar()
{
    if (m_status.load() < 0)
        return m_status.load();
    char c = 0;
    int taken;
    {
        std::lock_guard lock(m_inputLock);
        taken = m_input.Pop(&c, 1);
    }
    SignalRoom();
    // Widened through unsigned char, so the byte 0xFF comes back as 255 and stays apart from the
    // negative status codes.
    return taken == 1 ? static_cast<int>(static_cast<unsigned char>(c)) : static_cast<int>(kTimeout);
}

int Win32Port::WriteChar(int c)
{
    if (m_status.load() < 0)
        return m_status.load();
    const char byte = static_cast<char>(c);
    int queued;
    {
        std::lock_guard lock(m_outputLock);
        queued = m_output.Push(&byte, 1);
    }
    m_dataToSend.Set();
    return queued == 1 ? 0 : kTimeout;
}

// Like ReadBlock, but the bytes stay queued, so no room is signalled. Returns 0 even when fewer
// than count were there; m_byteCount has the number. This buffer needs count + 1 bytes too.
int Win32Port::PeekBlock(char* buffer, int count)
{
    if (m_status.load() < 0)
        return m_status.load();
    int copied;
    {
        std::lock_guard lock(m_inputLock);
        copied = m_input.Peek(buffer, std::max(count, 0));
    }
    buffer[copied] = '\0';
    m_byteCount = static_cast<unsigned>(copied);
    return 0;
}

int Win32Port::GetTxFree()
{
    std::lock_guard lock(m_outputLock);
    return std::max(m_output.GetFree(), 0);
}

int Win32Port::GetRxUsed()
{
    std::lock_guard lock(m_inputLock);
    return m_input.GetSize();
}

int Win32Port::GetRxFree()
{
    std::lock_guard lock(m_inputLock);
    return std::max(m_input.GetFree(), 0);
}

int Win32Port::GetTxUsed()
{
    std::lock_guard lock(m_outputLock);
    return m_output.GetSize();
}

// Counts the queue and the part of the current chunk not yet given to the driver. With 700 bytes
// queued, a chunk of 500 taken and 120 of it written, that is 200 + 380 = 580. Send sets m_writing
// under the same lock as it takes the chunk, so the chunk is not missed in between.
int Win32Port::GetTxPending()
{
    std::lock_guard lock(m_outputLock);
    return m_output.GetSize() + m_writing.load();
}

// Waits until the queue, the chunk being written and the driver's buffer are empty, or until maxMs
// has passed. With maxMs of 0 or less it looks once. Returns 0, kTimeout, or the negative status
// of a failed port.
int Win32Port::DrainTx(int maxMs)
{
    const SteadyClock::time_point start = SteadyClock::now();
    const SteadyClock::time_point end = start + std::chrono::milliseconds(std::max(maxMs, 0));
    // From here on TellDrain sets m_txMoved; without the flag it stays silent.
    m_draining = true;
    // Stays the answer both when the time runs out and when no output thread exists.
    int result = kTimeout;
    for (;;) {
        // Reset before the look, so progress after it wakes the wait below.
        m_txMoved.Reset();
        if (m_status.load() < 0) {
            result = m_status.load();
            break;
        }
        int input = 0;
        int output = 0;
        // A driver that cannot tell its counts is taken to hold nothing, since waiting on it could
        // not end otherwise.
        const bool driverHolds = m_device && m_device->GetQueueCounts(&input, &output) == 0 && output > 0;
        const bool queued = GetTxPending() > 0;
        if (!queued && !driverHolds) {
            result = 0;
            break;
        }
        // Without the output thread nothing moves the queue.
        if (queued && !m_outputThread.joinable())
            break;
        // The whole time, to the end: a wait cut to whole milliseconds would give up early.
        const SteadyClock::duration remaining = end - SteadyClock::now();
        if (remaining <= SteadyClock::duration::zero())
            break;
        // Rounded up: with 0.4 ms left the poll waits 1 ms, where 0 would make the loop spin.
        const long long left = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        pollfd moved{m_txMoved.GetDescriptor(), POLLIN, 0};
        // While bytes are queued, Send reports progress through m_txMoved and the wait may use all
        // the time left. With only the driver's buffer to empty, the wait ends after kDrainLookMs
        // at the latest.
        poll(&moved, 1, static_cast<int>(queued ? left : std::min<long long>(left, kDrainLookMs)));
    }
    m_draining = false;
    // Each way out of the loop passes here, so the observer hears of failures and timeouts as
    // well.
    if (m_drainObserver) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
        m_drainObserver({static_cast<int>(waited), result});
    }
    return result;
}

void Win32Port::LimitOutput(int bytes)
{
    {
        std::lock_guard lock(m_outputLock);
        // A negative value lifts the limit, 0 holds the output, and a positive one is used up by
        // Send: 600 lets chunks of 500 and 100 go, and the rest of the queue then stays.
        m_outputAllowance = bytes;
    }
    // Bytes held under the old limit move only if the output thread looks again.
    m_dataToSend.Set();
}

int Win32Port::PurgeRx()
{
    if (m_status.load() < 0)
        return m_status.load();
    {
        std::lock_guard lock(m_inputLock);
        m_input.Clear();
    }
    if (m_device)
        m_device->Purge(true, false);
    // The input thread may be waiting because the queue was full.
    SignalRoom();
    return 0;
}

// Drops the output queue and what the driver has not sent. A chunk that Send has already taken out
// belongs to neither and still goes to the device.
int Win32Port::PurgeTx()
{
    if (m_status.load() < 0)
        return m_status.load();
    {
        std::lock_guard lock(m_outputLock);
        m_output.Clear();
    }
    if (m_device)
        m_device->Purge(false, true);
    return 0;
}

// --- line settings and line state -----------------------------------------------------------

int Win32Port::SetLineFormat(LONG baud, int parity, int wordLength, int stopBits)
{
    // The five -1 values leave the control lines and the flow control as they are.
    m_current.Set(baud, parity, wordLength, stopBits, -1, -1, -1, -1, -1);
    return WriteSettings();
}

// With -1 this only asks. Other values are written to the device first. The result is the setting
// in force, 0 or 1, or a negative code.
int Win32Port::SetXonXoffFlow(int on)
{
    if (m_status.load() < 0)
        return m_status.load();
    if (on != -1) {
        m_current.xonXoff = on != 0;
        const int result = WriteSettings();
        if (result < 0)
            return result;
    }
    return m_current.xonXoff;
}

int Win32Port::SetRtsCtsFlow(int on)
{
    if (m_status.load() < 0)
        return m_status.load();
    if (on != -1) {
        m_current.rtsCts = on != 0;
        const int result = WriteSettings();
        if (result < 0)
            return result;
    }
    return m_current.rtsCts;
}

int Win32Port::SetDtrDsrFlow(int on)
{
    if (m_status.load() < 0)
        return m_status.load();
    if (on != -1) {
        // Refused before anything changes, so the current flow control stays in force.
        if (on != 0)
            return kDtrDsrNotSupported;
        m_current.dtrDsr = FALSE;
        const int result = WriteSettings();
        if (result < 0)
            return result;
    }
    return m_current.dtrDsr;
}

int Win32Port::SetDtrLine(int on)
{
    if (m_status.load() < 0)
        return m_status.load();
    if (on != -1) {
        // Under handshake the driver moves this line itself, so a fixed level cannot be set.
        if (m_current.dtrDsr)
            return kHandshakeLineInUse;
        m_current.dtr = on != 0;
        const int result = WriteSettings();
        if (result < 0)
            return result;
    }
    return m_current.dtr;
}

int Win32Port::SetRtsLine(int on)
{
    if (m_status.load() < 0)
        return m_status.load();
    if (on != -1) {
        // The same rule as for DTR, here with RTS/CTS flow control.
        if (m_current.rtsCts)
            return kHandshakeLineInUse;
        m_current.rts = on != 0;
        const int result = WriteSettings();
        if (result < 0)
            return result;
    }
    return m_current.rts;
}

// Answers from the status the input thread stored last, as the three queries below do. The device
// is not asked, so the answer can lag by about one input poll.
int Win32Port::GetCdLine()
{
    return (m_modemStatus.load() & kModemRlsd) ? 1 : 0;
}

int Win32Port::GetRiLine()
{
    return (m_modemStatus.load() & kModemRing) ? 1 : 0;
}

int Win32Port::GetCtsLine()
{
    return (m_modemStatus.load() & kModemCts) ? 1 : 0;
}

int Win32Port::GetDsrLine()
{
    return (m_modemStatus.load() & kModemDsr) ? 1 : 0;
}

// Returns whether the bit is set. A clear of 0 or -1 only looks; other values also clear this bit
// and still return its state from before.
int Win32Port::ErrorBit(DWORD bit, int clear)
{
    if (m_status.load() < 0)
        return m_status.load();
    // Read and cleared in one step, so a bit that the input thread sets meanwhile stays.
    const DWORD errors = clear != 0 && clear != -1 ? m_errors.fetch_and(~bit) : m_errors.load();
    return (errors & bit) ? 1 : 0;
}

int Win32Port::GetParityError(int clear)
{
    return ErrorBit(kErrorParity, clear);
}

int Win32Port::GetBreakFlag(int clear)
{
    return ErrorBit(kErrorBreak, clear);
}

int Win32Port::GetFramingError(int clear)
{
    return ErrorBit(kErrorFrame, clear);
}

int Win32Port::GetHwOverrun(int clear)
{
    return ErrorBit(kErrorOverrun, clear);
}

int Win32Port::GetSwOverrun(int clear)
{
    // This bit follows the driver's buffer overrun counter. It says nothing about m_input being
    // full.
    return ErrorBit(kErrorRxOver, clear);
}

// Returns at once; the output thread holds the break. The length is limited to 0 to 1000 ms, so
// 5000 becomes 1000. A second request made before the thread has picked up the first replaces its
// length, and one break results.
int Win32Port::SendBreakSignal(int ms)
{
    m_breakDuration = std::clamp(ms, 0, kMaxBreakMs);
    m_breakRequest.Set();
    return 0;
}

const char* Win32Port::ErrorText(int code)
{
    switch (code) {
    case kHandshakeLineInUse: return "Handshake line is already in use";
    case kPortSetupFailure: return "Failure to set port parameters";
    case kSystemError: return "Check Windows error code in m_dwWindowsError";
    default: break;
    }
    const char* text = RS232::ErrorText(code);
    if (code < 0 && std::strcmp(text, "???") == 0)
        return "Undefined error";
    return text;
}

int Win32Port::OnIdle()
{
    return 0;
}

// Without a buffer it returns the number of lines; otherwise it writes one line and returns 0 or
// kIllegalLineNumber. The buffer must hold kStatusLineSize characters.
int Win32Port::StatusLine(char* buffer, int line)
{
    if (buffer == nullptr)
        return m_statusLineCount;
    if (line < 0 || line >= m_statusLineCount)
        return kIllegalLineNumber;
    if (line < m_baseStatusLines)
        return RS232::StatusLine(buffer, line);

    const CSerialSettings& s = m_line;
    const int size = kStatusLineSize;
    switch (line) {
    case 4:
        std::snprintf(buffer, size, "DCB-> Baud: %6d  fBinary: %1d  fParity: %1d  fOutxCtsFlow: %1d  fOutxDsrFlow: %1d",
                      static_cast<int>(s.GetBaudRate()), s.HasFlag(CSerialSettings::kBinary),
                      s.HasFlag(CSerialSettings::kParityCheck), s.HasFlag(CSerialSettings::kOutxCtsFlow),
                      s.HasFlag(CSerialSettings::kOutxDsrFlow));
        break;
    case 5:
        std::snprintf(buffer, size, "DCB-> fDtrControl: %9s  fDsrSensitivity: %1d  fTXContinueOnXoff: %1d  ",
                      DtrControlName(s.GetDtrControl()), s.HasFlag(CSerialSettings::kDsrSensitivity),
                      s.HasFlag(CSerialSettings::kTxContinueOnXoff));
        break;
    case 6:
        std::snprintf(buffer, size, "DCB-> fOutX: %1d  fInX: %1d  fErrorChar: %1d  fNull: %1d  fRtsControl: %9s",
                      s.HasFlag(CSerialSettings::kOutX), s.HasFlag(CSerialSettings::kInX),
                      s.HasFlag(CSerialSettings::kErrorChar), s.HasFlag(CSerialSettings::kNull),
                      RtsControlName(s.GetRtsControl()));
        break;
    case 7:
        // A parity up to kSpaceParity indexes the letters N, O, E, M and S; the check before it
        // keeps a larger value from reading past them.
        std::snprintf(buffer, size, "DCB-> fAbortOnError: %1d  XonLim: %4d  XoffLim: %4d  ByteSize: %1d  Parity: %1c ",
                      s.HasFlag(CSerialSettings::kAbortOnError), s.GetXonLim(), s.GetXoffLim(), s.GetByteSize(),
                      s.GetParity() <= CSerialSettings::kSpaceParity ? "NOEMS"[s.GetParity()] : '?');
        break;
    case 8:
        std::snprintf(buffer, size, "DCB-> StopBits: %3s  XonChar: %s  XoffChar: %s  ErrorChar: %s  ",
                      StopBitsName(s.GetStopBits()), CharText(s.GetXonChar()).text, CharText(s.GetXoffChar()).text,
                      CharText(s.GetErrorChar()).text);
        break;
    case 9:
        std::snprintf(buffer, size, "DCB-> EofChar: %s  EvtChar: %s  ", CharText(s.GetEofChar()).text,
                      CharText(s.GetEvtChar()).text);
        break;
    case 10:
        // The hold flags have no equivalent here.
        CollectLineErrors();
        std::snprintf(buffer, size, "COMSTAT-> fCtsHold: %1d  fDsrHold: %1d  fRlsHold: %1d  fXoffHold: %1d  fXoffSent: %1d",
                      0, 0, 0, 0, 0);
        break;
    case 11: {
        CollectLineErrors();
        int input = 0;
        int output = 0;
        if (m_device)
            m_device->GetQueueCounts(&input, &output);
        std::snprintf(buffer, size, "COMSTAT-> fEof: %1d  fTxim: %1d  cbInQueue: %5d  cbOutQueue: %5d", 0, 0, input,
                      output);
        break;
    }
    default: {
        // Reads the error bits without clearing them, so printing the line does not take an error
        // away from the getters.
        const DWORD e = m_errors.load();
        std::snprintf(buffer, size, "CE_-> BREAK: %1d  FRAME: %1d  OVERRUN: %1d  RXOVER: %1d  RXPARITY: %1d  TXFULL: %1d",
                      (e & kErrorBreak) != 0, (e & kErrorFrame) != 0, (e & kErrorOverrun) != 0,
                      (e & kErrorRxOver) != 0, (e & kErrorParity) != 0, (e & kErrorTxFull) != 0);
        break;
    }
    }
    return 0;
}

// --- hooks ----------------------------------------------------------------------------------

void Win32Port::OnRxData(int) {}
// Called on the output thread, once at its start and then when Send finds the queue empty.
void Win32Port::OnTxEmpty() {}
void Win32Port::OnParityError() {}
void Win32Port::OnFramingError() {}
void Win32Port::OnHwOverrun() {}
void Win32Port::OnSwOverrun() {}
void Win32Port::OnBreak() {}
// Called when the input thread starts, with the first state of the line; later passes report only
// carrier changes.
void Win32Port::OnCtsChange(int) {}
void Win32Port::OnDsrChange(int) {}
void Win32Port::OnCdChange(int) {}
void Win32Port::OnRiChange(int) {}

// --- the threads ----------------------------------------------------------------------------

void Win32Port::UpdateModemStatus(bool allHooks)
{
    int bits = 0;
    // Both start with the stored status, so a driver that refuses the query shows no change.
    DWORD previous = m_modemStatus.load();
    DWORD status = previous;
    if (m_device->GetModemLines(&bits) == 0) {
        status = ModemStatusOfBits(bits);
        // The exchange returns the old status, which the carrier comparison below needs.
        previous = m_modemStatus.exchange(status);
    }
    if (allHooks) {
        OnCtsChange((status & kModemCts) ? 1 : 0);
        OnDsrChange((status & kModemDsr) ? 1 : 0);
        OnCdChange((status & kModemRlsd) ? 1 : 0);
        OnRiChange(0);
    } else if ((previous ^ status) & kModemRlsd) {
        OnCdChange((status & kModemRlsd) ? 1 : 0);
    }
}

// Turns growth of the driver's counters into error bits and hook calls. A counter that went from 3
// to 7 since the last look sets its bit once and calls its hook once.
void Win32Port::CollectLineErrors()
{
    if (!m_hasCounters || !m_device)
        return;
    SerialErrorCounts counts;
    if (m_device->GetErrorCounts(&counts) != 0)
        return;
    DWORD found = 0;
    if (AdvanceCounter(m_countersSeen[0], counts.frame))
        found |= kErrorFrame;
    if (AdvanceCounter(m_countersSeen[1], counts.overrun))
        found |= kErrorOverrun;
    if (AdvanceCounter(m_countersSeen[2], counts.parity))
        found |= kErrorParity;
    if (AdvanceCounter(m_countersSeen[3], counts.brk))
        found |= kErrorBreak;
    if (AdvanceCounter(m_countersSeen[4], counts.bufOverrun))
        found |= kErrorRxOver;
    if (found == 0)
        return;
    // Set before the hooks run, so a hook that asks GetBreakFlag or its siblings finds the bit.
    m_errors.fetch_or(found);
    if (found & kErrorBreak)
        OnBreak();
    if (found & kErrorFrame)
        OnFramingError();
    if (found & kErrorOverrun)
        OnHwOverrun();
    if (found & kErrorParity)
        OnParityError();
    if (found & kErrorRxOver)
        OnSwOverrun();
}

int Win32Port::TakeRxFree()
{
    // Announced before the look, so a read on the user-interface thread after it always wakes
    // this thread.
    m_waitingForRoom = true;
    int free;
    {
        std::lock_guard lock(m_inputLock);
        // Limited to the thread's buffer: 1000 free bytes give 256.
        free = std::min(std::max(m_input.GetFree(), 0), kMaxRead);
    }
    // The flag stays up only while the queue is full, so reads at other times do not signal the
    // event.
    if (free > 0)
        m_waitingForRoom = false;
    return free;
}

// Each pass looks for room, waits for the device, the stop or new room, moves at most one block
// into the queue, and then checks modem lines and error counters. A full queue leaves the bytes
// with the driver until a reader makes room.
void Win32Port::InputThread()
{
    UpdateModemStatus(true);
    CollectLineErrors();

    char buffer[kMaxRead];
    bool backedOff = false;
    SteadyClock::time_point backOffEnd;
    while (!m_stopping.load()) {
        const int space = TakeRxFree();

        int timeoutMs = kInputPollMs;
        bool probe = false;
        if (backedOff) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(backOffEnd - SteadyClock::now()).count();
            if (left <= 0) {
                // The device has been left alone long enough: look at it once, without waiting.
                backedOff = false;
                // Even this look needs room in the queue, or there would be nowhere to put the
                // bytes.
                probe = space > 0;
            } else {
                timeoutMs = static_cast<int>(left);
            }
        }

        short deviceEvents = 0;
        if (!probe) {
            pollfd fds[3] = {{m_stop.GetDescriptor(), POLLIN, 0}, {m_roomToReceive.GetDescriptor(), POLLIN, 0}, {}};
            nfds_t count = 2;
            // The device is left out while the queue is full or it is backed off. Its pending
            // input or hangup would otherwise end each poll at once and keep the thread spinning.
            if (space > 0 && !backedOff) {
                const SerialPoll input = m_device->GetInputPoll();
                fds[2] = {input.fd, input.events, 0};
                count = 3;
            }
            poll(fds, count, timeoutMs);
            if (m_stopping.load())
                break;
            // Reset before the next pass measures the room, so a read that comes later sets it
            // again.
            if (fds[1].revents != 0)
                m_roomToReceive.Reset();
            if (count == 3)
                deviceEvents = fds[2].revents;
        }

        if (probe || deviceEvents != 0) {
            // Stays true until OnRxData has returned and so covers the time in which bytes have
            // left the driver but are not yet queued.
            m_takingInput.store(true);
            const long got = m_device->Read(buffer, space);
            if (got > 0) {
                {
                    std::lock_guard lock(m_inputLock);
                    // The whole block fits: space came from this queue, and only this thread adds
                    // to it, while readers can just enlarge the room.
                    m_input.Push(buffer, static_cast<int>(got));
                }
                // Called after the lock is released, so an override can call ReadBlock, which
                // takes the same lock.
                OnRxData(static_cast<int>(got));
                m_takingInput.store(false);
            } else {
                m_takingInput.store(false);
                // Nothing to read although the device woke us: a closed peer, a vanished
                // adapter or an error. Looking again at once would only spin.
                const bool nothingYet = (got == -EAGAIN || got == -EINTR) &&
                                        (deviceEvents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
                if (!nothingYet) {
                    // For the next 100 ms the polls cover only the stop and the room event; after
                    // that comes one probing read.
                    backedOff = true;
                    backOffEnd = SteadyClock::now() + std::chrono::milliseconds(kInputPollMs);
                }
            }
        }

        // Modem lines and counters raise no event here. The poll's time limit brings the thread to
        // this point about every 100 ms even on a quiet line.
        UpdateModemStatus(false);
        CollectLineErrors();
        ++m_inputPasses;
    }
}

void Win32Port::OutputThread()
{
    OnTxEmpty();
    for (;;) {
        pollfd fds[3] = {{m_stop.GetDescriptor(), POLLIN, 0},
                         {m_dataToSend.GetDescriptor(), POLLIN, 0},
                         {m_breakRequest.GetDescriptor(), POLLIN, 0}};
        // No time limit: the thread sleeps until a stop, new data or a break request.
        poll(fds, 3, -1);
        if (m_stopping.load())
            break;
        if (fds[2].revents != 0) {
            m_breakRequest.Reset();
            // A break comes before waiting data, and nothing is sent while it lasts.
            HoldBreak();
            if (m_stopping.load())
                break;
        }
        if (fds[1].revents != 0) {
            // Reset before sending, so bytes queued during Send set the event again and are not
            // left behind.
            m_dataToSend.Reset();
            if (!Send())
                break;
        }
    }
    // What the driver still holds would go out after the port is gone. A driver that holds
    // nothing is left alone: what it has handed on (a pseudo-terminal's bytes on their way to
    // the other side) is on the line already.
    int input = 0;
    int output = 0;
    // A driver that cannot tell its counts is purged as well.
    if (m_device->GetQueueCounts(&input, &output) != 0 || output > 0)
        m_device->Purge(false, true);
}

// Empties the output queue into the device chunk by chunk, within the allowance. Returns false
// only when the stop came while the device would take no more; a failed write returns true and
// leaves its mark in m_status.
bool Win32Port::Send()
{
    char chunk[kMaxWrite];
    for (;;) {
        // After a failed write nothing more is sent; the status tells every caller.
        if (m_status.load() < 0)
            return true;
        int size;
        bool held;
        {
            std::lock_guard lock(m_outputLock);
            // An allowance of 0 makes this 0, so nothing is taken.
            const int most = m_outputAllowance < 0 ? kMaxWrite : std::min(kMaxWrite, m_outputAllowance);
            size = m_output.Pop(chunk, most);
            m_writing = size;
            if (m_outputAllowance > 0)
                m_outputAllowance -= size;
            // Bytes remain but none could be taken, so the allowance is used up. The queue is not
            // empty and OnTxEmpty is not due; LimitOutput wakes the thread again.
            held = size == 0 && m_output.GetSize() > 0;
        }
        if (held)
            return true;
        if (size == 0) {
            OnTxEmpty();
            TellDrain();
            return true;
        }
        for (int done = 0; done < size;) {
            // The driver may take only part: after 200 of 500 bytes the next write starts at chunk
            // + 200 with 300 left.
            const long put = m_device->Write(chunk + done, size - done);
            if (put > 0) {
                done += static_cast<int>(put);
                m_writing = size - done;
                TellDrain();
            } else if (put == 0 || put == -EAGAIN || put == -EINTR) {
                const SerialPoll output = m_device->GetOutputPoll();
                pollfd fds[2] = {{m_stop.GetDescriptor(), POLLIN, 0}, {output.fd, output.events, 0}};
                // Waits without a limit for room in the driver; only the stop event ends a wait on
                // a peer that never reads.
                poll(fds, 2, -1);
                if (m_stopping.load()) {
                    // The unsent rest of the chunk is dropped with the port.
                    m_writing = 0;
                    return false;
                }
            } else {
                // The rest of this chunk is lost.
                m_writing = 0;
                // Stored before the status, so whoever sees the failure finds its error number in
                // place.
                m_dwWindowsError = static_cast<DWORD>(-put);
                m_status = StatusOfErrno(static_cast<int>(-put));
                // A waiting DrainTx has to wake to return the failure instead of running out its
                // time.
                TellDrain();
                return true;
            }
        }
    }
}

void Win32Port::TellDrain()
{
    if (m_draining.load())
        m_txMoved.Set();
}

void Win32Port::HoldBreak()
{
    const DWORD duration = static_cast<DWORD>(m_breakDuration.load());
    // Timed from before the line goes into break, so a clock that moves on meanwhile counts.
    const DWORD start = GetTickCount();
    m_device->SetBreak(true);
    for (;;) {
        // Unsigned, so a tick count that wraps does no harm: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const DWORD elapsed = GetTickCount() - start;
        ++m_breakClockLooks;
        if (elapsed >= duration)
            break;
        pollfd stop{m_stop.GetDescriptor(), POLLIN, 0};
        // Sleeps in steps of at most 10 ms: a break of 25 ms waits about 10, 10 and 5. A stop
        // request ends the sleep early.
        poll(&stop, 1, static_cast<int>(std::min<DWORD>(duration - elapsed, kBreakClockStepMs)));
        if (m_stopping.load())
            break;
    }
    // Also reached on a stop, so the line is not left in break.
    m_device->SetBreak(false);
}
