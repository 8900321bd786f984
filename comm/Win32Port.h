// Win32Port: the serial port on an exclusive raw tty. The user-interface thread only appends to
// the output queue and takes from the input queue; an input thread and an output thread move
// the bytes between the queues and the device and report what happens on the line through the
// notification hooks, which run on those threads.
//
// The device is named by the registry value "Serial"/"Device<n>" for a COM name "COMn" (also
// behind "\\.\"), else /dev/ttyS<n-1>; any other name is the device's path itself.
//
// A class that overrides hooks must not let the threads run while it is only partly built or
// already partly destroyed: it uses the deferred constructor, calls StartThreads at the end of
// its constructor and StopThreads at the start of its destructor. After StopThreads no hook
// runs any more.
#pragma once

#include "comm/RS232.h"
#include "comm/SerialSettings.h"
#include "platform/PollEvent.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSerialDevice;

class Win32Port : public RS232
{
public:
    // Accumulated line errors.
    enum : DWORD
    {
        kErrorRxOver = 0x01,
        kErrorOverrun = 0x02,
        kErrorParity = 0x04,
        kErrorFrame = 0x08,
        kErrorBreak = 0x10,
        kErrorTxFull = 0x100,
    };
    // Modem status.
    enum : DWORD
    {
        kModemCts = 0x10,
        kModemDsr = 0x20,
        kModemRing = 0x40,
        kModemRlsd = 0x80,
    };

    // Opens the device and starts the threads. The sizes are byte counts (the driver's own
    // buffer sizes are not settable here and are ignored); -1 in any of the last nine keeps
    // what the line had. A failure leaves a negative status and no threads.
    Win32Port(const char* name, int txCapacity, int rxCapacity, int driverTxSize, int driverRxSize,
              LONG baud, int parity, int wordLength, int stopBits, int dtr, int rts, int xonXoff,
              int rtsCts, int dtrDsr);
    ~Win32Port() override;

    int ReadBlock(char* buffer, int count) override;
    int WriteBlock(const char* buffer, int count) override;
    int ReadChar() override;
    int WriteChar(int c) override;
    int SetLineFormat(LONG baud, int parity, int wordLength, int stopBits) override;
    int GetTxFree() override;
    int GetRxUsed() override;
    int GetCdLine() override;
    int GetRiLine() override;
    int GetCtsLine() override;
    int GetDsrLine() override;
    int GetParityError(int clear) override;
    int GetBreakFlag(int clear) override;
    int GetFramingError(int clear) override;
    int GetHwOverrun(int clear) override;
    // Holds the line in break for min(ms, 1000) ms of the platform clock, on the output thread.
    int SendBreakSignal(int ms) override;
    int GetSwOverrun(int clear) override;
    int SetXonXoffFlow(int on) override;
    int SetRtsCtsFlow(int on) override;
    // The DTR/DSR handshake does not exist here: switching it on gives -87 and it stays off.
    int SetDtrDsrFlow(int on) override;
    int SetDtrLine(int on) override;
    int SetRtsLine(int on) override;
    int PeekBlock(char* buffer, int count) override;
    int GetRxFree() override;
    int GetTxUsed() override;
    // Bytes not handed to the device yet: the output queue and the piece the output thread is
    // writing (GetTxUsed counts the queue only).
    int GetTxPending();
    // Waits at most maxMs of real time (the line's, not a timer of the system's) until what is
    // queued to send has left the output queue and the driver's output buffer. 0 when all has
    // gone, -98 when bytes remain, the status when a write has failed. The only wait of the
    // user-interface thread for the line: the transport's close.
    int DrainTx(int maxMs);
    // What one DrainTx did: the real time it waited and its result.
    struct SDrainReport
    {
        int waitedMs = 0;
        int result = 0;
    };
    // Tests: told of every DrainTx as it returns, on its caller's thread, so the close's own wait
    // is seen where it happens, even when the port is gone right after.
    void SetDrainObserver(std::function<void(const SDrainReport&)> observer) { m_drainObserver = std::move(observer); }
    // Tests: the output thread hands at most bytes more to the device and then leaves what is
    // queued where it is, as a thread that gets no turn would (a negative count: no limit, as a
    // port starts; a new limit wakes the thread for what waits).
    void LimitOutput(int bytes);
    // Tests: how often the input thread has gone round its loop, and how often the output
    // thread has looked at the platform clock while holding a break; a quiet period is shown
    // by these moving on, not by waiting for a silence.
    unsigned GetInputPasses() const { return m_inputPasses.load(); }
    // Tests: the input thread holds bytes it took from the device and has not queued yet, so
    // an empty device and an empty queue do not yet mean that nothing is on its way.
    bool IsTakingInput() const { return m_takingInput.load(); }
    unsigned GetBreakClockLooks() const { return m_breakClockLooks.load(); }
    int PurgeRx() override;
    int PurgeTx() override;
    const char* ErrorText(int code) override;
    int OnIdle() override;
    // Lines 10 and 11 collect the line errors first, so error hooks may run on the caller.
    int StatusLine(char* buffer, int line) override;

