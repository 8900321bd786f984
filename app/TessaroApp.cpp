#include "app/TessaroApp.h"

#include "app/AboutDlg.h"
#include "app/ChildFrame.h"
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/resources/CommandIds.h"
#include "app/resources/Resources.h"
#include "control/FxBlockFactory.h"
#include "control/FxBlockRegistry.h"
#include "panels/ErrorDlg.h"
#include "panels/ProcessDlg.h"
#include "comm/ST9Device.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "core/StringValue.h"
#include "panels/ComPortDlg.h"
#include "panels/CommErrorDlg.h"
#include "platform/Document.h"
#include "platform/FileDialog.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/Menu.h"
#include "platform/RecentFileList.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/WaitCursor.h"
#include "views/ColorPalette.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
TessaroApp* g_tessaroApp = nullptr;

constexpr const char* kAppName = "Tessaro";
constexpr const char* kFirmwareFile = "Tessaro DFM.hex";
constexpr const char* kUnknownName = "unknown";

constexpr const char* kParameterSection = "ScanConfig";
constexpr const char* kWorkspaceSection = "Workspace";
constexpr const char* kVersionKey = "Version";
constexpr const char* kNetworkKey = "FxNetwork";
constexpr const char* kNetworkSection = "StandartFxNet";
constexpr const char* kPaletteKey = "ViewColors";
constexpr const char* kFxPanelsKey = "FxPanels";
constexpr const char* kViewPanelsKey = "ViewPanels";
constexpr const char* kDirectoriesSection = "Directories";

// The framework's profile: the recent files, under the program's name.
constexpr const char* kRecentFileKey = "Software\\Veltrion\\Tessaro\\Recent File List";
constexpr int kRecentFileCount = 6;
constexpr const char* kRecentFilePlaceholder = "Recent File";
constexpr const char* kFolderKeys[TessaroApp::kRememberedFolders] = {
    "FileOpenPath", "WorkspaceOpenPath", "WorkspaceSavePath", "ParameterOpenPath", "ParameterSavePath"};

// The application palette at start-up.
constexpr UINT kPaletteLength = 256;
constexpr double kPaletteHue = 30.0;

// A file that can be opened for reading: the load operations refuse anything else without a
// word. A folder, a FIFO or a device counts as no file, and is not opened.
bool IsReadableFile(const CString& path)
{
    return CheckReadableFile(path) == EFileCheck::Readable;
}
} // namespace

struct TessaroApp::SSettingsFile
{
    const char* extension;          // without the dot
    const char* filterList;         // the dialogs' one filter, NUL-ended pairs
    ERememberedFolder openFolder;   // where its dialogs start
    ERememberedFolder saveFolder;
    const char* defaultSection;     // the registered default files by system type
    const char* saveError;          // a failed save command
};

const TessaroApp::SSettingsFile TessaroApp::kWorkspaceFile = {
    "tqw", "Tessaro Workspace (*.tqw)\0*.tqw\0", WorkspaceOpenFolder, WorkspaceSaveFolder, "DefaultWorkspace",
    "Error: Could not save workspace file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space."};
const TessaroApp::SSettingsFile TessaroApp::kParameterFile = {
    "tqs", "Tessaro Parameter (*.tqs)\0*.tqs\0", ParameterOpenFolder, ParameterSaveFolder, "DefaultParameters",
    "Error: Could not save parameter file.\n\nPossible reasons:\n-Drive or file is write protected.\n-No disk space."};

TessaroApp* GetTessaroApp()
{
    return g_tessaroApp;
}

TessaroApp::TessaroApp(int argc, char** argv)
    : CWinApp(argc, argv), CEventSource(TRUE), m_registry(std::make_unique<CRegistrySettings>(kCompany, kProduct))
{
    SetAppName(kAppName);
    g_tessaroApp = this;
    SetAppServices(this);
    SetAppCommandTarget(this);
    AddCommands();
}

TessaroApp::~TessaroApp()
{
    ShutDown();
    SetAppCommandTarget(nullptr);
    RemoveAppServices(this);
    g_tessaroApp = nullptr;
}

BOOL TessaroApp::InitInstance()
{
    return Start(SW_SHOWMAXIMIZED, true);
}

