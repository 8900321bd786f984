/*
 * Simulates an instrument by turning register values and the tip position into reply packets that
 * open with a code byte. A scan needs a start position first (MoveToStart), then StartFrame or
 * StartLine, then rounds of ScanPass, FeedbackStep and NextPass until NextPass returns FALSE; the
 * pass, the line index and the tip carry over between these calls. Stepping follows the same
 * pattern with StartStepping and StepTick, while spectroscopy and sweeps finish in one call.
 * Positions are held in 1/256 of a surface unit and wrap at 32 bits, whereas computed samples are
 * clamped before they are sent.
 */
#include "comm/SimulatorModel.h"

#include "platform/String.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
using Regs = CSimulatorRegisters;

// 32-bit registers and positions wrap as the electronics' integers do.
LONG WrapAdd(LONG a, int64_t b)
{
    // The sum is made in unsigned arithmetic because signed overflow is undefined in C++. Only the
    // low 32 bits survive, so INT32_MAX plus 1 becomes INT32_MIN.
    return static_cast<LONG>(static_cast<DWORD>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)));
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536.
SHORT Wrap16(LONG v)
{
    return static_cast<SHORT>(static_cast<DWORD>(v) & 0xFFFF);
}

// A computed value into an integer range: clamped, truncated toward zero; NaN gives 0.
LONG ClampTrunc(double v, double lo, double hi)
{
    // NaN fails both range tests below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(v))
        return 0;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return static_cast<LONG>(v);
}

LONG Saturate32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<LONG>(v);
}

// Job intervals are unsigned, so a negative product (from a negative signed register) must become
// 0 here and not a huge wait.
UINT IntervalMs(int64_t ms)
{
    if (ms < 0)
        return 0;
    return ms > INT32_MAX ? static_cast<UINT>(INT32_MAX) : static_cast<UINT>(ms);
}

// Samples travel as s - 125 modulo 256; the receiver adds 125 back. A 3 is sent as 4.
BYTE SampleByte(LONG s)
{
    const BYTE b = static_cast<BYTE>(static_cast<DWORD>(s - 125) & 0xFF);
    // Only samples equal to -128 modulo 256 give a 3: -128 - 125 = -253, which is 3 modulo 256.
    // Sent as 4, it comes back as -127, one count off.
    return b == 3 ? 4 : b;
}

void AppendText(CSimulatorModel::Packet& packet, const CString& text)
{
    packet.insert(packet.end(), text.Str().begin(), text.Str().end());
}

// Bytes of a spectroscopy point or channel after the curve saturated.
constexpr BYTE kSaturated = 0x83;
} // namespace

CSimulatorModel::CSimulatorModel() = default;

void CSimulatorModel::SetRandomSource(RandomSource source)
{
    m_randomSource = std::move(source);
}

// The built-in generator does not advance while another source is installed, so it later resumes
// where it stopped. Tests that compare packets depend on the number and order of calls made here.
int CSimulatorModel::NextRandom()
{
    return m_randomSource ? m_randomSource() : m_random.Next();
}

CSimulatorModel::Packet CSimulatorModel::MakePacket(BYTE code, const CStringValue& payload)
{
    const std::string& text = payload.GetCString().Str();
    Packet packet;
    packet.reserve(text.size() + 1);
    packet.push_back(code);
    packet.insert(packet.end(), text.begin(), text.end());
    return packet;
}

CStringValue CSimulatorModel::ReadAttribute(BYTE code)
{
    // The register file answers "0" for this code, so the indexes have to be supplied before the
    // call is passed on. Axis selects other than 0 and 1 also read "0".
    if (code == Regs::AxisPosition) {
        switch (m_registers.Get(Regs::AxisSelect)) {
        case 0: return CStringValue(m_point);
        case 1: return CStringValue(m_line);
        default: return "0";
        }
    }
    return m_registers.ReadText(code);
}

void CSimulatorModel::WriteAttribute(BYTE code, const CStringValue& text)
{
    if (code != Regs::OffsetX && code != Regs::OffsetY && code != Regs::OffsetZ) {
        m_registers.Write(code, text);
        return;
    }
    // The change is taken from the stored values before and after the write, since the register
    // parses and scales the text itself. The tip shifts by the difference and keeps its distance
    // from the offset: moving the offset from 100 to 130 takes a tip at 500 to 530.
    const LONG before = m_registers.Get(code);
    m_registers.Write(code, text);
    const int64_t change = static_cast<int64_t>(m_registers.Get(code)) - before;
    LONG& coordinate = code == Regs::OffsetX ? m_x : code == Regs::OffsetY ? m_y : m_z;
    coordinate = WrapAdd(coordinate, change);
}

