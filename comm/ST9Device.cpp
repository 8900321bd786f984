/*
 * Runs the device link as a queue of jobs with one job on the line at a time. Reads, writes and
 * commands become jobs; PumpQueue picks the next one, StartJob sends it over the selected
 * transport, and OnTransportEvent routes received packets to the handlers of their first byte. A
 * '>' reply ends the current job and pumps again, while a silent line leads through the job timer
 * to retries and then an error notice. Calls can nest, since replies and listeners may come back
 * in, so m_currentSerial tells whether the current job is still the same one.
 */
#include "comm/ST9Device.h"

#include "comm/DeviceCodeTable.h"
#include "comm/TransportFactory.h"
#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

#include <string_view>

namespace
{
// Reply codes the link handles itself.
constexpr BYTE kReplyJobDone = '>';
constexpr BYTE kReplyValue = '=';
constexpr BYTE kReplyStatus = '?';
constexpr BYTE kReplyBusy = '-';

// The '?' value that makes OnJobDone send the same job again instead of ending it.
constexpr LONG kStatusCrcError = 3;

void Trace(const CString& text, UINT traceClass = 1)
{
    TraceLine(text, traceClass);
}

CStringValue Decimal(LONG value)
{
    return CStringValue(value);
}

// Payload bytes as text; payloads are not terminated and may hold NULs.
CString Bytes(const BYTE* data, size_t count)
{
    return CString(std::string_view(reinterpret_cast<const char*>(data), count));
}

CST9Device::CNoticeCreator& DefaultNoticeCreator()
{
    static CST9Device::CNoticeCreator creator;
    return creator;
}

CST9Device::CPortDialogRunner& DefaultPortDialogRunner()
{
    static CST9Device::CPortDialogRunner runner;
    return runner;
}
} // namespace

// Affects links built afterwards, because the constructor copies the default. The returned creator
// lets a caller put the previous one back.
CST9Device::CNoticeCreator CST9Device::SetDefaultNoticeCreator(CNoticeCreator creator)
{
    CNoticeCreator previous = std::move(DefaultNoticeCreator());
    DefaultNoticeCreator() = std::move(creator);
    return previous;
}

CST9Device::CPortDialogRunner CST9Device::SetDefaultPortDialogRunner(CPortDialogRunner runner)
{
    CPortDialogRunner previous = std::move(DefaultPortDialogRunner());
    DefaultPortDialogRunner() = std::move(runner);
    return previous;
}

CST9Device::CST9Device(const CTransportFactory* factory)
    : m_noticeCreator(DefaultNoticeCreator()), m_portDialogRunner(DefaultPortDialogRunner())
{
    m_jobTimer.SetCallback(CTimerCallback(this, &CST9Device::OnJobTimeout));
    m_busyTimer.SetCallback(CTimerCallback(this, &CST9Device::OnBusyTimer));
    m_busyTimer.SetInterval(kBusyCursorMs);

    const CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    // A stored time-out below 1 ms selects the default, as a caller's does: 0 would time every
    // job out at once, a negative one would wait for good.
    const auto storedTimeout = [&](const char* key, int fallback) {
        const int stored = registry.GetInt(CAppServices::kSettingsSection, key, fallback);
        return stored < 1 ? fallback : stored;
    };
    m_attrTimeoutMs = storedTimeout("CommAttrTimeout", m_attrTimeoutMs);
    m_cmdTimeoutMs = storedTimeout("CommCmdTimeout", m_cmdTimeoutMs);

    // Before any block registers, so the link sees '=' and '?' first.
    RegisterReplyHandler(kReplyJobDone, CEventListener(this, &CST9Device::OnJobDone));
    RegisterReplyHandler(kReplyValue, CEventListener(this, &CST9Device::OnValueReply));
    RegisterReplyHandler(kReplyStatus, CEventListener(this, &CST9Device::OnStatusReply));
    RegisterReplyHandler(kReplyBusy, CEventListener(this, &CST9Device::OnBusyReply));

    const CTransportFactory defaultFactory;
    const CTransportFactory& transports = factory ? *factory : defaultFactory;
    // Both transports exist from here on, but neither is selected: m_layer is set by
    // SelectTransport, and Open fails until then.
    m_simulator = transports.CreateSimulator();
    m_serialLayer = transports.CreateSerialTransport();
}

