// TessaroApp: the one application object of the windowed program. It starts the system, keeps
// what lives as long as the program, and offers the services every subsystem uses: the block
// network and the panel managers, the application directory, the simulation switch, the
// message pump for long operations, trace output, and the workspace and parameter files.
// User-interface thread only.
#pragma once

#include "app/TessaroView.h"
#include "core/AppServices.h"
#include "core/EventSource.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinApp.h"

#include <memory>
#include <vector>

class CEventTraceDlg;
class CFxNet;
class CColorPalette;
class CMainFrame;
class CMeassureSystem;
class CPanelManager;
class CProfileSection;
class CRegistrySettings;
class TessaroDoc;

// Its notifications (kPaletteReplaced, kSimulationSwitched) and registry names are those of
// CAppServices, which it installs for its lifetime.
class TessaroApp : public CWinApp, public CEventSource, public CAppServices
{
public:
    TessaroApp(int argc = 0, char** argv = nullptr);
    ~TessaroApp() override;

    // Start-up: StartUp (SW_SHOWMAXIMIZED). FALSE ends the program.
    BOOL InitInstance() override;
    // ShutDown, then the framework's exit code.
    int ExitInstance() override;

    // The start-up of InitInstance with the main frame shown by showCommand (SW_HIDE keeps it
    // hidden, as tests and benchmarks do). Expects an application that is not started.
    BOOL StartUp(int showCommand);
    // Takes down what start-up made and the main frame's end has not: the main frame itself
    // when it is still there, and the trace window. The application can be started again.
    void ShutDown();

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

    // TRUE while the simulator stands in for the electronics, and without a network.
    BOOL IsSimulating() const override;
    // Switches between simulator and serial line, updates the status bar and notifies 1002.
    void SetSimulation(BOOL simulate);

    // Dispatches every waiting message, then idle processing until it has no more work. FALSE
    // when a quit request waits (it stays pending, so the message loop ends with its code);
    // long loops stop then.
    BOOL ProcessPendingMessages() override;

    // Parameter files (".tqs"), section "ScanConfig". An empty path stands for a file dialog
    // that is not there yet: loading gives TRUE, saving FALSE, and nothing changes.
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

    // A new untitled document with its window in the main window; its view, NULL when that
    // fails (or without a main window).
    TessaroView* NewDocumentView() override;
    // The open documents in opening order; each document window adds and removes its own.
    int GetDocumentCount() const { return static_cast<int>(m_documents.size()); }
    TessaroDoc* GetDocument(int index) const;
    void AddDocument(TessaroDoc* document);
    void RemoveDocument(TessaroDoc* document);

private:
    // The file opened on its top section, when it can be read and its "Version" accepts it;
    // NULL otherwise (after the version message for a newer file).
    std::unique_ptr<CProfileSection> OpenForLoading(const CString& path, const CString& section) const;

    std::unique_ptr<CRegistrySettings> m_registry;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<CEventTraceDlg> m_traceWnd;
    CFxNet* m_pFxNet = nullptr;
    CPanelManager* m_pFxPanels = nullptr;
    CPanelManager* m_pViewPanels = nullptr;
    std::unique_ptr<CColorPalette> m_colorPalette;

    CString m_appDirectory;
    CString m_workspaceName;
    CString m_parameterName;

    WORD m_simulateTarget = 0;
    WORD m_tracing = 0;
    WORD m_showCalibPanel = 0;

    std::vector<TessaroDoc*> m_documents;
};

// The application object; NULL before it exists and after it is gone.
TessaroApp* GetTessaroApp();
