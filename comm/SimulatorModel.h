// CSimulatorModel: the instrument inside the electronics simulator. It holds the registers,
// the tip position and the state of a running scan or stepping job, and generates the replies
// of the simulated jobs: scan lines over a made-up surface with a simple Z feedback, coarse
// steps, spectroscopy curves, frequency sweeps through a resonance at 169 kHz, calibrations and
// ADC read-outs. It knows no timers and posts nothing: CTargetSimulator runs the jobs and hands
// the packets built here to the device link.
#pragma once

#include "comm/SimulatorRegisters.h"
#include "core/StringValue.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

// The pseudo-random integers of the model, 0 .. 32767, in the C runtime's classic sequence.
class CSimulatorRandom
{
public:
    explicit CSimulatorRandom(DWORD seed = 1) : m_next(seed) {}

    int Next()
    {
        m_next = m_next * 214013u + 2531011u;
        return static_cast<int>((m_next >> 16) & 0x7FFF);
    }

private:
    DWORD m_next;
};

class CSimulatorModel
{
public:
    // A reply as the simulator hands it on: the reply code, then the payload.
    using Packet = std::vector<BYTE>;
    // Replaces the built-in random sequence (tests); an empty function restores it.
    using RandomSource = std::function<int()>;

    // Hz per count of the NCO frequency registers: 6000000 / 2^30.
    static constexpr double NcoHzPerCount = 0.005587935447692871;
    // Interval asked for by a frequency sweep (the platform runs it at 10 ms).
    static constexpr UINT SweepIntervalMs = 5;

    CSimulatorModel();

    CSimulatorRegisters& GetRegisters() { return m_registers; }
    const CSimulatorRegisters& GetRegisters() const { return m_registers; }

    void SetRandomSource(RandomSource source);
    int NextRandom();

    // Attribute access as the dispatcher does it. Reading "AxisPosition" answers the point
    // index (axis 0) or the line index (axis 1); a write to an offset moves the tip by the
    // change.
    CStringValue ReadAttribute(BYTE code);
    void WriteAttribute(BYTE code, const CStringValue& text);

    // Tip position, in register units (surface coordinates are x / 256 and y / 256).
    LONG GetX() const { return m_x; }
    LONG GetY() const { return m_y; }
    LONG GetZ() const { return m_z; }
    SHORT GetPointIndex() const { return m_point; }
    SHORT GetLineIndex() const { return m_line; }
    LONG GetIntegrator() const { return m_integrator; }

    // "InitPlane": indexes 0, tip at the offsets, plus half of each scan axis's unit vector
    // when the line count is even.
    void InitPlane();
    // "MoveToStart": InitPlane, then to the first point of the first line of a frame up
    // (direction 1) or down.
    void MoveToStart(int direction);
    // "DoMoveTo" "x,y,z": the tip to (x, y, z) x 256, each a 16-bit signed number.
    void MoveTo(const CStringValue& text);

    // Scanning. Start* return the job timer interval in ms.
    UINT StartFrame(int direction);
    UINT StartLine();
    // One pass of the current line as a '!' packet; the tip ends at the line's last point
    // (forward) or back at its first (backward).
    void ScanPass(Packet& packet);
    // The Z feedback after a pass: TRUE with a 'Z' packet when the tip was moved.
    BOOL FeedbackStep(Packet& packet);
    // Moves on after a pass; FALSE when the scan is over (after a backward pass at the end
    // line, or when an abort was requested).
    BOOL NextPass(BOOL abortRequested);

    // Coarse stepping of the selected stepper; a negative count steps until an abort.
    // TRUE: a job is needed (interval from GetStepInterval). FALSE: answered at once with the
    // '.' packet in report.
    BOOL StartStepping(int direction, SHORT count, Packet& report);
    UINT GetStepInterval() const;
    // One tick: FALSE when the job is over. report holds a '.' packet or stays empty.
    BOOL StepTick(BOOL abortRequested, Packet& report);

    // Spectroscopy: the job's one tick comes after this many ms.
    UINT GetSpecInterval() const;
    // Both curves as 'S' packets; the output register keeps the bias of the last backward
    // point. TRUE when the curve saturated (a '?' "7" follows).
    BOOL RunSpecCurves(Packet& forward, Packet& backward);

    // The frequency sweep as an 'F' packet.
    void RunSweep(Packet& packet);

    // "DoNCOPhaseCal": a new "SFM_RefPhase", 1600 .. 1700.
    void CalibratePhase();
    // "ReadCPUADCs": the 'C' payload for the channel mask text.
    static CStringValue AdcText(const CStringValue& maskText);

    // A text reply as a packet.
    static Packet MakePacket(BYTE code, const CStringValue& payload);

private:
    // Moves the tip by factor steps along scan axis 0 or 1.
    void MoveAlongAxis(int axis, LONG factor);
    void AppendSpecPoint(Packet& packet, SHORT bias, int output, BYTE mask, LONG& c);
    void StepReport(SHORT steps, Packet& report) const;

    CSimulatorRegisters m_registers;
    CSimulatorRandom m_random;
    RandomSource m_randomSource;

    LONG m_x = 0;
    LONG m_y = 0;
    LONG m_z = 0;
    SHORT m_point = 0;
    SHORT m_line = 0;
    LONG m_integrator = 0;

    int m_pass = 0;        // 0 forward, 1 backward
    BOOL m_scanUp = TRUE;  // lines run upwards
    SHORT m_endLine = 0;

    int m_stepDirection = 0;
    SHORT m_stepsLeft = 0;
};
