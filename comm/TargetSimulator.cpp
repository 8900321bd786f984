/*
 * Runs device commands on an in-memory model and answers them with packet notifications.
 * SendPacket and SendCommand meet in Dispatch, which handles a command on the spot, starts a timed
 * job, or turns it away while a job runs. The job timer then calls the tick method of the current
 * job, which passes its data to Deliver and finishes through EndJob. A listener may call back in
 * during a delivery, so each tick compares m_jobSerial before and after and leaves when the job it
 * belongs to is over.
 */
#include "comm/TargetSimulator.h"

#include "core/AppServices.h"
#include "platform/String.h"

namespace
{
using Regs = CSimulatorRegisters;
using Packet = CSimulatorModel::Packet;

// Command codes the dispatcher acts on; every other code is an attribute.
enum : BYTE
{
    CodeSetDefaults = 48,
    CodeDoFrame = 49,
    CodeDoLine = 50,
    CodeDoApproach = 52,
    CodeDoStep = 53,
    CodeMoveToStart = 78,
    CodeInitPlane = 79,
    CodeStartStep = 85,
    CodeDoMoveTo = 98,
    CodeDoSpecLine = 99,
    CodeReadCPUADCs = 110,
    CodeSFMPLLCal = 116,
    CodeDoNCOSweep = 120,
    CodeDoNCOPhaseCal = 126,
    CodeCalibrateSensor = 128,
    CodeSFM_ABOffsetCal = 131,
};

// The attribute code byte, then its value text.
Packet ValueReply(BYTE attribute, const CStringValue& value)
{
    Packet packet = CSimulatorModel::MakePacket('=', value);
    // Goes in behind the '=' code: attribute 65 with the value "12" starts '=', 65, '1', '2'.
    packet.insert(packet.begin() + 1, attribute);
    return packet;
}
} // namespace

CTargetSimulator::CTargetSimulator()
{
    m_jobTimer.SetCallback(CTimerCallback(this, &CTargetSimulator::OnJobTimer));
    m_replyTimer.SetCallback(CTimerCallback(this, &CTargetSimulator::OnReplyTimer));
    m_replyTimer.SetInterval(ReplyDelayMs);
}

CTargetSimulator::~CTargetSimulator()
{
    // First, while the timers and the model still exist, because ending a job sends '>' to the
    // listeners.
    Close();
    m_replyTimer.Stop();
    // With empty callbacks a late timer message no longer reaches this object.
    m_jobTimer.SetCallback(CTimerCallback());
    m_replyTimer.SetCallback(CTimerCallback());
}

CStringValue CTargetSimulator::GetName() const
{
    return "ST9-Target-Simulator";
}

BOOL CTargetSimulator::Open()
{
    m_open = TRUE;
    return TRUE;
}

BOOL CTargetSimulator::Close()
{
    // A job already ending (Close from inside its own '>') is not ended twice.
    if (m_running && m_job != Job::None) {
        // The job is cleared and the serial moved before '>' goes out, so a tick still inside a
        // delivery finds its job gone, and a nested Close skips this block.
        m_job = Job::None;
        ++m_jobSerial;
        m_jobTimer.Stop();
        PostReply('>', CStringValue());
    }
    m_running = FALSE;
    m_open = FALSE;
    return TRUE;
}

BOOL CTargetSimulator::SendPacket(const BYTE* data, WORD length)
{
    if (length == 0 || !data) {
        Dispatch(3, CStringValue());
        return TRUE;
    }
    // A one-byte packet yields empty text, which for an attribute code means a read.
    Dispatch(data[0], CStringValue(reinterpret_cast<const char*>(data + 1), static_cast<WORD>(length - 1)));
    return TRUE;
}

BOOL CTargetSimulator::SendCommand(BYTE code, const BYTE* text, WORD length)
{
    Dispatch(code, text ? CStringValue(reinterpret_cast<const char*>(text), length) : CStringValue());
    return TRUE;
}

BOOL CTargetSimulator::SendAbort()
{
    // Only a flag. ScanTick and StepTick pass it to the model; a spectroscopy or sweep job
    // finishes in a single tick without looking at it.
    m_abortRequested = TRUE;
    return TRUE;
}

DWORD CTargetSimulator::GetRxLength() const
{
    const Packet& packet = m_delivering.empty() ? m_lastReply : *m_delivering.back();
    return static_cast<DWORD>(packet.size());
}

const BYTE* CTargetSimulator::GetRxData() const
{
    const Packet& packet = m_delivering.empty() ? m_lastReply : *m_delivering.back();
    return packet.data();
}

BOOL CTargetSimulator::SetPortName(const CStringValue& name)
{
    m_portName = name;
    return TRUE;
}

