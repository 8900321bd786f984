// CSerialTransport: the transport over the RS-232 line. An invisible child window of the main
// window receives the messages of its port (a CSerialNotifyPort); all framing, packet
// assembly and error handling run on the user-interface thread. Settings live in the registry
// section "Serial".
#pragma once

#include "comm/PacketAssembler.h"
#include "comm/RS232.h"
#include "comm/TransportLayer.h"
#include "core/RepeatTimerWnd.h"
#include "core/StringValue.h"
#include "platform/Static.h"
#include "platform/Types.h"

#include <memory>
#include <vector>

class CSerialNotifyPort;

struct CSerialConfig
{
    DWORD baud = 38400;
    WORD comPort = 1;
    WORD rxTimeout = 2000; // stored and saved only
    WORD txTimeout = 1000; // stored and saved only
    WORD maxRxSize = 10000;
    WORD maxTxSize = 4096;
};

class CSerialTransport : public CTransportLayer, public CStatic
{
public:
    static constexpr const char* kSection = "Serial";
    // Bytes taken from the input queue at once.
    static constexpr int kReadBlock = 32785;
    static constexpr UINT kPollIntervalMs = 100;
    // How long a close lets the bytes already queued (an abort among them) reach the line.
    static constexpr int kCloseDrainMs = 100;
    // Limits of the two buffer sizes.
    static constexpr WORD kMaxBufferSize = 64000;
    static constexpr WORD kMinBufferSize = 64;

    // Closed; settings from the registry.
    CSerialTransport();
    ~CSerialTransport() override;

    CStringValue GetName() const override;
    BOOL Open() override;
    BOOL Close() override;
    BOOL IsOpen() const override { return m_open; }
    BOOL SendPacket(const BYTE* data, WORD length) override;
    BOOL SendCommand(BYTE code, const BYTE* text, WORD length) override;
    BOOL SendAbort() override;
    BOOL ResetReceiver() override;
    BOOL SendAcknowledge() override;
    DWORD GetRxLength() const override { return m_assembler.GetRxLength(); }
    const BYTE* GetRxData() const override { return m_assembler.GetRxData(); }
    BOOL SetPortName(const CStringValue& name) override;
    CStringValue GetPortName() const override;
    BOOL LoadConfig() override;
    BOOL SaveConfig() override;
    CStringValue TakeLastError() override;
    int GetBytesPerSecond() const override { return static_cast<int>(m_config.baud / 10); }

    // Closes while open, applies the settings (new buffers; sizes limited to 64 .. 64000) and
    // reopens when it was open; event 1003 in every case. The result of the reopen, TRUE when it was closed.
    BOOL SetConfig(const CSerialConfig& config);
    const CSerialConfig& GetConfig() const { return m_config; }

    // Deletes the port and opens it again.
    BOOL ReopenPort();

    // Tests of the polling fallback: ports opened afterwards post no input notices.
    void SetWithholdRxNotices(bool withhold) { m_withholdRxNotices = withhold; }
    CSerialNotifyPort* GetPort() const { return m_port.get(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    BOOL WritePort(const BYTE* data, size_t count);
    // Drains the input queue through the packet assembler and sends each result's event.
    void ProcessReceived();
    void OnPollTimer(CTimerWnd* timer);
    void OnLineError(int (RS232::*query)(int), const char* text, bool reopen);
    void AllocateBuffers();

    std::unique_ptr<CSerialNotifyPort> m_port;
    std::vector<char> m_scratch;
    CRepeatTimerWnd m_pollTimer;
    BOOL m_open = FALSE;
    BOOL m_windowCreated = FALSE;
    CSerialConfig m_config;
    CStringValue m_lastError;
    std::vector<BYTE> m_txBuffer;
    CPacketAssembler m_assembler;
    bool m_withholdRxNotices = false;

    // Delivery guard: ProcessReceived runs once at a time; nested calls return at once.
    bool m_delivering = false;
    size_t m_scratchUsed = 0;     // bytes of scratch the running delivery still has to walk
    size_t m_scratchPos = 0;
    bool m_capacityPending = false; // a settings change waits for the delivery to end
    // Shared with a running delivery, which finds it false when the transport was deleted.
    std::shared_ptr<bool> m_alive;
};
