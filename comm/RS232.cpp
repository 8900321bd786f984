/*
 * Supplies the parts of a serial port that do not depend on how bytes are moved: status texts,
 * refusals for optional functions, and timed Write and Read loops on top of the virtual WriteBlock
 * and ReadBlock. A block operation reports its progress in m_byteCount; the loops add these counts
 * up and finally overwrite the field with the total. Between tries they call OnIdle, through which
 * a derived class can break them off.
 */
#include "comm/RS232.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
struct SCodeText
{
    int code;
    const char* text;
};

constexpr SCodeText kTexts[] = {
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
};

// StatusLine checks its range against this constant, not m_statusLineCount, so a derived class
// that raises the count must format its additional lines itself.
constexpr int kBaseStatusLines = 4;

// A result that moved bytes (and so set the byte count).
bool Moved(int result)
{
    // A time-out counts as progress because the block operation may have moved part of its bytes
    // before giving up.
    return result >= 0 || result == RS232::kTimeout;
}

DWORD ElapsedSince(DWORD start)
{
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    return GetTickCount() - start;
}

bool TimedOut(int timeoutMs, DWORD start)
{
    // A limit of 0 has passed at once, which leaves Write and Read with a single try on a full or
    // empty queue.
    return timeoutMs != -1 && ElapsedSince(start) >= static_cast<DWORD>(timeoutMs);
}
} // namespace

RS232::RS232() : m_statusLineCount(kBaseStatusLines)
{
}

RS232::~RS232() = default;

int RS232::SendBreakSignal(int)
{
    return kNotSupported;
}

int RS232::GetSwOverrun(int)
{
    return kNotSupported;
}

int RS232::SetXonXoffFlow(int)
{
    return kNotSupported;
}

int RS232::SetRtsCtsFlow(int)
{
    return kNotSupported;
}

int RS232::SetDtrDsrFlow(int)
{
    return kNotSupported;
}

int RS232::SetDtrLine(int)
{
    return kNotSupported;
}

int RS232::SetRtsLine(int)
{
    return kNotSupported;
}

int RS232::PeekBlock(char*, int)
{
    return kNotSupported;
}

int RS232::GetRxFree()
{
    return kNotSupported;
}

int RS232::GetTxUsed()
{
    return kNotSupported;
}

int RS232::PurgeRx()
{
    // Room for 32 bytes and the NUL that ReadBlock puts behind them.
    char buffer[33];
    do {
        // The byte count decides whether to go on, not the result: a last, short block returns -98
        // although it moved bytes.
        ReadBlock(buffer, 32);
    } while (m_byteCount > 0 && m_status.load() >= 0);
    return m_status.load() < 0 ? m_status.load() : 0;
}

int RS232::PurgeTx()
{
    return kNotSupported;
}

const char* RS232::ErrorText(int code)
{
    for (const SCodeText& entry : kTexts)
        if (entry.code == code)
            return entry.text;
    return "???";
}

int RS232::OnIdle()
{
    return 0;
}

