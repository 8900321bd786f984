// TessaroApp: the one application object of the windowed program. It starts the system, keeps
// what lives as long as the program, and offers the services every subsystem uses: the block
// network and the panel managers, the application directory, the simulation switch, the
// message pump for long operations, trace output, and the workspace and parameter files.
// User-interface thread only.
#pragma once

#include "app/TessaroView.h"
#include "core/AppServices.h"
#include "core/EventSource.h"
#include "core/Callback.h"
#include "platform/CmdTarget.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinApp.h"
#include "platform/WndRef.h"

#include <functional>
#include <memory>
#include <vector>

class CErrorDlg;
class CEventInfo;
class CEventTraceDlg;
class CFxBlock;
class CFxBlockFactory;
class CFxBlockRegistry;
class CFxNet;
class CInstanceServer;
class CProcessDlg;
class CColorPalette;
class CDocTemplate;
class CDocument;
class CMainFrame;
class CRecentFileList;
class CMeassureSystem;
class CPanelManager;
class CProfileSection;
class CRegistrySettings;
class TessaroDoc;

// Its notifications (kPaletteReplaced, kSimulationSwitched) and registry names are those of
// CAppServices, which it installs for its lifetime.
class TessaroApp : public CWinApp, public CEventSource, public CAppServices, public CCmdTarget
{
public:
    // What the shell does after start-up: nothing named on the command line (FileNew), nothing
    // at all (FileNothing), or open the named document (FileOpen).
    enum EShellCommand : int
    {
        FileNew = 0,
        FileOpen = 1,
        FileNothing = 5,
    };
    static constexpr const char* kAboutVersion = "Version 2.3.1";
    static constexpr UINT kAboutDialog = 100;

    // Makes the block factory that CreateFxNet registers; empty: the program's own.
    using FactoryCreator = std::function<CFxBlockFactory*()>;
    // Hears DestroyFxNet right before each block and then the factory go.
    class CTeardownObserver
    {
    public:
        virtual ~CTeardownObserver() = default;
        virtual void BeforeBlockDeleted(DWORD kind) = 0;
        virtual void BeforeFactoryDeleted() = 0;
    };

    TessaroApp(int argc = 0, char** argv = nullptr);
    ~TessaroApp() override;

    // The whole start-up; FALSE ends the program (exit code 1).
    BOOL InitInstance() override;
    // ShutDown, then the framework's exit code.
    int ExitInstance() override;
    // (0) the frame's idle update of its bars, TRUE; (1) and later FALSE.
    BOOL OnIdle(LONG count) override;

    // The start-up of InitInstance without the block network (no blocks, no start, no
    // listener on MeassureSystem), with the main frame shown by showCommand (SW_HIDE keeps it
    // hidden, as tests and benchmarks do). Expects an application that is not started.
    BOOL StartUp(int showCommand);
    // Takes down what start-up made and the main frame's end has not: the main frame itself
    // when it is still there, the error window, the trace window, the panel managers and the
    // palette. The application can be started again.
    void ShutDown();

