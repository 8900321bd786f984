// CSerialDevice: one open serial device, as the serial port's threads drive it: line settings
// as termios, non-blocking reads and writes, descriptors to poll, modem lines, the driver's
// error counters and queue counts, purge and break. The real device is a tty opened
// exclusively; a test hook can put a fake in its place for chosen paths.
//
// Every operation returns 0 (or a count) on success and a negative errno on failure. The
// device may be used from several threads at once; it is closed when the object goes.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <memory>
#include <termios.h>

// What poll() waits for to learn that the device can be read or written.
struct SerialPoll
{
    int fd = -1;
    short events = 0;
};

// The driver's line-error counters since the driver started counting.
struct SerialErrorCounts
{
    DWORD frame = 0;
    DWORD overrun = 0;
    DWORD parity = 0;
    DWORD brk = 0;
    DWORD bufOverrun = 0;
};

class CSerialDevice
{
public:
    virtual ~CSerialDevice();

    virtual int GetLine(termios* line) = 0;
    virtual int SetLine(const termios& line) = 0;

    // Modem lines as TIOCM_* bits: the current states, and DTR/RTS switched on and off.
    virtual int GetModemLines(int* bits) = 0;
    virtual int SetModemLines(int setBits, int clearBits) = 0;

    // -ENOTTY (or another error) when the driver keeps no counters.
    virtual int GetErrorCounts(SerialErrorCounts* counts) = 0;

    // Bytes waiting in the driver: received and not yet read, written and not yet sent.
    virtual int GetQueueCounts(int* input, int* output) = 0;

    // Discards what waits in the driver's input or output buffer.
    virtual int Purge(bool input, bool output) = 0;
    virtual int SetBreak(bool on) = 0;

    // Non-blocking: the number of bytes moved (a read of 0: nothing will come, the peer is
    // gone), or -EAGAIN when nothing can move now.
    virtual long Read(void* buffer, long count) = 0;
    virtual long Write(const void* buffer, long count) = 0;

    virtual SerialPoll GetInputPoll() const = 0;
    virtual SerialPoll GetOutputPoll() const = 0;
};

// Opens the device at path for reading and writing without becoming its controlling
// terminal, non-blocking, exclusively (TIOCEXCL and a lock on the device, so a second open
// fails also for root and inside one process). NULL on failure with *error := errno; a device
// that someone else holds gives EBUSY. UI thread.
std::unique_ptr<CSerialDevice> OpenSerialDevice(const char* path, int* error);

// Test hook: while set, OpenSerialDevice asks it first. It returns the device for the path, or
// NULL with *error set to fail the open, or NULL with *error 0 to leave the path to the real
// devices. An empty function removes it. UI thread.
using SerialDeviceHook = std::function<std::unique_ptr<CSerialDevice>(const char* path, int* error)>;
void SetSerialDeviceHook(SerialDeviceHook hook);
