// TessaroApp: construction, the services it offers, the palette, tracing and the commands.
#include "app/TessaroApp.h"
#include "app/TessaroAppShared.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/EventTraceDlg.h"
#include "app/resources/CommandIds.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/RegistrySettings.h"
#include "platform/Document.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/RecentFileList.h"
#include "views/ColorPalette.h"

#include <sys/stat.h>

using namespace TessaroAppShared;

namespace
{
TessaroApp* g_tessaroApp = nullptr;

constexpr const char* kAppName = "Tessaro";
constexpr const char* kFirmwareFile = "Tessaro DFM.hex";
} // namespace

TessaroApp* GetTessaroApp()
{
    return g_tessaroApp;
}

// Services and command target are installed here, so both can be reached before InitInstance runs.
// The handlers added last capture this object, which is why the destructor takes the command
// target out again.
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
    // Comes first, while the services and the command target are still installed for whatever the
    // windows need as they go. After ExitInstance this is a second call, so ShutDown must cope
    // with finding nothing left to take down.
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
    // TRUE asks for another idle round; the next count gets FALSE and idle work ends. The bars are
    // thus updated once per idle period, not over and over.
    if (count == 0) {
        if (CMainFrame* frame = GetMainFrame())
            frame->OnIdleUpdateCmdUI();
        return TRUE;
    }
    return FALSE;
}

// Assigning into the existing object keeps pointers obtained from GetColorPalette valid. The
// notification comes last, so that listeners read the new colours.
void TessaroApp::SetColorPalette(const CColorPalette& palette)
{
    if (m_colorPalette)
        *m_colorPalette = palette;
    else
        m_colorPalette = std::make_unique<CColorPalette>(palette);
    Notify(kPaletteReplaced);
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

// A missing value counts as 0, which is off. The casts cut to 16 bits: 65536 also becomes 0 and
// leaves its option off.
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

// Trace checks this pointer, so lines that arrive after the reset are dropped.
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

// The cast also gives NULL when the block found is of another class, so callers need a single
// check.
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
    // Without this return the result would be an absolute path directly under the root.
    if (dataFolder.IsEmpty())
        return CString();
    return dataFolder + "/" + kCompany + "/" + kProduct;
}

BOOL TessaroApp::IsSimulating() const
{
    // Without a network or its MeassureSystem block there is only the simulator.
    const CMeassureSystem* system = GetMeassureSystem();
    // The block's value runs opposite to the question: 0 means the simulator, so SetSimulation
    // writes 0 for TRUE and 1 for FALSE.
    return !system || system->GetSimulation() == 0;
}

// Without the block nothing is switched, yet the status bar and the listeners are still served.
// The notification carries the state read back, not the argument: SetSimulation(FALSE) without a
// network reports TRUE.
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

// Commands

