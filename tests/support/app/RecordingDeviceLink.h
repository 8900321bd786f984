// CRecordingDeviceLink: a device link that talks to nothing and writes the calls that matter
// to the block framework ("Open", "Close(<mode>)", "Deleted", ...) into a log that outlives it.
// Reads and commands return 0; no job ever runs by itself.
//
// Beside the log it keeps every job call with its code, value or text, time-out and position
// (Calls) and the queue those calls build as the electronics' link builds it (Queue: inserted
// at the position, appended for -1 or past the end; four-byte writes go out as commands whose
// text is the four bytes, most significant first, and are always appended). A test ends the
// head job on demand (SendHead / FinishHead fire 1004 / 1001 for commands) and delivers
// replies to the registered handlers in registration order (Deliver).
#pragma once

#include "comm/DeviceLink.h"

#include <string>
#include <utility>
#include <vector>

class CRecordingDeviceLink : public CDeviceLink
{
public:
    explicit CRecordingDeviceLink(std::vector<std::string>& log) : m_log(log) {}
    ~CRecordingDeviceLink() override;

    BOOL SelectTransport(int kind, int closeMode) override;
    int GetTransportKind() const override { return m_transportKind; }
    BOOL SetPortName(const CStringValue& name) override;
    CStringValue GetPortName() const override { return m_portName; }
    int ConfigurePort(int kind) override;
    BOOL Open() override;
    BOOL Close(int mode) override;
    BOOL IsOpen() const override { return m_open; }
    // 3840 unless a test says otherwise (SetThroughput).
    int GetThroughput() const override { return m_throughput; }
    CStringValue TakeLastError() override;
    void RequestResend() override;
    LONG ReadAttribute(BYTE code, int timeoutMs, int position) override;
    void WriteAttribute(BYTE code, LONG value, int timeoutMs, int position) override;
    void WriteAttribute4(BYTE code, DWORD value, int timeoutMs, int position) override;
    LONG SendCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) override;
    void PostCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) override;
    void Sync() override;
    void Abort() override;
    void AbortWithSavedJob() override;
    // FALSE unless a test says otherwise (SetAbortPending); Abort only records.
    BOOL IsAbortPending() const override { return m_abortPending; }
    void Acknowledge() override;
    // TRUE unless a test says otherwise (SetIdle).
    BOOL IsIdle() const override { return m_idle; }
    BOOL ResetReceiver() override { return TRUE; }
    void FlushQueue() override;
    void CancelQueued(BYTE code) override;
    void EndCurrentJob(BOOL discard) override;
    void RegisterReplyHandler(BYTE replyCode, const CEventListener& listener) override;
    void UnregisterReplyHandler(BYTE replyCode, const CEventListener& listener) override;

    // One job call as the block made it.
    struct Call
    {
        char kind;            // 'R' read, 'W' write, '4' four-byte write, 'C' command, 'P' posted
        BYTE code;
        LONG value;           // writes
        std::string text;     // commands
        int timeoutMs;
        int position;
        bool operator==(const Call&) const = default;
    };
    // One queued job: "W<code>=<value>", "R<code>" or "C<code>:<text>", with its time-out.
    struct Job
    {
        std::string text;
        int timeoutMs;
        bool operator==(const Job&) const = default;
    };

    const std::vector<Call>& Calls() const { return m_calls; }
    const std::vector<Job>& Queue() const { return m_queue; }
    // The queue's texts, head first.
    std::vector<std::string> QueueTexts() const;
    // Forgets calls and queue (the log stays).
    void ClearJobs();
    // Fires 1004 for the head job when it is a command (the job stays queued); FALSE when the
    // queue is empty.
    BOOL SendHead();
    // Takes the head job out and fires 1001 for it when it is a command; FALSE when empty.
    BOOL FinishHead();
    // Every handler registered for the reply code, in registration order, with id = payload
    // length and param = the payload's address.
    void Deliver(BYTE replyCode, const std::string& payload);
    // The same with the payload's length given apart from its bytes, so a test can leave bytes
    // beyond it that a handler must not read.
    void DeliverBytes(BYTE replyCode, const void* payload, int length);
    void SetIdle(BOOL idle) { m_idle = idle; }
    // Open fails (the link stays closed) with this last error while it is not empty.
    void SetOpenError(const CStringValue& error) { m_openError = error; }
    void SetAbortPending(BOOL pending) { m_abortPending = pending; }
    void SetThroughput(int bytesPerSecond) { m_throughput = bytesPerSecond; }
    int HandlerCount(BYTE replyCode) const;

private:
    void Record(const std::string& line) { m_log.push_back(line); }
    void AddJob(const Call& call, std::string text, int position);

    std::vector<std::string>& m_log;
    std::vector<Call> m_calls;
    std::vector<Job> m_queue;
    std::vector<std::pair<BYTE, CEventListener>> m_handlers;
    int m_transportKind = TransportSimulator;
    CStringValue m_portName = "COM1";
    BOOL m_open = FALSE;
    BOOL m_idle = TRUE;
    CStringValue m_openError;
    CStringValue m_lastError;
    BOOL m_abortPending = FALSE;
    int m_throughput = 3840;
};