CST9Device::~CST9Device()
{
    // Flushes the queue with its events while the members are still whole. On a link that is not
    // open this does nothing, and the clearing at the end drops the jobs silently.
    Close(1);
    m_jobTimer.Stop();
    m_jobTimer.SetCallback(CTimerCallback());
    m_busyTimer.Stop();
    m_busyTimer.SetCallback(CTimerCallback());
    DestroyCommErrorNotice();
    // A busy reply less than 700 ms ago would leave the cursor on for good.
    if (m_busyCursorShown) {
        m_busyCursorShown = FALSE;
        if (CWinApp* app = GetApp())
            app->EndWaitCursor();
    }

    // The listeners go before the transports do, so that the destruction of a transport does not
    // call back into this half-dismantled link.
    const CEventListener listener(this, &CST9Device::OnTransportEvent);
    if (m_simulator)
        m_simulator->RemoveListener(listener);
    if (m_serialLayer)
        m_serialLayer->RemoveListener(listener);
    m_layer = nullptr;
    m_simulator.reset();
    m_serialLayer.reset();

    UnregisterReplyHandler(kReplyJobDone, CEventListener(this, &CST9Device::OnJobDone));
    UnregisterReplyHandler(kReplyValue, CEventListener(this, &CST9Device::OnValueReply));
    UnregisterReplyHandler(kReplyStatus, CEventListener(this, &CST9Device::OnStatusReply));
    UnregisterReplyHandler(kReplyBusy, CEventListener(this, &CST9Device::OnBusyReply));
    m_replyEvents.clear();
    m_queue.clear();
    m_current.reset();
    m_interruptedJob.reset();
}

// ---------------------------------------------------------------------------------------------
// Transports

CTransportLayer* CST9Device::LayerOfKind(int kind) const
{
    switch (kind) {
    case TransportSimulator:
        return m_simulator.get();
    case TransportSerial:
        return m_serialLayer.get();
    default:
        return nullptr;
    }
}

BOOL CST9Device::SelectTransport(int kind, int closeMode)
{
    const BOOL wasOpen = IsOpen();
    BOOL result = TRUE;
    if (wasOpen)
        result = Close(closeMode);

    // The listener moves with the selection, so events of the transport that is not selected do
    // not reach the jobs.
    const CEventListener listener(this, &CST9Device::OnTransportEvent);
    if (m_layer)
        m_layer->RemoveListener(listener);
    m_transportKind = kind;
    m_layer = LayerOfKind(kind);
    if (m_layer)
        m_layer->AddListener(listener);

    // If closing failed, the new transport stays selected but unopened, and the caller gets FALSE.
    if (wasOpen && result) {
        result = Open();
        if (!result) {
            // The text is shown without being taken, so TakeLastError still returns it to the
            // caller.
            const CString text = m_lastError.GetCString();
            AppMessageBox(text, MB_OK);
        }
    }
    Notify(EventTransportSelected);
    return result;
}

BOOL CST9Device::SetPortName(const CStringValue& name)
{
    if (!m_layer || name == m_layer->GetPortName())
        return TRUE;
    const BOOL wasOpen = IsOpen();
    // Mode 0 keeps the queue, and the running job stays current, so Open can send it again on the
    // new port.
    if (wasOpen)
        Close(0);
    m_layer->SetPortName(name);
    if (wasOpen)
        return Open();
    return TRUE;
}

CStringValue CST9Device::GetPortName() const
{
    return m_layer ? m_layer->GetPortName() : CStringValue();
}