int RS232::StatusLine(char* buffer, int line)
{
    if (buffer == nullptr)
        return m_statusLineCount;
    if (line < 0 || line >= kBaseStatusLines)
        return kIllegalLineNumber;

    const PortSettings& s = line == 2 ? m_saved : m_current;
    switch (line) {
    case 0:
        // Port numbers count from 0, so port 0 is shown as COM1; the status text is cut or padded
        // to 35 characters.
        std::snprintf(buffer, kStatusLineSize, "Base class: RS232  COM%-2d  Status: %-35.35s",
                      m_portNumber + 1, ErrorText(m_status.load()));
        break;
    case 1:
        std::snprintf(buffer, kStatusLineSize, "Byte count: %5u  Elapsed time: %9ld  TX Free: %5u  RX Used: %5u",
                      m_byteCount, static_cast<long>(m_elapsedTime), static_cast<unsigned>(GetTxFree()),
                      static_cast<unsigned>(GetRxUsed()));
        break;
    case 2:
        std::snprintf(buffer, kStatusLineSize,
                      "Saved port: %6ld,%c,%2d,%2d  DTR,RTS: %2d,%2d  XON/OFF,RTS/CTS,DTR/DSR: %2d,%2d,%2d",
                      static_cast<long>(s.baud), s.parity, s.wordLength, s.stopBits, s.dtr, s.rts, s.xonXoff,
                      s.rtsCts, s.dtrDsr);
        break;
    default:
        std::snprintf(buffer, kStatusLineSize,
                      "Current port: %6ld,%c,%1d,%1d  DTR,RTS: %2d,%2d  XON/OFF,RTS/CTS,DTR/DSR: %2d,%2d,%2d",
                      static_cast<long>(s.baud), s.parity, s.wordLength, s.stopBits, s.dtr, s.rts, s.xonXoff,
                      s.rtsCts, s.dtrDsr);
        break;
    }
    return 0;
}

int RS232::Write(const char* data, int count, int timeoutMs, const char* trailer)
{
    const DWORD start = GetTickCount();
    const char* next = data;
    int left = count == 0 ? static_cast<int>(std::strlen(data)) : count;
    bool trailerPending = trailer != nullptr && *trailer != '\0';
    unsigned total = 0;
    int idle = 0;
    int result = 0;
    for (;;) {
        result = WriteBlock(next, left);
        if (Moved(result)) {
            total += m_byteCount;
            next += m_byteCount;
            left -= static_cast<int>(m_byteCount);
        }
        // The trailer starts without a time check or an idle call; from here on next and left
        // describe the trailer instead of the data.
        if (left <= 0 && trailerPending) {
            trailerPending = false;
            next = trailer;
            left = static_cast<int>(std::strlen(trailer));
            continue;
        }
        // Only a time-out with bytes left is worth another try; other errors end the loop with
        // their own status.
        if (result != kTimeout || left <= 0 || TimedOut(timeoutMs, start))
            break;
        idle = OnIdle();
        if (idle < 0)
            break;
    }
    // Set before the returns below, so that a caller learns how much was queued after a failure
    // too.
    m_byteCount = total;
    m_elapsedTime = static_cast<LONG>(ElapsedSince(start));
    if (idle < 0)
        return idle;
    if (result < 0 && result != kTimeout)
        return result;
    return left > 0 ? kTimeout : 0;
}

int RS232::Read(char* buffer, int count, int timeoutMs)
{
    const DWORD start = GetTickCount();
    unsigned total = 0;
    int idle = 0;
    int result = ReadBlock(buffer, count);
    if (Moved(result))
        total = m_byteCount;
    while (result == kTimeout && static_cast<int>(total) < count) {
        if (TimedOut(timeoutMs, start))
            break;
        idle = OnIdle();
        if (idle < 0)
            break;
        // Continues over the NUL that the previous block left at buffer + total, so the pieces
        // join without a gap.
        result = ReadBlock(buffer + total, count - static_cast<int>(total));
        if (Moved(result))
            total += m_byteCount;
    }
    buffer[total] = '\0';
    m_byteCount = total;
    m_elapsedTime = static_cast<LONG>(ElapsedSince(start));
    return idle < 0 ? idle : result;
}

int RS232::PortNumberOfName(const char* name)
{
    if (name == nullptr)
        return -1;
    if (std::strncmp(name, "\\\\.\\", 4) == 0)
        name += 4;
    if (strncasecmp(name, "COM", 3) != 0)
        return -1;
    // "COM3" gives 2. Without digits the number stays 0 and the result is -1, and characters after
    // the digits are ignored.
    long number = 0;
    for (const char* p = name + 3; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
        if (number > 0x7FFFFFFF)
            return -1;
    }
    return static_cast<int>(number) - 1;
}
