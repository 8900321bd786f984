/*
 * Converts line settings between three shapes: the nine plain values of PortSettings, the 28-byte
 * control block and the driver's termios. Set merges a request into a PortSettings record, Apply
 * carries that record into the block and reports illegal values, and ToTermios writes the block
 * into a termios. FromTermios and ToPortSettings lead the other way. Set and the block's public
 * setters share one convention: -1 leaves the stored value alone.
 */
#include "comm/SerialSettings.h"

#include <cctype>
#include <cerrno>
#include <sys/ioctl.h>

namespace
{
// One row of the rate table. Both lookups walk the same table, so a rate added as one row works in
// both directions.
struct SRate
{
    LONG baud;
    speed_t speed;
};

// The standard rates of the line; nothing in between can be set.
constexpr SRate kRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

constexpr int kStatusIllegalStopBits = -94;
constexpr int kStatusIllegalWordLength = -95;
constexpr int kStatusIllegalParity = -96;
} // namespace

// Three DWORDs, three WORDs, eight single bytes and a closing WORD make 12 + 6 + 8 + 2 = 28; a
// field added or widened stops the build here.
static_assert(sizeof(CSerialSettings) == 28, "the block keeps the layout of the line's control block");

// An illegal value is stored like a legal one: word length 9 stays in the record and is only
// reported, as -95, when the record reaches CSerialSettings::Apply.
void PortSettings::Set(LONG newBaud, int newParity, int newWordLength, int newStopBits, int newDtr,
                       int newRts, int newXonXoff, int newRtsCts, int newDtrDsr)
{
    if (newBaud != -1)
        baud = newBaud;
    // The cast keeps the argument of toupper within the range it is defined for; a plain negative
    // int could lie outside it.
    if (newParity != -1)
        parity = static_cast<char>(std::toupper(static_cast<unsigned char>(newParity)));
    if (newWordLength != -1)
        wordLength = newWordLength;
    if (newStopBits != -1)
        stopBits = newStopBits;
    if (newDtr != -1)
        dtr = newDtr;
    if (newRts != -1)
        rts = newRts;
    if (newXonXoff != -1)
        xonXoff = newXonXoff;
    if (newRtsCts != -1)
        rtsCts = newRtsCts;
    if (newDtrDsr != -1)
        dtrDsr = newDtrDsr;
}

// The two control values must be shifted into their fields; the flag word then adds up as 0x0001 +
// 0x0010 + 0x1000 + 0x4000 = 0x5011.
CSerialSettings::CSerialSettings()
    : m_length(sizeof(CSerialSettings)),
      m_baudRate(38400),
      m_flags(kBinary | (kControlEnable << kDtrControlShift) | (kControlEnable << kRtsControlShift) |
              kAbortOnError),
      m_reserved(0),
      m_xonLim(128),
      m_xoffLim(128),
      m_byteSize(8),
      m_parity(kNoParity),
      m_stopBits(kOneStopBit),
      m_xonChar(17),
      m_xoffChar(19),
      m_errorChar(0),
      m_eofChar(0),
      m_evtChar(0),
      m_reserved1(0)
{
}

// Replaces bits 4 and 5 only: with flags 0x5011 and control 2, clearing gives 0x5001 and the new
// value makes 0x5021. Without the clearing, 2 on top of the old 1 would read as 3.
void CSerialSettings::SetDtrControl(int control)
{
    m_flags = (m_flags & ~(3u << kDtrControlShift)) | (static_cast<DWORD>(control & 3) << kDtrControlShift);
}

// The same for bits 12 and 13: 0x5011 with control 2 becomes 0x4011 and then 0x6011.
void CSerialSettings::SetRtsControl(int control)
{
    m_flags = (m_flags & ~(3u << kRtsControlShift)) | (static_cast<DWORD>(control & 3) << kRtsControlShift);
}

void CSerialSettings::SetBaudRate(LONG baud)
{
    if (baud != -1)
        m_baudRate = static_cast<DWORD>(baud);
}

// The parity kind and the checking flag change together at the end, so an illegal letter touches
// neither, and N also switches checking off.
void CSerialSettings::SetParity(int letter, int* status)
{
    if (letter == -1)
        return;
    BYTE parity = 0;
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'E': parity = kEvenParity; break;
    case 'M': parity = kMarkParity; break;
    case 'N': parity = kNoParity; break;
    case 'O': parity = kOddParity; break;
    case 'S': parity = kSpaceParity; break;
    default:
        *status = kStatusIllegalParity;
        return;
    }
    m_parity = parity;
    SetFlag(kParityCheck, parity != kNoParity);
}

