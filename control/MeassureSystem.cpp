/*
 * Identifies the connected electronics and scan head and sets the system up for them. Connect
 * takes the shared link from the factory, binds the handlers, opens the link and queues reads of
 * serial number and head type. The answers arrive later in OnValueReply, and an accepted new head
 * type makes OnHeadType load calibration and defaults while the network's loading flag is set.
 * OnDeviceEvent continues work that waits for finished jobs, such as firmware lines and renewed
 * identification. It also clears m_device when the link ends, so the pointer is tested again after
 * calls into the link.
 */
#include "control/MeassureSystem.h"

#include "comm/DeviceCodeTable.h"
#include "comm/DeviceLink.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "control/ScanHeadCalibration.h"
#include "control/SystemTypeName.h"
#include "core/AppServices.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

#include <cstdlib>
#include <new>
#include <string>
#include <sys/stat.h>

namespace
{
constexpr BYTE kReplyFirmware = ':';
constexpr BYTE kReplyValue = '=';
constexpr BYTE kReplyAdc = 'C';
constexpr BYTE kReplyHardware = 'I';

// The value text of a reply other than the serial number.
constexpr size_t kMaxValueText = 7;

bool IsAcceptedHeadType(LONG type)
{
    return type == 0 || type == 4 || type == 6 || type == 7;
}

bool HasFolder(const CString& path)
{
    // Either slash counts: "heads/a.hed" has a folder, while "a.hed" is a bare name that
    // ResolveCalibrationPath still has to place.
    return path.FindOneOf("/\\") >= 0;
}

LONG ToLong(const std::string& text)
{
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}
} // namespace

CMeassureSystem::CMeassureSystem(DWORD kind, const CStringValue& name)
    : CFxFactoryBlock(kind, name), m_calibration(std::make_unique<CScanHeadCalibration>())
{
    CreateDefaultSignals();
    // The calibration already exists from the initialiser list, so its signals can be asked for
    // here.
    m_calibration->GetOutputSignal(m_output4, CScanHeadCalibration::kOutAnalogOut0);
    m_calibration->GetOutputSignal(m_output5, CScanHeadCalibration::kOutAnalogOut1);
    m_calibration->GetInputSignal(m_input0, CScanHeadCalibration::kInChannel0);
    AddSignalListeners();
    m_identifyTimer.SetCallback(CTimerCallback(this, &CMeassureSystem::OnIdentifyTimer));
    if (const CAppServices* app = GetAppServices())
        m_firmwarePath = app->GetFirmwarePath();
}

CMeassureSystem::~CMeassureSystem()
{
    // Listeners and timer are detached first, so that no callback enters the object while its
    // parts are taken down.
    RemoveSignalListeners();
    m_identifyTimer.Stop();
    m_identifyTimer.SetCallback(CTimerCallback());
    m_firmware.reset();
    // Inside a destructor a virtual call goes no further down than this class, so this runs the
    // Disconnect defined here.
    if (IsActive())
        Disconnect();
    m_calibration.reset();
    if (m_device) {
        // The link is only unbound, not deleted: the factory owns it and other blocks may share
        // it.
        UnbindDevice(m_device);
        m_device = nullptr;
    }
}

std::string CMeassureSystem::PayloadOf(const CEventInfo* info)
{
    const CDeviceLink::CReply reply = CDeviceLink::ReplyOf(info);
    // A reply without data becomes an empty string, which the handlers then drop by their own
    // tests of length or comma.
    if (reply.length <= 0 || !reply.data)
        return std::string();
    return std::string(reply.Text(), static_cast<size_t>(reply.length));
}