    // The block network: registry, factory, network and the five blocks, MeassureSystem first
    // with the application's listener; only what is missing is made. DestroyFxNet takes it all
    // down in the opposite order (blocks stopped, taken out, network deleted, blocks deleted
    // with MeassureSystem last, registry, factory).
    void CreateFxNet();
    void DestroyFxNet();
    void SetFactoryCreator(FactoryCreator creator) { m_factoryCreator = std::move(creator); }
    void SetTeardownObserver(CTeardownObserver* observer) { m_teardownObserver = observer; }
    // Hears each step of start-up and of the main frame's end by name as it is taken, so that
    // their order can be checked. Empty: nobody hears.
    using StepObserver = std::function<void(const char* step)>;
    void SetStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }
    void ReportStep(const char* step) const
    {
        if (m_stepObserver)
            m_stepObserver(step);
    }
    CFxBlockRegistry* GetFxRegistry() const { return m_blockRegistry; }
    CFxBlockFactory* GetFxFactory() const { return m_factory; }
    // The block the application made for the kind; NULL when it made none.
    CFxBlock* GetBlock(DWORD kind) const;

    // MeassureSystem's notices: progress and error windows, the default workspace, the status bar.
    void OnSystemEvent(CEventInfo* info);
    CProcessDlg* GetProgressWindow() const;
    CErrorDlg* GetErrorWindow() const;
    int GetShellCommand() const { return m_shellCommand; }
    void SetShellCommand(int command) { m_shellCommand = command; }

    // The default workspace of MeassureSystem's system type: the registered one, else the bare
    // "Default_" + name + ".tqw" in the current directory, which after its first load is
    // written into the per-user data folder and registered there. Nothing without the block.
    void LoadDefaultWorkspace(BOOL showPanels);
    void LoadDefaultWorkspace(BOOL showPanels, const CString& systemName);
    // The calibration file of MeassureSystem; "" without the block.
    CString GetCalibrationFile() const;

    // The main window as the main frame; NULL when there is none or it is another window.
    CMainFrame* GetMainFrame() const;
    CWnd* GetMainWnd() const override { return CWinApp::GetMainWnd(); }
    void BeginWaitCursor() override { CWinApp::BeginWaitCursor(); }
    void EndWaitCursor() override { CWinApp::EndWaitCursor(); }
    CEventSource* GetEventSource() override { return this; }

    // The block network and the two panel managers; NULL while they do not exist.
    CFxNet* GetFxNet() const override { return m_pFxNet; }
    CPanelManager* GetFxPanels() const override { return m_pFxPanels; }
    CPanelManager* GetViewPanels() const override { return m_pViewPanels; }
    // Installs the block network (not owned through this call); NULL takes it out again. Its
    // creator calls it: the block engine's owner, which tests build for themselves.
    void SetFxNet(CFxNet* net) override { m_pFxNet = net; }
    // Passed on to the main frame's hook.
    void OnPanelsChanged() override;

    // The application colour palette, which every data-set view and panel copies; NULL
    // before start-up and after shut-down.
    CColorPalette* GetColorPalette() const override { return m_colorPalette.get(); }
    // Copies the palette into the application palette, then notifies kPaletteReplaced.
    void SetColorPalette(const CColorPalette& palette);

    // The "Application" settings read at start-up; only their low 16 bits count.
    void ReadSettings();
    BOOL IsTracing() const override { return m_tracing != 0; }
    BOOL GetShowCalibPanel() const { return m_showCalibPanel != 0; }
    BOOL GetSimulateTarget() const { return m_simulateTarget != 0; }

    // One trace line of the class to the trace window, while that exists and tracing is on.
    void Trace(const CString& text, UINT traceClass) override;
    CEventTraceDlg* GetTraceWindow() const { return m_traceWnd.get(); }
    void DestroyTraceWindow();

    // The folder of the program file, without a trailing "/".
    const CString& GetAppDirectory() const override { return m_appDirectory; }
    // The electronics' firmware file in the application directory.
    CString GetFirmwarePath() const override;

    // The maker's web address named by every version message: "Application"/"WebAddress".
    CString GetWebAddress() const override;
    // The version message of the application's own files for a section refusing that version.
    CString GetVersionMessage(int version, const CString& section) const override;

    // The network's MeassureSystem block; NULL without the network or the block.
    CMeassureSystem* GetMeassureSystem() const override;
    // The per-user data folder of the company and the product (not made here); "" when the
    // user has no data folder.
    CString GetUserDataFolder() const override;
    // $XDG_DATA_HOME/Veltrion/Tessaro DFM (empty without a data folder), also before any
    // application object exists.
    static CString UserDataFolder();

    // TRUE while the simulator stands in for the electronics, and without a network.
    BOOL IsSimulating() const override;
    // Switches between simulator and serial line, updates the status bar and notifies 1002.
    void SetSimulation(BOOL simulate);

    // Dispatches every waiting message, then idle processing until it has no more work. FALSE
    // when a quit request waits (it stays pending, so the message loop ends with its code);
    // long loops stop then.
    BOOL ProcessPendingMessages() override;

    // Parameter files (".tqs"), section "ScanConfig". An empty path asks for the file in the
    // open or save dialog, which starts in the folder remembered for it ("Directories") and
    // remembers the chosen one; Cancel gives TRUE and changes nothing.
    const CString& GetParameterName() const override { return m_parameterName; }
    void SetParameterName(const CString& path);
    // FALSE without a message when the file cannot be read; FALSE with the version message
    // for a newer file; otherwise the network loads the section named by "FxNetwork" and the
    // file becomes the current parameter file, and a refusal of the network or a block (the
    // rest still loads) is shown in one box with FALSE.
    BOOL LoadParameters(const CString& path) override;
    // "FxNetwork" = "StandartFxNet" and the network's sections. FALSE when the file is
    // read-only or could not be written; otherwise it becomes the current parameter file.
    BOOL WriteParameters(const CString& path);
    // WriteParameters of the current parameter file.
    BOOL SaveParameters() { return WriteParameters(m_parameterName); }
    // WriteParameters into a file chosen in the save dialog.
    BOOL SaveParametersAs() { return WriteParameters(CString()); }
    // The default parameter file of the MeassureSystem block's system type; nothing without
    // the network or the block.
    void LoadDefaultParameters() override;
    // The default parameter file of that system type: the registered one, else the bare
    // "Default_" + name + ".tqs" in the current directory, which after its first load is saved
    // into the per-user data folder and registered there.
    void LoadDefaultParameters(const CString& systemName);

    // Workspace files (".tqw"), section "Workspace", as the parameter files.
    const CString& GetWorkspaceName() const override { return m_workspaceName; }
    void SetWorkspaceName(const CString& path);
    BOOL LoadWorkspace(const CString& path, BOOL showPanels) override;
    // Section "Workspace" naming the panel managers' and the palette's sections, then those
    // sections. FALSE when the file is read-only or could not be written (the current name
    // stays); otherwise it becomes the current workspace.
    BOOL WriteWorkspace(const CString& path);
    BOOL SaveWorkspace() { return WriteWorkspace(m_workspaceName); }
    BOOL SaveWorkspaceAs() { return WriteWorkspace(CString()); }

    // A new untitled document with its window in the main window; its view, NULL when that
    // fails (or without a main window).
    TessaroView* NewDocumentView() override;
    // The open documents in opening order (the template's).
    int GetDocumentCount() const;
    TessaroDoc* GetDocument(int index) const;
    CDocTemplate* GetDocTemplate() const { return m_docTemplate.get(); }
    // The template's open: path empty a new untitled document, else the file (an open one is
    // only activated). The document, NULL when it could not be opened.
    CDocument* OpenDocumentFile(const CString& path);
    // File New (57600) and File Open (57601: the dialog, several files at once).
    void OnFileNew();
    void OnFileOpen();
    // The recent file of the index opened; a file that does not open leaves the list.
    BOOL OpenRecentFile(int index);
    CRecentFileList* GetRecentFileList() const { return m_recentFiles.get(); }

    // The folders the file dialogs start in, each with its trailing "/" or empty: read from
    // "Directories" at start-up, written when a dialog chose.
    enum ERememberedFolder
    {
        FileOpenFolder,
        WorkspaceOpenFolder,
        WorkspaceSaveFolder,
        ParameterOpenFolder,
        ParameterSaveFolder,
        kRememberedFolders,
    };
    const CString& GetRememberedFolder(ERememberedFolder folder) const { return m_folders[folder]; }
    void SetRememberedFolder(ERememberedFolder folder, const CString& path);

    // The command line: "-" switches up to "--" ("-Embedding", "-Automation" and unknown ones
    // are ignored with one line on standard error), then the file to open, made absolute.
    // Empty: the arguments Qt left. Tests replace them before a start.
    void SetCommandLine(std::vector<CString> arguments) { m_commandLine = std::move(arguments); m_commandLineSet = true; }
    // The shell command and file of the arguments; reportIgnored: each ignored switch gets its
    // line on standard error.
    static int ParseCommandLine(const std::vector<CString>& arguments, CString* file, bool reportIgnored = true);
    const CString& GetCommandLineFile() const { return m_commandLineFile; }
    // The first thing a start does (the user-only socket of CInstanceServer): it becomes the
    // program that serves the socket, holding the files handed over until its start-up is
    // done, or hands the file it names to the program that serves: TRUE when that took it, and
    // this start ends there. A start naming no file that is not elected runs without the
    // socket. A relative name that cannot be made absolute (the working folder is gone) is
    // refused with a line on standard error: this start ends too, and hands nothing over.
    // exitCode (when given) gets the code this start ends with: 0 handed over, 1 refused.
    BOOL ForwardToRunningInstance(int* exitCode = nullptr);
    // While the close asks its questions (TRUE), files handed over wait; FALSE when the close
    // was cancelled: they open here.
    void HoldHandOvers(BOOL hold);
    // The program ends: no more hand-overs, and those waiting go to a program that runs. FALSE
    // when files taken before still wait to be opened: they open, and the program goes on.
    BOOL EndHandOvers();
    const CInstanceServer* GetInstanceServer() const { return m_instanceServer.get(); }
    // A file handed over by another start: opened as File Open does (from the top-level loop),
    // the main window raised.
    void OnFileReceived(const CString& path);

    // The About box, modal.
    void OnAppAbout();
    // The About box's three texts for a serial number and head type.
    static CString SerialText(DWORD serial);
    static CString SystemText(LONG headType);

