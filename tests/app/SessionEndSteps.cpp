// The session's end: files handed over from the desktop while the program runs, and the exit
// in mid-frame with the next start in the same home.
#include "tests/app/OperatorSession.h"

#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/resources/CommandIds.h"
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/Spectroscopy.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"
#include "panels/ApproachPanel.h"
#include "panels/FeedbackPanel.h"
#include "panels/ScanPanel.h"
#include "panels/SpecPanel.h"
#include "platform/Document.h"
#include "platform/InputSimulation.h"
#include "platform/InstanceChannel.h"
#include "platform/RecentFileList.h"
#include "platform/Wnd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/ForeignListeners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
constexpr int kDesktopStartMs = 20000;     // a second start hands its file over within this
constexpr int kQuietMs = 20000;            // the clock after the exit

CTessaroTestApp& Program()
{
    return *GetTessaroTestApp();
}

// The first open document that is.
TessaroDoc* FindDocument(const std::function<bool(const TessaroDoc&)>& is)
{
    for (int i = 0; i < Program().GetDocumentCount(); ++i) {
        if (is(*Program().GetDocument(i)))
            return Program().GetDocument(i);
    }
    return nullptr;
}

CMDIChildWnd* ActiveFrame()
{
    CMainFrame* frame = Program().GetMainFrame();
    return frame ? frame->MDIGetActive() : nullptr;
}

// a comes before b among the top-level windows, topmost first.
bool IsAbove(HWND a, HWND b)
{
    for (CWnd* wnd = CWnd::FromHandle(b)->GetWindow(GW_HWNDFIRST); wnd; wnd = wnd->GetNextWindow()) {
        if (wnd->GetSafeHwnd() == a)
            return true;
        if (wnd->GetSafeHwnd() == b)
            return false;
    }
    return false;
}

// The built program started from the desktop with the arguments in the folder; true when it
// ended with exit code 0 within the time, the session pumping meanwhile.
bool StartFromTheDesktop(const std::vector<std::string>& arguments, const std::string& folder = {})
{
    CChildProcess child(TESSARO_PROGRAM, arguments, folder);
    if (!child.Started()) {
        ADD_FAILURE() << "the program did not start";
        return false;
    }
    if (!AppSession::PumpRealTime([&] { return child.HasEnded(); }, kDesktopStartMs)) {
        ADD_FAILURE() << "the second start did not end within " << kDesktopStartMs << " ms";
        return false;
    }
    EXPECT_EQ(child.GetExitCode(), 0);
    // The channel's thread may take its confirmation only after it has ended; what it handed
    // over then waits for the top-level loop.
    EXPECT_TRUE(AppSession::PumpRealTime([] {
        const CInstanceServer* channel = Program().GetInstanceServer();
        return !channel || channel->IsSettled();
    }, kDesktopStartMs)) << "what it handed over did not arrive";
    Program().RunTopLevelWork();
    return child.GetExitCode() == 0;
}

// What the exit takes down, heard as it goes.
class CExitWatch : public TessaroApp::CTeardownObserver
{
public:
    explicit CExitWatch(std::vector<std::string>* log) : m_log(log)
    {
        // Every block and its panel, for the listeners they might leave behind.
        const std::pair<DWORD, size_t> blocks[] = {{CFxBlock::kTipApproach, sizeof(CTipApproach)},
                                                   {CFxBlock::kFeedbackControl, sizeof(CFeedbackControl)},
                                                   {CFxBlock::kTipScan, sizeof(CTipScan)},
                                                   {CFxBlock::kSpectroscopy, sizeof(CSpectroscopy)}};
        const std::pair<DWORD, size_t> panels[] = {{CFxBlock::kTipApproach, sizeof(CApproachPanel)},
                                                   {CFxBlock::kFeedbackControl, sizeof(CFeedbackPanel)},
                                                   {CFxBlock::kTipScan, sizeof(CScanPanel)},
                                                   {CFxBlock::kSpectroscopy, sizeof(CSpecPanel)}};
        for (const auto& [kind, size] : blocks) {
            if (CFxBlock* block = Program().GetBlock(kind))
                m_others.emplace_back(block, size);
        }
        for (const auto& [kind, size] : panels) {
            if (CPanel* panel = Program().GetFxPanels()->FindPanel(kind))
                m_others.emplace_back(panel, size);
        }
        m_system = Program().GetMeassureSystem();
    }

    void BeforeBlockDeleted(DWORD kind) override
    {
        CString text;
        text.Format("delete %X", static_cast<unsigned>(kind));
        m_log->push_back(text.GetString());
        if (kind == CFxBlock::kMeassureSystem && m_system)
            foreignListeners = ForeignListeners();
    }
    void BeforeFactoryDeleted() override
    {
        m_log->push_back("delete factory");
        fxPanelsLeft = Program().GetFxPanels() ? Program().GetFxPanels()->GetCount() : -1;
    }

