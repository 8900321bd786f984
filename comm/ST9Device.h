// CST9Device: the device link to the electronics. It keeps the jobs in a queue and sends one at
// a time over the selected transport, waits for the job-done reply '>', routes every packet by
// its first byte to the handlers registered for that reply code, interrupts and resumes
// interruptible jobs, and reacts to silence with time-outs, retries and the
// communication-error notice. User-interface thread only; every handler tolerates being
// entered from inside a send, a receiver reset or a nested message loop.
#pragma once

#include "comm/CommErrorNotice.h"
#include "comm/DeviceJob.h"
#include "comm/DeviceLink.h"
#include "comm/TransportLayer.h"
#include "core/TimerWnd.h"
#include "platform/Messages.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class CTransportFactory;
class CWnd;

// The event source of one reply code (no event on destroy).
class CReplyEvent : public CEventSource
{
public:
    CReplyEvent() : CEventSource(FALSE) {}
};

class CST9Device : public CDeviceLink
{
public:
    // Makes the communication-error notice: modeless, shown at once, parent the given window,
    // keeping the link. NULL when it cannot be made.
    using CNoticeCreator = std::function<CCommErrorNotice*(CWnd* parent, CST9Device* device)>;
    // Runs the serial-port dialog modally with portIndex (0-based) preselected; returns the
    // dialog's result (IDOK, IDCANCEL) and, on IDOK, the chosen index in portIndex.
    using CPortDialogRunner = std::function<int(CWnd* parent, int& portIndex)>;

    static constexpr const char* kCommErrorHelpText = "Check power supply and serial cable connection.";
    static constexpr UINT kBusyCursorMs = 700;
    static constexpr int kSyncTimeoutMs = 1000;
    static constexpr int kMaxRetries = 2;

    // Both transports from the factory (the default one when NULL); closed, no transport
    // selected. Time-outs from the registry, "Application"/"CommAttrTimeout" and
    // "CommCmdTimeout".
    explicit CST9Device(const CTransportFactory* factory = nullptr);
    ~CST9Device() override;

    BOOL SelectTransport(int kind, int closeMode) override;
    int GetTransportKind() const override { return m_transportKind; }
    BOOL SetPortName(const CStringValue& name) override;
    CStringValue GetPortName() const override;
    int ConfigurePort(int kind) override;
    BOOL Open() override;
    BOOL Close(int mode) override;
    BOOL IsOpen() const override { return m_open; }
    int GetThroughput() const override;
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
    BOOL IsAbortPending() const override { return m_abortPending; }
    void Acknowledge() override;
    BOOL IsIdle() const override;
    BOOL ResetReceiver() override;
    void FlushQueue() override;
    void CancelQueued(BYTE code) override;
    void EndCurrentJob(BOOL discard) override;
    void RegisterReplyHandler(BYTE replyCode, const CEventListener& listener) override;
    void UnregisterReplyHandler(BYTE replyCode, const CEventListener& listener) override;

    // Makes job the running job (the link owns it; the running job itself may be passed to
    // send it again) and sends it. notify FALSE suppresses event 1004 for a resend.
    void StartJob(CDeviceJob* job, BOOL notify);
    const CDeviceJob* GetCurrentJob() const { return m_current.get(); }

    // "Try again" of the notice: resets the receiver and sends the running job again unless
    // the reset finished it. With no job left the notice is closed and nothing is sent.
    void RetryCurrentJob();

    // The notice while its window lives, else NULL.
    CCommErrorNotice* GetCommErrorNotice() const;

    // Instance seams; a new link takes the defaults.
    void SetNoticeCreator(CNoticeCreator creator) { m_noticeCreator = std::move(creator); }
    void SetPortDialogRunner(CPortDialogRunner runner) { m_portDialogRunner = std::move(runner); }
    // The defaults for links made afterwards; each returns the previous one. Without a creator
    // no notice is shown; without a runner ConfigurePort gives -1.
    static CNoticeCreator SetDefaultNoticeCreator(CNoticeCreator creator);
    static CPortDialogRunner SetDefaultPortDialogRunner(CPortDialogRunner runner);

    int GetAttrTimeout() const { return m_attrTimeoutMs; }
    int GetCmdTimeout() const { return m_cmdTimeoutMs; }
    int GetQueuedCount() const { return static_cast<int>(m_queue.size()); }
    BOOL HasInterruptedJob() const { return m_interruptedJob != nullptr; }
    BOOL IsBusyCursorShown() const { return m_busyCursorShown; }
    // Tests: the built-in simulator (NULL before the first open made it) and the reply
    // handlers registered over all codes, the link's own included.
    const CTransportLayer* GetSimulatorLayer() const { return m_simulator.get(); }
    // Tests: the serial transport (NULL before the first open on the line made it).
    const CTransportLayer* GetSerialLayer() const { return m_serialLayer.get(); }
    int GetReplyHandlerCount() const;

private:
    void Queue(std::unique_ptr<CDeviceJob> job, int position);
    std::unique_ptr<CDeviceJob> MakeJob(BYTE code, const CStringValue& text, int type, BOOL notify,
                                        int timeoutMs) const;
    void PumpQueue();
    void SetCurrent(std::unique_ptr<CDeviceJob> job);
    std::unique_ptr<CDeviceJob> TakeCurrent();
    void TraceJob(const CDeviceJob& job) const;
    void DestroyCommErrorNotice();
    void ShowCommErrorNotice();
    CTransportLayer* LayerOfKind(int kind) const;

    void OnTransportEvent(CEventInfo* info);
    void OnJobDone(CEventInfo* info);
    void OnValueReply(CEventInfo* info);
    void OnStatusReply(CEventInfo* info);
    void OnBusyReply(CEventInfo* info);
    void OnJobTimeout(CTimerWnd* timer);
    void OnBusyTimer(CTimerWnd* timer);

    std::unique_ptr<CTransportLayer> m_simulator;
    std::unique_ptr<CTransportLayer> m_serialLayer;
    CStringValue m_lastError;
    CTransportLayer* m_layer = nullptr;
    int m_transportKind = 0;
    BOOL m_open = FALSE;
    BOOL m_busyCursorShown = FALSE;
    BOOL m_abortPending = FALSE;
    // Node-based and never erased while the link lives, so a notification keeps its source
    // when handlers register new codes from inside it.
    std::map<BYTE, std::unique_ptr<CReplyEvent>> m_replyEvents;
    std::deque<std::unique_ptr<CDeviceJob>> m_queue;
    std::unique_ptr<CDeviceJob> m_current;
    // Changes whenever another job becomes current (or none), so code that called out can tell
    // whether the job it worked on is still the running one.
    uint64_t m_currentSerial = 0;
    std::unique_ptr<CDeviceJob> m_interruptedJob;
    BOOL m_valueReceived = FALSE;
    LONG m_value = 0;
    BOOL m_statusReceived = FALSE;
    LONG m_status = 0;
    CTimerWnd m_jobTimer;
    CTimerWnd m_busyTimer;
    int m_attrTimeoutMs = 300;
    int m_cmdTimeoutMs = 10000;
    CCommErrorNotice* m_commErrorNotice = nullptr;
    HWND m_commErrorWnd = nullptr;   // the guard: the notice counts only while this is a window
    int m_retryCount = 0;
    int m_lastTimeoutCode = 0;

    CNoticeCreator m_noticeCreator;
    CPortDialogRunner m_portDialogRunner;
};