int CST9Device::ConfigurePort(int kind)
{
    if (kind != TransportSimulator && kind != TransportSerial)
        return -1;
    if (!m_serialLayer || !m_portDialogRunner)
        return -1;

    CString name = m_serialLayer->GetPortName().GetCString();
    if (name.IsEmpty())
        name = "COM1";
    const char digit = name.GetAt(3);
    if (name.GetLength() < 4 || digit < '1' || digit > '9')
        return -1;

    // The dialog counts ports from 0: "COM3" goes in as 2, and an index of 4 afterwards becomes
    // "COM5".
    int index = digit - '1';
    int result = m_portDialogRunner(GetMainWnd(), index);
    if (result != IDOK)
        return result;

    CString newName;
    newName.Format("COM%d", index + 1);
    // For the selected kind the name goes through the link, which reopens an open line, and a read
    // is queued on it. For the other kind the serial transport just stores the name for later.
    if (kind == m_transportKind) {
        if (SetPortName(CStringValue(newName))) {
            ReadAttribute(DeviceCode::kSerialNr, 0, -1);
        } else {
            const CString text = TakeLastError().GetCString();
            AppMessageBox(text, MB_OK);
            result = -1;
        }
    } else {
        m_serialLayer->SetPortName(CStringValue(newName));
    }
    // The serial transport's "Serial" registry settings, whichever way the name went.
    if (m_serialLayer)
        m_serialLayer->SaveConfig();
    return result;
}

BOOL CST9Device::Open()
{
    // Open means the layer is open too: after a failed open the flag alone answers nothing.
    if (m_open && m_layer && m_layer->IsOpen())
        return TRUE;
    // Set before the attempt and kept when it fails: a later Close then runs in full, and another
    // Open tries again because the layer is not open.
    m_open = TRUE;
    if (!m_layer) {
        m_lastError = "Open error: Selected transport layer not avaiable.";
        return FALSE;
    }
    if (!m_layer->Open()) {
        m_lastError = m_layer->TakeLastError();
        return FALSE;
    }

    // The abort of the last Close went to the old line; nothing will answer it here.
    m_abortPending = FALSE;
    // Decides what to send again after a reconnect. At most one job is started here; the others
    // follow when its '>' arrives.
    if (m_interruptedJob) {
        if (m_current && m_current->demoted) {
            // The running job is the demoted instance of the saved copy: resume the copy.
            TakeCurrent();
            StartJob(m_interruptedJob.release(), TRUE);
        } else if (m_current) {
            // A job of its own: send it again; the copy waits until the queue is empty.
            StartJob(m_current.get(), TRUE);
        } else {
            StartJob(m_interruptedJob.release(), TRUE);
        }
    } else if (m_current && m_current->demoted) {
        // The demoted instance of a saved job that an abort has ended: nothing is left to send
        // of it, only what was queued behind it.
        TakeCurrent();
        PumpQueue();
    } else if (m_current) {
        StartJob(m_current.get(), TRUE);
    } else {
        ResetReceiver();
    }
    return TRUE;
}

// Aborts the running job on the line but leaves it in m_current, whatever the mode, so that a
// later Open can send it again. The mode decides about the queued jobs.
BOOL CST9Device::Close(int mode)
{
    if (!m_open)
        return TRUE;
    if (m_current) {
        if (m_layer) {
            m_abortPending = TRUE;
            m_layer->SendAbort();
        }
        m_jobTimer.Stop();
    }
    if (mode == 1 || mode == 2)
        FlushQueue();

    m_open = FALSE;
    if (!m_layer) {
        m_lastError = "No transportation layer selected.";
        return FALSE;
    }
    if (!m_layer->Close()) {
        // Tested again, since an EventDestroyed handled during the call would have cleared
        // m_layer.
        if (m_layer)
            m_lastError = m_layer->TakeLastError();
        return FALSE;
    }
    return TRUE;
}

int CST9Device::GetThroughput() const
{
    // Without a transport 3840 is assumed, which gives 3840 * 0.9615 = 3692 after truncation;
    // 11520 takes the first branch and gives 10378.
    const int b = m_layer ? m_layer->GetBytesPerSecond() : 3840;
    double usable;
    if (b > 4000)
        usable = b * 0.9009009009009008;
    else if (b > 1000)
        usable = b * 0.9615384615384615;
    else
        usable = b * 0.8333333333333334;
    const int result = static_cast<int>(usable);
    // Callers divide by it.
    return result < 1 ? 1 : result;
}

CStringValue CST9Device::TakeLastError()
{
    CStringValue text = m_lastError;
    m_lastError = "";
    return text;
}

void CST9Device::RequestResend()
{
    Notify(EventResendRequest);
}

// ---------------------------------------------------------------------------------------------
// Queueing

