// CFakeElectronics: the electronics at the far end of a serial line, played byte by byte for
// wire-level tests of the serial transport and the device link. It works either end a test can
// hold: the master of a CPtyPair or a CFakeSerialDevice.
//
// It parses what the host sends (command frames with their checksum and ETX checked, and the
// single bytes 1B and 0D) and answers by script. Every answer is a list of steps on the platform
// clock; answers go out one after the other, as a microcontroller answers, each step as one
// write (one chunk on the fake device). A frame it has no answer for, a damaged frame or a byte
// outside a frame fails the running test.
//
// It runs on the user-interface thread and starts no thread. Host bytes are picked up by
// Service, which RunUntil, Settle and Advance call while they pump messages; due steps go out
// from Service and from a timer of its own, so AdvanceClock sends them at their due time. On a
// pty it keeps a descriptor of the slave of its own (made before the host opens the line),
// only to see whether the host has read what it wrote; a quiet check of the host's port queues
// (SetQuietCheck) tells it whether the host has handled it. Both ends of the pty are looked at
// with what the kernel has still to hand over counted, so a settled line has nothing in flight
// and the clock may move on.
//
// A firmware download, for instance (CAnswer is CFakeElectronics::CAnswer):
//     fe.SetMode(CFakeElectronics::Loader);
//     fe.Once(CFakeElectronics::kAnyCode, CAnswer().FirmwareRequest().Done(), CFakeElectronics::Loader)
//       .On(CFakeElectronics::kAnyCode, CAnswer().Done(), CFakeElectronics::Loader);
//     // The loader answers "Load" (47) with '>' and "Start" (46) with '>', then the application runs:
//     fe.On(109, CAnswer().Value(109, "10000000").Done())
//       .On(93, CAnswer().Value(93, "6").Done())
//       .On(CFakeElectronics::kAnyCode, CAnswer().Done());
//     ... queue the jobs, then fe.RunUntil(...) or fe.Advance(ms) while the link works.
#pragma once

#include "platform/Types.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFakeSerialDevice;
class CST9Device;
class CPtyPair;

class CFakeElectronics
{
public:
    // A rule for every code that has none of its own.
    static constexpr int kAnyCode = -1;

    // Each mode has its own rules. A new electronics runs the application; the loader's rules
    // start with "Load" (47) answered by '>' and "Start" (46) by '>' and a switch to the
    // application.
    enum Mode
    {
        Application = 0,
        Loader = 1,
    };

    // What the electronics put on the line, step by step. An empty answer is silence.
    class CAnswer
    {
    public:
        struct SStep
        {
            DWORD delayMs = 0;      // after the previous step (the first: after the request)
            std::string bytes;      // written as one piece; may be empty
            int mode = -1;          // the mode switched to when the step goes out, -1 none
        };

        // The next step goes out ms after the previous one.
        CAnswer& After(DWORD ms);
        // Bytes exactly as they stand: garbage, a truncated block, two packets in one write.
        CAnswer& Raw(const std::string& bytes);
        // A text packet: STX, payload, checksum, ETX; BadText with a wrong checksum.
        CAnswer& Text(const std::string& payload);
        CAnswer& BadText(const std::string& payload);
        CAnswer& Value(BYTE code, const std::string& value);   // '=' code value
        CAnswer& Done();                                       // '>'
        CAnswer& Busy();                                       // '-'
        CAnswer& Status(const std::string& text);              // '?' text; "3" asks for a resend
        CAnswer& FirmwareRequest();                            // ':'
        // 'L' and 'F' blocks, see ScanLineBlock and SweepBlock.
        CAnswer& ScanLine(int direction, int line, int mask, int samples,
                          const std::vector<SHORT>& values = {}, WORD trailer = 0);
        CAnswer& Sweep(int mask, int samples, const std::vector<SHORT>& values = {}, WORD trailer = 0);
        // The electronics switch to mode when this point of the answer is reached.
        CAnswer& SwitchTo(Mode mode);

