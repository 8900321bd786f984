/*
 * Simulates a tty inside the test process. CFakeSerialDevice is the test's side and CFakeHandle
 * the opener's; both work on one shared SDeviceState under its mutex, and OpenFake joins them by
 * path through the list g_fakes. Fed bytes go from chunks to Read, and Write appends to written,
 * while byte totals and a start time tell how much a paced line has moved by now. After a change
 * to what a read or write would do, UpdateReadiness sets or resets the two poll events, so threads
 * waiting on them wake. CTimerWindow repeats this as time passes.
 */
#include "tests/support/FakeSerialDevice.h"

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/PollEvent.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>

namespace
{
constexpr UINT kPacingTimerMs = 10;
constexpr UINT_PTR kPacingTimerId = 1;
} // namespace

// Shared by the test's object, its timer and an open handle, so a handle that outlives the fake
// still has a valid state. The mutex guards what changes after construction; path and notify are
// set before the state enters g_fakes and are read without it. The byte totals keep rxConsumed <=
// Released <= rxFed and Sent <= txAccepted.
struct CFakeSerialDevice::SDeviceState
{
    std::string path;
    HWND notify = nullptr;

    mutable std::mutex mutex;
    int openError = 0;
    bool open = false;
    int openCount = 0;

    // Input: chunks not read yet; fed and consumed byte counts; the pacing of the arrivals.
    std::deque<std::string> chunks;
    size_t frontOffset = 0;
    int64_t rxFed = 0;
    int64_t rxConsumed = 0;
    int64_t rxBase = 0;
    DWORD rxStart = 0;
    // Makes the input readable without any byte, so the reader wakes and can look at counters or
    // modem lines; the next Read clears it.
    bool kick = false;
    bool vanished = false;
    bool hungUp = false;

    // Output: accepted bytes and the pacing of their departure.
    bool holdOutput = false;
    int64_t txAccepted = 0;
    int64_t txBase = 0;
    DWORD txStart = 0;
    std::string written;
    int writeCalls = 0;
    int blockedWrites = 0;

    int64_t rate = 0;   // bytes per second, 0 unpaced

    bool countersSupported = true;
    SerialErrorCounts counts;
    int modemLines = 0;
    int drivenLines = 0;
    termios line{};
    int setLineCount = 0;

    std::vector<SRead> reads;
    std::vector<SBreak> breaks;
    std::vector<SPurge> purges;

    CPollEvent inputReady;
    CPollEvent outputReady;

    // At 960 bytes per second, 50 ms after rxStart, 960 * 50 / 1000 = 48 bytes have arrived beyond
    // rxBase, but never more than were fed. The unsigned difference stays right when the tick
    // count wraps to 0 in between.
    int64_t Released(DWORD now) const
    {
        if (rate == 0)
            return rxFed;
        return std::min(rxFed, rxBase + static_cast<int64_t>(static_cast<DWORD>(now - rxStart)) * rate / 1000);
    }

    int64_t Sent(DWORD now) const
    {
        if (rate == 0)
            return txAccepted;
        return std::min(txAccepted, txBase + static_cast<int64_t>(static_cast<DWORD>(now - txStart)) * rate / 1000);
    }

    // The paced line takes bytes as fast as it sends them, one timer step ahead.
    int64_t TxRoom(DWORD now) const
    {
        if (rate == 0)
            return INT64_MAX;
        // At 960 bytes per second an idle line has room for 960 * 10 / 1000 = 9 bytes; once they
        // are accepted the room is 0 until more time has passed.
        return txBase + static_cast<int64_t>(static_cast<DWORD>(now + kPacingTimerMs - txStart)) * rate / 1000 -
               txAccepted;
    }