int TessaroApp::ExitInstance()
{
    ReportStep("exit instance");
    ShutDown();
    return CWinApp::ExitInstance();
}

BOOL TessaroApp::OnIdle(LONG count)
{
    if (count == 0) {
        if (CMainFrame* frame = GetMainFrame())
            frame->OnIdleUpdateCmdUI();
        return TRUE;
    }
    return FALSE;
}

BOOL TessaroApp::StartUp(int showCommand)
{
    return Start(showCommand, false);
}

BOOL TessaroApp::Start(int showCommand, bool network)
{
    // Object embedding does not exist on this system: nothing to initialise or register.
    m_colorPalette = std::make_unique<CColorPalette>();
    m_colorPalette->SetLength(kPaletteLength);
    m_colorPalette->SetColor(kPaletteHue);
    m_colorPalette->SetMode(CColorPalette::kModeColor);
    ReportStep("palette");
    m_appDirectory = GetApplicationDirectory();
    ReportStep("application directory");
    RegisterErrorIcon();
    // A start begins with the menus as their tables have them.
    ResetMenus();
    RegisterMenusAndStrings();
    RegisterMainToolBar();
    RegisterPipetteCursor();
    RegisterMarkerCursors();
    RegisterProgramIcon();
    RegisterPanelIcons();
    m_recentFiles = std::make_unique<CRecentFileList>(kRecentFileKey, kRecentFileCount, Cmd::FileRecent,
                                                       kRecentFilePlaceholder);
    m_recentFiles->ReadList();
    SetWorkspaceName(m_appDirectory + "/" + kUnknownName);
    SetParameterName(m_appDirectory + "/" + kUnknownName);
    ReportStep("file names");
    for (int i = 0; i < kRememberedFolders; ++i)
        m_folders[i] = m_registry->GetString(kDirectoriesSection, kFolderKeys[i], CString());
    m_docTemplate = std::make_unique<CDocTemplate>(
        LoadStringResource(kDocTemplateString), [] { return new TessaroDoc; },
        [this](CDocument* document) -> CMDIChildWnd* {
            return CChildFrame::Create(GetMainFrame(), dynamic_cast<TessaroDoc*>(document));
        });
    m_docTemplate->SetRecentFileList(m_recentFiles.get());
    m_shellCommand = FileNew;

    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame())
        return FALSE;
    m_mainFrame = std::move(frame);
    SetMainWnd(m_mainFrame.get());
    ReportStep("main frame");
    m_mainFrame->DragAcceptFiles(TRUE);

    ReadSettings();
    ReportStep("settings");
    // Every device link made from here on shows the real notice and port dialog.
    CST9Device::SetDefaultNoticeCreator(&CCommErrorDlg::CreateNotice);
    CST9Device::SetDefaultPortDialogRunner(&CComPortDlg::RunPortDialog);
    m_pViewPanels = new CPanelManager;
    ReportStep("ViewPanels");
    m_pFxPanels = new CPanelManager;
    ReportStep("FxPanels");
    m_mainFrame->CreatePanels();
    ReportStep("frame panels");
    if (network)
        CreateFxNet();
    {
        std::vector<CString> arguments;
        if (m_commandLineSet)
            arguments = m_commandLine;
        else if (network)
            arguments = GetArguments();
        m_shellCommand = ParseCommandLine(arguments, &m_commandLineFile);
    }

    m_traceWnd = std::make_unique<CEventTraceDlg>(GetMainWnd());
    ReportStep("trace window");
    // Nothing is named on the command line yet: the setting chooses, and no empty document opens.
    if (m_shellCommand == FileNew) {
        SetSimulation(GetSimulateTarget());
        ReportStep("simulation");
        m_shellCommand = FileNothing;
    }

    if (showCommand == SW_HIDE || !m_mainFrame->RestoreWindowPlacement())
        m_mainFrame->ShowWindow(showCommand);
    m_mainFrame->UpdateWindow();
    m_mainFrame->UpdateStatusBar();
    ReportStep("frame shown");

    if (network) {
        ReportStep("start blocks");
        if (m_pFxNet)
            m_pFxNet->StartAll();
        if (!m_mainFrame)
            return FALSE;   // the start closed the program
    }
    m_mainFrame->CreateHeadCalibPanel();
    if (network) {
        if (CMeassureSystem* system = GetMeassureSystem()) {
            system->AddListener(CEventListener(m_mainFrame.get(), &CMainFrame::OnMeassureSystemEvent));
            m_mainFrame->UpdateCameraButtons();
            ReportStep("frame listener");
        }
    }
    if (m_shellCommand != FileNothing) {
        // A named file: on the simulator, and a file that does not open ends the start.
        SetSimulation(TRUE);
        if (!OpenDocumentFile(m_commandLineFile))
            return FALSE;
    }
    // From now on a second start hands its file over.
    m_instanceServer = std::make_unique<CInstanceServer>();
    if (!m_instanceServer->Listen(CInstanceServer::GetSocketPath(), [this](const CString& path) { OnFileReceived(path); }))
        m_instanceServer.reset();
    return TRUE;
}

