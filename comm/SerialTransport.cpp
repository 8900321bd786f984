/*
 * Sends frames to the serial port and turns received bytes into events for listeners. Outgoing
 * data is framed in m_txBuffer and handed to WritePort, which takes a frame whole or refuses it.
 * Incoming data is announced by a window message or found by the poll timer; both routes end in
 * ProcessReceived, which feeds the assembler and calls Notify. A listener may close, reconfigure
 * or even delete the transport during that call, so m_delivering, m_capacityPending and m_alive
 * guard the running delivery. Failures leave a text in m_lastError.
 */
#include "comm/SerialTransport.h"

#include "comm/SerialNotifyPort.h"
#include "comm/WireFormat.h"
#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "platform/String.h"
#include "platform/WinApp.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kWindowText = "Dummy";
constexpr UINT kControlId = static_cast<UINT>(-1);
const CRect kWindowRect(10, 5, 90, 29);

constexpr const char* kNotOpenText = "Send error: Device not open!";

// A registry size taken as 16 bits, then limited; a size below the minimum would give a queue
// that never reads and a receive buffer that ends before it starts.
WORD BufferSize(int value)
{
    // The cast comes before the limits, so large values wrap first: 70000 becomes 4464 and is
    // accepted, 65536 becomes 0 and is raised to 64, and 65000 is lowered to 64000.
    const WORD size = static_cast<WORD>(value);
    return std::clamp(size, CSerialTransport::kMinBufferSize, CSerialTransport::kMaxBufferSize);
}
} // namespace

CSerialTransport::CSerialTransport()
    : CTransportLayer(), m_scratch(kReadBlock + 1), m_assembler(CSerialConfig{}.maxRxSize),
      m_alive(std::make_shared<bool>(true))
{
    // The window must exist before a port is opened, since Open passes its handle to the port.
    // Without a main window none is created, and input is left to the poll timer.
    if (CWnd* mainWindow = GetMainWnd())
        m_windowCreated = Create(kWindowText, WS_CHILD, kWindowRect, mainWindow, kControlId);
    m_pollTimer.SetInterval(kPollIntervalMs);
    m_pollTimer.SetCallback(CTimerCallback(this, &CSerialTransport::OnPollTimer));
    // Gives the buffers their default sizes; LoadConfig goes through SetConfig, which sizes them
    // again from the registry values.
    AllocateBuffers();
    LoadConfig();
}

// Clearing *m_alive tells a delivery further up the stack that its object is gone. The timer
// callback is detached before the members it uses are destroyed. DestroyWindow runs last, while
// OnDestroy can still reach this class; the Close it makes then finds no port and does no harm.
CSerialTransport::~CSerialTransport()
{
    *m_alive = false;
    m_pollTimer.SetCallback(CTimerCallback());
    if (m_open || m_port)
        Close();
    DestroyWindow();
}

CStringValue CSerialTransport::GetName() const
{
    return CStringValue("Serial-Transport-Layer for Win32");
}

// Leaves the transport either open with a running poll timer, or closed with no port and the
// reason in m_lastError. A second call while open fails and does not disturb the line.
BOOL CSerialTransport::Open()
{
    CString name;
    name.Format("COM%hu", m_config.comPort);
    if (m_open) {
        m_lastError = name + " is already in use!";
        return FALSE;
    }
    if (!m_port) {
        const int maxTx = m_config.maxTxSize;
        const int maxRx = m_config.maxRxSize;
        // The configured sizes serve both the port's queues and the driver's. The line is fixed at
        // no parity, 8 data bits and 1 stop bit, with DTR and RTS on and all three handshakes off.
        m_port = std::make_unique<CSerialNotifyPort>(GetSafeHwnd(), m_withholdRxNotices, name.GetString(),
                                                     maxTx, maxRx, maxTx, maxRx,
                                                     static_cast<LONG>(m_config.baud), 'N', 8, 1, 1, 1,
                                                     0, 0, 0);
    }
    // The constructor has no return value, so whether the line could be opened is asked
    // afterwards.
    const int status = m_port->GetStatus();
    if (status == RS232::kSuccess) {
        m_lastError = CString();
        // Drops what an earlier session left half assembled, so that it cannot become the head of
        // the first new packet.
        m_assembler.ClearRxLength();
        m_assembler.Reset();
        m_open = TRUE;
        m_pollTimer.Start();
        return TRUE;
    }
    // The port supplies both the text and the system error number, so it is deleted only after the
    // message is complete.
    CString text = "COM Port error:\n\n";
    text += m_port->ErrorText(status);
    if (status == RS232::kSystemError) {
        text += "\n";
        text += std::strerror(static_cast<int>(m_port->GetWindowsError()));
    }
    m_lastError = text;
    m_port.reset();
    return FALSE;
}