void CSimulatorModel::MoveAlongAxis(int axis, LONG factor)
{
    // The explicit axis index bypasses AxisSelect, so a client changing the select register during
    // a scan does not redirect the motion. The products are formed in 64 bits and only the final
    // position wraps. The point and line indexes are left to the caller.
    const int64_t multiplier = static_cast<int64_t>(m_registers.Get(Regs::AxisMiniStep, axis)) * factor;
    m_x = WrapAdd(m_x, m_registers.Get(Regs::AxisUnitX, axis) * multiplier);
    m_y = WrapAdd(m_y, m_registers.Get(Regs::AxisUnitY, axis) * multiplier);
    m_z = WrapAdd(m_z, m_registers.Get(Regs::AxisUnitZ, axis) * multiplier);
}

void CSimulatorModel::InitPlane()
{
    m_point = 0;
    m_line = 0;
    m_x = m_registers.Get(Regs::OffsetX);
    m_y = m_registers.Get(Regs::OffsetY);
    m_z = m_registers.Get(Regs::OffsetZ);
    // Only the line count decides this, for both axes. Each half is truncated on its own, so two
    // units of 3 add 1 + 1 = 2.
    if (m_registers.Get(Regs::AxisRange, 1) % 2 == 0) {
        // The centre falls between points.
        m_x = WrapAdd(m_x, static_cast<int64_t>(m_registers.Get(Regs::AxisUnitX, 0) / 2) + m_registers.Get(Regs::AxisUnitX, 1) / 2);
        m_y = WrapAdd(m_y, static_cast<int64_t>(m_registers.Get(Regs::AxisUnitY, 0) / 2) + m_registers.Get(Regs::AxisUnitY, 1) / 2);
        m_z = WrapAdd(m_z, static_cast<int64_t>(m_registers.Get(Regs::AxisUnitZ, 0) / 2) + m_registers.Get(Regs::AxisUnitZ, 1) / 2);
    }
}

// InitPlane has to come first because the two axis moves are relative to the tip. With 256 points
// and 256 lines the point index starts at -128, and the line index at -128 going up or at 127
// going down; with 5 lines the limits are -2 and 2.
void CSimulatorModel::MoveToStart(int direction)
{
    InitPlane();
    const LONG points = m_registers.Get(Regs::AxisRange, 0);
    const LONG lines = m_registers.Get(Regs::AxisRange, 1);
    m_point = Wrap16(-(points / 2));
    MoveAlongAxis(0, m_point);
    m_line = Wrap16(direction == 1 ? -(lines / 2) : (lines - 1) / 2);
    MoveAlongAxis(1, m_line);
}

// Cutting each field to 16 bits first guarantees that the product with 256 fits in 32 bits.
// Offsets and indexes stay as they were.
void CSimulatorModel::MoveTo(const CStringValue& text)
{
    m_x = static_cast<LONG>(Wrap16(text.Field(0, ',').ToLong())) * 256;
    m_y = static_cast<LONG>(Wrap16(text.Field(1, ',').ToLong())) * 256;
    m_z = static_cast<LONG>(Wrap16(text.Field(2, ',').ToLong())) * 256;
}

UINT CSimulatorModel::StartFrame(int direction)
{
    const LONG lines = m_registers.Get(Regs::AxisRange, 1);
    m_scanUp = direction == 1;
    // This is the opposite end from the one MoveToStart chooses for the same direction. The
    // current line is not set here, so both calls must be given the same direction.
    m_endLine = Wrap16(m_scanUp ? (lines - 1) / 2 : -(lines / 2));
    m_pass = 0;
    // The time for one pass: with the defaults, 400 * 1 * 256 / 1000 gives 102 ms. The first cast
    // keeps the whole product in 64 bits.
    const int64_t ms = static_cast<int64_t>(m_registers.Get(Regs::TimePerUnit)) * m_registers.Get(Regs::AxisMiniStep, 0) *
                       m_registers.Get(Regs::AxisRange, 0) / 1000;
    return IntervalMs(ms);
}

UINT CSimulatorModel::StartLine()
{
    const UINT interval = StartFrame(1);
    // Must follow StartFrame, which sets its own end line. With the end equal to the current line,
    // NextPass stops after one forward and one backward pass.
    m_endLine = m_line;
    return interval;
}

