// CSimulatorRegisters: the register file of the simulated electronics. One field per attribute
// code; per-axis, per-channel, per-stepper and per-output fields are indexed by the current
// value of their select register.
#pragma once

#include "core/StringValue.h"
#include "platform/Types.h"

#include <array>
#include <vector>

class CSimulatorRegisters
{
public:
    // Attribute codes the model itself works with.
    enum : BYTE
    {
        AxisSelect = 58,
        ChannelSelect = 59,
        GapVoltage = 60,
        AxisUnitX = 65,
        AxisUnitY = 66,
        AxisUnitZ = 67,
        AxisRange = 68,
        TimePerUnit = 69,
        ChannelGain = 70,
        OffsetX = 71,
        OffsetY = 72,
        OffsetZ = 73,
        AxisPosition = 75,
        StepperSelect = 80,
        StepperPeriode = 82,
        StepperDir = 84,
        SampleMask = 86,
        AuxOutSelect = 88,
        HeadTyp = 93,
        AutoZMode = 97,
        SpecStepPerSample = 100,
        SpecStart = 101,
        SpecOutput = 102,
        SpecTimePerStep = 103,
        SpecSamples = 104,
        SpecSampleMask = 105,
        SpecCh0Offset = 106,
        SpecCh0Gain = 107,
        SpecRelativeMode = 108,
        SFM_RefAmplitude = 113,
        SFM_RefFrq = 117,
        SFMNCOStartFrq = 121,
        SFMNCOStepFrq = 122,
        SFMNCORepeat = 123,
        SFMNCOSampleMask = 124,
        SFM_RefPhase = 125,
        RegSensorValue = 136,
        AxisMiniStep = 137,
    };

    // A select register is a byte: every one of its values has a field of its own.
    static constexpr int SelectCount = 256;

    // Every register at its default.
    CSimulatorRegisters();

    void SetDefaults();

    // The text of a '=' reply (after the code byte). Codes the model does not hold read "0".
    // Reading "HeadTyp" sets it to 7. "AxisPosition" is not kept here: it reads "0" (the
    // model answers it from its point and line index).
    CStringValue ReadText(BYTE code);

    // A write in the register's text form; read-only registers and codes the model does not
    // hold ignore it (result FALSE).
    BOOL Write(BYTE code, const CStringValue& text);

    // The stored value (signed or unsigned as the field is) at the current select value, or at
    // an explicit index for per-select fields; 0 for codes without a field.
    LONG Get(BYTE code) const;
    LONG Get(BYTE code, int index) const;
    // Sets the stored value as the model computes it (cut to the field's width).
    void Set(BYTE code, LONG value);

    // The four-byte text form: four decimal bytes, most significant first; missing fields are 0.
    static DWORD ParseFourByte(const CStringValue& text);

private:
    int SelectedIndex(BYTE code) const;
    static LONG Narrow(BYTE code, LONG value);

    // values[code]: one entry, or SelectCount entries for per-select registers; empty for
    // codes without a field.
    std::array<std::vector<LONG>, 256> m_values;
};
