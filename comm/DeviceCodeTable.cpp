/*
 * Turns a numeric device code into its name and its kind, command or attribute, by direct indexing
 * into one constant table. The row's position is the key: a code's distance from FirstCode picks
 * the row, so no search is made and no code is stored in the entry. The numbers behind the rows
 * are plain comments that the compiler doesn't check, which makes the order of the rows part of
 * the data. Lookup is the way in from outside, since the table itself has internal linkage; it
 * tests the code first and indexes afterwards.
 */
#include "comm/DeviceCodeTable.h"

namespace
{
// Indexed by code - FirstCode; no gaps.
constexpr DeviceCodeEntry kEntries[] = {
    {"SyncLoadDefault", DeviceCodeEntry::Command}, // 45
    {"Start", DeviceCodeEntry::Command}, // 46
    {"Load", DeviceCodeEntry::Command}, // 47
    {"SetDefaults", DeviceCodeEntry::Command}, // 48
    {"DoFrame", DeviceCodeEntry::Command}, // 49
    {"DoLine", DeviceCodeEntry::Command}, // 50
    {"DoRamp", DeviceCodeEntry::Command}, // 51
    {"DoApproach", DeviceCodeEntry::Command}, // 52
    {"DoStep", DeviceCodeEntry::Command}, // 53
    {"DoMoveTip", DeviceCodeEntry::Command}, // 54
    {"GetLimit", DeviceCodeEntry::Command}, // 55
    {"WriteEEPROM", DeviceCodeEntry::Command}, // 56
    {"ReadEEPROM", DeviceCodeEntry::Command}, // 57
    {"AxisSelect", DeviceCodeEntry::Attribute}, // 58
    {"ChannelSelect", DeviceCodeEntry::Attribute}, // 59
    {"GapVoltage", DeviceCodeEntry::Attribute}, // 60
    {"RegHold", DeviceCodeEntry::Attribute}, // 61
    {"RegZero", DeviceCodeEntry::Attribute}, // 62
    {"RegIGain", DeviceCodeEntry::Attribute}, // 63
    {"RegPGain", DeviceCodeEntry::Attribute}, // 64
    {"AxisUnitX", DeviceCodeEntry::Attribute}, // 65
    {"AxisUnitY", DeviceCodeEntry::Attribute}, // 66
    {"AxisUnitZ", DeviceCodeEntry::Attribute}, // 67
    {"AxisRange", DeviceCodeEntry::Attribute}, // 68
    {"TimePerUnit", DeviceCodeEntry::Attribute}, // 69
    {"ChannelGain", DeviceCodeEntry::Attribute}, // 70
    {"OffsetX", DeviceCodeEntry::Attribute}, // 71
    {"OffsetY", DeviceCodeEntry::Attribute}, // 72
    {"OffsetZ", DeviceCodeEntry::Attribute}, // 73
    {"RegSetPoint", DeviceCodeEntry::Attribute}, // 74
    {"AxisPosition", DeviceCodeEntry::Attribute}, // 75
    {"ChannelValue", DeviceCodeEntry::Attribute}, // 76
    {"RegLocked", DeviceCodeEntry::Attribute}, // 77
    {"MoveToStart", DeviceCodeEntry::Command}, // 78
    {"InitPlane", DeviceCodeEntry::Command}, // 79
    {"StepperSelect", DeviceCodeEntry::Attribute}, // 80
    {"StepperSize", DeviceCodeEntry::Attribute}, // 81
    {"StepperPeriode", DeviceCodeEntry::Attribute}, // 82
    {"StepperSlope", DeviceCodeEntry::Attribute}, // 83
    {"StepperDir", DeviceCodeEntry::Attribute}, // 84
    {"StartStep", DeviceCodeEntry::Command}, // 85
    {"SampleMask", DeviceCodeEntry::Attribute}, // 86
    {"ChannelOffset", DeviceCodeEntry::Attribute}, // 87
    {"AuxOutSelect", DeviceCodeEntry::Attribute}, // 88
    {"AuxOutValue", DeviceCodeEntry::Attribute}, // 89
    {"AuxInSelect", DeviceCodeEntry::Attribute}, // 90
    {"AuxInValue", DeviceCodeEntry::Attribute}, // 91
    {"Retract", DeviceCodeEntry::Attribute}, // 92
    {"HeadTyp", DeviceCodeEntry::Attribute}, // 93
    {"GetVersion", DeviceCodeEntry::Command}, // 94
    {"RegPolMask", DeviceCodeEntry::Attribute}, // 95
    {"RegInputCorr", DeviceCodeEntry::Attribute}, // 96
    {"AutoZMode", DeviceCodeEntry::Attribute}, // 97
    {"DoMoveTo", DeviceCodeEntry::Command}, // 98
    {"DoSpecLine", DeviceCodeEntry::Command}, // 99
    {"SpecStepPerSample", DeviceCodeEntry::Attribute}, // 100
    {"SpecStart", DeviceCodeEntry::Attribute}, // 101
    {"SpecOutput", DeviceCodeEntry::Attribute}, // 102
    {"SpecTimePerStep", DeviceCodeEntry::Attribute}, // 103
    {"SpecSamples", DeviceCodeEntry::Attribute}, // 104
    {"SpecSampleMask", DeviceCodeEntry::Attribute}, // 105
    {"SpecCh0Offset", DeviceCodeEntry::Attribute}, // 106
    {"SpecCh0Gain", DeviceCodeEntry::Attribute}, // 107
    {"SpecRelativeMode", DeviceCodeEntry::Attribute}, // 108
    {"SerialNr", DeviceCodeEntry::Attribute}, // 109
    {"ReadCPUADCs", DeviceCodeEntry::Command}, // 110
    {"SFM_ChSwitchMask", DeviceCodeEntry::Attribute}, // 111
    {"SFM_ABOffset", DeviceCodeEntry::Attribute}, // 112
    {"SFM_RefAmplitude", DeviceCodeEntry::Attribute}, // 113
    {"undef - TovaBridgeOff", DeviceCodeEntry::Attribute}, // 114
    {"WorkMode", DeviceCodeEntry::Attribute}, // 115
    {"SFMPLLCal", DeviceCodeEntry::Command}, // 116
    {"SFM_RefFrq", DeviceCodeEntry::Command}, // 117
    {"SFMPLLLoopGain", DeviceCodeEntry::Attribute}, // 118
    {"SFMqPlusStatus", DeviceCodeEntry::Attribute}, // 119
    {"DoNCOSweep", DeviceCodeEntry::Command}, // 120
    {"SFMNCOStartFrq", DeviceCodeEntry::Command}, // 121
    {"SFMNCOStepFrq", DeviceCodeEntry::Command}, // 122
    {"SFMNCORepeat", DeviceCodeEntry::Attribute}, // 123
    {"SFMNCOSampleMask", DeviceCodeEntry::Attribute}, // 124
    {"SFM_RefPhase", DeviceCodeEntry::Attribute}, // 125
    {"DoNCOPhaseCal", DeviceCodeEntry::Command}, // 126
    {"DoSnoop", DeviceCodeEntry::Command}, // 127
    {"CalibrateSensor", DeviceCodeEntry::Command}, // 128
    {"SensorStat", DeviceCodeEntry::Attribute}, // 129
    {"ApprLimitStat", DeviceCodeEntry::Attribute}, // 130
    {"SFM_ABOffsetCal", DeviceCodeEntry::Command}, // 131
    {"VideoInSelect", DeviceCodeEntry::Attribute}, // 132
    {"VideoDataOut", DeviceCodeEntry::Attribute}, // 133
    {"SensorLight", DeviceCodeEntry::Attribute}, // 134
    {"HWStatus", DeviceCodeEntry::Attribute}, // 135
    {"RegSensorValue", DeviceCodeEntry::Attribute}, // 136
    {"AxisMiniStep", DeviceCodeEntry::Attribute}, // 137
};

// The array takes its length from its rows, so a row dropped or added without changing EntryCount
// stops the build here. With an explicit array size, missing rows would be filled with empty
// entries and this check would pass. It compares the count only: two swapped rows, or one removed
// and another added elsewhere, still compile and shift or exchange the names of the codes between
// them. A new code at the end needs its row and a larger EntryCount together.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == DeviceCodeTable::EntryCount);
} // namespace

// Gives the entry for code, or null when Contains rejects it, so a caller handling codes from
// outside the range must test the result before reading it. The pointer leads into the constant
// table, which lasts as long as the program: the caller may keep it and must not free it.
const DeviceCodeEntry* DeviceCodeTable::Lookup(int code)
{
    // Contains has to run before the subtraction is used as an index, as the array access has no
    // check of its own; the range it accepts must match the table's rows. With the first row at
    // 45, code 60 gives index 15, "GapVoltage", and the last code, 137, gives index 92. Code 44
    // would give -1 and 138 would give 93, both outside the array.
    return Contains(code) ? &kEntries[code - FirstCode] : nullptr;
}