void CSerialSettings::SetWordLength(int bits, int* status)
{
    if (bits == -1)
        return;
    if (bits < 5 || bits > 8) {
        *status = kStatusIllegalWordLength;
        return;
    }
    m_byteSize = static_cast<BYTE>(bits);
}

void CSerialSettings::SetStopBits(int bits, int* status)
{
    if (bits == -1)
        return;
    if (bits == 1)
        m_stopBits = kOneStopBit;
    else if (bits == 2)
        m_stopBits = kTwoStopBits;
    else
        *status = kStatusIllegalStopBits;
}

// The control field holds a single value, so a plain on or off also ends a DTR handshake set
// earlier.
void CSerialSettings::SetDtr(int on)
{
    if (on != -1)
        SetDtrControl(on ? kControlEnable : kControlDisable);
}

void CSerialSettings::SetRts(int on)
{
    if (on != -1)
        SetRtsControl(on ? kControlEnable : kControlDisable);
}

void CSerialSettings::SetXonXoff(int on)
{
    if (on == -1)
        return;
    SetFlag(kOutX, on != 0);
    SetFlag(kInX, on != 0);
}

// Turning it off clears only the CTS flag, because the control field no longer tells whether RTS
// was on before the handshake. The caller settles that with SetRts, as Apply does beforehand.
void CSerialSettings::SetRtsCts(int on)
{
    if (on == -1)
        return;
    SetFlag(kOutxCtsFlow, on != 0);
    if (on)
        SetRtsControl(kControlHandshake);
}

// This flag lives in the block only: ToTermios does not read it and FromTermios clears it.
void CSerialSettings::SetDtrDsr(int on)
{
    if (on == -1)
        return;
    SetFlag(kOutxDsrFlow, on != 0);
    if (on)
        SetDtrControl(kControlHandshake);
}

int CSerialSettings::Apply(const PortSettings& settings)
{
    // The three checks share one status: parity X with word length 9 returns -95, not -96, while
    // the valid values of the same record still take effect.
    int status = 0;
    SetBaudRate(settings.baud);
    SetParity(static_cast<unsigned char>(settings.parity), &status);
    SetWordLength(settings.wordLength, &status);
    SetStopBits(settings.stopBits, &status);
    SetDtr(settings.dtr);
    SetRts(settings.rts);
    SetXonXoff(settings.xonXoff);
    SetRtsCts(settings.rtsCts);
    SetDtrDsr(settings.dtrDsr);
    return status;
}

PortSettings CSerialSettings::ToPortSettings() const
{
    static const char kLetters[] = "NOEMS";
    PortSettings settings;
    settings.baud = static_cast<LONG>(m_baudRate);
    // The letters stand at the index of their parity constant (kEvenParity is 2, giving E); the
    // range test keeps the index inside the string.
    settings.parity = HasFlag(kParityCheck) && m_parity >= kOddParity && m_parity <= kSpaceParity
                          ? kLetters[m_parity]
                          : 'N';
    settings.wordLength = m_byteSize;
    settings.stopBits = m_stopBits == kOneStopBit ? 1 : 2;
    settings.dtr = GetDtrControl() != kControlDisable;
    // A handshake also reads as RTS on, so applying this record again with rtsCts cleared leaves
    // RTS plainly enabled.
    settings.rts = GetRtsControl() != kControlDisable;
    settings.xonXoff = HasFlag(kOutX) || HasFlag(kInX);
    settings.rtsCts = HasFlag(kOutxCtsFlow) || GetRtsControl() == kControlHandshake;
    settings.dtrDsr = HasFlag(kOutxDsrFlow) || GetDtrControl() == kControlHandshake;
    return settings;
}

// Only an exact match counts: 38400 gives B38400, 38401 gives B0.
speed_t CSerialSettings::SpeedOfBaud(LONG baud)
{
    for (const SRate& rate : kRates)
        if (rate.baud == baud)
            return rate.speed;
    return B0;
}

LONG CSerialSettings::BaudOfSpeed(speed_t speed)
{
    for (const SRate& rate : kRates)
        if (rate.speed == speed)
            return rate.baud;
    return 0;
}