std::unique_ptr<CDeviceJob> CST9Device::MakeJob(BYTE code, const CStringValue& text, int type,
                                                BOOL notify, int timeoutMs) const
{
    auto job = std::make_unique<CDeviceJob>();
    job->code = code;
    job->text = text;
    job->type = type;
    job->notify = notify;
    job->timeoutMs = timeoutMs;
    return job;
}

void CST9Device::Queue(std::unique_ptr<CDeviceJob> job, int position)
{
    // Position 0 is the next job to be sent. In a queue of three, 2 inserts before the last job
    // and 3 appends.
    if (position < 0 || static_cast<size_t>(position) >= m_queue.size())
        m_queue.push_back(std::move(job));
    else
        m_queue.insert(m_queue.begin() + position, std::move(job));
}

LONG CST9Device::ReadAttribute(BYTE code, int timeoutMs, int position)
{
    Queue(MakeJob(code, CStringValue(), CDeviceJob::Normal, FALSE, timeoutMs < 1 ? m_attrTimeoutMs : timeoutMs),
          position);
    PumpQueue();
    // This is the value of the latest '=' reply. It answers this read only if the job ran and was
    // answered inside PumpQueue; a later answer reaches the handlers registered for '='.
    return m_value;
}

void CST9Device::WriteAttribute(BYTE code, LONG value, int timeoutMs, int position)
{
    Queue(MakeJob(code, Decimal(value), CDeviceJob::Normal, FALSE, timeoutMs < 1 ? m_attrTimeoutMs : timeoutMs),
          position);
    PumpQueue();
}

void CST9Device::WriteAttribute4(BYTE code, DWORD value, int /*timeoutMs*/, int /*position*/)
{
    CStringValue text;
    // Highest byte first, in decimal: 0x01020304 becomes "1,2,3,4".
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24)
            text += ",";
        text += static_cast<short>((value >> shift) & 0xFF);
    }
    // Sent as a command, so it reports events 1004 and 1001, which the jobs of WriteAttribute do
    // not.
    SendCommand(code, text, 0, -1);
}

LONG CST9Device::SendCommand(BYTE code, const CStringValue& text, int timeoutMs, int position)
{
    Queue(MakeJob(code, text, CDeviceJob::Normal, TRUE, timeoutMs < 1 ? m_cmdTimeoutMs : timeoutMs), position);
    PumpQueue();
    return m_value;
}

void CST9Device::PostCommand(BYTE code, const CStringValue& text, int timeoutMs, int position)
{
    // An interruptible job gives way to a job queued after it: PumpQueue aborts it and later sends
    // the whole command again, so it must bear being started twice.
    Queue(MakeJob(code, text, CDeviceJob::Interruptible, TRUE, timeoutMs < 1 ? m_cmdTimeoutMs : timeoutMs),
          position);
    PumpQueue();
}

void CST9Device::Sync()
{
    // The marker itself is not sent. When PumpQueue reaches it, it drops the saved job, or sends
    // an abort if none is saved.
    Queue(MakeJob(0, CStringValue(), CDeviceJob::SyncMarker, FALSE, kSyncTimeoutMs), -1);
    PumpQueue();
}

void CST9Device::AbortWithSavedJob()
{
    Abort();
    // A job saved for later ends with the running one: left in the slot it would be sent again
    // once the queued jobs are done, and run to its end after the caller asked it to stop.
    if (const std::unique_ptr<CDeviceJob> saved = std::move(m_interruptedJob); saved && saved->notify)
        Notify(EventJobDone, saved->code);
}

void CST9Device::Abort()
{
    if (m_layer) {
        // Stays set until a '>' reply or the next successful Open.
        m_abortPending = TRUE;
        m_layer->SendAbort();
    }
    // Without this, a job queued before the '>' arrives would make PumpQueue save the aborted job
    // and start it again later.
    if (m_current)
        m_current->type = CDeviceJob::Normal;
    Trace("Job: Abort Request.");
}

void CST9Device::Acknowledge()
{
    if (m_layer)
        m_layer->SendAcknowledge();
    Trace("Job: Acknowledge");
}

BOOL CST9Device::IsIdle() const
{
    // A job waiting in m_interruptedJob does not count as work here.
    return !m_current && m_queue.empty();
}