    size_t OthersWatched() const { return m_others.size(); }

    int foreignListeners = -1;
    int fxPanelsLeft = -1;

private:
    int ForeignListeners() const { return CountForeignListeners(*m_system, Program(), m_others); }

    std::vector<std::string>* m_log;
    ObjectRanges m_others;
    CMeassureSystem* m_system = nullptr;
};
} // namespace

void SessionStepFromTheDesktop(SOperatorSession& session)
{
    const CString scan1 = session.out + "/scan1.tqd";
    TessaroDoc* doc = FindDocument([&](const TessaroDoc& d) { return d.GetPathName() == scan1; });
    ASSERT_NE(doc, nullptr) << "scan1.tqd is not open";
    ASSERT_FALSE(doc->GetFrames().empty());
    CMDIChildWnd* window = doc->GetFrames().front();
    TessaroDoc* other = FindDocument([](const TessaroDoc& d) { return d.GetTitle() == "tqData1"; });
    ASSERT_NE(other, nullptr);
    const int documents = Program().GetDocumentCount();

    // A double click on the file while another program's window is on top: the running
    // program comes up above it and activates the file's window, opening no other.
    const HWND elsewhere = ::CreateWindowEx(0, "Static", "elsewhere", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    ASSERT_NE(elsewhere, nullptr);
    CWnd::FromHandle(elsewhere)->BringWindowToTop();
    Program().GetMainFrame()->MDIActivate(other->GetFrames().front());
    ASSERT_TRUE(StartFromTheDesktop({"Tessaro", scan1.Str()}));
    EXPECT_EQ(Program().GetDocumentCount(), documents);
    EXPECT_EQ(doc->GetFrames().size(), 1u);
    EXPECT_EQ(ActiveFrame(), window);
    EXPECT_TRUE(Program().GetMainFrame()->IsWindowVisible());
    EXPECT_TRUE(IsAbove(Program().GetMainFrame()->GetSafeHwnd(), elsewhere));
    ::DestroyWindow(elsewhere);

    // Started in the file's folder with its bare name: the path arrives whole, although this
    // program's current directory is another (a relative one would fail to open here).
    struct stat st;
    ASSERT_NE(::stat((CString(".") + "/scan1.tqd").GetString(), &st), 0) << "scan1.tqd in the session's own folder";
    Program().GetMainFrame()->MDIActivate(other->GetFrames().front());
    ASSERT_TRUE(StartFromTheDesktop({"Tessaro", "scan1.tqd"}, session.out.Str()));
    EXPECT_EQ(Program().GetDocumentCount(), documents);
    EXPECT_EQ(ActiveFrame(), window);

    // A file that is not there: the second start still ends at once, and the running program
    // says why it cannot open it and goes on.
    const auto boxes = AppSession::AnswerBoxes({IDOK}, [&] {
        EXPECT_TRUE(StartFromTheDesktop({"Tessaro", (session.out + "/missing.tqd").Str()}));
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File not found - " + session.out + "/missing.tqd");
    EXPECT_EQ(Program().GetDocumentCount(), documents);
    ASSERT_NE(Program().GetMainFrame(), nullptr);
    EXPECT_TRUE(AppSession::IsReady());
}

void SessionStepExitInMidFrame(SOperatorSession& session)
{
    CMainFrame* frame = Program().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    auto* scan = dynamic_cast<CTipScan*>(Program().GetBlock(CFxBlock::kTipScan));
    ASSERT_NE(scan, nullptr);
    auto* panel = dynamic_cast<CScanPanel*>(scan->GetPanel());
    ASSERT_NE(panel, nullptr);

    // A scan runs, some lines into its frame.
    ASSERT_TRUE(SimulateToolBarClick(&panel->GetToolBar(), CScanPanel::ID_START));
    const auto linesIn = [scan] {
        const CDataBuffer* buffer = scan->GetDataSet()->GetBuffer(0, 0);
        return buffer ? static_cast<int>(buffer->GetCurLine()) : -1;
    };
    ASSERT_TRUE(AppSession::RunUntil([&] { return scan->GetFrameState() == CTipScan::FrameUp; }, 10000, "a frame"));
    // The buffer may still name the last line of the frame before.
    const int atStart = linesIn();
    ASSERT_TRUE(AppSession::RunUntil([&] { return linesIn() != atStart && linesIn() >= 3; }, 60000,
                                     "a frame some lines in"));
    const CDataBuffer* first = scan->GetDataSet()->GetBuffer(0, 0);
    ASSERT_LT(linesIn(), static_cast<int>(first->GetLines()) - 1) << "the frame ended already";

    // The operator has given the window a place of its own (it started maximised).
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(frame->GetWindowPlacement(&placement));
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = CRect(30, 20, 630, 470);
    ASSERT_TRUE(frame->SetWindowPlacement(&placement));
    ASSERT_TRUE(frame->GetWindowPlacement(&placement));
    ASSERT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    ASSERT_GT(Program().GetRecentFileList()->GetCount(), 0);
    const CString recent = Program().GetRecentFileList()->GetPath(0);

    // "E&xit": the two untouched measurements of the frequency search are not kept.
    std::vector<std::string> log;
    CExitWatch watch(&log);
    EXPECT_EQ(watch.OthersWatched(), 8u);
    Program().SetTeardownObserver(&watch);
    Program().SetStepObserver([&log](const char* step) { log.push_back(step); });
    // Neither may outlive the exit, whatever check stops the step.
    struct SObserversGone
    {
        ~SObserversGone()
        {
            Program().SetStepObserver({});
            Program().SetTeardownObserver(nullptr);
        }
    } observersGone;
    int exitCode = -1;
    const std::vector<CString> fileMenu = AppSession::MenuItems("&File");
    EXPECT_NE(std::find(fileMenu.begin(), fileMenu.end(), CString("E&xit")), fileMenu.end());
    {
        CMessageBoxResponder boxes(IDNO);
        boxes.SetWhileShown([&] { log.push_back("box"); });
        ASSERT_TRUE(AppSession::Command(Cmd::AppExit));
        exitCode = Program().Run();
        ASSERT_EQ(boxes.GetCount(), 2);
        EXPECT_EQ(boxes.GetRecords()[0].text, "Save changes to tqData1?");
        EXPECT_EQ(boxes.GetRecords()[1].text, "Save changes to tqData2?");
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Program().ExitInstance(), 0);
    Program().SetStepObserver({});
    Program().SetTeardownObserver(nullptr);
    // The main frame's end as the program's end has it: the placement first, the documents,
    // the trace window, the blocks with MeassureSystem last, the panels, the bars' state.
    EXPECT_EQ(log, std::vector<std::string>({"placement saved", "box", "box", "trace window destroyed", "delete 10101",
                                             "delete 10104", "delete 10102", "delete 10106", "delete 10105",
                                             "delete factory", "panels destroyed", "bar state saved", "exit instance"}));
    EXPECT_EQ(watch.foreignListeners, 0);
    EXPECT_EQ(watch.fxPanelsLeft, 0);
    const CRegistrySettings profile(TessaroApp::kCompany, "Tessaro");
    for (const char* key : {"flags", "showCmd", "x1", "y1", "x2", "y2"})
        EXPECT_TRUE(profile.Exists(CMainFrame::kPositionSection, key)) << key;
    for (const char* key : {"ToolBarVisible", "ToolBarDock", "ToolBarX", "ToolBarY", "StatusBarVisible"})
        EXPECT_TRUE(profile.Exists(CMainFrame::kToolBarStateSection, key)) << key;

    // Nothing is left to run: the clock goes on and nothing happens.
    const size_t traced = session.app.TraceCount();
    const size_t beeps = AppSession::Beeps().size();
    AppSession::RunFor(kQuietMs);
    EXPECT_EQ(session.app.TraceCount(), traced);
    EXPECT_EQ(AppSession::Beeps().size(), beeps);
    EXPECT_EQ(GetMainWnd(), nullptr);
    // No window of the program is left to run a timer: a probe finds itself alone.
    const HWND probe = ::CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    ASSERT_NE(probe, nullptr);
    std::string left;
    for (CWnd* wnd = CWnd::FromHandle(probe)->GetWindow(GW_HWNDFIRST); wnd; wnd = wnd->GetNextWindow()) {
        if (wnd->GetSafeHwnd() != probe)
            left += " \"" + std::string(wnd->GetWindowText().GetString()) + "\" (" + wnd->GetClassName().GetString() + ")";
    }
    ::DestroyWindow(probe);
    EXPECT_EQ(left, "") << "windows left after the exit";

    // The next start in the same home: the window where it was, the last file first in the list.
    ASSERT_TRUE(session.app.Start({"Tessaro"}));
    ASSERT_TRUE(AppSession::RunUntil([] { return AppSession::IsReady(); }, AppSession::kStartMs, "ready again"));
    WINDOWPLACEMENT restored;
    ASSERT_TRUE(Program().GetMainFrame()->GetWindowPlacement(&restored));
    EXPECT_EQ(restored.showCmd, placement.showCmd);
    EXPECT_EQ(restored.rcNormalPosition, CRect(30, 20, 630, 470));
    ASSERT_GT(Program().GetRecentFileList()->GetCount(), 0);
    EXPECT_EQ(Program().GetRecentFileList()->GetPath(0), recent);
    EXPECT_EQ(recent, session.out + "/scan1.tqd");
}
