// TessaroApp: the block network and what its MeassureSystem block reports at start-up.
#include "app/TessaroApp.h"
#include "app/TessaroAppShared.h"

#include "app/MainFrame.h"
#include "control/FxBlockFactory.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "panels/ErrorDlg.h"
#include "panels/ProcessDlg.h"

// The block network

namespace
{
// The order the blocks are made in, and the members they go to.
constexpr DWORD kCreationOrder[5] = {CFxBlock::kMeassureSystem, CFxBlock::kTipApproach, CFxBlock::kFeedbackControl,
                                     CFxBlock::kTipScan, CFxBlock::kSpectroscopy};

// Builds the block network, takes it down again and turns the notices of the MeassureSystem block
// into progress windows, error windows and the loading of the workspace. A kind's position in
// kCreationOrder is also its slot in m_blocks, so creation, lookup and teardown all depend on that
// order. CreateFxNet attaches OnSystemEvent to the first block before it makes the others, and
// DestroyFxNet detaches it just before that block is deleted. A kind outside the table gives -1,
// which must be tested before it is used as an index.
int IndexOfKind(DWORD kind)
{
    for (int i = 0; i < 5; ++i) {
        if (kCreationOrder[i] == kind)
            return i;
    }
    return -1;
}
} // namespace

// Gives null both for an unknown kind and for a known one whose block was not created or is
// already deleted.
CFxBlock* TessaroApp::GetBlock(DWORD kind) const
{
    const int index = IndexOfKind(kind);
    return index >= 0 ? m_blocks[index] : nullptr;
}

// Can be called again on a partly built network: the registry, factory and net are kept if
// present, and kinds the net already holds are skipped.
void TessaroApp::CreateFxNet()
{
    if (!m_blockRegistry)
        m_blockRegistry = new CFxBlockRegistry;
    if (!m_factory)
        m_factory = m_factoryCreator ? m_factoryCreator() : new CFxBlockFactory;
    if (!m_ownNet) {
        m_ownNet = new CFxNet;
        // The net is made current before any block exists, so code that runs while the blocks are
        // created can already find it.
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
        // A kind that cannot be made leaves its slot null and does not stop the others, so users
        // of GetBlock must expect null.
        if (!m_blocks[i])
            continue;
        m_ownNet->AddBlock(m_blocks[i]);
        // Before the other blocks exist, so that none of their start-up notices is missed.
        if (kind == CFxBlock::kMeassureSystem)
            m_blocks[i]->AddListener(CEventListener(this, &TessaroApp::OnSystemEvent));
    }
}

// Takes things down in dependency order: stop the net, empty and delete it, then delete the
// blocks, the registry and last the factory. Each pointer is set to null after its delete, so a
// second call finds nothing left to free.
void TessaroApp::DestroyFxNet()
{
    if (m_ownNet) {
        m_ownNet->StopAll();
        // The blocks leave the net before it is deleted but live on until the second loop. This
        // order differs from the one there: MeassureSystem is removed first here and deleted last.
        for (DWORD kind : {CFxBlock::kMeassureSystem, CFxBlock::kSpectroscopy, CFxBlock::kTipScan,
                           CFxBlock::kFeedbackControl, CFxBlock::kTipApproach})
            m_ownNet->RemoveBlock(GetBlock(kind));
        // Another net may have been made current since, and that one must not be cleared.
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
        // A reference to the slot, not a copy of the pointer, so that the null assigned after the
        // delete lands in m_blocks and GetBlock stops returning the block.
        CFxBlock*& block = m_blocks[index];
        // The listener has to be built from the same object and method as in CreateFxNet to match
        // the one added there. It stays attached until now, so notices sent while the net stops
        // still arrive.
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

// One window serves both the start-up and the firmware messages: a later call changes the text and
// the bar of the window already there. If the window cannot be created, the call gives up quietly
// and start-up goes on without it.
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

// May be called with no window open, as happens when the system is ready without any progress
// having been shown.
void TessaroApp::DestroyProgress()
{
    if (CProcessDlg* progress = m_progress.Get())
        progress->DestroyWindow();
    m_progress.Reset();
}

// Further errors go to the same window while it exists. It is created without a parent, unlike the
// progress window, which belongs to the main window.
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
    // Read once before the switch, because the ready case changes m_shellCommand. It is false when
    // the command line named a file, and the loading message is then left out.
    const bool nothingNamed = m_shellCommand == FileNothing || m_shellCommand == FileNew;
    switch (info->GetId()) {
    case CMeassureSystem::NotifySystemLoading:
        if (nothingNamed)
            ShowProgress("Starting system. Please wait...", FALSE);
        break;
    case CMeassureSystem::NotifySystemReady: {
        DestroyProgress();
        BOOL showPanels = TRUE;
        // A start with a file loads the workspace without showing the panels. Setting FileNothing
        // uses that exception up: with FileOpen the first ready notice passes FALSE, and a second
        // one would pass TRUE.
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
        // Progress only updates a window that is already open, so a notice that comes without one
        // is dropped.
        if (CProcessDlg* progress = m_progress.Get())
            progress->SetProgress(static_cast<float>(info->As(CMeassureSystem::NotifyFirmwareProgress)));
        break;
    case CMeassureSystem::NotifyFirmwareEnd:
        DestroyProgress();
        break;
    case CMeassureSystem::NotifyTransportSelected:
        if (CMainFrame* frame = GetMainFrame())
            frame->UpdateStatusBar();
        // Passes the change on to this object's own listeners, with the current simulation state
        // as its value.
        Notify(kSimulationSwitched, IsSimulating());
        break;
    case CMeassureSystem::NotifyHardwareError:
        ShowError("Hardware error detected!\nDFMPod electronics does not responde.\nPlease check DFMPod cable and restart.");
        break;
    case CMeassureSystem::NotifyHeadTypeRefused: {
        // The notice itself is not read for the head type; it is asked from the sending block. 0
        // selects the message about a missing scan head and any other value the one about
        // incompatible electronics. A sender that is not a block leaves 0 and so gives the first
        // message.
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
        // The text travels with the notice. If it carries none, no window is opened.
        if (const CString* text = info->As(CMeassureSystem::NotifyCalibrationError))
            ShowError(*text);
        break;
    default:
        break;
    }
}

CString TessaroApp::GetCalibrationFile() const
{
    const CMeassureSystem* system = GetMeassureSystem();
    // Without a MeassureSystem block the result is an empty string, so callers have to treat empty
    // as no file known.
    return system ? system->GetCalibrationFile() : CString();
}