        const std::vector<SStep>& GetSteps() const { return m_steps; }
        size_t GetByteCount() const;

    private:
        CAnswer& Add(std::string bytes);

        std::vector<SStep> m_steps;
        DWORD m_nextDelay = 0;
    };

    // What the host sent, in order.
    struct SHostMessage
    {
        enum Kind
        {
            Command,        // a command frame (code, text)
            Abort,          // 1B
            Acknowledge,    // 0D
        };
        Kind kind = Command;
        BYTE code = 0;
        std::string text;
        DWORD time = 0;     // platform clock when it was taken from the line
    };

    explicit CFakeElectronics(CFakeSerialDevice& device);
    explicit CFakeElectronics(CPtyPair& pty);
    ~CFakeElectronics();

    CFakeElectronics(const CFakeElectronics&) = delete;
    CFakeElectronics& operator=(const CFakeElectronics&) = delete;

    // --- script ---
    // The standing answer to frames of code (kAnyCode: of every code without its own) in mode;
    // replaces the earlier one.
    CFakeElectronics& On(int code, const CAnswer& answer, Mode mode = Application);
    // A one-time answer, used before the standing ones; several wait in order. A code's own
    // come before kAnyCode's.
    CFakeElectronics& Once(int code, const CAnswer& answer, Mode mode = Application);
    // The answers to 1B and 0D (both silence at first). dropPending: the steps not yet sent are
    // forgotten before the answer is queued (an abort that ends a running stream).
    CFakeElectronics& OnAbort(const CAnswer& answer, bool dropPending = false, Mode mode = Application);
    CFakeElectronics& OnAcknowledge(const CAnswer& answer, Mode mode = Application);
    // Removes every rule of mode (the loader's defaults too).
    void ClearRules(Mode mode);

    void SetMode(Mode mode) { m_mode = mode; }
    Mode GetMode() const { return m_mode; }

    // Puts an answer on the line unasked, after what is queued already.
    void Send(const CAnswer& answer);
    // Steps not yet sent are forgotten.
    void DropPending();
    // Bytes of steps not yet sent.
    size_t GetPendingBytes() const;

    // Both directions at baud / 10 bytes per second of the platform clock; 0: unpaced. On the fake
    // device its own pacing does it; on the pty the electronics release their bytes at that rate
    // and take a host frame as arrived when its last byte would have.
    void SetPacing(LONG baud);
    // The line goes away: the fake device vanishes (EIO), the pty's master is closed.
    void Vanish();

    // The host side has nothing in flight (for instance: the port's queues are empty). Settle
    // waits for it; without one only the line is watched.
    void SetQuietCheck(std::function<bool()> quiet) { m_quiet = std::move(quiet); }
    // The quiet check of the serial port of the link that link gives (NULL: none yet): nothing
    // queued to send, nothing received that the host has not taken.
    void WatchPortOf(std::function<CST9Device*()> link);

    // --- driving ---
    // Takes what the host sent, answers it and sends what is due. TRUE when anything happened.
    bool Service();
    // Pumps messages and serves until condition holds or ms of real time have passed; returns
    // the condition. For waiting on the port's threads only; the clock does not move.
    bool RunUntil(const std::function<bool()>& condition, int ms = 5000);
    // Pumps and serves until nothing is queued on either side of the line: nothing of ours due,
    // held back or unread by the host, nothing of the host's unread by us, and the quiet check
    // holds; seen so twice, with one pass of the message loop between (a port thread may be
    // between its read and its queue). Only fails the test when that does not come within ms.
    bool Settle(int ms = 5000);
    // Moves the platform clock on by ms in steps of at most stepMs, settling after each step,
    // so that every answer is handled before the next timer of the host falls due.
    void Advance(DWORD ms, DWORD stepMs = 10);

