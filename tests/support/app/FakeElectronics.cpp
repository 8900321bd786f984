/*
 * Plays the electronics at the far end of the host's serial line, over a fake device or a pty.
 * Service takes the bytes the host wrote, Parse cuts them into frames and single control bytes,
 * and OnHostMessage picks an answer from the rules of the current mode. Queue gives the answer's
 * steps their due times on the platform clock, SendDue puts the due ones on the line, and ArmTimer
 * has a timer call Service for what is left. RunUntil and Settle limit their waiting by real time
 * instead, so they end even when the platform clock stands still.
 */
#include "tests/support/app/FakeElectronics.h"

#include "comm/ST9Device.h"
#include "comm/SerialNotifyPort.h"
#include "comm/SerialTransport.h"
#include "comm/WireFormat.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kPacingTickMs = 10;

using SteadyClock = std::chrono::steady_clock;

// Platform-clock times compared across a wrap.
bool NotAfter(DWORD a, DWORD b)
{
    // The signed difference holds across the wrap while the times lie less than 2^31 ms apart:
    // 0xFFFFFFF0 against 0x10 gives -32, so the first is the earlier one.
    return static_cast<int32_t>(a - b) <= 0;
}

DWORD Later(DWORD a, DWORD b)
{
    return NotAfter(a, b) ? b : a;
}

std::string BinaryData(int mask, int samples, const std::vector<SHORT>& values, WORD trailer)
{
    // One 16-bit value per sample for each set bit in the low eight bits of the mask: mask 0x05
    // with 100 samples makes 200 values, 400 bytes and the 2 of the trailer. A negative sample
    // count leaves the trailer alone.
    const int count = std::popcount(static_cast<unsigned>(mask & 0xFF)) * std::max(samples, 0);
    std::string data;
    data.reserve(static_cast<size_t>(count) * 2 + 2);
    for (int i = 0; i < count; ++i) {
        // A short list of values repeats from its start until the count is reached; an empty one
        // gives zeros.
        const WORD v = values.empty() ? 0 : static_cast<WORD>(values[static_cast<size_t>(i) % values.size()]);
        // Low byte first, as for the trailer.
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
    }
    data += static_cast<char>(trailer & 0xFF);
    data += static_cast<char>(trailer >> 8);
    return data;
}