void CTargetSimulator::Deliver(Packet& packet)
{
    // The list holds pointers to packets owned by the callers, so each entry must go again before
    // its caller returns.
    m_delivering.push_back(&packet);
    Notify(EventPacketReceived, packet.data());
    m_delivering.pop_back();
    // Only the outermost delivery becomes the last reply. It is swapped in, so the caller's packet
    // afterwards holds the bytes of the previous reply.
    if (m_delivering.empty())
        m_lastReply.swap(packet);
}

void CTargetSimulator::PostReply(BYTE code, const CStringValue& payload)
{
    Packet packet = CSimulatorModel::MakePacket(code, payload);
    Deliver(packet);
}

void CTargetSimulator::PostBinaryReply(BYTE code, const BYTE* bytes, DWORD count)
{
    Packet packet;
    packet.reserve(static_cast<size_t>(count) + 1);
    packet.push_back(code);
    if (bytes)
        packet.insert(packet.end(), bytes, bytes + count);
    Deliver(packet);
}

void CTargetSimulator::Dispatch(BYTE code, const CStringValue& text)
{
    // A rejected command gets no reply at all, not even '>'; the sender has to wait for the end of
    // the running job.
    if (m_running) {
        if (CAppServices* app = GetTracer()) {
            CString line;
            line.Format("Sim :Reject Cmd %hd(", static_cast<short>(code));
            line += text.GetCString();
            line += ")";
            app->Trace(line, 1);
        }
        return;
    }

    // An abort sent while idle must not stop the job this command may start.
    m_abortRequested = FALSE;
    // Compared again at the end: a job that started and already ended inside a nested call has
    // sent its own '>', and the changed serial keeps the reply timer from adding another.
    const DWORD serial = m_jobSerial;
    CSimulatorRegisters& regs = m_model.GetRegisters();
    switch (code) {
    case 0:  // the empty command of a cancelled job
    case 46: // Start
    case 47: // Load
    case 51: // DoRamp
    case 54: // DoMoveTip
    case 55: // GetLimit
    case 56: // WriteEEPROM
    case 57: // ReadEEPROM
    case 94: // GetVersion
        break;
    case CodeSetDefaults:
        regs.SetDefaults();
        break;
    case CodeDoFrame:
        StartJob(Job::Scan, m_model.StartFrame(text.ToInt()));
        break;
    case CodeDoLine:
        StartJob(Job::Scan, m_model.StartLine());
        break;
    case CodeDoApproach:
        StartStepping(0, 10);
        // When the job has started, '+' goes out inside the send call, ahead of the step reports
        // that the job timer brings.
        PostReply('+', CStringValue());
        break;
    case CodeDoStep:
        // The low 16 bits are taken as a signed count: 65535 becomes -1, the count that
        // CodeStartStep passes.
        StartStepping(regs.Get(Regs::StepperDir), static_cast<SHORT>(text.ToLong() & 0xFFFF));
        break;
    case CodeMoveToStart:
        m_model.MoveToStart(text.ToInt());
        break;
    case CodeInitPlane:
        m_model.InitPlane();
        break;
    case CodeStartStep:
        StartStepping(regs.Get(Regs::StepperDir), -1);
        break;
    case CodeDoMoveTo:
        m_model.MoveTo(text);
        break;
    case CodeDoSpecLine:
        StartJob(Job::Spectroscopy, m_model.GetSpecInterval());
        break;
    case CodeReadCPUADCs:
        PostReply('C', CSimulatorModel::AdcText(text));
        break;
    case CodeSFMPLLCal:
        CalibratePll();
        break;
    case CodeDoNCOSweep:
        StartJob(Job::Sweep, CSimulatorModel::SweepIntervalMs);
        break;
    case CodeDoNCOPhaseCal: {
        m_model.CalibratePhase();
        Packet reply = ValueReply(CodeDoNCOPhaseCal, m_model.ReadAttribute(Regs::SFM_RefPhase));
        Deliver(reply);
        break;
    }
    case CodeCalibrateSensor: {
        // 'P' comes first; the sensor value follows only for head types 6 and 7.
        PostReply('P', CStringValue());
        const LONG head = regs.Get(Regs::HeadTyp);
        if (head == 6 || head == 7) {
            Packet reply = ValueReply(Regs::RegSensorValue, m_model.ReadAttribute(Regs::RegSensorValue));
            Deliver(reply);
        }
        break;
    }
    case CodeSFM_ABOffsetCal:
        PostReply('P', CStringValue());
        break;
    default:
        // Empty text reads the attribute and answers with '='. Other text writes it, and the
        // sender sees just the later '>'.
        if (text.GetLength() == 0) {
            Packet reply = ValueReply(code, m_model.ReadAttribute(code));
            Deliver(reply);
        } else {
            m_model.WriteAttribute(code, text);
        }
        break;
    }

    // A command that started no job is done a moment later.
    if (!m_running && m_jobSerial == serial)
        m_replyTimer.Start();
}