    // --- observing ---
    const std::vector<SHostMessage>& GetReceived() const { return m_received; }
    // Forgets what was received (the raw bytes too) and the send times.
    void ClearReceived()
    {
        m_received.clear();
        m_rawReceived.clear();
        m_sendTimes.clear();
    }
    // Command frames received of code (kAnyCode: all), and 1B / 0D counts.
    int CountCommands(int code = kAnyCode) const;
    int CountAborts() const;
    int CountAcknowledges() const;
    // Everything the host sent, as raw bytes.
    const std::string& GetReceivedBytes() const { return m_rawReceived; }
    // Platform-clock times at which each step's bytes went on the line.
    const std::vector<DWORD>& GetSendTimes() const { return m_sendTimes; }
    // Faults found in the host's bytes (each also failed the test).
    const std::vector<std::string>& GetFaults() const { return m_faults; }

    // --- wire bytes ---
    static std::string TextPacket(const std::string& payload);
    static std::string BadTextPacket(const std::string& payload);
    // The frame the host sends for a command.
    static std::string CommandFrame(BYTE code, const std::string& text = std::string());
    // STX 'L' "direction,line,mask,samples," and popcount(mask) x samples 16-bit little-endian
    // values (values repeated as far as needed, zeros when empty), then the two trailing bytes
    // (trailer, little-endian). No checksum, no ETX.
    static std::string ScanLineBlock(int direction, int line, int mask, int samples,
                                     const std::vector<SHORT>& values = {}, WORD trailer = 0);
    // STX 'F' "mask,samples," and the data as for ScanLineBlock.
    static std::string SweepBlock(int mask, int samples, const std::vector<SHORT>& values = {}, WORD trailer = 0);

private:
    class CTimerWindow;
    struct SRules
    {
        std::map<int, CAnswer> standing;
        std::map<int, std::deque<CAnswer>> once;
        CAnswer abort;
        bool abortDropsPending = false;
        CAnswer acknowledge;
    };
    struct SScheduled
    {
        DWORD due = 0;
        CAnswer::SStep step;
    };

    void Init();
    std::string TakeHostBytes();
    void WriteLine(const std::string& bytes, DWORD now);
    bool FlushPty(DWORD now);
    bool LineDrained() const;
    bool Quiet() const;
    void Parse(const std::string& bytes, DWORD now);
    void OnFrame(const std::string& frame, DWORD now);
    void OnHostMessage(const SHostMessage& message);
    void Queue(const CAnswer& answer, DWORD start);
    bool SendDue();
    void ArmTimer();
    void Fault(const std::string& text);

    CFakeSerialDevice* m_device = nullptr;
    CPtyPair* m_pty = nullptr;
    std::unique_ptr<CTimerWindow> m_timer;
    std::function<bool()> m_quiet;

    SRules m_rules[2];
    Mode m_mode = Application;

    // Host bytes: a frame being collected.
    bool m_inFrame = false;
    std::string m_frame;
    std::vector<SHostMessage> m_received;
    std::string m_rawReceived;
    std::vector<std::string> m_faults;

    // Output: steps in due order; the end of the last one queued.
    std::deque<SScheduled> m_pending;
    DWORD m_tail = 0;
    std::vector<DWORD> m_sendTimes;

    // The pty's output not written yet (its buffer was full, or pacing holds it back). Pacing
    // runs here for the pty only; the fake device paces itself.
    std::string m_lineOut;
    LONG m_rate = 0;            // bytes per second, 0 unpaced
    DWORD m_rxFreeAt = 0;       // when the host's last byte has arrived
    DWORD m_pacedStart = 0;
    long long m_pacedSent = 0;  // bytes written since m_pacedStart
    bool m_timerArmed = false;
    DWORD m_armedDue = 0;
    bool m_servicing = false;
    bool m_vanished = false;
    int m_slaveProbe = -1;      // the pty's slave, never read: its input count only
};