    // The descriptors tell the truth about what a read or write would do now. Mutex held.
    void UpdateReadiness()
    {
        const DWORD now = GetTickCount();
        // Failure and hang-up count as readable, since a waiting reader must wake to get its -EIO
        // or 0.
        if (vanished || hungUp || kick || Released(now) > rxConsumed)
            inputReady.Set();
        else
            inputReady.Reset();
        if (vanished || (!holdOutput && TxRoom(now) > 0))
            outputReady.Set();
        else
            outputReady.Reset();
    }

    void Notify() const
    {
        if (notify != nullptr)
            PostMessage(notify, WM_NULL, 0, 0);
    }
};

namespace
{
using SDeviceState = CFakeSerialDevice::SDeviceState;

// Guards g_fakes and is never held together with a state's mutex, so the two cannot deadlock. The
// list holds weak pointers and does not keep a state alive.
std::mutex g_fakesLock;
std::vector<std::weak_ptr<SDeviceState>> g_fakes;

class CFakeHandle final : public CSerialDevice
{
public:
    explicit CFakeHandle(std::shared_ptr<SDeviceState> state) : m_state(std::move(state)) {}

    ~CFakeHandle() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = false;
    }

    int GetLine(termios* line) override
    {
        std::lock_guard lock(m_state->mutex);
        *line = m_state->line;
        return 0;
    }