BOOL CST9Device::ResetReceiver()
{
    if (!m_current || !m_layer)
        return TRUE;
    // Copied first, because the reset may process waiting input that ends the job.
    const BYTE code = m_current->code;
    const BOOL result = m_layer->ResetReceiver();
    // OnJobTimeout sends a job again on FALSE. TRUE for kDoFrame therefore keeps a frame from
    // being started over after a time-out.
    return code == DeviceCode::kDoFrame ? TRUE : result;
}

void CST9Device::FlushQueue()
{
    m_jobTimer.Stop();
    // The queue goes; a saved job stays, to be resumed by the next open.
    Abort();
    // Each job leaves the queue before its listeners hear of it, since they may queue new jobs.
    // Those still waiting when the loop comes round are flushed too.
    while (!m_queue.empty()) {
        const std::unique_ptr<CDeviceJob> job = std::move(m_queue.front());
        m_queue.pop_front();
        if (job->notify) {
            // Jobs that were not sent report both events as well, so a listener that waits for the
            // pair is not left waiting.
            Notify(EventJobSent, job->code);
            Notify(EventJobDone, job->code);
        }
    }
    Trace("Job: Flush Queue");
}

void CST9Device::CancelQueued(BYTE code)
{
    // Blanks the first match and leaves it in its place, so the order and positions of the others
    // hold. The running job and the saved one are not touched.
    for (const auto& job : m_queue) {
        if (job->code == code) {
            job->code = 0;
            job->type = CDeviceJob::Cancelled;
            job->notify = FALSE;
            return;
        }
    }
}

// Ends the job without event 1001 and without starting the next one; that waits for the next
// PumpQueue. When not discarded, a copy takes the saved slot and replaces a job already there.
void CST9Device::EndCurrentJob(BOOL discard)
{
    if (!m_current)
        return;
    if (!discard) {
        m_interruptedJob = std::make_unique<CDeviceJob>(*m_current);
        m_interruptedJob->demoted = FALSE;
    }
    TakeCurrent();
}

void CST9Device::RegisterReplyHandler(BYTE replyCode, const CEventListener& listener)
{
    std::unique_ptr<CReplyEvent>& event = m_replyEvents[replyCode];
    if (!event)
        event = std::make_unique<CReplyEvent>();
    event->AddListener(listener);
}

void CST9Device::UnregisterReplyHandler(BYTE replyCode, const CEventListener& listener)
{
    // The event object stays in the map after its last listener has gone, so a handler that
    // unregisters during a packet does not destroy the event that is calling it.
    const auto found = m_replyEvents.find(replyCode);
    if (found != m_replyEvents.end() && found->second)
        found->second->RemoveListener(listener);
}

// ---------------------------------------------------------------------------------------------
// Running jobs

void CST9Device::SetCurrent(std::unique_ptr<CDeviceJob> job)
{
    m_current = std::move(job);
    // Counts changes of the current job. A resend of the same job leaves it alone, so a caller
    // that kept the old number can tell a retry from a replacement, even at a reused address.
    ++m_currentSerial;
}

std::unique_ptr<CDeviceJob> CST9Device::TakeCurrent()
{
    // The slot is empty before the caller goes on, so nested calls see a free line.
    std::unique_ptr<CDeviceJob> job = std::move(m_current);
    ++m_currentSerial;
    return job;
}