BOOL TessaroApp::ForwardToRunningInstance()
{
    const std::vector<CString> arguments = m_commandLineSet ? m_commandLine : GetArguments();
    CString file;
    // Quietly: a start that goes on parses them again and says what it ignores then.
    if (ParseCommandLine(arguments, &file, false) != FileOpen
        || !CInstanceServer::Offer(CInstanceServer::GetSocketPath(), file))
        return FALSE;
    // This start ends here, so it says now what it ignored.
    ParseCommandLine(arguments, nullptr);
    return TRUE;
}

void TessaroApp::OnFileReceived(const CString& path)
{
    // A file arriving under a modal dialog or a pump would load under it.
    if (IsInNestedLoop()) {
        DeferToTopLevel([this, path] { OnFileReceived(path); });
        return;
    }
    OpenDocumentFile(path);
    if (CMainFrame* frame = GetMainFrame()) {
        if (!frame->IsWindowVisible())
            frame->ShowWindow(SW_SHOW);
        frame->BringWindowToTop();
    }
}

int TessaroApp::ParseCommandLine(const std::vector<CString>& arguments, CString* file, bool reportIgnored)
{
    CString named;
    bool switches = true;
    for (const CString& argument : arguments) {
        if (switches && argument == "--") {
            switches = false;
            continue;
        }
        if (switches && argument.GetLength() > 0 && argument[0] == '-') {
            if (reportIgnored)
                std::fprintf(stderr, "Tessaro: the switch %s is ignored\n", argument.GetString());
            continue;
        }
        if (named.IsEmpty() && !argument.IsEmpty())
            named = GetAbsolutePath(argument);
    }
    if (file)
        *file = named;
    return named.IsEmpty() ? FileNew : FileOpen;
}

void TessaroApp::ShutDown()
{
    m_instanceServer.reset();
    if (m_mainFrame) {
        m_mainFrame->DestroyWindow();
        if (GetMainWnd() == m_mainFrame.get())
            SetMainWnd(nullptr);
        m_mainFrame.reset();
    }
    // A network the frame did not take down (a frame that never was the main window).
    DestroyFxNet();
    if (CErrorDlg* error = m_errorWindow.Get())
        error->DestroyWindow();
    m_errorWindow.Reset();
    if (CProcessDlg* progress = m_progress.Get())
        progress->DestroyWindow();
    m_progress.Reset();
    // The documents went with their windows.
    m_docTemplate.reset();
    m_recentFiles.reset();
    // Last, when the panels, which went with the main frame, have left them.
    delete m_pFxPanels;
    m_pFxPanels = nullptr;
    delete m_pViewPanels;
    m_pViewPanels = nullptr;
    m_colorPalette.reset();
    DestroyTraceWindow();
}

void TessaroApp::SetColorPalette(const CColorPalette& palette)
{
    if (m_colorPalette)
        *m_colorPalette = palette;
    else
        m_colorPalette = std::make_unique<CColorPalette>(palette);
    Notify(kPaletteReplaced, 0);
}

CMainFrame* TessaroApp::GetMainFrame() const
{
    return dynamic_cast<CMainFrame*>(GetMainWnd());
}

void TessaroApp::OnPanelsChanged()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->OnPanelsChanged();
}