    int SetLine(const termios& line) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->vanished)
            return -EIO;
        m_state->line = line;
        ++m_state->setLineCount;
        return 0;
    }

    int GetModemLines(int* bits) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->vanished)
            return -EIO;
        *bits = m_state->modemLines | m_state->drivenLines;
        return 0;
    }

    int SetModemLines(int setBits, int clearBits) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->vanished)
            return -EIO;
        // Clearing comes after setting, so a bit in both arguments ends cleared, and the mask
        // keeps only DTR and RTS.
        m_state->drivenLines = (m_state->drivenLines | setBits) & ~clearBits & (TIOCM_DTR | TIOCM_RTS);
        return 0;
    }

    int GetErrorCounts(SerialErrorCounts* counts) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->vanished)
            return -EIO;
        if (!m_state->countersSupported)
            return -ENOTTY;
        *counts = m_state->counts;
        return 0;
    }

    int GetQueueCounts(int* input, int* output) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->vanished)
            return -EIO;
        const DWORD now = GetTickCount();
        *input = static_cast<int>(m_state->Released(now) - m_state->rxConsumed);
        *output = static_cast<int>(m_state->txAccepted - m_state->Sent(now));
        return 0;
    }

    int Purge(bool input, bool output) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->purges.push_back({input, output});
            const DWORD now = GetTickCount();
            if (input) {
                // What has arrived is dropped; what is still on its way comes later.
                int64_t drop = m_state->Released(now) - m_state->rxConsumed;
                // With two chunks of 4 bytes and 6 arrived, the first turn drops 4 and pops the
                // chunk, the second drops 2 and leaves frontOffset at 2. rxConsumed grows with
                // each drop, as if the bytes had been read.
                while (drop > 0 && !m_state->chunks.empty()) {
                    std::string& front = m_state->chunks.front();
                    const int64_t inFront = static_cast<int64_t>(front.size() - m_state->frontOffset);
                    const int64_t n = std::min(drop, inFront);
                    m_state->frontOffset += static_cast<size_t>(n);
                    m_state->rxConsumed += n;
                    drop -= n;
                    if (m_state->frontOffset == front.size()) {
                        m_state->chunks.pop_front();
                        m_state->frontOffset = 0;
                    }
                }
            }
            // Accepted bytes not yet sent are taken back from the count only; written still holds
            // them.
            if (output)
                m_state->txAccepted = m_state->Sent(now);
            m_state->UpdateReadiness();
        }
        m_state->Notify();
        return 0;
    }

    int SetBreak(bool on) override
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->vanished)
                return -EIO;
            m_state->breaks.push_back({on, GetTickCount()});
        }
        m_state->Notify();
        return 0;
    }

    // Never blocks: it gives arrived bytes of the front chunk, -EAGAIN when none have arrived, 0
    // after a hang-up and -EIO once vanished. Bytes that arrived before a hang-up are still
    // delivered first.
    long Read(void* buffer, long count) override
    {
        long got;
        {
            std::lock_guard lock(m_state->mutex);
            SDeviceState& s = *m_state;
            s.kick = false;
            if (s.vanished) {
                got = -EIO;
            } else {
                const int64_t available = s.Released(GetTickCount()) - s.rxConsumed;
                got = 0;
                if (available > 0 && !s.chunks.empty()) {
                    const std::string& front = s.chunks.front();
                    // Asked for 100 with 48 arrived and 30 left in the front chunk, this gives 30;
                    // the other 18 need a further Read.
                    got = static_cast<long>(std::min<int64_t>(
                        {static_cast<int64_t>(count), available, static_cast<int64_t>(front.size() - s.frontOffset)}));
                    std::memcpy(buffer, front.data() + s.frontOffset, static_cast<size_t>(got));
                    s.frontOffset += static_cast<size_t>(got);
                    s.rxConsumed += got;
                    if (s.frontOffset == front.size()) {
                        s.chunks.pop_front();
                        s.frontOffset = 0;
                    }
                } else if (!s.hungUp) {
                    got = -EAGAIN;
                }
            }
            s.reads.push_back({count, got, std::chrono::steady_clock::now()});
            s.UpdateReadiness();
        }
        m_state->Notify();
        return got;
    }

    long Write(const void* buffer, long count) override
    {
        long put;
        {
            std::lock_guard lock(m_state->mutex);
            SDeviceState& s = *m_state;
            const DWORD now = GetTickCount();
            if (s.vanished) {
                put = -EIO;
            } else if (s.holdOutput) {
                put = -EAGAIN;
            } else {
                // A line that has sent everything starts its clock afresh; otherwise the idle time
                // would count as room and a whole burst would be accepted at once.
                if (s.rate != 0 && s.Sent(now) >= s.txAccepted) {
                    s.txBase = s.txAccepted;
                    s.txStart = now;
                }
                put = static_cast<long>(std::min<int64_t>(count, s.TxRoom(now)));
                if (put <= 0)
                    put = -EAGAIN;
            }
            if (put > 0) {
                s.written.append(static_cast<const char*>(buffer), static_cast<size_t>(put));
                s.txAccepted += put;
                ++s.writeCalls;
            } else if (put == -EAGAIN) {
                ++s.blockedWrites;
            }
            s.UpdateReadiness();
        }
        m_state->Notify();
        return put;
    }

    // Both events are polled with POLLIN, the output one too, because it is the event's descriptor
    // that becomes readable, not a line that becomes writable.
    SerialPoll GetInputPoll() const override { return {m_state->inputReady.GetDescriptor(), POLLIN}; }
    SerialPoll GetOutputPoll() const override { return {m_state->outputReady.GetDescriptor(), POLLIN}; }

private:
    std::shared_ptr<SDeviceState> m_state;
};

// The hook for opening a device while a fake lives. Null with error untouched means that the path
// is no fake's; a fake that refuses sets error.
std::unique_ptr<CSerialDevice> OpenFake(const char* path, int* error)
{
    std::shared_ptr<SDeviceState> state;
    {
        std::lock_guard lock(g_fakesLock);
        // The loop goes on after a match, so of two fakes with one path the later made wins. The
        // pointer taken by lock keeps the state alive once g_fakesLock is released.
        for (const std::weak_ptr<SDeviceState>& weak : g_fakes) {
            std::shared_ptr<SDeviceState> candidate = weak.lock();
            if (candidate && candidate->path == path)
                state = candidate;
        }
    }
    if (!state)
        return nullptr;     // a real device
    std::lock_guard lock(state->mutex);
    if (state->openError != 0) {
        *error = state->openError;
        return nullptr;
    }
    if (state->open) {
        *error = EBUSY;
        return nullptr;
    }
    state->open = true;
    ++state->openCount;
    state->UpdateReadiness();
    return std::make_unique<CFakeHandle>(state);
}
} // namespace

