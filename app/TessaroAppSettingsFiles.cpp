// TessaroApp: the workspace and parameter files and the defaults registered for each system type.
#include "app/TessaroApp.h"
#include "app/TessaroAppShared.h"

#include "app/MainFrame.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "core/StringValue.h"
#include "platform/FileDialog.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "views/ColorPalette.h"

#include <new>

namespace
{
constexpr const char* kParameterSection = "ScanConfig";
constexpr const char* kWorkspaceSection = "Workspace";
constexpr const char* kVersionKey = "Version";
constexpr const char* kNetworkKey = "FxNetwork";
constexpr const char* kNetworkSection = "StandartFxNet";
constexpr const char* kPaletteKey = "ViewColors";
constexpr const char* kFxPanelsKey = "FxPanels";
constexpr const char* kViewPanelsKey = "ViewPanels";

// A file that can be opened for reading: the load operations refuse anything else without a
// word. A folder, a FIFO or a device counts as no file, and is not opened.
bool IsReadableFile(const CString& path)
{
    return CheckReadableFile(path) == EFileFailure::None;
}
} // namespace

const TessaroApp::SSettingsFile TessaroApp::kWorkspaceFile = {
    "tqw", "Tessaro Workspace (*.tqw)\0*.tqw\0", WorkspaceOpenFolder, WorkspaceSaveFolder, "DefaultWorkspace",
    "Error: Could not save workspace file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space."};
const TessaroApp::SSettingsFile TessaroApp::kParameterFile = {
    "tqs", "Tessaro Parameter (*.tqs)\0*.tqs\0", ParameterOpenFolder, ParameterSaveFolder, "DefaultParameters",
    "Error: Could not save parameter file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space."};

void TessaroApp::SetParameterName(const CString& path)
{
    m_parameterName = path;
    if (CMainFrame* frame = GetMainFrame())
        frame->UpdateStatusBar();
}

void TessaroApp::SetWorkspaceName(const CString& path)
{
    m_workspaceName = path;
    if (CMainFrame* frame = GetMainFrame())
        frame->UpdateStatusBar();
}

template <typename Read>
BOOL TessaroApp::LoadSettingsFile(const CString& path, const char* section, const Read& read)
{
    if (path.IsEmpty() || !IsReadableFile(path))
        return FALSE;
    BOOL result = FALSE;
    CString error;
    try {
        CProfileSection profile{CStringValue(path)};
        error = profile.GetLoadError().GetCString();
        if (error.IsEmpty()) {
            profile.SetSection(section);
            const WORD version = static_cast<WORD>(profile.GetValue(kVersionKey, "1").ToULong());
            if (version > 1)
                error = GetVersionMessage(version, section);
            else
                result = read(profile, &error);
        }
    }
    catch (const std::bad_alloc&) {
        // What the load had not reached yet stays as it was; the program goes on.
        result = FALSE;
        error = CProfileSection::NoMemoryText(path).GetCString();
    }
    if (!result)
        AppMessageBox(error);
    return result;
}

BOOL TessaroApp::AskForFile(const SSettingsFile& kind, BOOL open, const CString& current, CString* path)
{
    const ERememberedFolder remembered = open ? kind.openFolder : kind.saveFolder;
    const CString folder = GetRememberedFolder(remembered);
    const CString extension = kind.extension;
    // The open form starts filtered in its folder; the save form proposes the current name.
    const CString proposal = folder + (open ? "*." + extension : GetFileNameOfPath(current));
    const DWORD flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES |
                        (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST);
    CFileDialog dialog(open, kind.extension, proposal, flags, nullptr, GetMainWnd());
    dialog.SetFilterList(kind.filterList);
    if (!open)
        dialog.SetInitialDir(folder);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *path = dialog.GetPathName();
    SetRememberedFolder(remembered, GetParentPath(*path) + "/");
    return TRUE;
}

BOOL TessaroApp::LoadParameters(const CString& path)
{
    // No copy of a path given: nothing that could run out of memory comes before the load.
    CString chosen;
    if (path.IsEmpty() && !AskForFile(kParameterFile, TRUE, m_parameterName, &chosen))
        return TRUE;
    const CString& source = path.IsEmpty() ? chosen : path;
    return LoadSettingsFile(source, kParameterSection, [&](CProfileSection& profile, CString* error) {
        BOOL result = TRUE;
        CWaitCursor wait;
        const CStringValue network = profile.GetValue(kNetworkKey);
        if (m_pFxNet && network.GetLength() > 0 && !m_pFxNet->Load(profile, network)) {
            result = FALSE;
            *error = m_pFxNet->TakeLastError();
        }
        SetParameterName(source);
        return result;
    });
}

CString TessaroApp::TakeWriteFailure()
{
    CString failure = m_writeFailure;
    m_writeFailure.Empty();
    return failure;
}

BOOL TessaroApp::WriteSettingsFile(const SSettingsFile& kind, const CString& path, const CString& current,
                                   const std::function<void(CProfileSection&)>& write, CString* written)
{
    CString target = path;
    if (target.IsEmpty() && !AskForFile(kind, FALSE, current, &target))
        return TRUE;
    m_writeFailure.Empty();
    CProfileSection profile(target);
    if (!profile.IsWritable()) {
        m_writeFailure = profile.GetWriteError().GetCString();
        return FALSE;
    }
    CWaitCursor wait;
    write(profile);
    // A file that did not reach the disk is not the current one: the old name stays and the old
    // file is as it was.
    if (!profile.Flush()) {
        m_writeFailure = profile.GetWriteError().GetCString();
        return FALSE;
    }
    *written = target;
    return TRUE;
}