void TessaroApp::ReadSettings()
{
    m_simulateTarget = static_cast<WORD>(m_registry->GetInt(kSettingsSection, "SimulateTarget", 0));
    m_tracing = static_cast<WORD>(m_registry->GetInt(kSettingsSection, "Tracing", 0));
    m_showCalibPanel = static_cast<WORD>(m_registry->GetInt(kSettingsSection, "ShowCalibPanel", 0));
}

void TessaroApp::Trace(const CString& text, UINT traceClass)
{
    if (m_traceWnd && IsTracing())
        m_traceWnd->AddLine(text, traceClass);
}

void TessaroApp::DestroyTraceWindow()
{
    m_traceWnd.reset();
}

CString TessaroApp::GetFirmwarePath() const
{
    return m_appDirectory + "/" + kFirmwareFile;
}

CString TessaroApp::GetWebAddress() const
{
    return m_registry->GetString(kSettingsSection, "WebAddress", kDefaultWebAddress);
}

CString TessaroApp::GetVersionMessage(int version, const CString& section) const
{
    CString text;
    text.Format("Sorry. The file version %d for [%s]\nis not supported by this Tessaro version!\nPlease surf to ",
                version, section.GetString());
    return text + GetWebAddress() + " and lock for an update.";
}

CMeassureSystem* TessaroApp::GetMeassureSystem() const
{
    if (!m_pFxNet)
        return nullptr;
    return dynamic_cast<CMeassureSystem*>(m_pFxNet->FindBlock(CFxBlock::kMeassureSystem));
}

CString TessaroApp::GetUserDataFolder() const
{
    return UserDataFolder();
}

CString TessaroApp::UserDataFolder()
{
    const CString dataFolder = GetLocalAppDataFolder();
    if (dataFolder.IsEmpty())
        return CString();
    return dataFolder + "/" + kCompany + "/" + kProduct;
}

BOOL TessaroApp::IsSimulating() const
{
    // Without a network or its MeassureSystem block there is only the simulator.
    const CMeassureSystem* system = GetMeassureSystem();
    return !system || system->GetSimulation() == 0;
}

void TessaroApp::SetSimulation(BOOL simulate)
{
    if (CMeassureSystem* system = GetMeassureSystem())
        system->SetSimulation(simulate ? 0 : 1);
    if (CMainFrame* frame = GetMainFrame())
        frame->UpdateStatusBar();
    Notify(kSimulationSwitched, IsSimulating());
}

BOOL TessaroApp::ProcessPendingMessages()
{
    return PumpMessages();
}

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

std::unique_ptr<CProfileSection> TessaroApp::OpenForLoading(const CString& path, const CString& section) const
{
    if (path.IsEmpty() || !IsReadableFile(path))
        return nullptr;
    auto profile = std::make_unique<CProfileSection>(path);
    profile->SetSection(section);
    const WORD version = static_cast<WORD>(profile->GetValue(kVersionKey, "1").ToULong());
    if (version <= 1)
        return profile;
    AppMessageBox(GetVersionMessage(version, section));
    return nullptr;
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
    CString source = path;
    if (source.IsEmpty() && !AskForFile(kParameterFile, TRUE, m_parameterName, &source))
        return TRUE;
    const std::unique_ptr<CProfileSection> profile = OpenForLoading(source, kParameterSection);
    if (!profile)
        return FALSE;

    BOOL result = TRUE;
    CString error;
    {
        CWaitCursor wait;
        const CStringValue network = profile->GetValue(kNetworkKey);
        if (m_pFxNet && network.GetLength() > 0 && !m_pFxNet->Load(*profile, network)) {
            result = FALSE;
            error = m_pFxNet->TakeLastError();
        }
        SetParameterName(source);
    }
    if (!result)
        AppMessageBox(error);
    return result;
}

BOOL TessaroApp::WriteSettingsFile(const SSettingsFile& kind, const CString& path, const CString& current,
                                   const std::function<void(CProfileSection&)>& write, CString* written)
{
    CString target = path;
    if (target.IsEmpty() && !AskForFile(kind, FALSE, current, &target))
        return TRUE;
    CProfileSection profile(target);
    if (!profile.IsWritable())
        return FALSE;
    CWaitCursor wait;
    write(profile);
    // A file that did not reach the disk is not the current one: the old name stays.
    if (!profile.Flush())
        return FALSE;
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
}

