// CMeassureSystem: the system dialogs.
#include "control/MeassureSystem.h"

#include "comm/DeviceLink.h"
#include "control/ScanHeadCalibration.h"
#include "control/SystemTypeName.h"
#include "core/AppServices.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "panels/DiagnosisDlg.h"
#include "panels/OperatingModeDlg.h"
#include "panels/ScanHeadCalibDlg.h"
#include "panels/SensorConfigDlg.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"

// Any result but OK returns before the registry, the file or the electronics are touched. On OK
// the path is registered first, then the edited copy is taken over and saved, and an update cycle
// runs last.
int CMeassureSystem::EditCalibration()
{
    CScanHeadCalibDlg dialog(GetMainWnd());
    dialog.SetCalibration(m_calibration.get());
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK)
        return result;

    m_calibrationFile = dialog.m_filePath;
    CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    // Stored under the system type name, the same key ShowSensorDialog uses to find the file
    // again.
    registry.SetString(kCalibrationsSection, GetSystemName(), m_calibrationFile);
    if (dialog.m_copy) {
        // Onto the live signals: their listeners stay.
        m_calibration->CopyFrom(*dialog.m_copy);
        // The dialog hands over a raw pointer: it is released here once its contents are in
        // m_calibration, and cleared so that the dialog keeps no dangling pointer.
        delete dialog.m_copy;
        dialog.m_copy = nullptr;
    }
    if (CString cause; SaveCalibration(*m_calibration, m_calibrationFile, &cause))
        ClearSpringConstOverride();
    else
        ShowSaveError(m_calibrationFile, cause);
    // The mask goes out again, and with it the mapping onto the new signals.
    m_dirty |= 1u << DevChannelMask;
    // BuildDeviceValues flags a value only when it differs, so without the bit set above an
    // unchanged mask would not be written. While the system loads, the bit stays set for a later
    // cycle.
    RunUpdateCycle();
    return result;
}

int CMeassureSystem::ShowOperatingModeDialog()
{
    COperatingModeDlg dialog(GetMainWnd());
    return static_cast<int>(dialog.DoModal());
}

// On OK the whole calibration goes to its file; where that is not possible, only the lever spring
// constant is kept, as a registry override.
int CMeassureSystem::ShowSensorDialog()
{
    CSensorConfigDlg dialog(GetMainWnd());
    dialog.SetCalibration(m_calibration.get());
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK)
        return result;

    CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    const CString name = GetSystemName();
    const CString registered = registry.GetString(kCalibrationsSection, name, kDefaultCalibration);
    // A file that is there but did not load (a newer version, say) is not ours to overwrite.
    const BOOL unreadable = m_calibrationFile == kUnknownPath && IsExistingFile(ResolveCalibrationPath(registered, FALSE));
    // The check looks the name up, the save takes the per-user path: an "uncal.tqh" found in the
    // application directory is saved to the per-user folder, which the lookup tries first from
    // then on.
    if (!unreadable && SaveCalibration(*m_calibration, ResolveCalibrationPath(registered, TRUE))) {
        ClearSpringConstOverride();
        return result;
    }
    CString value;
    value.Format("%f", m_calibration->GetLeverSpringConst());
    registry.SetString(kCalibrationsSection, name + "_LeverSpringConst", value);
    return result;
}

int CMeassureSystem::ShowDiagnosisDialog()
{
    CDiagnosisDlg dialog(GetMainWnd());
    return static_cast<int>(dialog.DoModal());
}

int CMeassureSystem::ConfigurePort()
{
    if (!m_device)
        return -1;
    return m_device->ConfigurePort(CDeviceLink::TransportSerial);
}

void CMeassureSystem::ClearSpringConstOverride() const
{
    // A saved file holds the constant now; an override left in the user's store would beat it
    // at every later load.
    CRegistrySettings registry(CAppServices::kCompany, CAppServices::kProduct);
    const CString name = GetSystemName() + "_LeverSpringConst";
    // Only an entry that holds text is overwritten, so a system type without an override gets no
    // entry here.
    if (registry.Exists(kCalibrationsSection, name) &&
        !registry.GetString(kCalibrationsSection, name, CString()).IsEmpty())
        registry.SetString(kCalibrationsSection, name, CString());
}

// The cause is written only on failure; after a successful save the caller's string is unchanged.
BOOL CMeassureSystem::SaveCalibration(CScanHeadCalibration& calibration, const CString& path, CString* cause)
{
    CProfileSection profile{CStringValue(path)};
    if (calibration.Save(profile))
        return TRUE;
    if (cause)
        *cause = profile.GetWriteError().GetCString();
    return FALSE;
}

void CMeassureSystem::ShowSaveError(const CString& path, const CString& cause)
{
    CString text = "Error: Could not save calibration file:\n" + path +
                   "\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space.";
    if (!cause.IsEmpty())
        text += "\n\n" + cause;
    AppMessageBox(text, MB_OK | MB_ICONWARNING);
}