// Chooses what the line does next and is called after queueing and after a job's end. A current
// job blocks the queue, and at most it is interrupted; with a free line the queue goes first, and
// the saved job runs when the queue is empty.
void CST9Device::PumpQueue()
{
    for (;;) {
        if (!m_queue.empty() && m_current) {
            if (m_current->type == CDeviceJob::Interruptible) {
                // Example: a posted kDoFrame runs and a read is queued. The frame is copied here
                // and its running instance aborted; the '>' of that instance starts the read, and
                // the read's '>' starts the copy.
                m_interruptedJob = std::make_unique<CDeviceJob>(*m_current);
                m_interruptedJob->demoted = FALSE;
                m_current->type = CDeviceJob::Normal;
                // The copy will report the end of the job; a second event 1001 from this instance
                // would announce it too early.
                m_current->notify = FALSE;
                m_current->demoted = TRUE;
                // The aborted job gets a full time-out anew in which to answer with '>'.
                m_jobTimer.SetInterval(static_cast<UINT>(m_current->timeoutMs));
                m_jobTimer.Start();
                m_abortPending = TRUE;
                if (m_layer)
                    m_layer->SendAbort();
                Trace("Job: Interrupt Request.");
            }
            return;
        }
        if (!m_queue.empty()) {
            std::unique_ptr<CDeviceJob> job = std::move(m_queue.front());
            m_queue.pop_front();
            if (job->type == CDeviceJob::SyncMarker) {
                // With a saved job, that one is dropped without event 1001. The line is free at
                // this point, as the branch above has returned for a current job.
                if (m_interruptedJob)
                    m_interruptedJob.reset();
                else
                    Abort();
                continue;   // on with the next job in the same pass
            }
            StartJob(job.release(), TRUE);
            return;
        }
        // The resumed job goes through StartJob with notify set, so its listeners hear event 1004
        // a second time.
        if (!m_current && m_interruptedJob)
            StartJob(m_interruptedJob.release(), TRUE);
        return;
    }
}

// Takes ownership of the job unless it is already m_current, which means a resend. Callers pass
// FALSE for notify on a retry, so that event 1004 is not repeated.
void CST9Device::StartJob(CDeviceJob* job, BOOL notify)
{
    if (!job)
        return;
    // Cleared so that OnJobDone does not judge this job by the status reply of the one before.
    m_statusReceived = FALSE;
    m_valueReceived = FALSE;
    // Wrapping the current job in a second owner would destroy it while it is being sent.
    if (job != m_current.get())
        SetCurrent(std::unique_ptr<CDeviceJob>(job));

    m_jobTimer.SetInterval(static_cast<UINT>(job->timeoutMs));
    // Started before sending: if the '>' is handled inside SendCommand, OnJobDone has to find the
    // timer running and stop it, not have it started afterwards.
    m_jobTimer.Start();
    DestroyCommErrorNotice();
    TraceJob(*job);

    if (!m_layer)
        return;
    // Copies: listeners of 1004 and nested replies may end the job.
    const BYTE code = job->code;
    const CStringValue text = job->text;
    if (notify && job->notify)
        Notify(EventJobSent, code);
    // Tested again, because a listener of event 1004 may have changed the selected transport.
    if (m_layer)
        m_layer->SendCommand(code, reinterpret_cast<const BYTE*>(text.GetString()), text.GetLength());
}

void CST9Device::TraceJob(const CDeviceJob& job) const
{
    CAppServices* app = GetTracer();
    if (!app)
        return;
    CString line;
    UINT traceClass = 1;
    if (const DeviceCodeEntry* entry = DeviceCodeTable::Lookup(job.code)) {
        const bool command = entry->kind == DeviceCodeEntry::Command;
        line.Format("%s%s(%s)", command ? "Cmd : " : "Attr: ", entry->name, job.text.GetString());
        traceClass = static_cast<UINT>(entry->kind);
    } else if (job.code == 0) {
        // Cancelled jobs have code 0 too and show up under this text.
        line = "Job: Sync";
    } else {
        line.Format("Job: Unknown Packet %hd=", static_cast<short>(job.code));
        line += job.text.GetCString();
    }
    app->Trace(line, traceClass);
}

// Sends the current job again after a receiver reset, unless the reset let waiting replies end it;
// then just the notice goes. m_retryCount is kept, so once the limit is reached the next time-out
// of the same code leads straight back to the notice.
void CST9Device::RetryCurrentJob()
{
    const uint64_t serial = m_currentSerial;
    ResetReceiver();
    if (m_current && serial == m_currentSerial)
        StartJob(m_current.get(), FALSE);
    else
        DestroyCommErrorNotice();
}

// ---------------------------------------------------------------------------------------------
// Receiving