void CSimulatorModel::ScanPass(Packet& packet)
{
    const LONG points = m_registers.Get(Regs::AxisRange, 0);
    const BYTE mask = static_cast<BYTE>(m_registers.Get(Regs::SampleMask));
    const int gain = m_registers.Get(Regs::ChannelGain, 1);

    CString header;
    header.Format("%hu,%hd,%hd,", static_cast<unsigned short>(m_pass), m_line, static_cast<short>(mask));
    packet.clear();
    packet.reserve(1 + static_cast<size_t>(header.GetLength()) + static_cast<size_t>(std::popcount(mask)) * static_cast<size_t>(points));
    packet.push_back('!');
    AppendText(packet, header);

    for (LONG i = 0; i < points; ++i) {
        const LONG xi = m_x / 256;
        const LONG yi = m_y / 256;
        const int r = NextRandom();
        // A tilted plane with sine ripples, plus noise between 0 and 20 because r is at most
        // 32767. The condition below adds a 400-unit terrace edge along a diagonal.
        double h = 10000.0 + 0.08 * xi - 0.2 * yi + 30.0 * std::sin(0.1414494673570464 * xi) * std::cos(0.13260887564723098 * yi) +
                   r * 0.0006103701895199438;
        if (static_cast<int64_t>(xi) + yi > 5000)
            h += 400.0;

        const int64_t surface = ClampTrunc(256.0 * h, INT32_MIN, INT32_MAX);
        // Each point halves the old sum and adds half the distance from tip to surface, so the
        // integrator settles at surface minus tip. With the tip at 0 and the surface at 2560000 it
        // runs 1280000, 1920000 and so on. It is not reset between passes.
        m_integrator = Saturate32(static_cast<int64_t>(m_integrator) / 2 - (static_cast<int64_t>(m_z) - surface) / 2);

        // The height error is scaled by 2 to the power of the gain of channel 1, whatever
        // ChannelSelect says. An error of 1000 at gain 0 gives e = 3.9, so a forward sample of -3,
        // sent as byte 128.
        const double e = std::ldexp(h - static_cast<double>(m_z / 256), gain) / 256.0;
        const double v = m_pass == 0 ? -e : 10.0 - e;
        const BYTE s = SampleByte(ClampTrunc(v, -128.0, 127.0));

        for (int bit = 0; bit < 8; ++bit) {
            // Bytes are interleaved by point in rising bit order. With mask 3 each point sends a 0
            // and then the sample; channels other than bit 1 carry no signal.
            if (mask & (1u << bit))
                packet.push_back(bit == 1 ? s : 0);
        }
        // No move follows the last point. The backward pass therefore starts where the forward one
        // ended and finishes on the first point, which NextPass relies on.
        if (i + 1 < points)
            MoveAlongAxis(0, m_pass == 0 ? 1 : -1);
    }
}

BOOL CSimulatorModel::FeedbackStep(Packet& packet)
{
    // An eighth of the integrator is applied, and only when it exceeds 2560, or 10 surface units:
    // an integrator of 20480 does nothing, 20488 moves the tip by 2561.
    const LONG change = m_integrator >> 3;
    if (m_registers.Get(Regs::AutoZMode) != 1 || std::abs(static_cast<int64_t>(change)) <= 2560)
        return FALSE;
    m_z = WrapAdd(m_z, change);
    // The offset takes the same change as the tip, so a later InitPlane starts from the corrected
    // height.
    m_registers.Set(Regs::OffsetZ, WrapAdd(m_registers.Get(Regs::OffsetZ), change));
    m_integrator = 0;
    packet = MakePacket('Z', CStringValue(static_cast<int>(m_registers.Get(Regs::OffsetZ) / 256)));
    return TRUE;
}

BOOL CSimulatorModel::NextPass(BOOL abortRequested)
{
    if (m_pass == 0) {
        m_pass = 1;
        return TRUE;
    }
    // An abort is looked at only after a backward pass, so every line that was started is sent in
    // both directions.
    if (m_line == m_endLine || abortRequested)
        return FALSE;
    m_pass = 0;
    if (m_scanUp) {
        m_line = Wrap16(m_line + 1);
        // One step along axis 1 is enough because the backward pass has returned the tip to the
        // first point.
        MoveAlongAxis(1, 1);
    } else {
        m_line = Wrap16(m_line - 1);
        MoveAlongAxis(1, -1);
    }
    return TRUE;
}

void CSimulatorModel::StepReport(SHORT steps, Packet& report) const
{
    // The stepper index travels as a raw byte.
    report.clear();
    report.push_back('.');
    report.push_back(static_cast<BYTE>(m_registers.Get(Regs::StepperSelect)));
    CString text;
    // The direction shows only in the sign: 4 steps with a nonzero direction end the report in
    // ",-4".
    text.Format(",%hd", static_cast<short>(m_stepDirection != 0 ? -steps : steps));
    AppendText(report, text);
}