std::string Hex(BYTE b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Answers

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::After(DWORD ms)
{
    // Delays add up until the next step takes them: After(10).After(5) puts 15 ms before it. A
    // delay with no step behind it has no effect, since Queue reads the steps alone.
    m_nextDelay += ms;
    return *this;
}

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Add(std::string bytes)
{
    SStep step;
    step.delayMs = m_nextDelay;
    step.bytes = std::move(bytes);
    m_steps.push_back(std::move(step));
    m_nextDelay = 0;
    return *this;
}

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Raw(const std::string& bytes) { return Add(bytes); }
CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Text(const std::string& payload) { return Add(TextPacket(payload)); }
CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::BadText(const std::string& payload) { return Add(BadTextPacket(payload)); }
CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Done() { return Text(">"); }
CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Busy() { return Text("-"); }
CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::FirmwareRequest() { return Text(":"); }

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Value(BYTE code, const std::string& value)
{
    // The code goes in as one raw byte, not as digits: code 65 with "12" gives the payload "=A12".
    return Text(std::string("=") + static_cast<char>(code) + value);
}

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Status(const std::string& text)
{
    return Text("?" + text);
}

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::ScanLine(int direction, int line, int mask, int samples,
                                                               const std::vector<SHORT>& values, WORD trailer)
{
    return Add(ScanLineBlock(direction, line, mask, samples, values, trailer));
}

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::Sweep(int mask, int samples, const std::vector<SHORT>& values,
                                                            WORD trailer)
{
    return Add(SweepBlock(mask, samples, values, trailer));
}

CFakeElectronics::CAnswer& CFakeElectronics::CAnswer::SwitchTo(Mode mode)
{
    // An empty step carries the switch, so it keeps its place in the sending order and takes a
    // delay given by After. SendDue writes nothing for it and records no send time.
    Add(std::string());
    m_steps.back().mode = mode;
    return *this;
}

size_t CFakeElectronics::CAnswer::GetByteCount() const
{
    size_t count = 0;
    for (const SStep& step : m_steps)
        count += step.bytes.size();
    return count;
}

// ---------------------------------------------------------------------------------------------
// Wire bytes

std::string CFakeElectronics::TextPacket(const std::string& payload)
{
    std::string frame(WireFormat::PacketFrameSize(payload.size()), '\0');
    WireFormat::BuildPacketFrame(reinterpret_cast<const BYTE*>(payload.data()), payload.size(),
                                 reinterpret_cast<BYTE*>(frame.data()), frame.size());
    return frame;
}

std::string CFakeElectronics::BadTextPacket(const std::string& payload)
{
    // Changes one bit of the byte before the last, so the length and the framing bytes stay as
    // TextPacket made them.
    std::string frame = TextPacket(payload);
    // Still 0x20..0x9F, so still neither STX nor ETX.
    frame[frame.size() - 2] = static_cast<char>(frame[frame.size() - 2] ^ 0x01);
    return frame;
}

std::string CFakeElectronics::CommandFrame(BYTE code, const std::string& text)
{
    std::string frame(WireFormat::CommandFrameSize(text.size()), '\0');
    WireFormat::BuildCommandFrame(code, reinterpret_cast<const BYTE*>(text.data()), text.size(),
                                  reinterpret_cast<BYTE*>(frame.data()), frame.size());
    return frame;
}

std::string CFakeElectronics::ScanLineBlock(int direction, int line, int mask, int samples,
                                            const std::vector<SHORT>& values, WORD trailer)
{
    // Decimal fields, each closed by a comma: "0,12,3,256," is followed by 2 x 256 values, 1024
    // bytes, and the trailer. No end byte follows, because the values can hold any byte; the
    // length comes from mask and samples.
    const std::string header = std::to_string(direction) + "," + std::to_string(line) + "," + std::to_string(mask) +
                               "," + std::to_string(samples) + ",";
    // Starts from a string so that each + appends a character; two plain chars would be added as
    // numbers.
    return std::string(1, static_cast<char>(WireFormat::STX)) + static_cast<char>(WireFormat::ScanLineBlock) + header +
           BinaryData(mask, samples, values, trailer);
}

std::string CFakeElectronics::SweepBlock(int mask, int samples, const std::vector<SHORT>& values, WORD trailer)
{
    const std::string header = std::to_string(mask) + "," + std::to_string(samples) + ",";
    return std::string(1, static_cast<char>(WireFormat::STX)) + static_cast<char>(WireFormat::SweepBlock) + header +
           BinaryData(mask, samples, values, trailer);
}

// ---------------------------------------------------------------------------------------------
// The electronics

// Sends due steps when the platform clock reaches them.
class CFakeElectronics::CTimerWindow : public CWnd
{
public:
    explicit CTimerWindow(CFakeElectronics& owner) : m_owner(owner)
    {
        if (!Create(nullptr, "FakeElectronics", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0))
            ADD_FAILURE() << "the fake electronics have no timer window";
    }
    ~CTimerWindow() override { DestroyWindow(); }

protected:
    void OnTimer(UINT_PTR id) override
    {
        // Makes the timer a one-shot. The flag is cleared before Service, or its ArmTimer could
        // take the old timer for a running one and return early.
        KillTimer(id);
        m_owner.m_timerArmed = false;
        m_owner.Service();
    }

private:
    CFakeElectronics& m_owner;
};

CFakeElectronics::CFakeElectronics(CFakeSerialDevice& device) : m_device(&device)
{
    Init();
}

CFakeElectronics::CFakeElectronics(CPtyPair& pty) : m_pty(&pty)
{
    // A second descriptor on the host's end, through which LineDrained sees whether the host has
    // read everything. O_NOCTTY keeps the pty from becoming the test's controlling terminal. If
    // the open fails the probe is negative, and LineDrained does without it.
    if (pty.IsOpen())
        m_slaveProbe = open(pty.GetSlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    Init();
}

CFakeElectronics::~CFakeElectronics()
{
    // The timer window goes first, so no timer message reaches an owner that is half destroyed.
    m_timer.reset();
    if (m_slaveProbe >= 0)
        close(m_slaveProbe);
}

void CFakeElectronics::Init()
{
    m_timer = std::make_unique<CTimerWindow>(*this);
    m_tail = GetTickCount();
    // Loader mode answers two commands from the start: 47 with done, 46 with done and then the
    // switch to application mode. On replaces these rules, and ClearRules for the loader mode
    // removes them too.
    m_rules[Loader].standing[47] = CAnswer().Done();
    m_rules[Loader].standing[46] = CAnswer().Done().SwitchTo(Application);
}

CFakeElectronics& CFakeElectronics::On(int code, const CAnswer& answer, Mode mode)
{
    m_rules[mode].standing[code] = answer;
    return *this;
}

CFakeElectronics& CFakeElectronics::Once(int code, const CAnswer& answer, Mode mode)
{
    // Answers for the same code line up: two calls for one code serve its first two commands,
    // after which the standing rule applies.
    m_rules[mode].once[code].push_back(answer);
    return *this;
}

CFakeElectronics& CFakeElectronics::OnAbort(const CAnswer& answer, bool dropPending, Mode mode)
{
    m_rules[mode].abort = answer;
    m_rules[mode].abortDropsPending = dropPending;
    return *this;
}

CFakeElectronics& CFakeElectronics::OnAcknowledge(const CAnswer& answer, Mode mode)
{
    m_rules[mode].acknowledge = answer;
    return *this;
}

void CFakeElectronics::ClearRules(Mode mode)
{
    m_rules[mode] = SRules();
}

void CFakeElectronics::Send(const CAnswer& answer)
{
    // Goes through the same queue as the answers, so it starts behind steps still waiting and
    // cannot cut into them. What is due now leaves at once, without waiting for Service.
    Queue(answer, GetTickCount());
    SendDue();
    ArmTimer();
}

void CFakeElectronics::DropPending()
{
    // Takes away scheduled steps, mode switches among them; bytes already in m_lineOut still go
    // out. Resetting m_tail lets the next answer start now instead of after the dropped ones.
    m_pending.clear();
    m_tail = GetTickCount();
    ArmTimer();
}

size_t CFakeElectronics::GetPendingBytes() const
{
    size_t count = m_lineOut.size();
    for (const SScheduled& s : m_pending)
        count += s.step.bytes.size();
    return count;
}

void CFakeElectronics::SetPacing(LONG baud)
{
    if (m_device) {
        m_device->SetPacing(baud);
        return;
    }
    // What the old rate has released by now goes out before the rate changes.
    FlushPty(GetTickCount());
    // Bytes per second at ten bits a byte: 9600 baud gives 960. Zero means no pacing.
    m_rate = baud > 0 ? baud / 10 : 0;
    m_pacedStart = GetTickCount();
    m_pacedSent = 0;
    ArmTimer();
}

void CFakeElectronics::Vanish()
{
    m_vanished = true;
    if (m_device) {
        m_device->Vanish();
    } else {
        m_pty->CloseMaster();
        if (m_slaveProbe >= 0)
            close(m_slaveProbe);
        // Keeps the destructor from closing the descriptor a second time.
        m_slaveProbe = -1;
    }
    m_lineOut.clear();
}

// --- driving ---------------------------------------------------------------------------------

bool CFakeElectronics::Service()
{
    // A call made while another is at work returns at once, so no bytes are parsed in the middle
    // of a parse.
    if (m_servicing)
        return false;
    m_servicing = true;
    const DWORD now = GetTickCount();
    bool any = false;
    const std::string bytes = TakeHostBytes();
    if (!bytes.empty()) {
        any = true;
        m_rawReceived += bytes;
        Parse(bytes, now);
    }
    // SendDue stands first because || would skip it when bytes had come in.
    any = SendDue() || any;
    ArmTimer();
    m_servicing = false;
    return any;
}

bool CFakeElectronics::RunUntil(const std::function<bool()>& condition, int ms)
{
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Service();
        // Looked at before the deadline, so the condition gets at least one look even with ms at
        // 0. The platform clock is not advanced here.
        if (condition())
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        GetApp()->WaitForMessages(1);
    }
}

bool CFakeElectronics::Settle(int ms)
{
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    bool quietBefore = false;
    // Takes two quiet looks in a row, with messages handled between them, because the host may
    // write again while handling what it just read. Running out of time fails the test.
    while (SteadyClock::now() < deadline) {
        const bool busy = Service();
        const bool quiet = !busy && Quiet();
        if (quiet && quietBefore)
            return true;
        quietBefore = quiet;
        GetApp()->WaitForMessages(1);
    }
    ADD_FAILURE() << "the serial line did not settle within " << ms << " ms";
    return false;
}

void CFakeElectronics::Advance(DWORD ms, DWORD stepMs)
{
    // Work due at the present time is finished before the clock moves.
    Settle();
    // A step of 0 would never use up ms.
    stepMs = std::max<DWORD>(stepMs, 1);
    while (ms > 0) {
        DWORD step = std::min(ms, stepMs);
        // Land on the next step of an answer, so the host handles it at its own time.
        if (!m_pending.empty()) {
            // With 50 ms to go, steps of 20 and one answer step due in 7, the clock moves by 7,
            // 20, 20 and 3. A step due now or overdue is left out: a distance of 0 would stop the
            // loop from getting on.
            const DWORD toDue = m_pending.front().due - GetTickCount();
            if (static_cast<int32_t>(toDue) > 0)
                step = std::min(step, toDue);
        }
        AdvanceClock(step);
        Settle();
        ms -= step;
    }
}

// --- the line --------------------------------------------------------------------------------

std::string CFakeElectronics::TakeHostBytes()
{
    if (m_device) {
        // Paced bytes that have arrived by now wake the host's reader at once.
        m_device->Refresh();
        return m_device->TakeWritten();
    }
    return m_pty->IsOpen() ? m_pty->ReadAvailable() : std::string();
}

void CFakeElectronics::WriteLine(const std::string& bytes, DWORD now)
{
    if (bytes.empty())
        return;
    if (m_device) {
        // The device paces by itself, having been given the rate by SetPacing; m_lineOut serves
        // the pty alone.
        m_device->Feed(bytes);
        return;
    }
    if (!m_pty->IsOpen())
        return;
    if (m_lineOut.empty()) {
        // The line was idle: the rate counts from now.
        m_pacedStart = now;
        m_pacedSent = 0;
    }
    m_lineOut += bytes;
    FlushPty(now);
}

bool CFakeElectronics::FlushPty(DWORD now)
{
    if (!m_pty || m_lineOut.empty() || !m_pty->IsOpen())
        return false;
    size_t allowed = m_lineOut.size();
    if (m_rate > 0) {
        // Counts from the start of the paced run, so rounding does not add up over many calls. At
        // 960 bytes a second, 25 ms release 24 bytes; with 10 already sent, 14 may go now. The
        // DWORD difference stays right across a clock wrap, and the wide product does not
        // overflow.
        const long long released = static_cast<long long>(static_cast<DWORD>(now - m_pacedStart)) * m_rate / 1000;
        allowed = static_cast<size_t>(std::clamp<long long>(released - m_pacedSent, 0,
                                                            static_cast<long long>(m_lineOut.size())));
    }
    if (allowed == 0)
        return false;
    const ssize_t put = write(m_pty->GetMaster(), m_lineOut.data(), allowed);
    if (put <= 0)
        return false;   // the pty is full (EAGAIN): the host has not read yet
    // The write may take fewer bytes than allowed; the rest stays in front for the next call, and
    // the pacing counts just what went.
    m_lineOut.erase(0, static_cast<size_t>(put));
    m_pacedSent += put;
    return true;
}

bool CFakeElectronics::LineDrained() const
{
    // Due steps are sent by Service; what is left is due later, or paced bytes not released yet.
    if (!m_pending.empty() && NotAfter(m_pending.front().due, GetTickCount()))
        return false;
    if (m_pty) {
        if (!m_pty->IsOpen())
            return true;
        // Without pacing, bytes left here mean a full pty, which the host has yet to read. Paced
        // bytes do not count as unfinished, since they wait for the platform clock, which Settle
        // does not move.
        if (m_rate == 0 && !m_lineOut.empty())
            return false;
        return m_slaveProbe < 0 || CPtyPair::IsInputDrained(m_slaveProbe);
    }
    return m_vanished || !m_device->IsOpen() || m_device->GetInputArrived() == 0;
}

bool CFakeElectronics::Quiet() const
{
    // Each direction is looked at from the sender's end on: our bytes on the line before the
    // host's port, the host's port before its bytes on the line. A byte moving on meanwhile is
    // then seen where it went.
    if (!LineDrained())
        return false;
    if (m_quiet && !m_quiet())
        return false;
    // What the host wrote and we have not read yet.
    if (m_pty)
        return !m_pty->IsOpen() || CPtyPair::IsInputDrained(m_pty->GetMaster());
    return m_vanished || !m_device->IsOpen() || m_device->GetWritten().empty();
}

void CFakeElectronics::WatchPortOf(std::function<CST9Device*()> link)
{
    SetQuietCheck([link = std::move(link)] {
        // Asked anew at each check, so the device may be created, replaced or gone between checks.
        // No device, another kind of transport or no port counts as quiet.
        const CST9Device* device = link();
        const auto* serial = device ? dynamic_cast<const CSerialTransport*>(device->GetSerialLayer()) : nullptr;
        CSerialNotifyPort* port = serial ? serial->GetPort() : nullptr;
        // A port whose write failed sends nothing more.
        return !port || port->GetStatus() < 0 ||
               (!port->IsTakingInput() && port->GetRxUsed() == 0 && port->GetTxPending() == 0);
    });
}

// --- receiving -------------------------------------------------------------------------------

void CFakeElectronics::Parse(const std::string& bytes, DWORD now)
{
    DWORD time = now;
    if (m_pty && m_rate > 0) {
        // A paced line: the bytes arrive one after another.
        m_rxFreeAt = Later(m_rxFreeAt, now) + static_cast<DWORD>(static_cast<long long>(bytes.size()) * 1000 / m_rate);
        time = m_rxFreeAt;
    }
    for (const char ch : bytes) {
        const BYTE b = static_cast<BYTE>(ch);
        // m_inFrame and m_frame live on between calls, so a frame may come in pieces. Inside a
        // frame the abort and acknowledge values are plain data.
        if (m_inFrame) {
            if (b == WireFormat::ETX) {
                m_inFrame = false;
                OnFrame(m_frame, time);
            } else if (b == WireFormat::STX) {
                Fault("STX inside a frame after " + std::to_string(m_frame.size()) + " bytes");
                // m_inFrame stays set: the bytes after the second STX are collected as a new
                // frame.
                m_frame.clear();
            } else {
                m_frame += ch;
            }
            continue;
        }
        SHostMessage message;
        message.time = time;
        if (b == WireFormat::STX) {
            m_inFrame = true;
            m_frame.clear();
        } else if (b == WireFormat::Abort) {
            message.kind = SHostMessage::Abort;
            OnHostMessage(message);
        } else if (b == WireFormat::Acknowledge) {
            message.kind = SHostMessage::Acknowledge;
            OnHostMessage(message);
        } else {
            Fault("unexpected byte " + Hex(b) + " outside a frame");
        }
    }
}

void CFakeElectronics::OnFrame(const std::string& frame, DWORD now)
{
    if (frame.size() < 2) {
        Fault("a frame of " + std::to_string(frame.size()) + " bytes");
        return;
    }
    SHostMessage message;
    message.kind = SHostMessage::Command;
    message.code = static_cast<BYTE>(frame[0]);
    // Between STX and ETX stand the code, the text and one checksum byte, so a frame of 4 bytes
    // holds 2 of text, and the shortest, of 2, holds none.
    message.text = frame.substr(1, frame.size() - 2);
    message.time = now;
    const BYTE sum = static_cast<BYTE>(frame.back());
    const BYTE expected = WireFormat::Checksum(message.code, reinterpret_cast<const BYTE*>(message.text.data()),
                                               message.text.size());
    if (sum != expected) {
        // A damaged command is neither recorded in m_received nor answered.
        Fault("command " + std::to_string(message.code) + " with checksum " + Hex(sum) + ", expected " + Hex(expected));
        return;
    }
    OnHostMessage(message);
}

void CFakeElectronics::OnHostMessage(const SHostMessage& message)
{
    m_received.push_back(message);
    // The mode changes when the switch step is sent, not when it is queued, so a command arriving
    // before that still gets the old mode's rules.
    SRules& rules = m_rules[m_mode];
    switch (message.kind) {
    case SHostMessage::Abort:
        // Dropping comes before queuing, or the abort's own answer would be thrown away with the
        // rest.
        if (rules.abortDropsPending)
            DropPending();
        Queue(rules.abort, message.time);
        return;
    case SHostMessage::Acknowledge:
        Queue(rules.acknowledge, message.time);
        return;
    case SHostMessage::Command:
        break;
    }
    // Order of choice: a one-time answer for this code, a one-time answer for any code, the
    // standing one for this code, the standing one for any code. A one-time answer for any code
    // thus goes ahead of a standing rule for the very command.
    for (const int code : {static_cast<int>(message.code), kAnyCode}) {
        const auto once = rules.once.find(code);
        if (once != rules.once.end() && !once->second.empty()) {
            // Copied, since pop_front destroys the original.
            const CAnswer answer = once->second.front();
            once->second.pop_front();
            Queue(answer, message.time);
            return;
        }
    }
    for (const int code : {static_cast<int>(message.code), kAnyCode}) {
        const auto standing = rules.standing.find(code);
        if (standing != rules.standing.end()) {
            Queue(standing->second, message.time);
            return;
        }
    }
    Fault("no answer for command " + std::to_string(message.code) + " \"" + message.text + "\"" +
          (m_mode == Loader ? " in loader mode" : ""));
}

// --- sending ---------------------------------------------------------------------------------

void CFakeElectronics::Queue(const CAnswer& answer, DWORD start)
{
    // An answer starts when the one before it has ended: asked at 1000 with m_tail at 1040, steps
    // with delays 0 and 20 fall due at 1040 and 1060. Due times therefore do not go down along the
    // queue, which is why SendDue, ArmTimer and Advance look at its front alone.
    m_tail = Later(m_tail, start);
    for (const CAnswer::SStep& step : answer.GetSteps()) {
        m_tail += step.delayMs;
        m_pending.push_back({m_tail, step});
    }
}

bool CFakeElectronics::SendDue()
{
    const DWORD now = GetTickCount();
    // Bytes held back earlier get their turn before newly due steps are added behind them.
    bool any = FlushPty(now);
    while (!m_pending.empty() && NotAfter(m_pending.front().due, now)) {
        // Taken out of the queue before it is written, so nothing that looks at the queue during
        // the write finds it again.
        const SScheduled due = std::move(m_pending.front());
        m_pending.pop_front();
        if (!due.step.bytes.empty()) {
            WriteLine(due.step.bytes, now);
            // The time the step was handed to the line; paced bytes may leave later.
            m_sendTimes.push_back(now);
        }
        if (due.step.mode >= 0)
            m_mode = static_cast<Mode>(due.step.mode);
        any = true;
    }
    return any;
}

void CFakeElectronics::ArmTimer()
{
    if (!m_timer)
        return;
    const DWORD now = GetTickCount();
    bool wanted = false;
    DWORD due = 0;
    if (!m_pending.empty()) {
        wanted = true;
        due = m_pending.front().due;
    }
    if (m_rate > 0 && !m_lineOut.empty()) {
        const DWORD tick = now + kPacingTickMs;
        // The earlier of the next step and the next pacing tick.
        due = wanted ? (NotAfter(due, tick) ? due : tick) : tick;
        wanted = true;
    }
    if (!wanted) {
        if (m_timerArmed)
            m_timer->KillTimer(kTimerId);
        m_timerArmed = false;
        return;
    }
    if (m_timerArmed && m_armedDue == due)
        return;
    // An overdue step waits 1 ms, since the unsigned difference would come out huge: at 1000, a
    // step due at 1005 waits 5, one due at 990 waits 1.
    const DWORD wait = NotAfter(due, now) ? 1 : due - now;
    m_timer->KillTimer(kTimerId);
    // If no timer could be had the flag stays false, and the next call tries again.
    m_timerArmed = m_timer->SetTimer(kTimerId, wait) != 0;
    m_armedDue = due;
}

void CFakeElectronics::Fault(const std::string& text)
{
    m_faults.push_back(text);
    // Does not stop the test, so the electronics keep serving and later faults are collected as
    // well.
    ADD_FAILURE() << "fake electronics: " << text;
}

// --- observing -------------------------------------------------------------------------------

int CFakeElectronics::CountCommands(int code) const
{
    // Counts commands that arrived whole, answered or not; kAnyCode counts them all.
    return static_cast<int>(std::count_if(m_received.begin(), m_received.end(), [code](const SHostMessage& m) {
        return m.kind == SHostMessage::Command && (code == kAnyCode || m.code == code);
    }));
}

int CFakeElectronics::CountAborts() const
{
    // Counts aborts even where the mode has no answer for them.
    return static_cast<int>(std::count_if(m_received.begin(), m_received.end(),
                                          [](const SHostMessage& m) { return m.kind == SHostMessage::Abort; }));
}

int CFakeElectronics::CountAcknowledges() const
{
    return static_cast<int>(std::count_if(m_received.begin(), m_received.end(),
                                          [](const SHostMessage& m) { return m.kind == SHostMessage::Acknowledge; }));
}
