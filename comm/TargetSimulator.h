// CTargetSimulator: the transport that stands in for the electronics. Each command goes to a
// model of the electronics (CSimulatorModel) instead of a line, and is answered with the
// replies the electronics would send: values and status inside the send call, the job-done
// reply '>' from a timer after it, and the data of simulated jobs (scan lines, steps, curves,
// sweeps) from the job timer.
#pragma once

#include "comm/SimulatorModel.h"
#include "comm/TransportLayer.h"
#include "core/RepeatTimerWnd.h"
#include "core/StringValue.h"
#include "core/TimerWnd.h"
#include "platform/Types.h"

#include <vector>

class CTargetSimulator : public CTransportLayer
{
public:
    // Interval asked for between a command without a job and its '>' (the platform runs it
    // at 10 ms).
    static constexpr UINT ReplyDelayMs = 1;

    // Closed, idle, every register at its default. Needs the main window for its timers.
    CTargetSimulator();
    // Ends a running job with '>' as Close does; listeners then get event 1.
    ~CTargetSimulator() override;

    CStringValue GetName() const override;
    BOOL Open() override;
    // Ends a running job: the job timer stops and '>' is posted while the job still counts
    // as running (a command sent from inside that reply is rejected), then running and open
    // are cleared. TRUE.
    BOOL Close() override;
    BOOL IsOpen() const override { return m_open; }
    // data[0] is the code and the rest its text; length 0 dispatches code 3 with no text.
    BOOL SendPacket(const BYTE* data, WORD length) override;
    // Dispatches the command, open or not. TRUE.
    BOOL SendCommand(BYTE code, const BYTE* text, WORD length) override;
    // The running job reads the request at its next step. TRUE.
    BOOL SendAbort() override;
    BOOL ResetReceiver() override { return TRUE; }
    BOOL SendAcknowledge() override { return TRUE; }
    // The reply being delivered (the innermost one while deliveries nest), else the last one
    // whose delivery ended; reply code included.
    DWORD GetRxLength() const override;
    const BYTE* GetRxData() const override;
    BOOL SetPortName(const CStringValue& name) override;
    CStringValue GetPortName() const override { return m_portName; }
    BOOL LoadConfig() override { return TRUE; }
    BOOL SaveConfig() override { return TRUE; }
    CStringValue TakeLastError() override { return CStringValue(); }
    int GetBytesPerSecond() const override { return 3840; }

    // Runs one command on the model. While a job runs, only the reject trace.
    void Dispatch(BYTE code, const CStringValue& text);
    // Event 1001 with the reply code followed by the payload, inside the current call.
    void PostReply(BYTE code, const CStringValue& payload);
    void PostBinaryReply(BYTE code, const BYTE* bytes, DWORD count);

    BOOL IsRunning() const { return m_running; }
    BOOL IsAbortRequested() const { return m_abortRequested; }
    CSimulatorModel& GetModel() { return m_model; }
    const CSimulatorModel& GetModel() const { return m_model; }

private:
    enum class Job
    {
        None,
        Scan,
        Step,
        Spectroscopy,
        Sweep,
    };

    // Hands a reply on; it lives until its notification has returned, so handlers of an
    // outer reply still read theirs after nested deliveries.
    void Deliver(CSimulatorModel::Packet& packet);

    void StartJob(Job job, UINT intervalMs);
    // Stops the job timer, clears running, posts '>'.
    void EndJob();
    // Starts stepping; no job for 0 to 3 steps, which are answered at once.
    void StartStepping(int direction, SHORT count);

    void OnJobTimer(CTimerWnd* timer);
    void OnReplyTimer(CTimerWnd* timer);
    // Each returns at once when the job was ended from inside a delivery.
    void ScanTick();
    void StepTick();
    void SpectroscopyTick();
    void SweepTick();

    void CalibratePll();

    CStringValue m_portName;
    BOOL m_open = FALSE;
    BOOL m_running = FALSE;
    BOOL m_abortRequested = FALSE;

    CSimulatorModel::Packet m_lastReply;
    std::vector<const CSimulatorModel::Packet*> m_delivering;  // innermost last

    CRepeatTimerWnd m_jobTimer;
    CTimerWnd m_replyTimer;
    CSimulatorModel m_model;

    Job m_job = Job::None;
    DWORD m_jobSerial = 0;    // changes whenever a job starts or ends
    BOOL m_inJobTick = FALSE; // a tick that pumps messages is not entered again
};