BOOL CSimulatorModel::StartStepping(int direction, SHORT count, Packet& report)
{
    m_stepDirection = direction;
    m_stepsLeft = count;
    // Up to 3 steps fit into a single report and need no timer. For other counts the report is
    // left untouched and StepTick produces the packets.
    if (count >= 0 && count <= 3) {
        StepReport(count, report);
        return FALSE;
    }
    return TRUE;
}

UINT CSimulatorModel::GetStepInterval() const
{
    // One tick stands for four steps, hence four periods: a period of 100 asks for 400 ms.
    return IntervalMs(static_cast<int64_t>(m_registers.Get(Regs::StepperPeriode)) * 4);
}

BOOL CSimulatorModel::StepTick(BOOL abortRequested, Packet& report)
{
    report.clear();
    // Ten steps are reported as 4, 4 and 2, the last with FALSE. Exactly four give one report and
    // then a closing tick with an empty one. A negative count is not decremented, so only an abort
    // ends it.
    if ((m_stepsLeft < 0 || m_stepsLeft >= 4) && !abortRequested) {
        if (m_stepsLeft >= 4)
            m_stepsLeft = static_cast<SHORT>(m_stepsLeft - 4);
        StepReport(4, report);
        return TRUE;
    }
    if (m_stepsLeft > 0)
        StepReport(m_stepsLeft, report);
    return FALSE;
}

UINT CSimulatorModel::GetSpecInterval() const
{
    return IntervalMs(static_cast<int64_t>(m_registers.Get(Regs::SpecSamples)) * m_registers.Get(Regs::SpecTimePerStep) / 1000);
}

// Builds one point: for output 1 the signal is flat up to a bias of 3932.16 either way and then
// rises by 2.6 per count, so 5000 gives about 2776 before noise, offset and gain. The value goes
// back through c even if bit 0 is not in the mask, as the caller tests it for saturation.
void CSimulatorModel::AppendSpecPoint(Packet& packet, SHORT bias, int output, BYTE mask, LONG& c)
{
    double gap = 0.0;
    if (output == 1) {
        if (bias > 3932.16)
            gap = (bias - 3932.16) * 2.6;
        else if (bias < -3932.16)
            gap = (bias + 3932.16) * 2.6;
    }
    const int r = NextRandom();
    const double raw = (r * 0.15625476851710562 + gap - m_registers.Get(Regs::SpecCh0Offset)) *
                       std::ldexp(1.0, m_registers.Get(Regs::SpecCh0Gain));
    c = ClampTrunc(raw, -32768.0, 32767.0);
    for (int bit = 0; bit < 8; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        switch (bit) {
        case 0: packet.push_back(SampleByte(c >> 8)); break;
        case 1: packet.push_back(static_cast<BYTE>(static_cast<DWORD>((m_z / 256) >> 8) & 0xFF)); break;
        case 2: packet.push_back(SampleByte(ClampTrunc(r * 100.0 / 32767.0, INT32_MIN, INT32_MAX))); break;
        default: packet.push_back(0); break;
        }
    }
}