BOOL TessaroApp::LoadWorkspace(const CString& path, BOOL showPanels)
{
    CString source = path;
    if (source.IsEmpty() && !AskForFile(kWorkspaceFile, TRUE, m_workspaceName, &source))
        return TRUE;
    const std::unique_ptr<CProfileSection> profile = OpenForLoading(source, kWorkspaceSection);
    if (!profile)
        return FALSE;

    BOOL result = TRUE;
    CString error;
    {
        CWaitCursor wait;
        // Named before the readers below switch the profile to their own sections.
        const CStringValue colours = profile->GetValue(kPaletteKey);
        // The block panels (shown as asked), then the frame panels (shown as stored); a
        // refusal makes the result FALSE, and a later error text replaces an earlier one.
        const CStringValue fxPanels = profile->GetValue(kFxPanelsKey);
        const CStringValue viewPanels = profile->GetValue(kViewPanelsKey);
        const auto readPanels = [&](CPanelManager* manager, const CStringValue& section, BOOL show) {
            if (!manager || section.GetLength() == 0)
                return;
            if (!manager->ReadIni(profile.get(), section, show)) {
                result = FALSE;
                error = manager->TakeLastError().GetString();
            }
        };
        readPanels(m_pFxPanels, fxPanels, showPanels);
        readPanels(m_pViewPanels, viewPanels, TRUE);
        if (m_colorPalette && colours.GetLength() > 0) {
            if (m_colorPalette->ReadIni(profile.get(), colours)) {
                Notify(kPaletteReplaced, 0);
            } else {
                result = FALSE;
                error.Format("Load ColorPalette Error: %s", m_colorPalette->TakeLastError().GetString());
            }
        }
        SetWorkspaceName(source);
    }
    if (!result)
        AppMessageBox(error);
    return result;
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

TessaroView* TessaroApp::NewDocumentView()
{
    return CChildFrame::OpenDocument(GetMainFrame());
}

int TessaroApp::GetDocumentCount() const
{
    return m_docTemplate ? m_docTemplate->GetDocumentCount() : 0;
}

TessaroDoc* TessaroApp::GetDocument(int index) const
{
    return m_docTemplate ? dynamic_cast<TessaroDoc*>(m_docTemplate->GetDocument(index)) : nullptr;
}

CDocument* TessaroApp::OpenDocumentFile(const CString& path)
{
    if (!m_docTemplate || !GetMainFrame())
        return nullptr;
    return m_docTemplate->OpenDocumentFile(path.IsEmpty() ? path : GetAbsolutePath(path));
}

void TessaroApp::OnFileNew()
{
    OpenDocumentFile(CString());
}

void TessaroApp::OnFileOpen()
{
    if (!m_docTemplate)
        return;
    const CString extension = m_docTemplate->GetDocString(CDocTemplate::filterExt);
    std::string filters = m_docTemplate->GetDocString(CDocTemplate::filterName).Str();
    filters += '\0';
    filters += "*" + extension.Str();
    filters += '\0';
    const CString defaultExtension = extension.GetLength() > 0 && extension[0] == '.' ? extension.Mid(1) : extension;
    const CString start = m_folders[FileOpenFolder] + "*" + extension;
    CFileDialog dialog(TRUE, defaultExtension.GetString(), start.GetString(),
                       OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, nullptr, GetMainWnd());
    dialog.SetFilterList(filters.c_str());
    if (dialog.DoModal() != IDOK)
        return;
    const std::vector<CString> paths = dialog.GetPathNames();
    for (const CString& path : paths)
        OpenDocumentFile(path);
    const CString folder = GetFolderOfPath(GetAbsolutePath(paths.size() == 1 ? paths.front() : dialog.GetPathName()));
    SetRememberedFolder(FileOpenFolder, folder == "/" ? folder : folder + "/");
}

BOOL TessaroApp::OpenRecentFile(int index)
{
    if (!m_recentFiles || index < 0 || index >= m_recentFiles->GetCount())
        return FALSE;
    const CString path = m_recentFiles->GetPath(index);
    if (OpenDocumentFile(path))
        return TRUE;
    // The reader has said why; the entry goes unless the list moved meanwhile.
    if (m_recentFiles && m_recentFiles->GetPath(index) == path)
        m_recentFiles->Remove(index);
    return FALSE;
}

void TessaroApp::SetRememberedFolder(ERememberedFolder folder, const CString& path)
{
    if (folder < 0 || folder >= kRememberedFolders)
        return;
    m_folders[folder] = path;
    m_registry->SetString(kDirectoriesSection, kFolderKeys[folder], path);
}

// The block network

namespace
{
// The order the blocks are made in, and the members they go to.
constexpr DWORD kCreationOrder[5] = {CFxBlock::kMeassureSystem, CFxBlock::kTipApproach, CFxBlock::kFeedbackControl,
                                     CFxBlock::kTipScan, CFxBlock::kSpectroscopy};

int IndexOfKind(DWORD kind)
{
    for (int i = 0; i < 5; ++i) {
        if (kCreationOrder[i] == kind)
            return i;
    }
    return -1;
}
} // namespace

CFxBlock* TessaroApp::GetBlock(DWORD kind) const
{
    const int index = IndexOfKind(kind);
    return index >= 0 ? m_blocks[index] : nullptr;
}

void TessaroApp::CreateFxNet()
{
    if (!m_blockRegistry)
        m_blockRegistry = new CFxBlockRegistry;
    if (!m_factory)
        m_factory = m_factoryCreator ? m_factoryCreator() : new CFxBlockFactory;
    if (!m_ownNet) {
        m_ownNet = new CFxNet;
        SetFxNet(m_ownNet);
    }
    if (!m_blockRegistry || !m_factory || !m_ownNet)
        return;
    m_blockRegistry->Register(m_factory);
    for (int i = 0; i < 5; ++i) {
        const DWORD kind = kCreationOrder[i];
        if (m_ownNet->FindBlock(kind))
            continue;
        m_blocks[i] = m_blockRegistry->CreateBlock(kind);
        if (!m_blocks[i])
            continue;
        m_ownNet->AddBlock(m_blocks[i]);
        // Before the other blocks exist, so that none of their start-up notices is missed.
        if (kind == CFxBlock::kMeassureSystem)
            m_blocks[i]->AddListener(CEventListener(this, &TessaroApp::OnSystemEvent));
    }
}

void TessaroApp::DestroyFxNet()
{
    if (m_ownNet) {
        m_ownNet->StopAll();
        for (DWORD kind : {CFxBlock::kMeassureSystem, CFxBlock::kSpectroscopy, CFxBlock::kTipScan,
                           CFxBlock::kFeedbackControl, CFxBlock::kTipApproach})
            m_ownNet->RemoveBlock(GetBlock(kind));
        if (m_pFxNet == m_ownNet)
            SetFxNet(nullptr);
        delete m_ownNet;
        m_ownNet = nullptr;
    }
    for (DWORD kind : {CFxBlock::kTipApproach, CFxBlock::kFeedbackControl, CFxBlock::kTipScan, CFxBlock::kSpectroscopy,
                       CFxBlock::kMeassureSystem}) {
        const int index = IndexOfKind(kind);
        if (index < 0 || !m_blocks[index])
            continue;
        CFxBlock*& block = m_blocks[index];
        if (kind == CFxBlock::kMeassureSystem)
            block->RemoveListener(CEventListener(this, &TessaroApp::OnSystemEvent));
        if (m_teardownObserver)
            m_teardownObserver->BeforeBlockDeleted(kind);
        delete block;
        block = nullptr;
    }
    if (m_blockRegistry) {
        m_blockRegistry->Unregister(m_factory);
        delete m_blockRegistry;
        m_blockRegistry = nullptr;
    }
    if (m_factory) {
        if (m_teardownObserver)
            m_teardownObserver->BeforeFactoryDeleted();
        delete m_factory;
        m_factory = nullptr;
    }
}

// System start-up and hardware events

CProcessDlg* TessaroApp::GetProgressWindow() const
{
    return m_progress.Get();
}

CErrorDlg* TessaroApp::GetErrorWindow() const
{
    return m_errorWindow.Get();
}

void TessaroApp::ShowProgress(const char* text, BOOL bar)
{
    CProcessDlg* progress = m_progress.Get();
    if (!progress) {
        progress = new CProcessDlg(GetMainWnd());
        if (!progress->GetSafeHwnd()) {
            delete progress;
            return;
        }
        m_progress.Set(progress);
    }
    progress->SetText(text);
    progress->ShowProgress(bar);
    progress->ShowWindow(SW_SHOW);
}

void TessaroApp::DestroyProgress()
{
    if (CProcessDlg* progress = m_progress.Get())
        progress->DestroyWindow();
    m_progress.Reset();
}

void TessaroApp::ShowError(const CString& text)
{
    CErrorDlg* error = m_errorWindow.Get();
    if (!error) {
        error = new CErrorDlg(nullptr);
        if (!error->GetSafeHwnd()) {
            delete error;
            return;
        }
        m_errorWindow.Set(error);
    }
    error->SetMessage(text);
}

void TessaroApp::OnSystemEvent(CEventInfo* info)
{
    const bool nothingNamed = m_shellCommand == FileNothing || m_shellCommand == FileNew;
    switch (info->GetId()) {
    case CMeassureSystem::NotifySystemLoading:
        if (nothingNamed)
            ShowProgress("Starting system. Please wait...", FALSE);
        break;
    case CMeassureSystem::NotifySystemReady: {
        DestroyProgress();
        BOOL showPanels = TRUE;
        if (!nothingNamed) {
            m_shellCommand = FileNothing;
            showPanels = FALSE;
        }
        LoadDefaultWorkspace(showPanels);
        if (CMainFrame* frame = GetMainFrame())
            frame->UpdateStatusBar();
        break;
    }
    case CMeassureSystem::NotifyFirmwareBegin:
        ShowProgress("Downloading firmware to Tessaro Electronics...", TRUE);
        break;
    case CMeassureSystem::NotifyFirmwareProgress:
        if (CProcessDlg* progress = m_progress.Get())
            progress->SetProgress(static_cast<float>(info->GetParam()));
        break;
    case CMeassureSystem::NotifyFirmwareEnd:
        DestroyProgress();
        break;
    case CMeassureSystem::NotifyTransportSelected:
        if (CMainFrame* frame = GetMainFrame())
            frame->UpdateStatusBar();
        Notify(kSimulationSwitched, IsSimulating());
        break;
    case CMeassureSystem::NotifyHardwareError:
        ShowError("Hardware error detected!\nDFMPod electronics does not responde.\nPlease check DFMPod cable and restart.");
        break;
    case CMeassureSystem::NotifyHeadTypeRefused: {
        LONG head = 0;
        if (auto* block = dynamic_cast<CFxBlock*>(info->GetSender())) {
            CFxValue value = CFxValue::None();
            head = block->GetValue(value, CMeassureSystem::ParamHeadType).GetLong();
        }
        ShowError(head == 0 ? "No scan head connected to Tessaro Electronics!\nAttache scan head and restart."
                            : "The Tessaro DFM Software is not compatible\nwith attached electronics!\n\nUse the "
                              "corresponding program.");
        if (CMainFrame* frame = GetMainFrame())
            frame->UpdateStatusBar();
        break;
    }
    case CMeassureSystem::NotifyCalibrationError:
        if (info->GetParam())
            ShowError(*reinterpret_cast<const CString*>(info->GetParam()));
        break;
    default:
        break;
    }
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

CString TessaroApp::GetCalibrationFile() const
{
    const CMeassureSystem* system = GetMeassureSystem();
    return system ? system->GetCalibrationFile() : CString();
}

// Commands

void TessaroApp::AddCommands()
{
    SetCommandHandler(Cmd::AppAbout, [this] { OnAppAbout(); });
    SetCommandHandler(Cmd::FileNew, [this] { OnFileNew(); });
    SetCommandHandler(Cmd::FileOpen, [this] { OnFileOpen(); });
    for (int i = 0; i < kRecentFileCount; ++i) {
        const UINT id = Cmd::FileRecent + static_cast<UINT>(i);
        SetCommandHandler(id, [this, i] { OpenRecentFile(i); });
        SetUpdateRule(id, [this, i](CCmdUI* ui) { ui->Enable(m_recentFiles && i < m_recentFiles->GetCount()); });
    }
    // The mark is brought up to date first, so a posted command toggles from the true state.
    SetCommandHandler(Cmd::Simulate, [this] { SetSimulation(!IsSimulating()); });
    SetUpdateRule(Cmd::Simulate, [this](CCmdUI* ui) { ui->SetCheck(IsSimulating() ? 1 : 0); });
    SetCommandHandler(Cmd::ScanHeadCalibration, [this] {
        CMeassureSystem* system = GetMeassureSystem();
        if (!system)
            return;
        if (system->EditCalibration() < 0)
            AppMessageBox("Dialog box could not be created!");
        else if (CMainFrame* frame = GetMainFrame())
            frame->UpdateStatusBar();
    });
    // Workspace and parameter files; a load shows its own messages.
    SetCommandHandler(Cmd::WorkspaceLoad, [this] { LoadWorkspace(CString(), TRUE); });
    SetCommandHandler(Cmd::ParametersLoad, [this] { LoadParameters(CString()); });
    const auto saveCommand = [this](UINT command, const SSettingsFile& kind, BOOL (TessaroApp::*save)()) {
        SetCommandHandler(command, [this, &kind, save] {
            if (!(this->*save)())
                AppMessageBox(kind.saveError);
        });
    };
    saveCommand(Cmd::WorkspaceSave, kWorkspaceFile, &TessaroApp::SaveWorkspace);
    saveCommand(Cmd::WorkspaceSaveAs, kWorkspaceFile, &TessaroApp::SaveWorkspaceAs);
    saveCommand(Cmd::ParametersSave, kParameterFile, &TessaroApp::SaveParameters);
    saveCommand(Cmd::ParametersSaveAs, kParameterFile, &TessaroApp::SaveParametersAs);
    SetCommandHandler(Cmd::ConfigSensor, [this] {
        if (CMeassureSystem* system = GetMeassureSystem(); system && system->ShowSensorDialog() == -1)
            AppMessageBox("Dialog box could not be created!");
    });
    // The one printer: queue or PDF file, paper, orientation.
    SetCommandHandler(Cmd::FilePrintSetup, [] { RunPrintDialog(EPrintDialog::Setup, nullptr, &GetAppPrinter()); });
}

CString TessaroApp::SerialText(DWORD serial)
{
    char digits[8];
    for (int i = 0; i < 8; ++i)
        digits[i] = static_cast<char>('0' + ((serial >> (4 * i)) & 15));
    CString text = "SerialNr: ";
    text += CString(digits, 3) + "-" + CString(digits + 3, 2) + "-" + CString(digits + 5, 3);
    return text;
}

CString TessaroApp::SystemText(LONG headType)
{
    const char* label = "SPM";
    switch (headType) {
    case CMeassureSystem::HeadTypeRStm:
    case CMeassureSystem::HeadTypeRAfm:
        label = "R-Line";
        break;
    case CMeassureSystem::HeadTypeAfm:
        label = "AFM";
        break;
    case CMeassureSystem::HeadTypeDfm6:
    case CMeassureSystem::HeadTypeDfm7:
        label = "DFM";
        break;
    default:
        break;
    }
    return CString("Tessaro ") + label + " System";
}

void TessaroApp::OnAppAbout()
{
    CAboutDlg about(GetMainWnd());
    about.DoModal();
}

// Module functions

CString GetShellFolder(int folderId)
{
    constexpr int kPersonal = 5;
    constexpr int kLocalAppData = 0x1C;
    CString folder;
    if (folderId == kPersonal)
        folder = GetPersonalDocumentsFolder();
    else if (folderId == kLocalAppData)
        folder = GetLocalAppDataFolder();
    // The folder is made when missing, as the create flag asks.
    if (folder.IsEmpty() || !CreateFolderPath(folder)) {
        AppMessageBox("SHGetFolderPath() returned not S_OK");
        return CString();
    }
    return folder;
}

CString GetParentPath(const CString& path)
{
    const int cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return cut < 0 ? path : path.Left(cut);
}

BOOL DirectoryExists(const CString& path)
{
    struct stat st;
    return !path.IsEmpty() && ::stat(path.GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL CreateDirectoryPath(const CString& path)
{
    if (path.GetLength() < 3 || DirectoryExists(path) || GetParentPath(path) == path)
        return TRUE;
    CreateDirectoryPath(GetParentPath(path));
    return ::mkdir(path.GetString(), 0777) == 0 || DirectoryExists(path);
}
