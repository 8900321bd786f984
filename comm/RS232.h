// RS232: the abstract serial port, with the status codes and texts that every implementation
// shares. A port is opened by its constructor and closed by its destructor; reopening the line
// means deleting the object and making a new one. Operations return 0 or a negative status
// code; -98 is the ordinary answer of a block operation that moved fewer bytes than asked.
// All operations belong to the user-interface thread.
#pragma once

#include "comm/SerialSettings.h"
#include "platform/Types.h"

#include <atomic>

class RS232
{
public:
    // Status codes.
    enum : int
    {
        kSuccess = 0,
        kXonXoffNotSupported = -86,
        kDtrDsrNotSupported = -87,
        kRtsCtsNotSupported = -88,
        kRtsControlNotSupported = -89,
        kDtrControlNotSupported = -90,
        kNoTerminator = -91,
        kNoModemResponse = -92,
        kIllegalLineNumber = -93,
        kIllegalStopBits = -94,
        kIllegalWordLength = -95,
        kIllegalParity = -96,
        kIllegalBaudRate = -97,
        kTimeout = -98,
        kNotSupported = -99,
        kGeneralWarning = -100,
        kHandshakeLineInUse = -192,
        kPortSetupFailure = -193,
        kSystemError = -194,
        kOutOfMemory = -195,
        kIllegalIrq = -196,
        kPortInUse = -197,
        kPortNotFound = -198,
        kIrqInUse = -199,
        kGeneralError = -200,
    };

    // A status line buffer holds at least this many bytes.
    static constexpr int kStatusLineSize = 128;

    virtual ~RS232();

    RS232(const RS232&) = delete;
    RS232& operator=(const RS232&) = delete;

    // Up to count bytes from the front of the input queue, a NUL behind them (the buffer holds
    // count + 1 bytes); the byte count says how many. -98 when fewer than count came.
    virtual int ReadBlock(char* buffer, int count) = 0;
    // Queues what fits of count bytes; -98 when not all fitted.
    virtual int WriteBlock(const char* buffer, int count) = 0;
    // The first byte of the input queue (0 to 255), or -98 when it is empty.
    virtual int ReadChar() = 0;
    // Queues one byte; -98 when the output queue is full (the byte is dropped).
    virtual int WriteChar(int c) = 0;
    // Sets baud, parity, word length and stop bits (-1 keeps one) and applies all settings.
    virtual int SetLineFormat(LONG baud, int parity, int wordLength, int stopBits) = 0;
    virtual int GetTxFree() = 0;
    virtual int GetRxUsed() = 0;
    // Modem lines, 0 or 1.
    virtual int GetCdLine() = 0;
    virtual int GetRiLine() = 0;
    virtual int GetCtsLine() = 0;
    virtual int GetDsrLine() = 0;
    // Accumulated line errors, 0 or 1; the bit is cleared when clear is neither 0 nor -1.
    virtual int GetParityError(int clear) = 0;
    virtual int GetBreakFlag(int clear) = 0;
    virtual int GetFramingError(int clear) = 0;
    virtual int GetHwOverrun(int clear) = 0;

    // The base does not support these: -99.
    virtual int SendBreakSignal(int ms);
    virtual int GetSwOverrun(int clear);
    // Unless -1: switch on or off and apply the settings; the setting, or a negative status.
    virtual int SetXonXoffFlow(int on);
    virtual int SetRtsCtsFlow(int on);
    virtual int SetDtrDsrFlow(int on);
    virtual int SetDtrLine(int on);
    virtual int SetRtsLine(int on);
    virtual int PeekBlock(char* buffer, int count);
    virtual int GetRxFree();
    virtual int GetTxUsed();
    // Reads blocks of 32 bytes until a read gives none or the status is negative.
    virtual int PurgeRx();
    virtual int PurgeTx();

    // The text of a status code; "???" for a code that has none.
    virtual const char* ErrorText(int code);
    // Called between the tries of Write and Read; a negative result ends them with it.
    virtual int OnIdle();
    // Formats line number line into buffer (kStatusLineSize bytes): 0, or -93 for a line that
    // does not exist. With no buffer: the number of lines.
    virtual int StatusLine(char* buffer, int line);

    // Queues count bytes (0: up to the NUL), then the trailer up to its NUL, trying again
    // until all is queued, timeoutMs of the platform clock have passed (-1: no limit) or
    // OnIdle fails. The byte count is the total queued. 0, the OnIdle result, the write
    // status, or -98 when bytes remain.
    int Write(const char* data, int count, int timeoutMs, const char* trailer = nullptr);
    // Reads count bytes in the same way, with a NUL behind what came.
    int Read(char* buffer, int count, int timeoutMs);

    int GetStatus() const { return m_status.load(); }
    int GetPortNumber() const { return m_portNumber; }
    unsigned GetByteCount() const { return m_byteCount; }
    LONG GetElapsedTime() const { return m_elapsedTime; }
    const PortSettings& GetSavedSettings() const { return m_saved; }
    const PortSettings& GetCurrentSettings() const { return m_current; }

    // The port number of a device name: skips a leading "\\.\"; COM (any case) and a number
    // give that number minus one, anything else -1.
    static int PortNumberOfName(const char* name);

protected:
    RS232();

    int m_portNumber = -1;
    PortSettings m_saved;
    PortSettings m_current;
    // Written by the port's threads when a write fails; read by every thread.
    std::atomic<int> m_status{0};
    int m_statusLineCount;
    unsigned m_byteCount = 0;
    LONG m_elapsedTime = 0;
};
