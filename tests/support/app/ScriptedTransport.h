// CScriptedTransport: a transport that plays the electronics as a test tells it to. It records
// every call as one line of text, answers Open and ResetReceiver as scripted, may deliver
// queued packets inside a receiver reset or a send, and injects packets (1001), checksum errors
// (1004) and communication errors (1002) on demand.
#pragma once

#include "comm/TransportLayer.h"
#include "platform/String.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CScriptedTransport : public CTransportLayer
{
public:
    // A recorded call: "Open", "Close", "Send 93()", "Send 45(0)", "Abort", "Reset", "Ack",
    // "Packet" (SendPacket), "SetPortName COM3", "SaveConfig", "LoadConfig".
    using CLog = std::vector<std::string>;

    explicit CScriptedTransport(const char* name = "scripted");
    ~CScriptedTransport() override;

    // Scripting.
    void SetOpenResult(BOOL ok, const CString& errorText = CString()) { m_openOk = ok; m_openError = errorText; }
    void SetCloseResult(BOOL ok, const CString& errorText = CString()) { m_closeOk = ok; m_closeError = errorText; }
    void SetResetResult(BOOL result) { m_resetResult = result; }
    void SetBytesPerSecond(int bytes) { m_bytesPerSecond = bytes; }
    // Packets delivered (1001, in order) inside the next ResetReceiver, before it returns.
    void QueuePacketForReset(const std::string& packet) { m_resetPackets.push_back(packet); }
    // Called inside every SendCommand after it is recorded; the test may deliver replies there.
    void SetOnSend(std::function<void(BYTE code, const std::string& text)> onSend) { m_onSend = std::move(onSend); }

    // Injection. Each packet lives in its own buffer until its notification returns, so
    // nested deliveries never overwrite what an outer listener still reads.
    void DeliverPacket(const std::string& packet);                     // 1001
    void DeliverChecksumError(const std::string& packet);              // 1004
    void DeliverCommError(const CString& text);                        // 1002
    // The usual replies: '>' and '=' code value.
    void DeliverJobDone() { DeliverPacket(">"); }
    void DeliverValue(BYTE code, const std::string& value);

    // What happened.
    const CLog& GetLog() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    int Count(const std::string& entry) const;
    // The "Send ..." entries only.
    CLog GetSends() const;

    // CTransportLayer
    CStringValue GetName() const override { return m_name.c_str(); }
    BOOL Open() override;
    BOOL Close() override;
    BOOL IsOpen() const override { return m_open; }
    BOOL SendPacket(const BYTE* data, WORD length) override;
    BOOL SendCommand(BYTE code, const BYTE* text, WORD length) override;
    BOOL SendAbort() override;
    BOOL ResetReceiver() override;
    BOOL SendAcknowledge() override;
    DWORD GetRxLength() const override;
    const BYTE* GetRxData() const override;
    BOOL SetPortName(const CStringValue& name) override;
    CStringValue GetPortName() const override { return m_portName; }
    BOOL LoadConfig() override;
    BOOL SaveConfig() override;
    CStringValue TakeLastError() override;
    int GetBytesPerSecond() const override { return m_bytesPerSecond; }

private:
    void Deliver(int event, const std::string& packet);

    std::string m_name;
    CLog m_log;
    BOOL m_open = FALSE;
    BOOL m_openOk = TRUE;
    CString m_openError;
    BOOL m_closeOk = TRUE;
    CString m_closeError;
    BOOL m_resetResult = FALSE;
    int m_bytesPerSecond = 3840;
    CStringValue m_portName = "COM1";
    CStringValue m_lastError;
    std::deque<std::string> m_resetPackets;
    std::function<void(BYTE, const std::string&)> m_onSend;
    // The packets being delivered, innermost last; GetRxData gives the innermost.
    std::vector<const std::string*> m_delivering;
};