// Can be called again at no cost: without a port it only clears the flag and stops the timer.
// Clearing m_open also makes a delivery that is still running leave its loop.
BOOL CSerialTransport::Close()
{
    if (m_port) {
        // The last bytes asked for, the abort that ends a running job among them, get a moment
        // to reach the electronics; what has not gone by then is purged with the port. Once all
        // has gone there is no output to purge, and a purge would only cut off what the driver
        // has handed on.
        const bool drained = m_port->DrainTx(kCloseDrainMs) == 0;
        m_port->PurgeRx();
        if (!drained)
            m_port->PurgeTx();
        m_port.reset();
    }
    m_open = FALSE;
    m_pollTimer.Stop();
    return TRUE;
}

// Unlike Close, this neither waits for queued output nor purges. m_open must be cleared first, or
// Open would refuse with "already in use". If opening fails, the transport stays closed.
BOOL CSerialTransport::ReopenPort()
{
    m_port.reset();
    m_open = FALSE;
    return Open();
}

// Nothing is kept for a later try: after FALSE the caller has to send the frame again.
BOOL CSerialTransport::WritePort(const BYTE* data, size_t count)
{
    if (!m_open) {
        m_lastError = kNotOpenText;
        return FALSE;
    }
    if (!m_port)
        return FALSE;
    // A frame goes out whole or not at all: a cut frame would make the electronics read the
    // next frame as its payload.
    if (m_port->GetTxFree() < static_cast<int>(count)) {
        m_lastError = m_port->ErrorText(RS232::kTimeout);
        return FALSE;
    }
    const int status = m_port->Write(reinterpret_cast<const char*>(data), static_cast<int>(count), 0);
    if (status != RS232::kSuccess) {
        m_lastError = m_port->ErrorText(status);
        return FALSE;
    }
    return TRUE;
}

// The size test comes before the frame is built, because m_txBuffer holds just maxTxSize bytes. A
// frame that does not fit is not sent even in part, and the message names the size it would need.
BOOL CSerialTransport::SendCommand(BYTE code, const BYTE* text, WORD length)
{
    const size_t frame = WireFormat::CommandFrameSize(length);
    if (frame > m_txBuffer.size()) {
        CString message;
        message.Format("Send error: Packet too big.\nAdjust TxMaxPacketSize in the Configfile to a value higher as : %d",
                       static_cast<int>(frame));
        m_lastError = message;
        return FALSE;
    }
    WireFormat::BuildCommandFrame(code, text, length, m_txBuffer.data(), m_txBuffer.size());
    return WritePort(m_txBuffer.data(), frame);
}

// Shares m_txBuffer with SendCommand, so each frame is built and written within one call.
BOOL CSerialTransport::SendPacket(const BYTE* data, WORD length)
{
    const size_t frame = WireFormat::PacketFrameSize(length);
    if (frame > m_txBuffer.size()) {
        CString message;
        message.Format("Send error: Packet too big.\nAdjust TxMaxPacketSize in the Configfile to a value higher as : %d",
                       static_cast<int>(frame));
        m_lastError = message;
        return FALSE;
    }
    WireFormat::BuildPacketFrame(data, length, m_txBuffer.data(), m_txBuffer.size());
    return WritePort(m_txBuffer.data(), frame);
}

// A single bare byte without a frame, so it does not depend on maxTxSize; it still needs one free
// place in the output queue.
BOOL CSerialTransport::SendAbort()
{
    const BYTE byte = WireFormat::Abort;
    return WritePort(&byte, 1);
}

BOOL CSerialTransport::SendAcknowledge()
{
    const BYTE byte = WireFormat::Acknowledge;
    return WritePort(&byte, 1);
}

// Drops the packet in progress and returns TRUE when bytes were waiting. Outside a delivery those
// bytes are processed at once, so listeners may be called before this returns.
BOOL CSerialTransport::ResetReceiver()
{
    m_assembler.Reset();
    if (m_delivering) {
        // The running delivery goes on reading; say whether it has bytes to hand on.
        const bool portWaiting = m_port && m_port->GetRxUsed() > 0;
        return (portWaiting || m_scratchPos < m_scratchUsed) ? TRUE : FALSE;
    }
    if (m_port && m_port->GetRxUsed() > 0) {
        // A listener may have deleted the transport by the time this returns, so no member is
        // touched afterwards.
        ProcessReceived();
        return TRUE;
    }
    return FALSE;
}