private:
    void AddCommands();
    BOOL Start(int showCommand, bool network);
    void ShowProgress(const char* text, BOOL bar);
    void DestroyProgress();
    void ShowError(const CString& text);

    // Reads the file from its top section with read, when the file can be read and its
    // "Version" accepts it; read gives FALSE with its error text for a refusal. FALSE without
    // a message when the file cannot be read; FALSE with one message for a newer file, for a
    // file past the profiles' size limit (nothing read), for memory that ran out anywhere in
    // the load (what the load had not reached stays as it was) and for a refusal by read.
    // read: BOOL (CProfileSection&, CString* error), called in place (no copy that allocates).
    template <typename Read>
    BOOL LoadSettingsFile(const CString& path, const char* section, const Read& read);

    // What the workspace and the parameter files differ in.
    struct SSettingsFile;
    static const SSettingsFile kWorkspaceFile;
    static const SSettingsFile kParameterFile;
    // The file dialog of the kind for opening or for saving (proposing the current file's
    // name); FALSE on Cancel. The chosen folder is remembered.
    BOOL AskForFile(const SSettingsFile& kind, BOOL open, const CString& current, CString* path);
    // Writes the file (an empty path asks in the save dialog: Cancel is TRUE with nothing
    // written); FALSE when it is read-only or a write or the flush failed. written: the file
    // written, empty when none was.
    BOOL WriteSettingsFile(const SSettingsFile& kind, const CString& path, const CString& current,
                           const std::function<void(CProfileSection&)>& write, CString* written);
    // Why the last WriteSettingsFile could not write its file ("Disk full - <path>" and the
    // like), once; empty when it wrote, or failed before writing (a read-only file).
    CString TakeWriteFailure();
    // The default file of the kind for the system type: the registered one, else the bare
    // name in the current directory, which after its first load is written into the per-user
    // folder and registered once that write succeeded.
    void LoadDefaultFile(const SSettingsFile& kind, const CString& systemName,
                         const std::function<BOOL(const CString&)>& load,
                         const std::function<BOOL(const CString&)>& write);

    std::unique_ptr<CRegistrySettings> m_registry;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<CEventTraceDlg> m_traceWnd;
    CFxNet* m_pFxNet = nullptr;
    CPanelManager* m_pFxPanels = nullptr;
    CPanelManager* m_pViewPanels = nullptr;
    std::unique_ptr<CColorPalette> m_colorPalette;

    CString m_appDirectory;
    CString m_workspaceName;
    CString m_writeFailure;   // see TakeWriteFailure
    CString m_parameterName;

    WORD m_simulateTarget = 0;
    WORD m_tracing = 0;
    WORD m_showCalibPanel = 0;

    std::unique_ptr<CDocTemplate> m_docTemplate;
    std::unique_ptr<CRecentFileList> m_recentFiles;
    std::unique_ptr<CInstanceServer> m_instanceServer;
    // Opens the files handed over, in order, from the top-level loop.
    void OpenHandedOver();
    // Files handed over, to be opened once the top-level loop runs.
    std::vector<CString> m_handedOver;
    bool m_handedOverDeferred = false;
    CString m_folders[kRememberedFolders];
    std::vector<CString> m_commandLine;
    bool m_commandLineSet = false;
    CString m_commandLineFile;

    CFxBlockRegistry* m_blockRegistry = nullptr;
    CFxBlockFactory* m_factory = nullptr;
    CFxNet* m_ownNet = nullptr;               // the network CreateFxNet made
    CFxBlock* m_blocks[5] = {};               // in creation order
    FactoryCreator m_factoryCreator;
    CTeardownObserver* m_teardownObserver = nullptr;
    StepObserver m_stepObserver;
    CWndRef<CProcessDlg> m_progress;
    CWndRef<CErrorDlg> m_errorWindow;
    int m_shellCommand = FileNew;
};

// Module functions. The shell folder of the id: 5 the documents folder, 0x1C the per-user data
// folder ($XDG_DATA_HOME, made when missing); "" after the message box when there is none.
constexpr int kShellFolderPersonal = 5;
constexpr int kShellFolderLocalAppData = 0x1C;
CString GetShellFolder(int folderId);
// The part before the last "/" or "\"; the whole path without one.
CString GetParentPath(const CString& path);
BOOL DirectoryExists(const CString& path);
// Makes the folder with its missing parents; TRUE when it exists afterwards or there is
// nothing to make.
BOOL CreateDirectoryPath(const CString& path);

// The application object; NULL before it exists and after it is gone.
TessaroApp* GetTessaroApp();