BOOL TessaroApp::WriteParameters(const CString& path)
{
    CString written;
    const auto write = [this](CProfileSection& profile) {
        profile.SetSection(kParameterSection);
        profile.SetValue(kNetworkKey, kNetworkSection);
        if (m_pFxNet)
            m_pFxNet->Save(profile, kNetworkSection);
    };
    if (!WriteSettingsFile(kParameterFile, path, m_parameterName, write, &written))
        return FALSE;
    if (!written.IsEmpty())
        SetParameterName(written);
    return TRUE;
}

void TessaroApp::LoadDefaultParameters()
{
    if (const CMeassureSystem* system = GetMeassureSystem())
        LoadDefaultParameters(system->GetSystemName());
}

void TessaroApp::LoadDefaultParameters(const CString& systemName)
{
    LoadDefaultFile(
        kParameterFile, systemName, [this](const CString& path) { return LoadParameters(path); },
        [this](const CString& path) { return WriteParameters(path); });
}

void TessaroApp::LoadDefaultFile(const SSettingsFile& kind, const CString& systemName,
                                 const std::function<BOOL(const CString&)>& load,
                                 const std::function<BOOL(const CString&)>& write)
{
    const CString file = "Default_" + systemName + "." + kind.extension;
    // Unregistered: the bare name, found in the current directory.
    const CString path = m_registry->GetString(kind.defaultSection, systemName, file);
    // A registered file that is gone leaves nothing to load (an empty name would ask).
    if (path.IsEmpty() || !load(path))
        return;
    if (m_registry->Exists(kind.defaultSection, systemName))
        return;

    // The first load for this system type: keep a copy in the per-user folder and register it
    // once it is written. Without that folder nothing is registered and the next start tries
    // again.
    const CString folder = GetShellFolder(kShellFolderLocalAppData);
    if (folder.IsEmpty())
        return;
    const CString dir = folder + "/" + kCompany + "/" + kProduct;
    if (!CreateDirectoryPath(dir))
        return;
    const CString copy = dir + "/" + file;
    if (write(copy))
        m_registry->SetString(kind.defaultSection, systemName, copy);
    else if (const CString failure = TakeWriteFailure(); !failure.IsEmpty())
        AppMessageBox(failure);
}

BOOL TessaroApp::LoadWorkspace(const CString& path, BOOL showPanels)
{
    // No copy of a path given: nothing that could run out of memory comes before the load.
    CString chosen;
    if (path.IsEmpty() && !AskForFile(kWorkspaceFile, TRUE, m_workspaceName, &chosen))
        return TRUE;
    const CString& source = path.IsEmpty() ? chosen : path;
    return LoadSettingsFile(source, kWorkspaceSection, [&](CProfileSection& profile, CString* error) {
        BOOL result = TRUE;
        CWaitCursor wait;
        // Named before the readers below switch the profile to their own sections.
        const CStringValue colours = profile.GetValue(kPaletteKey);
        // The block panels (shown as asked), then the frame panels (shown as stored); a
        // refusal makes the result FALSE, and a later error text replaces an earlier one.
        const CStringValue fxPanels = profile.GetValue(kFxPanelsKey);
        const CStringValue viewPanels = profile.GetValue(kViewPanelsKey);
        const auto readPanels = [&](CPanelManager* manager, const CStringValue& section, BOOL show) {
            if (!manager || section.GetLength() == 0)
                return;
            if (!manager->ReadIni(&profile, section, show)) {
                result = FALSE;
                *error = manager->TakeLastError().GetString();
            }
        };
        readPanels(m_pFxPanels, fxPanels, showPanels);
        readPanels(m_pViewPanels, viewPanels, TRUE);
        if (m_colorPalette && colours.GetLength() > 0) {
            if (m_colorPalette->ReadIni(&profile, colours)) {
                Notify(kPaletteReplaced);
            } else {
                result = FALSE;
                error->Format("Load ColorPalette Error: %s", m_colorPalette->TakeLastError().GetString());
            }
        }
        SetWorkspaceName(source);
        return result;
    });
}

BOOL TessaroApp::WriteWorkspace(const CString& path)
{
    CString written;
    const auto write = [this](CProfileSection& profile) {
        profile.SetSection(kWorkspaceSection);
        if (m_pFxPanels)
            profile.SetValue(kFxPanelsKey, kFxPanelsKey);
        if (m_pViewPanels) {
            profile.SetValue(kViewPanelsKey, kViewPanelsKey);
            profile.SetValue(kPaletteKey, kPaletteKey);
        }
        if (m_pFxPanels)
            m_pFxPanels->WriteIni(&profile, kFxPanelsKey);
        if (m_pViewPanels)
            m_pViewPanels->WriteIni(&profile, kViewPanelsKey);
        if (m_colorPalette)
            m_colorPalette->WriteIni(&profile, kPaletteKey);
    };
    if (!WriteSettingsFile(kWorkspaceFile, path, m_workspaceName, write, &written))
        return FALSE;
    if (!written.IsEmpty())
        SetWorkspaceName(written);
    return TRUE;
}

void TessaroApp::LoadDefaultWorkspace(BOOL showPanels)
{
    const CMeassureSystem* system = GetMeassureSystem();
    if (!system)
        return;
    LoadDefaultWorkspace(showPanels, system->GetSystemName());
}

void TessaroApp::LoadDefaultWorkspace(BOOL showPanels, const CString& systemName)
{
    LoadDefaultFile(
        kWorkspaceFile, systemName, [&](const CString& path) { return LoadWorkspace(path, showPanels); },
        [this](const CString& path) { return WriteWorkspace(path); });
}