// Reads blocks until the queue is empty: 40000 waiting bytes come as 32785 and 7215, and a third
// read that finds nothing ends the loop. A nested call can return at once without losing input,
// because the outer loop reads again.
void CSerialTransport::ProcessReceived()
{
    // A listener may pump messages or reset the receiver; the walk of scratch must not be
    // restarted beneath it.
    if (m_delivering)
        return;
    m_delivering = true;
    // A copy on the stack keeps the flag readable after the transport itself has been deleted.
    const std::shared_ptr<bool> alive = m_alive;
    while (m_open && m_port) {
        m_port->Read(m_scratch.data(), kReadBlock, 0);
        m_scratchUsed = m_port->GetByteCount();
        m_scratchPos = 0;
        if (m_scratchUsed == 0)
            break;
        // Each Feed call reports at most one result, so a block holding three packets takes at
        // least three turns. The position moves on before listeners are told, which lets
        // ResetReceiver see what is really left.
        while (m_scratchPos < m_scratchUsed) {
            CPacketAssembler::Result result = CPacketAssembler::NoEvent;
            m_scratchPos += m_assembler.Feed(reinterpret_cast<const BYTE*>(m_scratch.data()) + m_scratchPos,
                                             m_scratchUsed - m_scratchPos, result);
            if (result == CPacketAssembler::NoEvent)
                continue;
            if (result == CPacketAssembler::BufferOverflow) {
                CStringValue text(CPacketAssembler::OverflowText);
                Notify(EventCommError, text);
            } else if (result == CPacketAssembler::ChecksumError) {
                Notify(EventChecksumError, m_assembler.GetRxData());
            } else {
                Notify(EventPacketReceived, m_assembler.GetRxData());
            }
            // Must come before any member is used. The guard is not reset on this path, as it went
            // with the object.
            if (!*alive)
                return;
            // Closed from a handler: the rest belongs to no line any more.
            if (!m_open || m_capacityPending)
                m_scratchPos = m_scratchUsed;
        }
    }
    m_scratchUsed = 0;
    m_scratchPos = 0;
    m_delivering = false;
    // No listener holds the assembler's buffer any longer, so the size put off by AllocateBuffers
    // can now be set. It is taken from m_config, so the last of several changes counts.
    if (m_capacityPending) {
        m_capacityPending = false;
        m_assembler.SetCapacity(m_config.maxRxSize);
    }
}

// An empty name changes nothing. Any other name first sets port 1, so "LPT2" returns FALSE with
// COM1 selected. A port that is already open is not touched; the number is used by the next Open.
BOOL CSerialTransport::SetPortName(const CStringValue& name)
{
    const char* text = name.GetString();
    if (text == nullptr || *text == '\0')
        return FALSE;
    m_config.comPort = 1;
    const char* com = std::strstr(text, "COM");
    if (com != nullptr && com[3] >= '1' && com[3] <= '9') {
        m_config.comPort = static_cast<WORD>(com[3] - '0');
        return TRUE;
    }
    return FALSE;
}

CStringValue CSerialTransport::GetPortName() const
{
    CString name;
    name.Format("COM%d", static_cast<int>(m_config.comPort));
    return CStringValue(name);
}

// Missing values fall back to the defaults of CSerialConfig. The sizes pass through BufferSize
// while they are still int. As SetConfig does the rest, loading while open closes and reopens the
// line.
BOOL CSerialTransport::LoadConfig()
{
    const CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    const CSerialConfig defaults;
    CSerialConfig config;
    config.baud = static_cast<DWORD>(registry.GetInt(kSection, "Baudrate", static_cast<int>(defaults.baud)));
    config.comPort = static_cast<WORD>(registry.GetInt(kSection, "ComPort", defaults.comPort));
    config.rxTimeout = static_cast<WORD>(registry.GetInt(kSection, "RxTimeout", defaults.rxTimeout));
    config.txTimeout = static_cast<WORD>(registry.GetInt(kSection, "TxTimeout", defaults.txTimeout));
    config.maxRxSize = BufferSize(registry.GetInt(kSection, "MaxRxSize", defaults.maxRxSize));
    config.maxTxSize = BufferSize(registry.GetInt(kSection, "MaxTxSize", defaults.maxTxSize));
    return SetConfig(config);
}

