// CRecordingDeviceLink: a device link that talks to nothing and writes the calls that matter
// to the block framework ("Open", "Close(<mode>)", "Deleted", ...) into a log that outlives it.
// Reads and commands return 0; no job ever runs.
#pragma once

#include "comm/DeviceLink.h"

#include <string>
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
    int GetThroughput() const override { return 3840; }
    CStringValue TakeLastError() override { return CStringValue(); }
    void RequestResend() override;
    LONG ReadAttribute(BYTE code, int timeoutMs, int position) override;
    void WriteAttribute(BYTE code, LONG value, int timeoutMs, int position) override;
    void WriteAttribute4(BYTE code, DWORD value, int timeoutMs, int position) override;
    LONG SendCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) override;
    void PostCommand(BYTE code, const CStringValue& text, int timeoutMs, int position) override;
    void Sync() override;
    void Abort() override;
    BOOL IsAbortPending() const override { return FALSE; }
    void Acknowledge() override;
    BOOL IsIdle() const override { return TRUE; }
    BOOL ResetReceiver() override { return TRUE; }
    void FlushQueue() override;
    void CancelQueued(BYTE code) override;
    void EndCurrentJob(BOOL discard) override;
    void RegisterReplyHandler(BYTE replyCode, const CEventListener& listener) override;
    void UnregisterReplyHandler(BYTE replyCode, const CEventListener& listener) override;

private:
    void Record(const std::string& line) { m_log.push_back(line); }

    std::vector<std::string>& m_log;
    int m_transportKind = TransportSimulator;
    CStringValue m_portName = "COM1";
    BOOL m_open = FALSE;
};