// Moves paced bytes on as the platform clock runs.
class CFakeSerialDevice::CTimerWindow : public CWnd
{
public:
    // Time alone moves paced bytes on: without the timer nothing would set the events as bytes
    // fall due, unless the test called Refresh, and a waiting port thread would sleep on.
    explicit CTimerWindow(std::shared_ptr<SDeviceState> state) : m_state(std::move(state))
    {
        if (!Create(nullptr, "FakeSerialDevice", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0) ||
            SetTimer(kPacingTimerId, kPacingTimerMs) == 0)
            ADD_FAILURE() << "the fake serial device has no pacing timer";
    }

    ~CTimerWindow() override { DestroyWindow(); }

protected:
    void OnTimer(UINT_PTR) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->UpdateReadiness();
    }

private:
    std::shared_ptr<SDeviceState> m_state;
};

// The main window is looked up once, here; with none yet, notify stays null and Notify posts
// nothing. The state is complete before it is listed and the hook set, since another thread could
// open it at once.
CFakeSerialDevice::CFakeSerialDevice(const char* path) : m_state(std::make_shared<SDeviceState>())
{
    m_state->path = path;
    if (CWnd* main = GetMainWnd())
        m_state->notify = main->GetSafeHwnd();
    // A raw 38400 8N1 line, as a freshly opened tty might report.
    cfmakeraw(&m_state->line);
    cfsetispeed(&m_state->line, B38400);
    cfsetospeed(&m_state->line, B38400);
    m_state->line.c_cc[VSTART] = 17;
    m_state->line.c_cc[VSTOP] = 19;
    m_state->UpdateReadiness();

    std::lock_guard lock(g_fakesLock);
    g_fakes.push_back(m_state);
    SetSerialDeviceHook(&OpenFake);
}

CFakeSerialDevice::~CFakeSerialDevice()
{
    // The timer goes first, so no tick comes during the removal. The hook is taken out only with
    // the last fake, as others still need it.
    m_timer.reset();
    std::lock_guard lock(g_fakesLock);
    std::erase_if(g_fakes, [this](const std::weak_ptr<SDeviceState>& weak) {
        const std::shared_ptr<SDeviceState> state = weak.lock();
        return !state || state == m_state;
    });
    if (g_fakes.empty())
        SetSerialDeviceHook(nullptr);
}

const std::string& CFakeSerialDevice::GetPath() const
{
    return m_state->path;
}

void CFakeSerialDevice::SetOpenError(int error)
{
    std::lock_guard lock(m_state->mutex);
    m_state->openError = error;
}

bool CFakeSerialDevice::IsOpen() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->open;
}

int CFakeSerialDevice::GetOpenCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->openCount;
}

void CFakeSerialDevice::Feed(const std::string& chunk)
{
    // An empty chunk at the front would make Read return 0, which means a hang-up.
    if (chunk.empty())
        return;
    std::lock_guard lock(m_state->mutex);
    SDeviceState& s = *m_state;
    const DWORD now = GetTickCount();
    // Say 100 bytes have all arrived, the line rests 1 s at 960 bytes per second, then 50 more are
    // fed. Without the new base all 50 would count as arrived at once.
    if (s.rate != 0 && s.Released(now) >= s.rxFed) {
        // The line was idle: these bytes start arriving now.
        s.rxBase = s.rxFed;
        s.rxStart = now;
    }
    s.chunks.push_back(chunk);
    s.rxFed += static_cast<int64_t>(chunk.size());
    s.UpdateReadiness();
}

size_t CFakeSerialDevice::GetInputPending() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<size_t>(m_state->rxFed - m_state->rxConsumed);
}

size_t CFakeSerialDevice::GetInputArrived() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<size_t>(m_state->Released(GetTickCount()) - m_state->rxConsumed);
}

