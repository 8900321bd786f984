// CMeassureSystem: parameters, the update cycle and the device values it writes.
#include "control/MeassureSystem.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FxNet.h"
#include "control/ScanHeadCalibration.h"
#include "core/NumericHelpers.h"

#include <cstdlib>
#include <string>

namespace
{
// Output fractions from -1.0 to 1.0 become counts from -32767 to 32767, the same span on both
// sides of zero.
constexpr double kOutputScale = 32767.0;
constexpr LONG kOutputMax = 32767;
constexpr LONG kLightMax = 4095;
// Volts per converter count of the microcontroller (5 V over 256).
constexpr double kConverterVolts = 0.01953125;

// The lamp runs from 45 % of the converter's range at 0 % light to the full range at 100 %.
LONG LightToDevice(double percent)
{
    // 40.95 is one percent of 4095: 0 % light gives 45 * 40.95 = 1842.75, sent as 1843, 50 % gives
    // 2969 and 100 % gives 4095.
    LONG value = RoundToInt(((100.0 - 45.0) * percent * 0.01 + 45.0) * 40.95);
    if (value < 0)
        value = 0;
    if (value > kLightMax)
        value = kLightMax;
    return value;
}

double LightFromDevice(LONG value)
{
    // Inverse of LightToDevice up to rounding: 2969 reads back as about 50.006 %. Counts below the
    // 45 % floor would come out negative and are clamped to 0.
    double percent = (value * 100.0 / 4095.0 - 45.0) / 0.55;
    ClampDouble(percent, 0.0, 100.0);
    return percent;
}

LONG FractionToDevice(double fraction)
{
    LONG value = RoundToInt(fraction * kOutputScale);
    if (value > kOutputMax)
        value = kOutputMax;
    if (value < -kOutputMax)
        value = -kOutputMax;
    return value;
}

// Announced in this order.
constexpr int kNotifyOrder[] = {1, 2, 3, 4, 5, 11, 6, 15, 14, 16, 17, 18};

// Holds the same ids as kNotifyOrder, and the two must stay in step: a changed bit whose id is not
// in that list is cleared without being announced.
constexpr DWORD kAllParameters = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 11) |
                                 (1u << 6) | (1u << 15) | (1u << 14) | (1u << 16) | (1u << 17) | (1u << 18);
} // namespace

// Bypasses m_deviceValues and the dirty flags, which is why it also works while the system loads.
// The update cycle does not learn of these writes.
void CMeassureSystem::SetAuxOutput(LONG select, LONG value)
{
    if (!m_device)
        return;
    m_device->WriteAttribute(DeviceCode::kAuxOutSelect, select, 0, -1);
    // The link is tested again, so that losing it during the first write ends the pair here.
    if (m_device)
        m_device->WriteAttribute(DeviceCode::kAuxOutValue, value, 0, -1);
}

void CMeassureSystem::ReadCpuAdcs(BYTE mask)
{
    if (m_device)
        m_device->SendCommand(DeviceCode::kReadCPUADCs, CStringValue(static_cast<unsigned short>(mask)), 0, -1);
}

double CMeassureSystem::GetAdcValue(int index) const
{
    if (index < 0 || index >= kConverterCount)
        return 0.0;
    return m_converters[index];
}