void CST9Device::OnTransportEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CTransportLayer::EventDestroyed:
        if (m_layer && info->GetSender() == static_cast<CEventSource*>(m_layer))
            m_layer = nullptr;
        break;

    case CTransportLayer::EventPacketReceived: {
        // A job that keeps sending packets does not time out. This must precede the routing below,
        // where a '>' stops the timer again.
        m_jobTimer.Start();
        if (!m_layer)
            break;
        const DWORD length = m_layer->GetRxLength();
        const BYTE* data = m_layer->GetRxData();
        if (length == 0 || !data) {
            Trace("ST9Dev:Rx-Packetsize 0 received!");
            break;
        }
        if (CAppServices* app = GetTracer())
            app->Trace(CString("Stat:") + Bytes(data, length), 8);
        // The first byte selects the handlers and is left out of what they get: a packet of length
        // 5 arrives as id 4 with the address of its second byte.
        const auto found = m_replyEvents.find(data[0]);
        if (found != m_replyEvents.end() && found->second)
            found->second->Notify(kReply, static_cast<int>(length - 1), data + 1);
        break;
    }

    case CTransportLayer::EventCommError:
        if (CAppServices* app = GetTracer()) {
            CString line = "COM: Error ";
            if (const CStringValue* text = info->As(CTransportLayer::EventCommError))
                line += text->GetCString();
            app->Trace(line, 1);
        }
        break;

    case CTransportLayer::EventChecksumError:
        // The damaged packet is not routed, so if it was the job's '>', the job ends or repeats
        // through this time-out.
        m_jobTimer.Start();
        if (CAppServices* app = GetTracer()) {
            const BYTE* packet = info->As(CTransportLayer::EventChecksumError);
            CString line;
            line.Format("COM: CRC-Error : %ld", static_cast<long>(packet ? packet[0] : 0));
            app->Trace(line, 1);
        }
        break;

    default:
        break;
    }
}

void CST9Device::OnValueReply(CEventInfo* info)
{
    const CReply reply = ReplyOf(info);
    // The first payload byte is skipped, so the number has one to eight characters: a payload of 5
    // bytes is read from its last 4. Other lengths leave m_value unchanged.
    if (reply.length < 2 || reply.length > 9)
        return;
    m_value = CStringValue(Bytes(reply.data + 1, static_cast<size_t>(reply.length - 1))).ToLong();
    m_valueReceived = TRUE;
}

void CST9Device::OnStatusReply(CEventInfo* info)
{
    const CReply reply = ReplyOf(info);
    if (reply.length <= 0)
        return;
    // Here the whole payload is the number, unlike in a value reply.
    m_status = CStringValue(Bytes(reply.data, static_cast<size_t>(reply.length))).ToLong();
    m_statusReceived = TRUE;
}

void CST9Device::OnJobDone(CEventInfo* /*info*/)
{
    m_jobTimer.Stop();
    DestroyCommErrorNotice();
    m_abortPending = FALSE;
    m_retryCount = 0;
    m_lastTimeoutCode = 0;

    // The job stays current and the queue waits. StartJob clears m_statusReceived, so the same
    // status reply does not cause a second resend.
    if (m_statusReceived && m_status == kStatusCrcError && m_current) {
        if (CAppServices* app = GetTracer()) {
            CString line;
            line.Format("CRCError reported. Resend job  : %ld", static_cast<long>(m_current->code));
            app->Trace(line, 1);
        }
        StartJob(m_current.get(), FALSE);
        return;
    }

    if (m_current) {
        // Taken out before the event, so a listener that queues a command finds the line free and
        // can start it at once. PumpQueue below then sees that job as the current one.
        const std::unique_ptr<CDeviceJob> job = TakeCurrent();
        if (job->notify)
            Notify(EventJobDone, job->code);
    }
    PumpQueue();
}

// ---------------------------------------------------------------------------------------------
// Time-outs, retries and busy state