int CSerialSettings::ToTermios(termios* line) const
{
    // B0 would hang the line up: a rate the line does not have is refused, never rounded.
    const speed_t speed = m_baudRate > 0x7FFFFFFF ? B0 : SpeedOfBaud(static_cast<LONG>(m_baudRate));
    // Returning before the first write leaves the caller's termios untouched on failure.
    if (speed == B0)
        return EINVAL;

    // Raw: no character is translated, dropped or taken as a signal.
    line->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                            IXON | IXOFF | INPCK);
    line->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    line->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The steps below only OR bits in, so the old ones must go first; leftover CS8 bits would
    // otherwise turn a CS7 setting back into CS8. Without HUPCL, the last close does not lower the
    // modem lines.
    line->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    line->c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both 0, a read returns at once with whatever is there, possibly nothing.
    line->c_cc[VMIN] = 0;
    line->c_cc[VTIME] = 0;

    cfsetispeed(line, speed);
    cfsetospeed(line, speed);

    // CMSPAR makes the parity bit constant, and PARODD then selects mark instead of space.
    switch (m_parity) {
    case kOddParity: line->c_cflag |= PARENB | PARODD; break;
    case kEvenParity: line->c_cflag |= PARENB; break;
    case kMarkParity: line->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case kSpaceParity: line->c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // Input checking follows the flag, not the parity kind: a block with a parity but no
    // kParityCheck still sends the parity bit.
    if (HasFlag(kParityCheck))
        line->c_iflag |= INPCK;

    switch (m_byteSize) {
    case 5: line->c_cflag |= CS5; break;
    case 6: line->c_cflag |= CS6; break;
    case 7: line->c_cflag |= CS7; break;
    default: line->c_cflag |= CS8; break;
    }
    // One and a half stop bits also end up as CSTOPB and therefore read back as two.
    if (m_stopBits != kOneStopBit)
        line->c_cflag |= CSTOPB;

    if (HasFlag(kOutX))
        line->c_iflag |= IXON;
    if (HasFlag(kInX))
        line->c_iflag |= IXOFF;
    line->c_cc[VSTART] = static_cast<cc_t>(m_xonChar);
    line->c_cc[VSTOP] = static_cast<cc_t>(m_xoffChar);

    if (HasFlag(kOutxCtsFlow))
        line->c_cflag |= CRTSCTS;
    return 0;
}

void CSerialSettings::FromTermios(const termios& line, int modemBits)
{
    // Only the output speed is read. A speed missing from the table is stored as 0, which
    // ToTermios would refuse.
    m_baudRate = static_cast<DWORD>(BaudOfSpeed(cfgetospeed(&line)));

    const tcflag_t c = line.c_cflag;
    if (!(c & PARENB))
        m_parity = kNoParity;
    else if (c & CMSPAR)
        m_parity = (c & PARODD) ? kMarkParity : kSpaceParity;
    else
        m_parity = (c & PARODD) ? kOddParity : kEvenParity;
    SetFlag(kParityCheck, (line.c_iflag & INPCK) != 0);

    switch (c & CSIZE) {
    case CS5: m_byteSize = 5; break;
    case CS6: m_byteSize = 6; break;
    case CS7: m_byteSize = 7; break;
    default: m_byteSize = 8; break;
    }
    m_stopBits = (c & CSTOPB) ? kTwoStopBits : kOneStopBit;

    SetFlag(kOutX, (line.c_iflag & IXON) != 0);
    SetFlag(kInX, (line.c_iflag & IXOFF) != 0);
    m_xonChar = static_cast<char>(line.c_cc[VSTART]);
    m_xoffChar = static_cast<char>(line.c_cc[VSTOP]);

    SetFlag(kOutxCtsFlow, (c & CRTSCTS) != 0);
    SetFlag(kOutxDsrFlow, false);
    if (modemBits != -1)
        SetDtrControl((modemBits & TIOCM_DTR) ? kControlEnable : kControlDisable);
    // Hardware flow control takes precedence over the modem bits, since the driver then drives RTS
    // itself and its momentary level says nothing about the setting.
    if (c & CRTSCTS)
        SetRtsControl(kControlHandshake);
    else if (modemBits != -1)
        SetRtsControl((modemBits & TIOCM_RTS) ? kControlEnable : kControlDisable);
}
