/*
 * Stores one integer per attribute code, or 256 where a select register picks the entry, and
 * converts between those integers and their text forms. A constant table gives each code its
 * stored width, select register, default and way of answering a read. Write parses the text and
 * passes the number to Set, which narrows it and stores it at the selected entry; Get uses the
 * same selection, and ReadText formats the value or answers a fixed text. A select register must
 * be written before the field it indexes, because accesses without an explicit index follow its
 * current value.
 */
#include "comm/SimulatorRegisters.h"

#include "platform/String.h"

namespace
{
// How a written text becomes the stored value.
enum class Storage
{
    Byte,           // low 8 bits, 0 .. 255
    Int16,          // low 16 bits as a signed number
    UInt16,         // low 16 bits, 0 .. 65535 (also the 32-bit fields that keep 16 bits)
    FourByte,       // the four-byte text form as one 32-bit value
    FourByteDiv256, // that value / 256, toward zero
    ReadOnly,       // answered, never written
};

// Which select register indexes the field.
enum class Select
{
    // The field has a single value, and an index passed to Get is ignored.
    None,
    Axis,
    Channel,
    Stepper,
    AuxOut,
};

// The text of a read. The stored value already has the field's sign, so "%d", "%hd", "%hu"
// and "%ld" of the original formats all come out as its decimal text.
enum class ReadForm
{
    Decimal,
    Hex8,         // "%08lx"
    Zero,         // always "0"
    One,          // always "1"
    SerialNumber, // always "00000000"
    HeadType,     // always "7"; the read sets the field to 7
    SensorValue,  // 3 x "SFM_RefAmplitude"
    Position,     // answered by the model
};

// One row of the table. The read form is independent of the storage, so a field can be writable
// and used by the model and still read as a constant.
struct SRegister
{
    BYTE code;
    Storage storage;
    Select select;
    // Already in stored form: it is copied in as it stands, with no parsing, division or
    // narrowing, and must lie within the storage's range.
    LONG defaultValue;
    ReadForm form;
};

// Each code may appear only once, because the index built below keeps just the last row for a
// code. The order of the rows does not matter.
constexpr SRegister kRegisters[] = {
    {58, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // AxisSelect
    {59, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // ChannelSelect
    {60, Storage::Int16, Select::None, 0, ReadForm::Decimal},            // GapVoltage
    {61, Storage::UInt16, Select::None, 1, ReadForm::Decimal},           // RegHold
    {62, Storage::UInt16, Select::None, 0, ReadForm::Decimal},           // RegZero
    {63, Storage::Byte, Select::None, 1, ReadForm::Decimal},             // RegIGain
    {64, Storage::Byte, Select::None, 1, ReadForm::Decimal},             // RegPGain
    {65, Storage::FourByteDiv256, Select::Axis, 0, ReadForm::Decimal},   // AxisUnitX
    {66, Storage::FourByteDiv256, Select::Axis, 0, ReadForm::Decimal},   // AxisUnitY
    {67, Storage::FourByteDiv256, Select::Axis, 0, ReadForm::Decimal},   // AxisUnitZ
    {68, Storage::UInt16, Select::Axis, 256, ReadForm::Decimal},         // AxisRange
    {69, Storage::UInt16, Select::None, 400, ReadForm::Decimal},         // TimePerUnit
    {70, Storage::Byte, Select::Channel, 0, ReadForm::Decimal},          // ChannelGain
    {71, Storage::FourByteDiv256, Select::None, 0, ReadForm::Decimal},   // OffsetX
    {72, Storage::FourByteDiv256, Select::None, 0, ReadForm::Decimal},   // OffsetY
    {73, Storage::FourByteDiv256, Select::None, 0, ReadForm::Decimal},   // OffsetZ
    {74, Storage::Int16, Select::None, 3276, ReadForm::Decimal},         // RegSetPoint
    {75, Storage::ReadOnly, Select::Axis, 0, ReadForm::Position},        // AxisPosition
    {80, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // StepperSelect
    {81, Storage::Byte, Select::Stepper, 127, ReadForm::Decimal},        // StepperSize
    {82, Storage::Int16, Select::Stepper, 100, ReadForm::Decimal},       // StepperPeriode
    {83, Storage::Byte, Select::Stepper, 1, ReadForm::Decimal},          // StepperSlope
    {84, Storage::Byte, Select::Stepper, 0, ReadForm::Decimal},          // StepperDir
    {86, Storage::Byte, Select::None, 3, ReadForm::Decimal},             // SampleMask
    {87, Storage::Int16, Select::Channel, 0, ReadForm::Decimal},         // ChannelOffset
    {88, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // AuxOutSelect
    {89, Storage::Byte, Select::AuxOut, 0, ReadForm::Decimal},           // AuxOutValue
    {90, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // AuxInSelect
    {92, Storage::UInt16, Select::None, 0, ReadForm::Decimal},           // Retract
    {93, Storage::Byte, Select::None, 2, ReadForm::HeadType},            // HeadTyp
    {95, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // RegPolMask
    {96, Storage::Byte, Select::None, 2, ReadForm::Decimal},             // RegInputCorr
    {97, Storage::Byte, Select::None, 0, ReadForm::Decimal},             // AutoZMode
    {100, Storage::Int16, Select::None, 0, ReadForm::Decimal},           // SpecStepPerSample
    {101, Storage::Int16, Select::None, 0, ReadForm::Decimal},           // SpecStart
    {102, Storage::Byte, Select::None, 1, ReadForm::Decimal},            // SpecOutput
    {103, Storage::UInt16, Select::None, 400, ReadForm::Decimal},        // SpecTimePerStep
    {104, Storage::UInt16, Select::None, 2, ReadForm::Decimal},          // SpecSamples
    {105, Storage::Byte, Select::None, 1, ReadForm::Decimal},            // SpecSampleMask
    {106, Storage::Int16, Select::None, 0, ReadForm::Decimal},           // SpecCh0Offset
    {107, Storage::Byte, Select::None, 0, ReadForm::Decimal},            // SpecCh0Gain
    {108, Storage::UInt16, Select::None, 1, ReadForm::Decimal},          // SpecRelativeMode
    {109, Storage::ReadOnly, Select::None, 0, ReadForm::SerialNumber},   // SerialNr
    {113, Storage::UInt16, Select::None, 16000, ReadForm::Decimal},      // SFM_RefAmplitude
    {117, Storage::FourByte, Select::None, 0x500000, ReadForm::Hex8},    // SFM_RefFrq
    {121, Storage::FourByte, Select::None, 0x480000, ReadForm::Zero},    // SFMNCOStartFrq
    {122, Storage::FourByte, Select::None, 0x100, ReadForm::Zero},       // SFMNCOStepFrq
    {123, Storage::UInt16, Select::None, 200, ReadForm::Zero},           // SFMNCORepeat
    {124, Storage::Byte, Select::None, 1, ReadForm::Zero},               // SFMNCOSampleMask
    {125, Storage::Int16, Select::None, 1024, ReadForm::Decimal},        // SFM_RefPhase
    {130, Storage::ReadOnly, Select::None, 0, ReadForm::One},            // ApprLimitStat
    {132, Storage::Byte, Select::None, 0, ReadForm::Decimal},            // VideoInSelect
    {133, Storage::Byte, Select::None, 0, ReadForm::Decimal},            // VideoDataOut
    {136, Storage::ReadOnly, Select::None, 0, ReadForm::SensorValue},    // RegSensorValue
    {137, Storage::UInt16, Select::Axis, 1, ReadForm::Zero},             // AxisMiniStep
};

// kIndex[code]: position in kRegisters, -1 for codes the model does not hold.
struct SRegisterIndex
{
    // Signed, so that -1 can mark a code without a row.
    short at[256];

    constexpr SRegisterIndex() : at()
    {
        // The marking has to come before the rows are entered; otherwise unlisted codes would hold
        // 0 and point to the first row.
        for (short& a : at)
            a = -1;
        for (short i = 0; i < static_cast<short>(sizeof kRegisters / sizeof kRegisters[0]); ++i)
            at[kRegisters[i].code] = i;
    }
};
constexpr SRegisterIndex kIndex;

// Returns a row of the constant table, which the caller must not free, or null for a code that has
// no row. Callers have to test for null.
const SRegister* Find(BYTE code)
{
    const short at = kIndex.at[code];
    return at < 0 ? nullptr : &kRegisters[at];
}

// Read-only rows are found by Find but own no storage, so their vectors stay empty. Get then gives
// 0 and Set does nothing.
BOOL HasField(const SRegister& reg)
{
    return reg.storage != Storage::ReadOnly;
}

CStringValue DecimalText(LONG value)
{
    return CStringValue(static_cast<int>(value));
}
} // namespace

CSimulatorRegisters::CSimulatorRegisters()
{
    for (const SRegister& reg : kRegisters) {
        // The vector's size is fixed here and later tells Get and Set which kind of field they
        // have: 0 entries for none, 1 for a plain field, 256 for a selected one. Every entry of a
        // selected field begins with the same default.
        if (HasField(reg))
            m_values[reg.code].assign(reg.select == Select::None ? 1 : SelectCount, reg.defaultValue);
    }
}

void CSimulatorRegisters::SetDefaults()
{
    for (const SRegister& reg : kRegisters) {
        // Keeps each vector's size and resets all its entries, not just the selected one. The
        // select registers are reset too, so entry 0 is current afterwards.
        if (HasField(reg))
            m_values[reg.code].assign(m_values[reg.code].size(), reg.defaultValue);
    }
}

// Calls Get, which calls back here for the select register. This ends after one level because the
// select registers have Select::None themselves. They are stored as bytes, so the index lies
// between 0 and 255.
int CSimulatorRegisters::SelectedIndex(BYTE code) const
{
    const SRegister* reg = Find(code);
    if (!reg)
        return 0;
    switch (reg->select) {
    case Select::None: return 0;
    case Select::Axis: return Get(AxisSelect);
    case Select::Channel: return Get(ChannelSelect);
    case Select::Stepper: return Get(StepperSelect);
    case Select::AuxOut: return Get(AuxOutSelect);
    }
    return 0;
}

LONG CSimulatorRegisters::Get(BYTE code) const
{
    return Get(code, SelectedIndex(code));
}

// Lets a caller reach a certain axis or channel without touching the select register, as the model
// does for AxisRange 0 and 1. An index outside 0 to 255 gives 0.
LONG CSimulatorRegisters::Get(BYTE code, int index) const
{
    const std::vector<LONG>& field = m_values[code];
    if (field.empty())
        return 0;
    if (field.size() == 1)
        return field[0];
    return index >= 0 && index < SelectCount ? field[static_cast<size_t>(index)] : 0;
}

// Cuts to the stored width by keeping low bits, not by clamping: 300 becomes 44 in a byte field,
// 65535 becomes -1 in a signed 16-bit field, and -1 becomes 65535 in an unsigned one. The
// four-byte kinds pass unchanged, so a value given to Set is not divided by 256.
LONG CSimulatorRegisters::Narrow(BYTE code, LONG value)
{
    const SRegister* reg = Find(code);
    const DWORD bits = static_cast<DWORD>(value);
    switch (reg ? reg->storage : Storage::ReadOnly) {
    case Storage::Byte: return static_cast<LONG>(bits & 0xFF);
    case Storage::Int16: return static_cast<SHORT>(bits & 0xFFFF);
    case Storage::UInt16: return static_cast<LONG>(bits & 0xFFFF);
    default: return value;
    }
}

void CSimulatorRegisters::Set(BYTE code, LONG value)
{
    std::vector<LONG>& field = m_values[code];
    if (field.empty())
        return;
    // The size test avoids a needless select lookup for plain fields. For the others the byte-wide
    // select value always falls within the 256 entries.
    const int index = field.size() == 1 ? 0 : SelectedIndex(code);
    field[static_cast<size_t>(index)] = Narrow(code, value);
}

DWORD CSimulatorRegisters::ParseFourByte(const CStringValue& text)
{
    DWORD value = 0;
    for (WORD i = 0; i < 4; ++i)
        value = (value << 8) | (static_cast<DWORD>(text.Field(i, ',').ToLong()) & 0xFF);
    return value;
}

BOOL CSimulatorRegisters::Write(BYTE code, const CStringValue& text)
{
    const SRegister* reg = Find(code);
    // A FALSE result leaves the registers unchanged. TRUE says only that a value was stored, which
    // may have been cut to the field's width.
    if (!reg || !HasField(*reg))
        return FALSE;
    LONG value = 0;
    switch (reg->storage) {
    case Storage::FourByte:
        value = static_cast<LONG>(ParseFourByte(text));
        break;
    case Storage::FourByteDiv256:
        // The cast to signed must come before the division to keep negative values:
        // "255,255,255,0" is -256 and is stored as -1, while an unsigned division would give
        // 16777215. A later read returns the divided number, not the four-byte text.
        value = static_cast<LONG>(ParseFourByte(text)) / 256;
        break;
    default:
        // Plain decimal text; the cut to the field's width happens in Set.
        value = text.ToLong();
        break;
    }
    Set(code, value);
    return TRUE;
}

CStringValue CSimulatorRegisters::ReadText(BYTE code)
{
    const SRegister* reg = Find(code);
    if (!reg)
        return "0";
    switch (reg->form) {
    case ReadForm::Decimal:
        return DecimalText(Get(code));
    case ReadForm::Hex8: {
        CString text;
        // Eight digits with leading zeros, so the default 0x500000 reads "00500000".
        text.Format("%08x", static_cast<unsigned>(Get(code)));
        return text;
    }
    // Fields of the Zero form do keep what is written, and Get returns it: the sweep settings work
    // although their text is "0".
    case ReadForm::Zero:
    case ReadForm::Position:
        return "0";
    case ReadForm::One:
        return "1";
    case ReadForm::SerialNumber:
        return "00000000";
    case ReadForm::HeadType:
        // This read changes state, which is why the method is not const. Until then the field
        // holds its default of 2 or the last value written.
        Set(code, 7);
        return "7";
    case ReadForm::SensorValue:
        // Computed at each read from the current amplitude, so the default of 16000 answers
        // "48000" and a new amplitude shows at once.
        return DecimalText(3 * Get(SFM_RefAmplitude));
    }
    return "0";
}
