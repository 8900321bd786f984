// The serial line in two forms. PortSettings: the nine values that callers set and the port's
// status lines show. CSerialSettings: the image of the device-control block of the line
// (28 bytes, in that block's layout), which becomes the driver's termios when the port applies
// it; its fields without a termios equivalent are kept for the status lines.
#pragma once

#include "platform/Types.h"

#include <termios.h>

// A plain record; -1 in a request keeps the stored value.
struct PortSettings
{
    LONG baud = 0;
    char parity = 'N';      // N, O, E, M or S, upper case
    int wordLength = 8;     // 5 to 8
    int stopBits = 1;       // 1 or 2
    BOOL dtr = FALSE;
    BOOL rts = FALSE;
    BOOL xonXoff = FALSE;
    BOOL rtsCts = FALSE;
    BOOL dtrDsr = FALSE;

    // Stores every argument that is not -1, the parity letter in upper case; validates nothing.
    void Set(LONG baud, int parity, int wordLength, int stopBits, int dtr, int rts, int xonXoff,
             int rtsCts, int dtrDsr);
};

class CSerialSettings
{
public:
    enum : BYTE
    {
        kNoParity = 0,
        kOddParity = 1,
        kEvenParity = 2,
        kMarkParity = 3,
        kSpaceParity = 4,
    };
    enum : BYTE
    {
        kOneStopBit = 0,
        kOne5StopBits = 1,
        kTwoStopBits = 2,
    };
    // DTR and RTS control.
    enum : int
    {
        kControlDisable = 0,
        kControlEnable = 1,
        kControlHandshake = 2,
        kRtsControlToggle = 3,
    };
    // Flag word bits.
    enum : DWORD
    {
        kBinary = 0x0001,
        kParityCheck = 0x0002,
        kOutxCtsFlow = 0x0004,
        kOutxDsrFlow = 0x0008,
        kDtrControlShift = 4,           // two bits
        kDsrSensitivity = 0x0040,
        kTxContinueOnXoff = 0x0080,
        kOutX = 0x0100,
        kInX = 0x0200,
        kErrorChar = 0x0400,
        kNull = 0x0800,
        kRtsControlShift = 12,          // two bits
        kAbortOnError = 0x4000,
    };

    // 38400 baud, 8 data bits, no parity, one stop bit, DTR and RTS on, no handshake
    // (flag word 0x5011), XON/XOFF limits 128, XON 17, XOFF 19.
    CSerialSettings();

    // Each ignores -1. The three that can fail leave the block unchanged and write their
    // status into *status: -96 illegal parity, -95 illegal word length, -94 illegal stop bits.
    void SetBaudRate(LONG baud);
    void SetParity(int letter, int* status);    // N, O, E, M, S in either case
    void SetWordLength(int bits, int* status);  // 5 to 8
    void SetStopBits(int bits, int* status);    // 1 or 2 (one and a half is not offered)
    void SetDtr(int on);
    void SetRts(int on);
    void SetXonXoff(int on);
    void SetRtsCts(int on);                     // off leaves RTS control as it is
    void SetDtrDsr(int on);                     // off leaves DTR control as it is

    // The nine values in their order, so a handshake that is on overrides plain DTR or RTS
    // control; the status of the last invalid value (which keeps its previous setting), or 0.
    int Apply(const PortSettings& settings);
    // The block read back as PortSettings (parity only when parity checking is on; anything
    // but one stop bit reads as 2).
    PortSettings ToPortSettings() const;

    // Makes the line raw and then sets it from the block: 0, or EINVAL for a baud rate that
    // is not one of the line's standard rates (0 among them).
    int ToTermios(termios* line) const;
    // Takes what the line holds into the block; modemBits are the TIOCM_* bits of DTR and RTS,
    // or -1 when the driver cannot tell (the controls stay as they are).
    void FromTermios(const termios& line, int modemBits);

    // The standard termios rate of a baud rate (B0 when there is none), and back (0 for none).
    static speed_t SpeedOfBaud(LONG baud);
    static LONG BaudOfSpeed(speed_t speed);

    DWORD GetLength() const { return m_length; }
    DWORD GetBaudRate() const { return m_baudRate; }
    DWORD GetFlags() const { return m_flags; }
    bool HasFlag(DWORD flag) const { return (m_flags & flag) != 0; }
    int GetDtrControl() const { return static_cast<int>((m_flags >> kDtrControlShift) & 3); }
    int GetRtsControl() const { return static_cast<int>((m_flags >> kRtsControlShift) & 3); }
    WORD GetXonLim() const { return m_xonLim; }
    WORD GetXoffLim() const { return m_xoffLim; }
    BYTE GetByteSize() const { return m_byteSize; }
    BYTE GetParity() const { return m_parity; }
    BYTE GetStopBits() const { return m_stopBits; }
    char GetXonChar() const { return m_xonChar; }
    char GetXoffChar() const { return m_xoffChar; }
    char GetErrorChar() const { return m_errorChar; }
    char GetEofChar() const { return m_eofChar; }
    char GetEvtChar() const { return m_evtChar; }

private:
    void SetFlag(DWORD flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    void SetDtrControl(int control);
    void SetRtsControl(int control);

    DWORD m_length;
    DWORD m_baudRate;
    DWORD m_flags;
    [[maybe_unused]] WORD m_reserved;
    WORD m_xonLim;
    WORD m_xoffLim;
    BYTE m_byteSize;
    BYTE m_parity;
    BYTE m_stopBits;
    char m_xonChar;
    char m_xoffChar;
    char m_errorChar;
    char m_eofChar;
    char m_evtChar;
    [[maybe_unused]] WORD m_reserved1;
};
