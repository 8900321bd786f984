// CFakeSerialDevice: an in-process serial device behind the serial device hook, for what a
// pseudo-terminal cannot show: line errors, modem lines, a vanishing adapter, held output and
// pacing. While it lives, opening its path opens it (one opener at a time, as a real tty).
//
// The test scripts it on the user-interface thread; the serial port's threads read and write
// it. It starts no thread: pacing runs on the platform clock through a timer of its own, and
// every read, write, break and purge posts an empty message to the main window, so
// PumpUntil sees what the port's threads did at once (make the fake once the test's main
// window exists: in the test's body or after the fixture's SetUp).
#pragma once

#include "platform/SerialDevice.h"
#include "platform/Types.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CFakeSerialDevice
{
public:
    static constexpr const char* kDefaultPath = "/dev/fake-serial0";

    struct SRead
    {
        long asked = 0;
        long got = 0;       // bytes, 0 for a hang-up, or -errno
        std::chrono::steady_clock::time_point at;   // real time: the port's back-off runs on it
    };
    struct SBreak
    {
        bool on = false;
        DWORD time = 0;     // platform clock
    };
    struct SPurge
    {
        bool input = false;
        bool output = false;
    };

    explicit CFakeSerialDevice(const char* path = kDefaultPath);
    ~CFakeSerialDevice();

    CFakeSerialDevice(const CFakeSerialDevice&) = delete;
    CFakeSerialDevice& operator=(const CFakeSerialDevice&) = delete;

    const std::string& GetPath() const;

    // Opening: an error other than 0 fails every open with that errno.
    void SetOpenError(int error);
    bool IsOpen() const;
    int GetOpenCount() const;

    // Input. Each Feed is one chunk: no read returns bytes of two chunks.
    void Feed(const std::string& chunk);
    // Fed bytes that no read has taken yet.
    size_t GetInputPending() const;
    // Of those, the bytes that have arrived already (all of them when unpaced).
    size_t GetInputArrived() const;
    // The driver's error counters grow; the reader is woken to see it.
    void AddErrorCounts(const SerialErrorCounts& increase);
    // Without counters the driver reports none (as a pseudo-terminal).
    void SetCountersSupported(bool supported);
    // Modem lines as TIOCM_* bits; the reader is woken to see them.
    void SetModemLines(int bits);
    // The adapter is unplugged: reads and writes fail with EIO, modem and counters too.
    void Vanish();
    // The far end is gone: reads give 0.
    void HangUp();

    // Both directions move baud / 10 bytes per second of the platform clock; 0: unpaced.
    void SetPacing(LONG baud);
    // The descriptors tell what a read or write would do at the platform clock's time now (the
    // pacing timer does it every 10 ms).
    void Refresh();
    // Writes give EAGAIN while held.
    void HoldOutput(bool hold);

    // What was written, all writes joined; Take empties it.
    std::string GetWritten() const;
    std::string TakeWritten();
    int GetWriteCalls() const;               // writes that moved bytes
    int GetBlockedWrites() const;            // writes that gave EAGAIN

    std::vector<SRead> GetReads() const;     // reads in order (EAGAIN after a wake-up included)
    std::vector<SBreak> GetBreaks() const;
    std::vector<SPurge> GetPurges() const;
    // The line as the driver holds it: what an opener finds, and what was last set.
    void SetLine(const termios& line);
    termios GetLine() const;
    int GetSetLineCount() const;
    // DTR and RTS as driven (TIOCM_DTR, TIOCM_RTS).
    int GetDrivenLines() const;

    struct SDeviceState;

private:
    class CTimerWindow;

    std::shared_ptr<SDeviceState> m_state;
    std::unique_ptr<CTimerWindow> m_timer;
};