// Steps the reference frequency and reports each value within the send call, then closes with 'P'.
// Start 1000, step 10 and repeat 3 give the sums 1010, 1020 and 1030; the start value itself is
// not reported. A repeat of 0 or less leaves only 'P'.
void CTargetSimulator::CalibratePll()
{
    CSimulatorRegisters& regs = m_model.GetRegisters();
    regs.Set(Regs::SFM_RefFrq, regs.Get(Regs::SFMNCOStartFrq));
    const LONG repeat = regs.Get(Regs::SFMNCORepeat);
    for (LONG i = 0; i < repeat; ++i) {
        // Added as unsigned, so a sum beyond the range wraps instead of being a signed overflow.
        const DWORD frequency = static_cast<DWORD>(regs.Get(Regs::SFM_RefFrq)) + static_cast<DWORD>(regs.Get(Regs::SFMNCOStepFrq));
        regs.Set(Regs::SFM_RefFrq, static_cast<LONG>(frequency));
        Packet reply = ValueReply(Regs::SFM_RefFrq, m_model.ReadAttribute(Regs::SFM_RefFrq));
        Deliver(reply);
    }
    PostReply('P', CStringValue());
}

void CTargetSimulator::StartJob(Job job, UINT intervalMs)
{
    m_job = job;
    ++m_jobSerial;
    m_running = TRUE;
    m_abortRequested = FALSE;
    m_jobTimer.SetInterval(intervalMs);
    m_jobTimer.Start();
}

// Running is cleared before '>', unlike in Close, so a listener can send the next command from
// inside that reply.
void CTargetSimulator::EndJob()
{
    m_job = Job::None;
    ++m_jobSerial;
    m_jobTimer.Stop();
    m_running = FALSE;
    PostReply('>', CStringValue());
}

void CTargetSimulator::StartStepping(int direction, SHORT count)
{
    Packet report;
    if (m_model.StartStepping(direction, count, report)) {
        StartJob(Job::Step, m_model.GetStepInterval());
        return;
    }
    // No job was started, so Dispatch goes on to start the reply timer, and '>' follows this
    // report.
    Deliver(report);
}

void CTargetSimulator::OnReplyTimer(CTimerWnd*)
{
    PostReply('>', CStringValue());
}

void CTargetSimulator::OnJobTimer(CTimerWnd*)
{
    if (m_inJobTick)
        return;
    m_inJobTick = TRUE;
    switch (m_job) {
    case Job::Scan: ScanTick(); break;
    case Job::Step: StepTick(); break;
    case Job::Spectroscopy: SpectroscopyTick(); break;
    case Job::Sweep: SweepTick(); break;
    case Job::None: m_jobTimer.Stop(); break;
    }
    m_inJobTick = FALSE;
}

// One pass per tick: the pass data, then a feedback packet if the model has one, then the decision
// whether another pass follows. An abort takes effect only at that last point, so the current pass
// is still delivered.
void CTargetSimulator::ScanTick()
{
    const DWORD serial = m_jobSerial;
    Packet packet;
    m_model.ScanPass(packet);
    Deliver(packet);
    if (m_jobSerial != serial)
        return;
    if (m_model.FeedbackStep(packet)) {
        Deliver(packet);
        if (m_jobSerial != serial)
            return;
    }
    if (!m_model.NextPass(m_abortRequested))
        EndJob();
}

void CTargetSimulator::StepTick()
{
    const DWORD serial = m_jobSerial;
    Packet report;
    // The model decides about the next step before the report goes out, so the last report still
    // precedes '>'.
    const BOOL goOn = m_model.StepTick(m_abortRequested, report);
    if (!report.empty()) {
        Deliver(report);
        if (m_jobSerial != serial)
            return;
    }
    if (!goOn)
        EndJob();
}

void CTargetSimulator::SpectroscopyTick()
{
    const DWORD serial = m_jobSerial;
    Packet forward;
    Packet backward;
    // Both curves are computed before the first is delivered, so a listener that changes registers
    // in between cannot affect the second.
    const BOOL saturated = m_model.RunSpecCurves(forward, backward);
    Deliver(forward);
    if (m_jobSerial != serial)
        return;
    Deliver(backward);
    if (m_jobSerial != serial)
        return;
    // Saturation is reported after both curves and before '>'.
    if (saturated) {
        PostReply('?', "7");
        if (m_jobSerial != serial)
            return;
    }
    EndJob();
}

void CTargetSimulator::SweepTick()
{
    const DWORD serial = m_jobSerial;
    Packet packet;
    m_model.RunSweep(packet);
    Deliver(packet);
    if (m_jobSerial != serial)
        return;
    EndJob();
}
