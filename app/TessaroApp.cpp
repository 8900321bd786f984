#include "app/TessaroApp.h"

#include "app/ChildFrame.h"
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/resources/Resources.h"
#include "comm/ST9Device.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "core/StringValue.h"
#include "panels/ComPortDlg.h"
#include "panels/CommErrorDlg.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "views/ColorPalette.h"

#include <fcntl.h>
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
constexpr const char* kDefaultParametersSection = "DefaultParameters";
constexpr const char* kPaletteKey = "ViewColors";

// The application palette at start-up.
constexpr UINT kPaletteLength = 256;
constexpr double kPaletteHue = 30.0;

// A file that can be opened for reading: the load operations refuse anything else without a
// word. A folder counts as no file.
bool IsReadableFile(const CString& path)
{
    const int fd = ::open(path.GetString(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}
} // namespace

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
}

TessaroApp::~TessaroApp()
{
    ShutDown();
    RemoveAppServices(this);
    g_tessaroApp = nullptr;
}

BOOL TessaroApp::InitInstance()
{
    return StartUp(SW_SHOWMAXIMIZED);
}

int TessaroApp::ExitInstance()
{
    ShutDown();
    return CWinApp::ExitInstance();
}

BOOL TessaroApp::StartUp(int showCommand)
{
    // Object embedding does not exist on this system: nothing to initialise or register.
    m_colorPalette = std::make_unique<CColorPalette>();
    m_colorPalette->SetLength(kPaletteLength);
    m_colorPalette->SetColor(kPaletteHue);
    m_colorPalette->SetMode(CColorPalette::kModeColor);
    m_appDirectory = GetApplicationDirectory();
    RegisterErrorIcon();
    SetWorkspaceName(m_appDirectory + "/" + kUnknownName);
    SetParameterName(m_appDirectory + "/" + kUnknownName);

    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame())
        return FALSE;
    m_mainFrame = std::move(frame);
    SetMainWnd(m_mainFrame.get());

    ReadSettings();
    // Every device link made from here on shows the real notice and port dialog.
    CST9Device::SetDefaultNoticeCreator(&CCommErrorDlg::CreateNotice);
    CST9Device::SetDefaultPortDialogRunner(&CComPortDlg::RunPortDialog);
    m_pViewPanels = new CPanelManager;
    m_pFxPanels = new CPanelManager;
    // The frame panels first: the block panels look them up.
    m_mainFrame->CreatePanels();
    // Here the block network with its five blocks is created, once it exists.

    m_traceWnd = std::make_unique<CEventTraceDlg>(GetMainWnd());
    SetSimulation(GetSimulateTarget());

    // The frame's stored placement is restored here once the frame keeps one.
    m_mainFrame->ShowWindow(showCommand);
    // Then all blocks are started and the Head Calibration panel is made, once they exist.
    return TRUE;
}

void TessaroApp::ShutDown()
{
    if (m_mainFrame) {
        m_mainFrame->DestroyWindow();
        if (GetMainWnd() == m_mainFrame.get())
            SetMainWnd(nullptr);
        m_mainFrame.reset();
    }
    // The error window goes here once it exists.
    DestroyTraceWindow();
    // Last, when the panels, which went with the main frame, have left them.
    delete m_pFxPanels;
    m_pFxPanels = nullptr;
    delete m_pViewPanels;
    m_pViewPanels = nullptr;
    m_colorPalette.reset();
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
    // An empty path asks for a file in the open dialog, once the shell has it.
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

BOOL TessaroApp::LoadParameters(const CString& path)
{
    // The empty path stands for the open dialog, which the shell does not have yet: as if it
    // were cancelled.
    if (path.IsEmpty())
        return TRUE;
    const std::unique_ptr<CProfileSection> profile = OpenForLoading(path, kParameterSection);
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
        SetParameterName(path);
    }
    if (!result)
        AppMessageBox(error);
    return result;
}

BOOL TessaroApp::WriteParameters(const CString& path)
{
    // An empty path asks for a file in the save dialog, once the shell has it.
    if (path.IsEmpty())
        return FALSE;
    CProfileSection profile(path);
    if (!profile.IsWritable())
        return FALSE;
    profile.SetSection(kParameterSection);
    profile.SetValue(kNetworkKey, kNetworkSection);
    if (m_pFxNet)
        m_pFxNet->Save(profile, kNetworkSection);
    // A file that did not reach the disk is no saved parameter file.
    if (!profile.Flush())
        return FALSE;
    SetParameterName(path);
    return TRUE;
}

void TessaroApp::LoadDefaultParameters()
{
    if (const CMeassureSystem* system = GetMeassureSystem())
        LoadDefaultParameters(system->GetSystemName());
}

void TessaroApp::LoadDefaultParameters(const CString& systemName)
{
    const CString file = "Default_" + systemName + ".tqs";
    // Unregistered: the bare name, found in the current directory.
    const CString path = m_registry->GetString(kDefaultParametersSection, systemName, file);
    if (!LoadParameters(path))
        return;
    if (m_registry->Exists(kDefaultParametersSection, systemName))
        return;

    // The first load for this system type: keep a copy in the per-user folder and register it.
    // When that folder cannot be made, nothing is registered and the next start tries again.
    const CString folder = GetUserDataFolder();
    if (folder.IsEmpty() || !CreateFolderPath(folder))
        return;
    const CString copy = folder + "/" + file;
    if (WriteParameters(copy))
        m_registry->SetString(kDefaultParametersSection, systemName, copy);
}

BOOL TessaroApp::LoadWorkspace(const CString& path, BOOL showPanels)
{
    const std::unique_ptr<CProfileSection> profile = OpenForLoading(path, kWorkspaceSection);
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
        const CStringValue fxPanels = profile->GetValue("FxPanels");
        const CStringValue viewPanels = profile->GetValue("ViewPanels");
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
        SetWorkspaceName(path);
    }
    if (!result)
        AppMessageBox(error);
    return result;
}

TessaroView* TessaroApp::NewDocumentView()
{
    return CChildFrame::OpenDocument(GetMainFrame());
}

TessaroDoc* TessaroApp::GetDocument(int index) const
{
    return index >= 0 && index < GetDocumentCount() ? m_documents[static_cast<size_t>(index)] : nullptr;
}

void TessaroApp::AddDocument(TessaroDoc* document)
{
    if (document)
        m_documents.push_back(document);
}

void TessaroApp::RemoveDocument(TessaroDoc* document)
{
    std::erase(m_documents, document);
}
