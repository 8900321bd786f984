// TessaroApp: start-up and shut-down.
#include "app/TessaroApp.h"
#include "app/TessaroAppShared.h"

#include "app/ChildFrame.h"
#include "app/EventTraceDlg.h"
#include "app/MainFrame.h"
#include "app/TessaroDoc.h"
#include "app/resources/CommandIds.h"
#include "app/resources/Resources.h"
#include "comm/ST9Device.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"
#include "panels/ComPortDlg.h"
#include "panels/CommErrorDlg.h"
#include "panels/ErrorDlg.h"
#include "panels/ProcessDlg.h"
#include "platform/AtomicFile.h"
#include "platform/Document.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/Menu.h"
#include "platform/RecentFileList.h"
#include "views/ColorPalette.h"

using namespace TessaroAppShared;

namespace
{
constexpr const char* kUnknownName = "unknown";

// The framework's profile: the recent files, under the program's name.
constexpr const char* kRecentFileKey = "Software\\Veltrion\\Tessaro\\Recent File List";
constexpr const char* kRecentFilePlaceholder = "Recent File";

// The application palette at start-up.
constexpr UINT kPaletteLength = 256;
constexpr double kPaletteHue = 30.0;
} // namespace

BOOL TessaroApp::StartUp(int showCommand)
{
    return Start(showCommand, false);
}

BOOL TessaroApp::Start(int showCommand, bool network)
{
    // What a killed save in place left is put right before any file is read.
    PutBackInterruptedSaves();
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
    // From now on files handed over are taken (those held while this start started up among
    // them): on the socket this start was elected to hold, else on one bound now when nobody
    // else holds it.
    if (!m_instanceServer) {
        m_instanceServer = std::make_unique<CInstanceServer>();
        if (!m_instanceServer->Bind(CInstanceServer::GetSocketPath()))
            m_instanceServer.reset();
    }
    if (m_instanceServer)
        m_instanceServer->Serve([this](const CString& path) { OnFileReceived(path); });
    return TRUE;
}

void TessaroApp::ShutDown()
{
    m_instanceServer.reset();
    m_handedOver.clear();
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