// The value names must match those in LoadConfig, or a saved setting would come back as its
// default.
BOOL CSerialTransport::SaveConfig()
{
    CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    registry.SetInt(kSection, "Baudrate", static_cast<int>(m_config.baud));
    registry.SetInt(kSection, "ComPort", m_config.comPort);
    registry.SetInt(kSection, "RxTimeout", m_config.rxTimeout);
    registry.SetInt(kSection, "TxTimeout", m_config.txTimeout);
    registry.SetInt(kSection, "MaxRxSize", m_config.maxRxSize);
    registry.SetInt(kSection, "MaxTxSize", m_config.maxTxSize);
    return TRUE;
}

// The port is closed before the sizes change, because its queues were created with the old ones.
// The event goes out last, when the new settings are in place, and is sent even if reopening
// failed.
BOOL CSerialTransport::SetConfig(const CSerialConfig& config)
{
    const BOOL wasOpen = m_open;
    BOOL result = TRUE;
    if (wasOpen)
        result = Close();
    if (result) {
        m_config = config;
        m_config.maxRxSize = BufferSize(config.maxRxSize);
        m_config.maxTxSize = BufferSize(config.maxTxSize);
        AllocateBuffers();
        if (wasOpen)
            result = Open();
    }
    Notify(EventConfigChanged);
    return result;
}

void CSerialTransport::AllocateBuffers()
{
    m_txBuffer.assign(m_config.maxTxSize, 0);
    // A delivery in progress still hands out the old buffer; it changes when that has ended.
    if (m_delivering) {
        // ProcessReceived sets the new size after its loop; until then the flag makes it discard
        // the rest of the block it is walking.
        m_capacityPending = true;
        m_assembler.Reset();
    } else {
        m_assembler.SetCapacity(m_config.maxRxSize);
    }
}

// Reading clears the text, so a second call returns an empty one until something fails again.
CStringValue CSerialTransport::TakeLastError()
{
    CStringValue text = m_lastError;
    m_lastError = CString();
    return text;
}

// Picks up input for which no notice arrived. A tick during a delivery ends at the guard in
// ProcessReceived.
void CSerialTransport::OnPollTimer(CTimerWnd*)
{
    ProcessReceived();
}

// The message was posted, so the port may have been closed or replaced meanwhile; the current port
// is asked first and a stale message is dropped. After the event, m_open is tested again so that a
// line closed by the listener is not reopened.
void CSerialTransport::OnLineError(int (RS232::*query)(int), const char* text, bool reopen)
{
    if (!m_port || ((*m_port).*query)(1) == 0)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    CStringValue value(text);
    Notify(EventCommError, value);
    if (!*alive)
        return;
    if (reopen && m_open)
        ReopenPort();
}

LRESULT CSerialTransport::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CSerialNotifyPort::MsgRxData:
        // Clearing comes before draining: a byte that arrives after the last read then posts a new
        // notice instead of waiting for the timer.
        if (m_port)
            m_port->ClearRxNotice();
        ProcessReceived();
        return 0;
    // Parity errors and breaks are only reported; framing errors and overruns also reopen the
    // port.
    case CSerialNotifyPort::MsgParityError:
        OnLineError(&RS232::GetParityError, "Parity Error", false);
        return 0;
    case CSerialNotifyPort::MsgBreak:
        OnLineError(&RS232::GetBreakFlag, "CommError: CE_Break.", false);
        return 0;
    case CSerialNotifyPort::MsgFramingError:
        OnLineError(&RS232::GetFramingError, "Framing Error", true);
        return 0;
    case CSerialNotifyPort::MsgHwOverrun:
        OnLineError(&RS232::GetHwOverrun, "Inputbuffer overflow: Communication is too slow!", true);
        return 0;
    case CSerialNotifyPort::MsgSwOverrun:
        OnLineError(&RS232::GetSwOverrun, "Comm Error: RxBuffer overflow!", true);
        return 0;
    default:
        return CStatic::WindowProc(message, wParam, lParam);
    }
}

// Also covers a window destroyed from outside, for instance with its parent: the port must not go
// on posting to a window that no longer exists.
void CSerialTransport::OnDestroy()
{
    CStatic::OnDestroy();
    Close();
}