    // The errno of the last failure that has no status code of its own (status -194).
    DWORD GetWindowsError() const { return m_dwWindowsError.load(); }
    const CSerialSettings& GetLineSettings() const { return m_line; }

protected:
    struct DeferredStart
    {
    };
    // Opens the device as the public constructor does, but starts no thread.
    Win32Port(DeferredStart, const char* name, int txCapacity, int rxCapacity, int driverTxSize,
              int driverRxSize, LONG baud, int parity, int wordLength, int stopBits, int dtr, int rts,
              int xonXoff, int rtsCts, int dtrDsr);
    // Starts the input thread, then the output thread, when the port is open and they are not
    // running yet.
    void StartThreads();
    // Stops both threads and joins them; nothing when they are not running.
    void StopThreads();

    // Notification hooks, empty here. No lock of the port is held while one runs.
    // Input thread: after count bytes were appended to the input queue.
    virtual void OnRxData(int count);
    // Output thread: when it starts and whenever it finds the output queue empty after a wake-up.
    virtual void OnTxEmpty();
    // Line errors, in the order break, framing, hardware overrun, parity, receive overflow.
    virtual void OnParityError();
    virtual void OnFramingError();
    virtual void OnHwOverrun();
    virtual void OnSwOverrun();
    virtual void OnBreak();
    // Modem lines (0 or 1): all four when the input thread starts (ring with 0), then only
    // changes of carrier detect.
    virtual void OnCtsChange(int state);
    virtual void OnDsrChange(int state);
    virtual void OnCdChange(int state);
    virtual void OnRiChange(int state);

    std::atomic<DWORD> m_dwWindowsError{0};

private:
    // A first-in first-out byte queue of fixed capacity; its owner locks it.
    class CByteQueue
    {
    public:
        explicit CByteQueue(int capacity);
        int GetCapacity() const { return static_cast<int>(m_bytes.size()); }
        int GetSize() const { return m_size; }
        int GetFree() const { return GetCapacity() - m_size; }
        int Push(const char* data, int count);      // appends what fits; the number appended
        int Pop(char* out, int count);              // takes up to count from the front
        int Peek(char* out, int count) const;
        void Clear() { m_head = 0; m_size = 0; }

    private:
        std::vector<char> m_bytes;
        int m_head = 0;
        int m_size = 0;
    };

    void Open(const char* name, LONG baud, int parity, int wordLength, int stopBits, int dtr, int rts,
              int xonXoff, int rtsCts, int dtrDsr);
    // Applies the current settings to the line: 0, the status of an invalid value, -193
    // without a device, -194 when the driver refuses them.
    int WriteSettings();
    int ErrorBit(DWORD bit, int clear);
    void SignalRoom();
    int TakeRxFree();

    void InputThread();
    void OutputThread();
    // Sends what the output queue holds; false when the port is stopping.
    bool Send();
    // The output thread moved bytes on: a drain that waits looks again.
    void TellDrain();
    void HoldBreak();
    // Reads the modem lines; with allHooks every modem hook runs, else only a carrier change's.
    void UpdateModemStatus(bool allHooks);
    // Takes the driver's new line errors into the accumulated ones and runs their hooks.
    void CollectLineErrors();

    std::unique_ptr<CSerialDevice> m_device;
    std::atomic<int> m_breakDuration{0};
    int m_baseStatusLines;
    // Set by the input thread while it waits for room in the input queue.
    std::atomic<bool> m_waitingForRoom{false};

    std::mutex m_outputLock;
    CByteQueue m_output;
    // Bytes the output thread took from the queue and has not written yet; set under the lock.
    std::atomic<int> m_writing{0};
    // Bytes the output thread may still take from the queue, negative without a limit; under the lock.
    int m_outputAllowance = -1;
    std::function<void(const SDrainReport&)> m_drainObserver;
    std::mutex m_inputLock;
    CByteQueue m_input;

    CSerialSettings m_line;
    std::atomic<DWORD> m_errors{0};
    std::atomic<DWORD> m_modemStatus{0};
    // The driver's error counters already taken into m_errors (frame, overrun, parity, break,
    // buffer overrun); none when the driver keeps no counters.
    bool m_hasCounters = false;
    std::atomic<DWORD> m_countersSeen[5];

    // Set while DrainTx waits, which m_txMoved wakes.
    std::atomic<bool> m_draining{false};
    CPollEvent m_txMoved;
    std::atomic<bool> m_stopping{false};
    std::atomic<unsigned> m_inputPasses{0};
    std::atomic<bool> m_takingInput{false};
    std::atomic<unsigned> m_breakClockLooks{0};
    CPollEvent m_stop;
    CPollEvent m_dataToSend;
    CPollEvent m_roomToReceive;
    CPollEvent m_breakRequest;
    std::thread m_inputThread;
    std::thread m_outputThread;
};
