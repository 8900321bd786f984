// CAppServices: what the folders below the application reach of it. The application object
// implements it and installs itself for its lifetime; GetAppServices is NULL before and after,
// and every caller keeps working without one (tests, tools without a window). Later needs
// grow this interface, never an include of the application's headers. User-interface thread
// only.
#pragma once

#include "core/Notice.h"
#include "platform/String.h"
#include "platform/Types.h"

class CBufferView;
class CColorPalette;
class CDataBuffer;
class CDataSet;
class CDataSetView;
class CEventSource;
class CFxNet;
class CMeassureSystem;
class CPanelManager;
class CWnd;

// The document of a document window, as the tools fill it.
class CDocumentData
{
public:
    // A copy of the source's data set (with its channels and infos as asked); FALSE for NULL.
    virtual BOOL CopyDataSet(const CDataSet* source, BOOL channels, BOOL infos) = 0;
    // The raw samples of the area of source as a new frame of the named channel (created at
    // position when missing); NULL without source or area, or when nothing of it lies inside.
    virtual CDataBuffer* MergeScan(const CDataBuffer* source, const CRect* area, const CString& channel,
                                   int position) = 0;

protected:
    ~CDocumentData() = default;
};

// The view of a document window, as blocks, data-set views and tools reach it.
class CDocumentView
{
public:
    // The view's document; NULL without one.
    virtual CDocumentData* GetDocumentData() const = 0;
    // The data-set view it hosts; NULL before it exists.
    virtual CDataSetView* GetDataSetView() const = 0;
    // A new buffer view at the end of the data-set view with the settings of settingsFrom, then
    // the frame and channel given; NULL without a data-set view.
    virtual CBufferView* AddBufferView(CBufferView* settingsFrom, WORD frame, WORD channel) = 0;
    // The data-set view sized around the buffer view, the document window around the data-set
    // view; nothing for NULL.
    virtual void FitFrameToView(CBufferView* view) = 0;
    // Empties the view, puts a copy of the source's data set into the document when copyData
    // is set and takes the source's layout; nothing without a source.
    virtual void CopyDataSetView(CDataSetView* source, BOOL copyData) = 0;
    // The modified flag of the view's document; nothing without one.
    virtual void SetDocumentModified(BOOL modified) = 0;

protected:
    ~CDocumentView() = default;
};

class CAppServices
{
public:
    // Notifications of the application's event source (TessaroApp sends them).
    static constexpr CNotice<1001> kPaletteReplaced{};
    static constexpr CNotice<1002, BOOL> kSimulationSwitched{};  // IsSimulating ()

    // Registry: company, product, and the settings section of the application.
    static constexpr const char* kCompany = "Veltrion";
    static constexpr const char* kProduct = "Tessaro DFM";
    static constexpr const char* kSettingsSection = "Application";
    static constexpr const char* kDefaultWebAddress = "www.veltrion.example";

    // Trace output: one line of the class while tracing is on.
    virtual void Trace(const CString& text, UINT traceClass) = 0;
    virtual BOOL IsTracing() const = 0;

    // The block network and the two panel managers; NULL while they do not exist.
    virtual CFxNet* GetFxNet() const = 0;
    // Installs the block network (not owned); NULL takes it out again.
    virtual void SetFxNet(CFxNet* net) = 0;
    virtual CPanelManager* GetFxPanels() const = 0;
    virtual CPanelManager* GetViewPanels() const = 0;
    // Called after every change of a panel manager.
    virtual void OnPanelsChanged() = 0;

    // The main window; NULL when there is none.
    virtual CWnd* GetMainWnd() const = 0;
    // A new untitled document with its window; its view, NULL when that fails.
    virtual CDocumentView* NewDocumentView() = 0;

    // Workspace and parameter files.
    virtual const CString& GetWorkspaceName() const = 0;
    virtual BOOL LoadWorkspace(const CString& path, BOOL showPanels) = 0;
    virtual const CString& GetParameterName() const = 0;
    virtual BOOL LoadParameters(const CString& path) = 0;
    virtual void LoadDefaultParameters() = 0;

    // The maker's web address, and the version message of the application's own files.
    virtual CString GetWebAddress() const = 0;
    virtual CString GetVersionMessage(int version, const CString& section) const = 0;

    // The folder of the program file, without a trailing "/"; the per-user data folder ("" when
    // there is none); the electronics' firmware file.
    virtual const CString& GetAppDirectory() const = 0;
    virtual CString GetUserDataFolder() const = 0;
    virtual CString GetFirmwarePath() const = 0;

    // TRUE while the simulator stands in for the electronics.
    virtual BOOL IsSimulating() const = 0;
    // The network's MeassureSystem block; NULL without it.
    virtual CMeassureSystem* GetMeassureSystem() const = 0;

    // The wait cursor; calls nest.
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Dispatches every waiting message; FALSE when a quit request waits.
    virtual BOOL ProcessPendingMessages() = 0;

    // The source of the notifications above.
    virtual CEventSource* GetEventSource() = 0;

    // The program's colour palette, which the views copy; NULL while there is none. Replacing
    // it notifies kPaletteReplaced.
    virtual CColorPalette* GetColorPalette() const = 0;

protected:
    CAppServices() = default;
    ~CAppServices() = default;
    CAppServices(const CAppServices&) = delete;
    CAppServices& operator=(const CAppServices&) = delete;
};

// The installed services; NULL when none is.
CAppServices* GetAppServices();
// Installs services (NULL: none). An implementation installs itself when it starts to serve
// and removes itself with RemoveAppServices before it goes.
void SetAppServices(CAppServices* services);
// Takes out the given services when they are the installed ones.
void RemoveAppServices(const CAppServices* services);

// The application's main window; NULL without services or main window.
CWnd* GetAppMainWnd();

// The installed services while tracing is on, else NULL: trace texts are built only then.
CAppServices* GetTracer();
// One trace line of the class while services are installed and tracing is on.
void TraceLine(const CString& text, UINT traceClass = 1);

// "Sorry. The file version <version> for [<section>]..." with the maker's web address (the
// default one without services): the refusal of a file section of a newer version.
CString FileVersionMessage(int version, const char* section);