void TessaroApp::AddCommands()
{
    SetCommandHandler(Cmd::AppAbout, [this] { OnAppAbout(); });
    SetCommandHandler(Cmd::FileNew, [this] { OnFileNew(); });
    SetCommandHandler(Cmd::FileOpen, [this] { OnFileOpen(); });
    for (int i = 0; i < kRecentFileCount; ++i) {
        const UINT id = Cmd::FileRecent + static_cast<UINT>(i);
        // The index is captured by value, so each handler keeps its own after the loop has moved
        // on.
        SetCommandHandler(id, [this, i] { OpenRecentFile(i); });
        // The list does not exist yet when the constructor adds this rule, hence the null test at
        // each update. With three recent files, indexes 0 to 2 are enabled and the others greyed.
        SetUpdateRule(id, [this, i](CCmdUI* ui) { ui->Enable(m_recentFiles && i < m_recentFiles->GetCount()); });
    }
    // The mark is brought up to date first, so a posted command toggles from the true state.
    SetCommandHandler(Cmd::Simulate, [this] { SetSimulation(!IsSimulating()); });
    SetUpdateRule(Cmd::Simulate, [this](CCmdUI* ui) { ui->SetCheck(IsSimulating() ? 1 : 0); });
    SetCommandHandler(Cmd::ScanHeadCalibration, [this] {
        CMeassureSystem* system = GetMeassureSystem();
        if (!system)
            return;
        // A negative result means that no dialog appeared; after any other result the status bar
        // is refreshed.
        if (system->EditCalibration() < 0)
            AppMessageBox("Dialog box could not be created!");
        else if (CMainFrame* frame = GetMainFrame())
            frame->UpdateStatusBar();
    });
    // Workspace and parameter files; a load shows its own messages.
    SetCommandHandler(Cmd::WorkspaceLoad, [this] { LoadWorkspace(CString(), TRUE); });
    SetCommandHandler(Cmd::ParametersLoad, [this] { LoadParameters(CString()); });
    // Ties one save method to one command. The kind is captured by reference, so it must outlive
    // the handler; the two passed below are static members. The save methods give TRUE on Cancel,
    // so a cancelled dialog shows no error box.
    const auto saveCommand = [this](UINT command, const SSettingsFile& kind, BOOL (TessaroApp::*save)()) {
        SetCommandHandler(command, [this, &kind, save] {
            // A write that failed adds which file and why.
            if (!(this->*save)()) {
                // Fetched once into a local, because the text is handed out a single time and is
                // needed both for the test and for the message.
                const CString failure = TakeWriteFailure();
                AppMessageBox(failure.IsEmpty() ? CString(kind.saveError) : kind.saveError + CString("\n\n") + failure);
            }
        });
    };
    saveCommand(Cmd::WorkspaceSave, kWorkspaceFile, &TessaroApp::SaveWorkspace);
    saveCommand(Cmd::WorkspaceSaveAs, kWorkspaceFile, &TessaroApp::SaveWorkspaceAs);
    saveCommand(Cmd::ParametersSave, kParameterFile, &TessaroApp::SaveParameters);
    saveCommand(Cmd::ParametersSaveAs, kParameterFile, &TessaroApp::SaveParametersAs);
    SetCommandHandler(Cmd::ConfigSensor, [this] {
        // Here -1 alone counts as failure; without the block the command does nothing.
        if (CMeassureSystem* system = GetMeassureSystem(); system && system->ShowSensorDialog() == -1)
            AppMessageBox("Dialog box could not be created!");
    });
    // The one printer: queue or PDF file, paper, orientation.
    SetCommandHandler(Cmd::FilePrintSetup, [] { RunPrintDialog(EPrintDialog::Setup, nullptr, &GetAppPrinter()); });
}

// Each digit is four bits of the number, the lowest first, grouped 3-2-3: 0x87654321 gives
// "SerialNr: 123-45-678".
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
    // Stays in place for head types that the switch does not list: they give "Tessaro SPM System",
    // while HeadTypeDfm7 gives "Tessaro DFM System".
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
    // An id other than the two above leaves this empty and so ends in the message box too.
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
    // ReverseFind gives -1 for a separator that is absent, so the larger value is the last
    // separator of either sort: "/home/x" gives "/home", "/x" gives "" and "x" comes back whole.
    const int cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return cut < 0 ? path : path.Left(cut);
}

BOOL DirectoryExists(const CString& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder; a file of that name
    // does not.
    return !path.IsEmpty() && ::stat(path.GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL CreateDirectoryPath(const CString& path)
{
    // The recursion ends here: at a folder that exists, at a very short path or at a name without
    // a separator, which is its own parent.
    if (path.GetLength() < 3 || DirectoryExists(path) || GetParentPath(path) == path)
        return TRUE;
    // The result can be ignored, since mkdir fails below when the parent is still missing.
    CreateDirectoryPath(GetParentPath(path));
    // The second test accepts a folder that appeared in the meantime. It also covers a trailing
    // separator: for "/data/a/b/" the call above has already made "/data/a/b", and mkdir then
    // fails because it exists.
    return ::mkdir(path.GetString(), 0777) == 0 || DirectoryExists(path);
}