BOOL CSimulatorModel::RunSpecCurves(Packet& forward, Packet& backward)
{
    const int output = m_registers.Get(Regs::SpecOutput);
    const LONG base = output == 0 ? m_z / 256 : output == 1 ? m_registers.Get(Regs::GapVoltage) : 0;
    SHORT bias = Wrap16(m_registers.Get(Regs::SpecStart) + (m_registers.Get(Regs::SpecRelativeMode) != 0 ? base : 0));
    const LONG points = m_registers.Get(Regs::SpecSamples);
    const BYTE mask = static_cast<BYTE>(m_registers.Get(Regs::SpecSampleMask));
    const LONG step = m_registers.Get(Regs::SpecStepPerSample);
    const size_t channels = static_cast<size_t>(std::popcount(mask));

    CString header;
    header.Format("%hu,%hd,%hu,", static_cast<unsigned short>(0), static_cast<short>(mask), static_cast<unsigned short>(points));
    forward.assign(1, 'S');
    AppendText(forward, header);
    forward.reserve(forward.size() + channels * static_cast<size_t>(points));

    // The forward curve ends at a saturated point; what would follow is not sent.
    BOOL saturated = FALSE;
    LONG generated = 0;
    while (generated < points && !saturated) {
        LONG c = 0;
        AppendSpecPoint(forward, bias, output, mask, c);
        ++generated;
        // The clamp in AppendSpecPoint caps c at 32767 and -32768, so an overdriven point lands in
        // this range. The bias is then not advanced and stays at the saturated point.
        if (c > 32764 || c < -32765)
            saturated = TRUE;
        else
            bias = Wrap16(bias + step);
    }

    // Backward over the points the forward curve generated, retracing their biases. From a
    // saturation on, every point stores 0x83 in each channel.
    header.Format("%hu,%hd,%hu,", static_cast<unsigned short>(1), static_cast<short>(mask), static_cast<unsigned short>(generated));
    backward.assign(1, 'S');
    AppendText(backward, header);
    backward.reserve(backward.size() + channels * static_cast<size_t>(generated));
    SHORT lastBias = bias;
    for (LONG i = 0; i < generated; ++i) {
        if (saturated) {
            backward.insert(backward.end(), channels, kSaturated);
            continue;
        }
        // An unsaturated forward curve leaves the bias one step past its last point, so the step
        // is taken off before use. Start 0, step 100 and 3 points give 0, 100, 200 forward and
        // 200, 100, 0 backward.
        bias = Wrap16(bias - step);
        lastBias = bias;
        LONG c = 0;
        AppendSpecPoint(backward, bias, output, mask, c);
        if (c > 32764 || c < -32765)
            saturated = TRUE;
    }

    // lastBias is the last bias really used, so a saturated curve leaves the output at the
    // saturation point. Outputs other than 0 and 1 change nothing.
    if (output == 0)
        m_z = static_cast<LONG>(lastBias) * 256;
    else if (output == 1)
        m_registers.Set(Regs::GapVoltage, lastBias);
    return saturated;
}

void CSimulatorModel::RunSweep(Packet& packet)
{
    const LONG points = m_registers.Get(Regs::SFMNCORepeat);
    const BYTE mask = static_cast<BYTE>(m_registers.Get(Regs::SFMNCOSampleMask));
    const double amplitude = m_registers.Get(Regs::SFM_RefAmplitude);
    // The cast to DWORD keeps counts with the top bit set from becoming negative frequencies. The
    // defaults start at about 26367 Hz and advance by about 1.43 Hz.
    const double step = static_cast<DWORD>(m_registers.Get(Regs::SFMNCOStepFrq)) * NcoHzPerCount;
    double f = static_cast<DWORD>(m_registers.Get(Regs::SFMNCOStartFrq)) * NcoHzPerCount;

    CString header;
    header.Format("%hd,%hu,", static_cast<short>(mask), static_cast<unsigned short>(points));
    packet.assign(1, 'F');
    AppendText(packet, header);
    packet.reserve(packet.size() + 2 * static_cast<size_t>(std::popcount(mask)) * static_cast<size_t>(points));

    for (LONG i = 0; i < points; ++i) {
        const double detuning = 28561000000.0 - f * f;
        // A damped resonance: 28561000000 is 169000 squared. The root cannot be zero, since the
        // damping term is positive where the detuning vanishes. Amplitude 16000 gives 229 at the
        // default start frequency and is clamped to 32767 at the peak.
        const double a = amplitude * 400000000.0 / std::sqrt(detuning * detuning + 160000.0 * f * f);
        const WORD sample = static_cast<WORD>(ClampTrunc(a, -32768.0, 32767.0));
        for (int bit = 0; bit < 8; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            // Each selected channel takes two bytes, low byte first; channels other than bit 0
            // send zeros.
            packet.push_back(bit == 0 ? static_cast<BYTE>(sample & 0xFF) : 0);
            packet.push_back(bit == 0 ? static_cast<BYTE>(sample >> 8) : 0);
        }
        f = f + step;
    }
}

void CSimulatorModel::CalibratePhase()
{
    const int r = NextRandom();
    // The truncated term is negative or zero, so subtracting it raises the phase: r = 16384 gives
    // 1650.
    m_registers.Set(Regs::SFM_RefPhase, 1600 - ClampTrunc(r * (-100.0 / 32767.0), INT32_MIN, INT32_MAX));
}

CStringValue CSimulatorModel::AdcText(const CStringValue& maskText)
{
    const BYTE mask = static_cast<BYTE>(maskText.ToLong() & 0xFF);
    CString text;
    text.Format("%hd", static_cast<short>(mask));
    for (int bit = 0; bit < 8; ++bit) {
        // Each selected channel reports its own bit value as the reading, so mask 5 answers
        // "5,1,4".
        if (mask & (1u << bit))
            text.AppendFormat(",%d", 1 << bit);
    }
    return text;
}