void CST9Device::OnJobTimeout(CTimerWnd* /*timer*/)
{
    // Possible because a packet starts the timer even when no job is running.
    if (!m_current) {
        Trace("Warning: JobTimeout while no Jop is running!");
        return;
    }
    const BYTE code = m_current->code;
    const uint64_t serial = m_currentSerial;
    if (CAppServices* app = GetTracer()) {
        CString line;
        line.Format("Timeout on command : %ld", static_cast<long>(code));
        app->Trace(line, 1);
    }

    // A receiver reset may process waiting input at once, the job's '>' included: from then on
    // the job that timed out is gone and the next one is not ours to touch.
    if (code == DeviceCode::kDoFrame && m_layer) {
        m_layer->ResetReceiver();
        if (serial != m_currentSerial)
            return;
    }

    // Time-outs are counted per code, and a '>' clears both fields. A time-out of another code
    // starts the count again.
    if (code == m_lastTimeoutCode) {
        if (m_retryCount >= kMaxRetries) {
            // The job stays current and nothing is sent; it goes on when a '>' arrives or
            // RetryCurrentJob is called.
            ShowCommErrorNotice();
            return;
        }
    } else {
        m_retryCount = 0;
        m_lastTimeoutCode = code;
    }

    if (CAppServices* app = GetTracer()) {
        CString line;
        line.Format("Retry command : %ld", static_cast<long>(code));
        app->Trace(line, 1);
    }
    ++m_retryCount;
    if (m_layer) {
        m_abortPending = TRUE;
        m_layer->SendAbort();
    }
    // The result tells whether the job must be sent again. Replies handled inside the reset may
    // have ended it, hence the serial check before m_current is used.
    const BOOL processed = ResetReceiver();
    if (serial != m_currentSerial || !m_current)
        return;
    if (!processed) {
        StartJob(m_current.get(), FALSE);
    } else {
        // Nothing is sent; a silent line must still reach the notice at the third time-out.
        m_jobTimer.SetInterval(static_cast<UINT>(m_current->timeoutMs));
        m_jobTimer.Start();
    }
}

void CST9Device::OnBusyReply(CEventInfo* /*info*/)
{
    // The flag pairs one BeginWaitCursor with one EndWaitCursor, however many busy replies come in
    // between.
    if (!m_busyCursorShown) {
        m_busyCursorShown = TRUE;
        if (CWinApp* app = GetApp())
            app->BeginWaitCursor();
    }
    // Restarted by each busy reply, so the cursor goes kBusyCursorMs after the last one.
    m_busyTimer.Start();
}

void CST9Device::OnBusyTimer(CTimerWnd* /*timer*/)
{
    if (m_busyCursorShown) {
        m_busyCursorShown = FALSE;
        if (CWinApp* app = GetApp())
            app->EndWaitCursor();
    }
}

// ---------------------------------------------------------------------------------------------
// The communication-error notice

CCommErrorNotice* CST9Device::GetCommErrorNotice() const
{
    // The window may have been closed in the meantime, which would leave m_commErrorNotice
    // dangling. The pointer is therefore handed out only while the handle still finds a window.
    if (m_commErrorWnd && CWnd::FromHandle(m_commErrorWnd))
        return m_commErrorNotice;
    return nullptr;
}

void CST9Device::ShowCommErrorNotice()
{
    CWnd* mainWnd = GetMainWnd();
    if (mainWnd)
        mainWnd->BringWindowToTop();
    CCommErrorNotice* notice = GetCommErrorNotice();
    if (!notice && m_noticeCreator) {
        notice = m_noticeCreator(mainWnd, this);
        CWnd* wnd = notice ? notice->GetNoticeWnd() : nullptr;
        // A notice without a window is forgotten, as its lifetime can be followed through the
        // handle alone.
        m_commErrorWnd = wnd ? wnd->GetSafeHwnd() : nullptr;
        m_commErrorNotice = m_commErrorWnd ? notice : nullptr;
        notice = m_commErrorNotice;
    }
    if (notice)
        notice->SetHelpText(kCommErrorHelpText);
}

void CST9Device::DestroyCommErrorNotice()
{
    const HWND hwnd = m_commErrorWnd;
    m_commErrorWnd = nullptr;
    m_commErrorNotice = nullptr;
    // Forgotten first: destroying it may run its handlers, which may call back into the link.
    if (CWnd* wnd = hwnd ? CWnd::FromHandle(hwnd) : nullptr)
        wnd->DestroyWindow();
}

int CST9Device::GetReplyHandlerCount() const
{
    int count = 0;
    // The four handlers that the constructor registers for the link itself are counted as well.
    for (const auto& entry : m_replyEvents)
        count += entry.second->GetListenerCount();
    return count;
}