void CFakeSerialDevice::AddErrorCounts(const SerialErrorCounts& increase)
{
    std::lock_guard lock(m_state->mutex);
    SerialErrorCounts& c = m_state->counts;
    c.frame += increase.frame;
    c.overrun += increase.overrun;
    c.parity += increase.parity;
    c.brk += increase.brk;
    c.bufOverrun += increase.bufOverrun;
    m_state->kick = true;
    m_state->UpdateReadiness();
}

void CFakeSerialDevice::SetCountersSupported(bool supported)
{
    std::lock_guard lock(m_state->mutex);
    m_state->countersSupported = supported;
}

void CFakeSerialDevice::SetModemLines(int bits)
{
    std::lock_guard lock(m_state->mutex);
    m_state->modemLines = bits & (TIOCM_CTS | TIOCM_DSR | TIOCM_RI | TIOCM_CD);
    m_state->kick = true;
    m_state->UpdateReadiness();
}

void CFakeSerialDevice::Vanish()
{
    std::lock_guard lock(m_state->mutex);
    // Stays set for good, but OpenFake does not look at it: a test that wants later opens to fail
    // must call SetOpenError too.
    m_state->vanished = true;
    m_state->UpdateReadiness();
}

void CFakeSerialDevice::HangUp()
{
    std::lock_guard lock(m_state->mutex);
    m_state->hungUp = true;
    m_state->UpdateReadiness();
}

void CFakeSerialDevice::SetPacing(LONG baud)
{
    {
        std::lock_guard lock(m_state->mutex);
        SDeviceState& s = *m_state;
        const DWORD now = GetTickCount();
        // What has moved so far stays moved; the new rate counts from now.
        s.rxBase = s.Released(now);
        s.rxStart = now;
        s.txBase = s.Sent(now);
        s.txStart = now;
        // A byte takes ten bits on an 8N1 line, so 9600 gives 960. Both bases are worked out with
        // the old rate, so the rate must change after them. A baud from 1 to 9 gives 0, unpaced.
        s.rate = baud > 0 ? baud / 10 : 0;
        s.UpdateReadiness();
    }
    if (baud > 0 && !m_timer)
        m_timer = std::make_unique<CTimerWindow>(m_state);
    else if (baud <= 0)
        m_timer.reset();
}

void CFakeSerialDevice::Refresh()
{
    std::lock_guard lock(m_state->mutex);
    m_state->UpdateReadiness();
}

void CFakeSerialDevice::HoldOutput(bool hold)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holdOutput = hold;
    m_state->UpdateReadiness();
}

std::string CFakeSerialDevice::GetWritten() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->written;
}

std::string CFakeSerialDevice::TakeWritten()
{
    std::lock_guard lock(m_state->mutex);
    std::string written;
    // Swapped out in one step under the lock, so bytes written meanwhile land either in this
    // result or in the next one, never in both or neither.
    written.swap(m_state->written);
    return written;
}

int CFakeSerialDevice::GetWriteCalls() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->writeCalls;
}

int CFakeSerialDevice::GetBlockedWrites() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->blockedWrites;
}

std::vector<CFakeSerialDevice::SRead> CFakeSerialDevice::GetReads() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->reads;
}

std::vector<CFakeSerialDevice::SBreak> CFakeSerialDevice::GetBreaks() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->breaks;
}

std::vector<CFakeSerialDevice::SPurge> CFakeSerialDevice::GetPurges() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->purges;
}

void CFakeSerialDevice::SetLine(const termios& line)
{
    std::lock_guard lock(m_state->mutex);
    // Not counted in setLineCount, which tells only what the port set through its handle.
    m_state->line = line;
}

termios CFakeSerialDevice::GetLine() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->line;
}

int CFakeSerialDevice::GetSetLineCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->setLineCount;
}

int CFakeSerialDevice::GetDrivenLines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->drivenLines;
}