// The payload is the mask, then one count for each set bit in ascending order. "5,128,64" has bits
// 0 and 2 set: converter 0 becomes 128 * 0.01953125 = 2.5 V and converter 2 becomes 1.25 V.
void CMeassureSystem::OnAdcReply(CEventInfo* info)
{
    const std::string text = PayloadOf(info);
    if (text.empty())
        return;
    // Text that does not start with a number gives mask 0, and the loop then reads nothing.
    const auto mask = static_cast<BYTE>(std::strtol(text.c_str(), nullptr, 10) & 0xFF);
    size_t position = 0;
    for (int i = 0; i < kConverterCount && mask != 0; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const size_t comma = text.find(',', position);
        // Fewer values than mask bits: the converters already read keep their new values, the
        // others their old ones.
        if (comma == std::string::npos)
            return;
        position = comma + 1;
        m_converters[i] = TextToDouble(text.c_str() + position) * kConverterVolts;
        // Sent after the value is stored, so a listener can fetch it with GetAdcValue.
        Notify(NotifyConverterRead, i);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

void CMeassureSystem::SetDefaults()
{
    for (double& converter : m_converters)
        converter = 0.0;
    m_videoTopLight = 100.0;
    m_videoSideLight = 100.0;
    // Only the fractions are reset; the physical values follow in NotifyChangedParameters, because
    // both outputs are marked as changed below.
    m_aout0Fraction = 0.1;
    m_aout1Fraction = 0.0;
    for (LONG& output : m_dout)
        output = 0;
    m_targetSerialNr = -1;
    m_videoSource = 0;
    m_sensorStat = 0;
    m_apprLimitStat = 0;
    m_enableAIn2 = 0;
    m_changed = kAllParameters;
    // Sets the nine low bits (0x1FF), so every device value is written even if it equals the
    // stored one. While the system loads, the flags wait.
    m_dirty = (1u << DevCount) - 1;
    RunUpdateCycle();
}

void CMeassureSystem::SetParameter(int id, const CFxValue& value)
{
    switch (id) {
    case ParamAOut0:
        m_aout0 = value.GetDouble();
        // The cycle clamps and rounds the fraction, not the physical value, which is recomputed
        // from it before the change is announced.
        m_aout0Fraction = m_output4.ToFraction(m_aout0);
        // Marked even when the value is the same, so each set is answered with a notification of
        // the value finally in force.
        MarkChanged(id);
        break;
    case ParamAOut1:
        m_aout1 = value.GetDouble();
        m_aout1Fraction = m_output5.ToFraction(m_aout1);
        MarkChanged(id);
        break;
    case ParamDOut0:
    case ParamDOut1:
    case ParamDOut2:
        m_dout[id - ParamDOut0] = value.GetLong();
        MarkChanged(id);
        break;
    case ParamVideoSource:
        m_videoSource = value.GetLong();
        MarkChanged(id);
        break;
    case ParamSPMMode:
        m_spmMode = value.GetLong();
        MarkChanged(id);
        break;
    case ParamEnableAIn2:
        m_enableAIn2 = value.GetLong();
        MarkChanged(id);
        break;
    case ParamVideoTopLight:
        m_videoTopLight = value.GetDouble();
        MarkChanged(id);
        break;
    case ParamVideoSideLight:
        m_videoSideLight = value.GetDouble();
        MarkChanged(id);
        break;
    default:
        break;
    }
    // Also runs for ids that cannot be set; these mark nothing themselves.
    RunUpdateCycle();
}

void CMeassureSystem::GetParameter(CFxValue& out, int id)
{
    switch (id) {
    case ParamAOut0:
        out = CFxValue(m_aout0);
        break;
    case ParamAOut1:
        out = CFxValue(m_aout1);
        break;
    case ParamDOut0:
    case ParamDOut1:
    case ParamDOut2:
        out = CFxValue::FromBOOL(m_dout[id - ParamDOut0]);
        break;
    case ParamEnableAIn2:
        out = CFxValue::FromBOOL(m_enableAIn2);
        break;
    case ParamVideoTopLight:
        out = CFxValue(m_videoTopLight);
        break;
    case ParamVideoSideLight:
        out = CFxValue(m_videoSideLight);
        break;
    case ParamHeadType:
        out = CFxValue(static_cast<long>(m_headType));
        break;
    case ParamTargetSerialNr:
        out = CFxValue(static_cast<long>(m_targetSerialNr));
        break;
    case ParamWorkMode:
        out = CFxValue(static_cast<long>(m_workMode));
        break;
    case ParamApprLimitStat:
        out = CFxValue(static_cast<long>(m_apprLimitStat));
        break;
    case ParamSensorStat:
        out = CFxValue(static_cast<long>(m_sensorStat));
        break;
    case ParamVideoSource:
        out = CFxValue(static_cast<long>(m_videoSource));
        break;
    case ParamSPMMode:
        out = CFxValue(static_cast<long>(m_spmMode));
        break;
    default:
        // Version, release and revision are reserved and read 0, as any other id.
        out = CFxValue(0L);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The update cycle

void CMeassureSystem::RunUpdateCycle()
{
    // The order matters: limits first, then conversion to counts, then the rounded counts back
    // into the parameters, then the writes. Listeners come last and so see the values as the
    // electronics get them.
    ClampParameters();
    BuildDeviceValues();
    ApplyDeviceValues();
    PushDeviceValues();
    NotifyChangedParameters();
}

void CMeassureSystem::ClampParameters()
{
    ApplyModeRules();

    // The feedback adds its set point to channel 0 (or takes it off): together they stay
    // within full scale.
    const int correction = m_calibration->GetCh0Corr();
    // With correction 2, set point 0.4 and fraction 0.8 add up to 1.2, so the fraction drops to
    // 0.6. With correction 1, fraction -0.8 less 0.4 gives -1.2, so it rises to -0.6. Other
    // corrections leave it alone.
    if (correction == 1 || correction == 2) {
        const double s = FeedbackSetPoint();
        double fraction = m_aout0Fraction;
        if (correction == 2) {
            if (s + fraction > 1.0)
                fraction = 1.0 - s;
            else if (s + fraction < -1.0)
                fraction = -1.0 - s;
        } else {
            if (fraction - s > 1.0)
                fraction = s + 1.0;
            else if (fraction - s < -1.0)
                fraction = s - 1.0;
        }
        if (fraction != m_aout0Fraction) {
            m_aout0Fraction = fraction;
            MarkChanged(ParamAOut0);
        }
    }

    // Only sources 0 and 1 exist; anything else falls back to 0, not to the nearest one.
    if (m_videoSource < 0 || m_videoSource >= 2) {
        m_videoSource = 0;
        MarkChanged(ParamVideoSource);
    }
}

LONG CMeassureSystem::DeviceValueOf(int device) const
{
    switch (device) {
    case DevDOut0:
    case DevDOut1:
    case DevDOut2:
        return m_dout[device - DevDOut0];
    case DevAOut0:
        return FractionToDevice(m_aout0Fraction);
    case DevAOut1:
        return FractionToDevice(m_aout1Fraction);
    case DevWorkMode:
        return m_workMode;
    case DevChannelMask:
        return ChannelMask();
    case DevVideoSource:
        return m_videoSource;
    case DevLight:
        // Both lights share one device value, so switching the video source can by itself cause a
        // new light value to be written.
        return LightToDevice(m_videoSource == 1 ? m_videoTopLight : m_videoSideLight);
    default:
        return 0;
    }
}

void CMeassureSystem::BuildDeviceValues()
{
    for (int device = 0; device < DevCount; ++device) {
        const LONG value = DeviceValueOf(device);
        // Bits are only added here: a flag set by SetDefaults or EditCalibration survives even
        // when the value is unchanged.
        if (value != m_deviceValues[device]) {
            m_deviceValues[device] = value;
            m_dirty |= 1u << device;
        }
    }
}

void CMeassureSystem::ApplyDeviceValues()
{
    for (int i = 0; i < 3; ++i) {
        if (m_dout[i] != m_deviceValues[DevDOut0 + i]) {
            m_dout[i] = m_deviceValues[DevDOut0 + i];
            MarkChanged(ParamDOut0 + i);
        }
    }
    if (m_workMode != m_deviceValues[DevWorkMode]) {
        m_workMode = m_deviceValues[DevWorkMode];
        MarkChanged(ParamWorkMode);
    }
    if (m_videoSource != m_deviceValues[DevVideoSource]) {
        m_videoSource = m_deviceValues[DevVideoSource];
        MarkChanged(ParamVideoSource);
    }
    // Takes over the rounding: 0.1 became 3277 counts and reads back as about 0.100009. The next
    // cycle gives 3277 again and the same quotient, so the exact comparison settles after one
    // pass.
    const double aout0 = m_deviceValues[DevAOut0] / kOutputScale;
    if (aout0 != m_aout0Fraction) {
        m_aout0Fraction = aout0;
        MarkChanged(ParamAOut0);
    }
    const double aout1 = m_deviceValues[DevAOut1] / kOutputScale;
    if (aout1 != m_aout1Fraction) {
        m_aout1Fraction = aout1;
        MarkChanged(ParamAOut1);
    }
    const double light = LightFromDevice(m_deviceValues[DevLight]);
    // Only the light of the selected source is rounded; the other keeps its value until its source
    // is selected.
    double& target = m_videoSource == 1 ? m_videoTopLight : m_videoSideLight;
    if (light != target) {
        target = light;
        MarkChanged(m_videoSource == 1 ? ParamVideoTopLight : ParamVideoSideLight);
    }
}

// The caller makes sure there is a link and has already cleared the value's dirty bit.
void CMeassureSystem::WriteDeviceValue(int device)
{
    const LONG value = m_deviceValues[device];
    switch (device) {
    case DevDOut0:
    case DevDOut1:
    case DevDOut2:
        // The select goes first, since all three digital outputs share the one value attribute.
        m_device->WriteAttribute(DeviceCode::kAuxOutSelect, device - DevDOut0, 0, -1);
        if (m_device)
            m_device->WriteAttribute(DeviceCode::kAuxOutValue, value, 0, -1);
        break;
    case DevAOut0:
        m_device->WriteAttribute(DeviceCode::kGapVoltage, value, 0, -1);
        break;
    case DevAOut1:
        m_device->WriteAttribute(DeviceCode::kSFMABOffset, value, 0, -1);
        break;
    case DevWorkMode:
        m_device->WriteAttribute(DeviceCode::kWorkMode, value, 0, -1);
        break;
    case DevChannelMask:
        m_device->WriteAttribute(DeviceCode::kSFMChSwitchMask, value, 0, -1);
        // Tied to the mask write, so flagging the mask is enough to have the mapping applied
        // again.
        ApplyInputMapping();
        break;
    case DevVideoSource:
        m_device->WriteAttribute(DeviceCode::kVideoInSelect, value, 0, -1);
        break;
    case DevLight:
        m_device->WriteAttribute(DeviceCode::kSensorLight, value, 0, -1);
        break;
    default:
        break;
    }
}

void CMeassureSystem::PushDeviceValues()
{
    // The flags are kept: changes made while the system loads add up and go out with the first
    // cycle after it.
    if (IsSystemLoading())
        return;
    if (!m_device) {
        // Without a link the flags are dropped; a later cycle writes only what changes or is
        // flagged after that.
        m_dirty = 0;
        return;
    }
    // Each flag is tested and cleared right before its write: the mapping after the mask runs
    // a nested cycle (input 0's listener), which must find nothing of this pass left to write.
    for (int device = 0; device < DevCount && m_device; ++device) {
        const DWORD bit = 1u << device;
        if (!(m_dirty & bit))
            continue;
        m_dirty &= ~bit;
        WriteDeviceValue(device);
    }
    // Clears what is left when the link went away in the middle of the pass.
    m_dirty = 0;
}

void CMeassureSystem::NotifyChangedParameters()
{
    // Taken and cleared first: a listener that sets a parameter runs a cycle of its own, which
    // announces its own changes.
    const DWORD changed = m_changed;
    m_changed = 0;
    // Recomputed from the clamped and rounded fraction, so listeners and GetParameter get the
    // value in force, not the one requested.
    if (changed & (1u << ParamAOut0))
        m_aout0 = m_output4.FromFraction(m_aout0Fraction);
    if (changed & (1u << ParamAOut1))
        m_aout1 = m_output5.FromFraction(m_aout1Fraction);
    // The order is that of the list, not of the ids: the work mode (11) comes before the head type
    // (6), and the operating mode (15) before the video source (14).
    for (int id : kNotifyOrder) {
        if (changed & (1u << id))
            NotifyValue(id);
    }
}
