// Names and kinds of the command and attribute codes of the electronics (45 to 137).
#pragma once

#include "platform/Types.h"

struct DeviceCodeEntry
{
    // The kind doubles as the trace class of a job's trace line ("Attr: " 2, "Cmd : " 4).
    enum : int
    {
        Attribute = 2, // read with an empty text, written with a decimal text
        Command = 4,   // an action, possibly with a parameter text
    };

    const char* name;
    int kind;
};

// The command and attribute codes by their table names.
struct DeviceCode
{
    enum : BYTE
    {
        kSyncLoadDefault = 45,
        kStart = 46,
        kLoad = 47,
        kSetDefaults = 48,
        kDoFrame = 49,
        kDoLine = 50,
        kDoRamp = 51,
        kDoApproach = 52,
        kDoStep = 53,
        kDoMoveTip = 54,
        kGetLimit = 55,
        kWriteEEPROM = 56,
        kReadEEPROM = 57,
        kAxisSelect = 58,
        kChannelSelect = 59,
        kGapVoltage = 60,
        kRegHold = 61,
        kRegZero = 62,
        kRegIGain = 63,
        kRegPGain = 64,
        kAxisUnitX = 65,
        kAxisUnitY = 66,
        kAxisUnitZ = 67,
        kAxisRange = 68,
        kTimePerUnit = 69,
        kChannelGain = 70,
        kOffsetX = 71,
        kOffsetY = 72,
        kOffsetZ = 73,
        kRegSetPoint = 74,
        kAxisPosition = 75,
        kChannelValue = 76,
        kRegLocked = 77,
        kMoveToStart = 78,
        kInitPlane = 79,
        kStepperSelect = 80,
        kStepperSize = 81,
        kStepperPeriode = 82,
        kStepperSlope = 83,
        kStepperDir = 84,
        kStartStep = 85,
        kSampleMask = 86,
        kChannelOffset = 87,
        kAuxOutSelect = 88,
        kAuxOutValue = 89,
        kAuxInSelect = 90,
        kAuxInValue = 91,
        kRetract = 92,
        kHeadTyp = 93,
        kGetVersion = 94,
        kRegPolMask = 95,
        kRegInputCorr = 96,
        kAutoZMode = 97,
        kDoMoveTo = 98,
        kDoSpecLine = 99,
        kSpecStepPerSample = 100,
        kSpecStart = 101,
        kSpecOutput = 102,
        kSpecTimePerStep = 103,
        kSpecSamples = 104,
        kSpecSampleMask = 105,
        kSpecCh0Offset = 106,
        kSpecCh0Gain = 107,
        kSpecRelativeMode = 108,
        kSerialNr = 109,
        kReadCPUADCs = 110,
        kSFMChSwitchMask = 111,
        kSFMABOffset = 112,
        kSFMRefAmplitude = 113,
        kUndefTovaBridgeOff = 114,
        kWorkMode = 115,
        kSFMPLLCal = 116,
        kSFMRefFrq = 117,
        kSFMPLLLoopGain = 118,
        kSFMqPlusStatus = 119,
        kDoNCOSweep = 120,
        kSFMNCOStartFrq = 121,
        kSFMNCOStepFrq = 122,
        kSFMNCORepeat = 123,
        kSFMNCOSampleMask = 124,
        kSFMRefPhase = 125,
        kDoNCOPhaseCal = 126,
        kDoSnoop = 127,
        kCalibrateSensor = 128,
        kSensorStat = 129,
        kApprLimitStat = 130,
        kSFMABOffsetCal = 131,
        kVideoInSelect = 132,
        kVideoDataOut = 133,
        kSensorLight = 134,
        kHWStatus = 135,
        kRegSensorValue = 136,
        kAxisMiniStep = 137,
    };
};

class DeviceCodeTable
{
public:
    static constexpr int FirstCode = 45;
    static constexpr int LastCode = 137;
    static constexpr int EntryCount = LastCode - FirstCode + 1;

    static constexpr BOOL Contains(int code) { return code >= FirstCode && code <= LastCode; }

    // The entry of a code, NULL for a code without one (0, the empty command of a cancelled
    // job, and anything else outside 45 .. 137).
    static const DeviceCodeEntry* Lookup(int code);
};