bool CMeassureSystem::IsExistingFile(const CString& path)
{
    struct stat st;
    // A folder of that name, or a path that cannot be queried, counts as not existing.
    return ::stat(path.GetString(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------------------------------------
// Services

BOOL CMeassureSystem::SetSimulation(int transportKind)
{
    // The kind is kept even without a link; FALSE then means that no transport was switched.
    m_transportKind = transportKind;
    if (!m_device)
        return FALSE;
    return m_device->SelectTransport(transportKind, 0);
}

CString CMeassureSystem::GetSystemName() const
{
    return SystemTypeName(m_headType).GetCString();
}

CString CMeassureSystem::ResolveCalibrationPath(const CString& path, BOOL forSaving)
{
    // An empty path or one with a folder is returned unchanged. A bare "a.hed" goes to the user
    // folder when saving; when loading, it is taken from there if the file exists and from the
    // application directory otherwise.
    if (path.IsEmpty() || HasFolder(path))
        return path;
    const CAppServices* app = GetAppServices();
    const CString userFolder = app ? app->GetUserDataFolder() : CString();
    if (forSaving) {
        // Without a usable user folder the bare name is returned, which then refers to the current
        // directory.
        if (userFolder.IsEmpty() || !CreateFolderPath(userFolder))
            return path;
        return userFolder + "/" + path;
    }
    if (!userFolder.IsEmpty() && IsExistingFile(userFolder + "/" + path))
        return userFolder + "/" + path;
    return (app ? app->GetAppDirectory() : CString(".")) + "/" + path;
}

// The registry entry is looked up under the name of the current head type, so m_headType must be
// set before the call. On failure the error goes out as a notice and the caller carries on.
void CMeassureSystem::LoadCalibration()
{
    CString path;
    CString text;
    try {
        const CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
        const CString registered = registry.GetString(kCalibrationsSection, GetSystemName(), kDefaultCalibration);
        path = ResolveCalibrationPath(registered, FALSE);
        if (m_calibration->LoadFile(path)) {
            m_calibrationFile = path;
            return;
        }
        text = "Load error:\n" + m_calibration->TakeLastError().GetCString();
    }
    catch (const std::bad_alloc&) {
        // The calibration holds what the load had done; the program goes on.
        text = "Load error:\n" + CProfileSection::NoMemoryText(path).GetCString();
    }
    // After a failed load no file name stands for what the calibration holds.
    m_calibrationFile = kUnknownPath;
    Notify(NotifyCalibrationError, text);
}

// ---------------------------------------------------------------------------------------------
// Connecting

BOOL CMeassureSystem::Connect()
{
    if (IsActive())
        return TRUE;
    CFxFactoryBlock::Connect();
    // A link that is still held was bound and opened by an earlier Connect, so neither is
    // repeated.
    if (m_device)
        return TRUE;
    CFxBlockFactory* factory = GetFactory();
    m_device = factory ? factory->GetDevice() : nullptr;
    if (!m_device)
        return TRUE;

    // The handlers are bound before the transport is chosen and opened, so events raised by those
    // steps already reach this block.
    BindDevice(m_device, CEventListener(this, &CMeassureSystem::OnDeviceEvent),
               {{kReplyFirmware, CEventListener(this, &CMeassureSystem::OnFirmwareRequest)},
                {kReplyValue, CEventListener(this, &CMeassureSystem::OnValueReply)},
                {kReplyAdc, CEventListener(this, &CMeassureSystem::OnAdcReply)},
                {kReplyHardware, CEventListener(this, &CMeassureSystem::OnHardwareReply)}});

    SetSimulation(GetSimulation());
    // A failed Open is shown to the user but does not end the connection: the block keeps the
    // link, queues the identification and returns TRUE.
    if (!m_device->Open()) {
        const CString text = m_device->TakeLastError().GetCString();
        AppMessageBox(text, MB_OK);
    }
    // The link may have reported its end during Open or while the message was shown, and
    // OnDeviceEvent has then cleared the pointer.
    if (!m_device)
        return TRUE;
    m_headType = 0;
    QueueIdentification();
    return TRUE;
}

BOOL CMeassureSystem::Disconnect()
{
    return CFxFactoryBlock::Disconnect();
}

BOOL CMeassureSystem::IsSystemLoading() const
{
    // A block without a network counts as loading.
    const CFxNet* net = GetNet();
    return !net || !net->IsReady();
}

void CMeassureSystem::SetSystemLoading(BOOL loading)
{
    if (CFxNet* net = GetNet())
        net->SetLoading(loading);
}

void CMeassureSystem::QueueIdentification()
{
    // -1 stands for a serial number not yet known and stays until OnValueReply stores the answer.
    m_targetSerialNr = -1;
    if (!m_device)
        return;
    m_device->ReadAttribute(DeviceCode::kSerialNr, 0, -1);
    if (m_device)
        m_device->ReadAttribute(DeviceCode::kHeadTyp, 0, -1);
}

void CMeassureSystem::OnIdentifyTimer(CTimerWnd* /*timer*/)
{
    // Stopped first, so that one start of the timer leads to one identification.
    m_identifyTimer.Stop();
    QueueIdentification();
}

void CMeassureSystem::Trace(const CString& text, UINT traceClass) const
{
    TraceLine(text, traceClass);
}

// ---------------------------------------------------------------------------------------------
// Identification

void CMeassureSystem::OnHeadType(LONG headType)
{
    // There are three outcomes: a type that is not accepted is reported and undone, the known type
    // outside a load only has the values resent, and otherwise the whole system is loaded again.
    // The last applies even to an unchanged type while the loading flag is set, as it is at first.
    const LONG old = m_headType;
    m_headType = headType;
    if (!IsAcceptedHeadType(headType)) {
        int previous = static_cast<int>(old);
        // During this notice m_headType already holds the refused type while the argument carries
        // the former one. With 4 known and 5 reported, listeners see 5 in the block and 4 in the
        // notice; afterwards the block is back at 4.
        Notify(NotifyHeadTypeRefused, previous);
        m_headType = old;
        // No load follows a refused type, so the flag is cleared here; otherwise blocks would go
        // on holding back their settings.
        SetSystemLoading(FALSE);
    } else if (headType == old && !IsSystemLoading()) {
        if (m_device)
            m_device->RequestResend();
    } else {
        // The order matters. The flag goes up first, so that blocks do not write settings while
        // calibration, defaults and parameters change. It comes down before the resend, because
        // blocks would still hold back their values under it.
        SetSystemLoading(TRUE);
        Notify(NotifySystemLoading);
        LoadCalibration();
        SetDefaults();
        NotifyValue(ParamHeadType);
        if (CAppServices* app = GetAppServices())
            app->LoadDefaultParameters();
        SetSystemLoading(FALSE);
        if (m_device)
            m_device->RequestResend();
        // Requested last: when this job is reported done, OnDeviceEvent sends NotifySystemReady.
        if (m_device)
            m_device->SendCommand(DeviceCode::kSyncLoadDefault, "0", 0, -1);
    }
    // The serial number is read again after all three outcomes, and the former one is dropped
    // until the answer comes.
    m_targetSerialNr = -1;
    if (m_device)
        m_device->ReadAttribute(DeviceCode::kSerialNr, 0, -1);
}

void CMeassureSystem::OnValueReply(CEventInfo* info)
{
    const std::string payload = PayloadOf(info);
    if (payload.size() < 2)
        return;
    const auto code = static_cast<BYTE>(payload[0]);
    if (code == DeviceCode::kSerialNr) {
        // One code byte and eight digits make nine characters; a shorter reply leaves the serial
        // number as it is.
        if (payload.size() < 9)
            return;
        // Eight 4-bit digits, the first character lowest; only a digit's low 4 bits count.
        DWORD serial = 0;
        for (unsigned i = 0; i < 8; ++i) {
            // The text "21000000" gives 0x12, which is 18, because the second character counts 16
            // times the first. The mask keeps the digit within its 4 bits: 'A' is 17 above '0' and
            // yields 1.
            const unsigned digit = (static_cast<unsigned>(static_cast<BYTE>(payload[1 + i])) - '0') & 0xFu;
            serial |= digit << (4 * i);
        }
        m_targetSerialNr = static_cast<LONG>(serial);
        NotifyValue(ParamTargetSerialNr);
        return;
    }
    // Other codes leave here without a trace line, ahead of the length test.
    if (code != DeviceCode::kSensorStat && code != DeviceCode::kApprLimitStat && code != DeviceCode::kHeadTyp)
        return;
    const std::string text = payload.substr(1);
    if (text.size() > kMaxValueText) {
        CString line;
        line.Format("MeassureSystem: value reply of %d skipped: %d characters", static_cast<int>(code),
                    static_cast<int>(text.size()));
        Trace(line, 1);
        return;
    }
    // The conversion stops at the first character that is not part of a number, and text without a
    // leading number gives 0.
    const LONG value = ToLong(text);
    switch (code) {
    case DeviceCode::kSensorStat:
        m_sensorStat = value;
        NotifyValue(ParamSensorStat);
        break;
    case DeviceCode::kApprLimitStat:
        m_apprLimitStat = value;
        NotifyValue(ParamApprLimitStat);
        break;
    // Only kHeadTyp can arrive here, since the test further up let just three codes through.
    default:
        OnHeadType(value);
        break;
    }
}

void CMeassureSystem::OnHardwareReply(CEventInfo* info)
{
    const std::string text = PayloadOf(info);
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return;
    // Only replies whose first field is 1 are reported. For "1,7,x" the rest is "7,x" and the
    // reported code is 7; with no second comma, the whole rest is read as the code.
    if (static_cast<short>(ToLong(text.substr(0, comma))) != 1)
        return;
    const std::string second = text.substr(comma + 1);
    const size_t end = second.find(',');
    int code = static_cast<int>(ToLong(second.substr(0, end)));
    Notify(NotifyHardwareError, code);
}

void CMeassureSystem::OnDeviceEvent(CEventInfo* info)
{
    switch (info->GetId()) {
    case CDeviceLink::EventDestroyed:
        // The link goes first only when its owner ends before the blocks: forget it.
        m_device = nullptr;
        break;

    case CDeviceLink::EventJobDone:
        // The finished job's code selects what follows. A finished load sends the next firmware
        // line, so the transfer feeds itself one line per completed job.
        switch (info->As(CDeviceLink::EventJobDone)) {
        case DeviceCode::kLoad:
            SendNextFirmwareLine();
            break;
        case DeviceCode::kStart:
            // After a start command, identification waits for kIdentifyDelayMs and then runs from
            // OnIdentifyTimer.
            m_identifyTimer.SetInterval(kIdentifyDelayMs);
            m_identifyTimer.Start();
            break;
        case DeviceCode::kSyncLoadDefault:
            Notify(NotifySystemReady);
            break;
        default:
            break;
        }
        break;

    case CDeviceLink::EventResendRequest:
        // Sets one bit for each device value: a DevCount of 3 would give binary 111. The push that
        // follows then finds all of them marked as changed.
        m_dirty = (1u << DevCount) - 1;
        PushDeviceValues();
        break;

    case CDeviceLink::EventTransportSelected: {
        // While the system is loading, a change of transport does not queue another
        // identification.
        if (!IsSystemLoading())
            QueueIdentification();
        if (!m_device)
            break;
        // Read back from the link, so the member also follows a switch that did not come through
        // SetSimulation.
        m_transportKind = m_device->GetTransportKind();
        int kind = m_transportKind;
        Notify(NotifyTransportSelected, kind);
        break;
    }

    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Commands and tables

int CMeassureSystem::ExecuteCommand(int commandId)
{
    // The result is that of queuing the read, or 0 without a link or for an unknown command. The
    // status itself comes later through OnValueReply.
    if (!m_device)
        return 0;
    switch (commandId) {
    case CmdReadApproachStatus:
        return m_device->ReadAttribute(DeviceCode::kApprLimitStat, 0, -1);
    case CmdReadSensorStatus:
        return m_device->ReadAttribute(DeviceCode::kSensorStat, 0, -1);
    default:
        return 0;
    }
}

void CMeassureSystem::ParameterUnit(CString& out, int id, int /*component*/)
{
    // The units of the two analog outputs come from the calibration's output signals; a parameter
    // not listed here has an empty unit.
    switch (id) {
    case ParamAOut0:
        out = m_output4.GetUnit().GetCString();
        break;
    case ParamAOut1:
        out = m_output5.GetUnit().GetCString();
        break;
    case ParamVideoTopLight:
    case ParamVideoSideLight:
        out = "%";
        break;
    default:
        out.Empty();
        break;
    }
}

// The tables are static, so the returned pointer stays valid after the call. A reader must stop at
// the entry with the null name; the event table consists of that entry alone, while an unknown
// table number gives NULL.
const CFxTableEntry* CMeassureSystem::NameTable(int which)
{
    static const CFxTableEntry parameters[] = {
        {ParamAOut0, "AOut0", CFxValue::KindDouble, 0},
        {ParamAOut1, "AOut1", CFxValue::KindDouble, 0},
        {ParamDOut0, "DOut0", CFxValue::KindBool, 0},
        {ParamDOut1, "DOut1", CFxValue::KindBool, 0},
        {ParamDOut2, "DOut2", CFxValue::KindBool, 0},
        {ParamHeadType, "HeadType", CFxValue::KindLong, 1},
        {ParamTargetVersion, "TargetVersion", CFxValue::KindLong, 1},
        {ParamTargetRelease, "TargetRelease", CFxValue::KindLong, 1},
        {ParamTargetRevision, "TargetRevision", CFxValue::KindLong, 1},
        {ParamTargetSerialNr, "TargetSerialNr", CFxValue::KindLong, 1},
        {ParamWorkMode, "WorkMode", CFxValue::KindLong, 1},
        {ParamApprLimitStat, "ApprLimitStat", CFxValue::KindLong, 1},
        {ParamSensorStat, "SensorStat", CFxValue::KindLong, 1},
        {ParamVideoSource, "VideoSource", CFxValue::KindLong, 0},
        {ParamSPMMode, "SPMMode", CFxValue::KindLong, 0},
        {ParamVideoTopLight, "VideoTopLight", CFxValue::KindDouble, 0},
        {ParamVideoSideLight, "VideoSideLight", CFxValue::KindDouble, 0},
        {ParamEnableAIn2, "EnableAIn2", CFxValue::KindBool, 0},
        {0, nullptr, 0, 0},
    };
    static const CFxTableEntry commands[] = {
        {CmdReadApproachStatus, "Read Approach status", 0, 0},
        {CmdReadSensorStatus, "Read Sensor status", 0, 0},
        {0, nullptr, 0, 0},
    };
    static const CFxTableEntry events[] = {{0, nullptr, 0, 0}};
    switch (which) {
    case TableParameters:
        return parameters;
    case TableCommands:
        return commands;
    case TableEvents:
        return events;
    default:
        return nullptr;
    }
}
