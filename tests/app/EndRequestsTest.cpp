// Requests to end from outside the program: SIGINT, SIGTERM and SIGHUP take the E&xit path
// (the save questions, the blocks stopped, the hand-over socket removed), a second one while
// that runs ends the program at once, and the desktop session's request to commit its data
// asks the save questions with leave to wait.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "core/RegistrySettings.h"
#include "platform/InstanceChannel.h"
#include "platform/SessionManager.h"
#include "platform/Signals.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct SSignal
{
    int number;
    const char* name;
};
const SSignal kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

bool Exists(const CString& path)
{
    struct stat st;
    return !path.IsEmpty() && ::lstat(path.GetString(), &st) == 0;
}

class EndRequestsTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        ASSERT_TRUE(InstallSignalHandling());
    }
    void TearDown() override
    {
        ForgetCloseSignal();
        TessaroTest::TearDown();
    }

    TessaroDoc* NewModifiedDocument()
    {
        App().OnFileNew();
        TessaroDoc* doc = App().GetDocument(App().GetDocumentCount() - 1);
        if (doc)
            doc->SetModifiedFlag(TRUE);
        return doc;
    }

    // What the top-level loop does once the signal's message came: the close it defers.
    static bool DeliverSignal(int signal, const std::function<bool()>& done)
    {
        ::raise(signal);
        return PumpUntil([&] { return App().RunTopLevelWork() && done(); }, 5000);
    }

    static CRegistrySettings Registry() { return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct); }
};

TEST_F(EndRequestsTest, EachSignalClosesTheMainWindowWithItsQuestions)
{
    for (const SSignal& signal : kSignals) {
        TessaroDoc* doc = NewModifiedDocument();
        ASSERT_NE(doc, nullptr) << signal.name;
        const CString socket = CInstanceServer::GetSocketPath();
        ASSERT_TRUE(Exists(socket)) << signal.name;
        {
            // Cancel at the question: the program goes on as it was.
            CMessageBoxResponder box(IDCANCEL);
            ASSERT_TRUE(DeliverSignal(signal.number, [&] { return box.GetCount() > 0; })) << signal.name;
            EXPECT_EQ(box.GetCount(), 1) << signal.name;
        }
        ASSERT_NE(MainFrame(), nullptr) << signal.name;
        EXPECT_EQ(App().GetDocumentCount(), 1) << signal.name;
        EXPECT_TRUE(doc->IsModified()) << signal.name;
        {
            // The next signal asks again; No closes the program.
            CMessageBoxResponder box(IDNO);
            ASSERT_TRUE(DeliverSignal(signal.number, [&] { return box.GetCount() > 0; })) << signal.name;
            EXPECT_EQ(box.GetCount(), 1) << signal.name;
        }
        EXPECT_EQ(GetMainWnd(), nullptr) << signal.name;
        EXPECT_EQ(App().GetFxNet(), nullptr) << signal.name;
        EXPECT_EQ(App().Run(), 0) << signal.name;
        App().ExitInstance();
        EXPECT_FALSE(Exists(socket)) << signal.name;
        ForgetCloseSignal();
        RestartApplication();
    }
}

TEST_F(EndRequestsTest, ASecondSignalDuringTheQuestionsEndsTheProgramAtOnce)
{
    for (const SSignal& signal : kSignals) {
        ASSERT_NE(NewModifiedDocument(), nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CMessageBoxResponder box(IDCANCEL);
            box.SetWhileShown([&] { ::raise(signal.number); });
            DeliverSignal(signal.number, [&] { return box.GetCount() > 0; });
            ::_exit(box.GetCount() == 1 ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << signal.name;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal.number) << signal.name;
        App().GetDocument(0)->SetModifiedFlag(FALSE);
        App().GetDocument(0)->OnCloseDocument();
    }
}

TEST_F(EndRequestsTest, TheBuiltProgramEndsWithCodeZeroAndRemovesItsSocket)
{
    // The program runs alone: this one serves no socket.
    ShutDownApplication();
    ASSERT_TRUE(Registry().SetInt("Application", "SimulateTarget", 1));
    const CString socket = CInstanceServer::GetSocketPath();
    ASSERT_FALSE(socket.IsEmpty());
    for (const SSignal& signal : kSignals) {
        ASSERT_FALSE(Exists(socket)) << signal.name;
        CChildProcess child(TESSARO_PROGRAM, {"Tessaro"});
        ASSERT_TRUE(child.Started());
        // It serves its socket once its start-up is done.
        ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(socket) || child.HasEnded(); }, 20000)) << signal.name;
        ASSERT_FALSE(child.HasEnded()) << signal.name;
        ASSERT_TRUE(child.Signal(signal.number)) << signal.name;
        ASSERT_TRUE(WaitFor([&] { return child.HasEnded(); }, 20000)) << signal.name;
        EXPECT_EQ(child.GetExitCode(), 0) << signal.name;
        EXPECT_FALSE(Exists(socket)) << signal.name;
    }
    RestartApplication();
}

// The desktop session's manager as a test plays it.
class CScriptedSessionManager : public CSessionManager
{
public:
    explicit CScriptedSessionManager(bool interaction) : m_interaction(interaction) {}
    BOOL AllowsInteraction() override
    {
        log += "ask ";
        return m_interaction ? TRUE : FALSE;
    }
    void Release() override { log += "release "; }
    void Cancel() override { log += "cancel "; }
    std::string log;

private:
    bool m_interaction;
};

TEST_F(EndRequestsTest, TheSessionsCommitRequestAsksTheSaveQuestions)
{
    struct SCase
    {
        const char* name;
        bool modified;
        bool interaction;
        int answer;
        int questions;
        const char* log;        // what the manager heard
        bool placementSaved;    // the session's end was let through
    };
    const SCase cases[] = {
        // First: the placement is stored only when the session's end is let through.
        {"cancelled", true, true, IDCANCEL, 1, "ask release cancel ", false},
        {"nothing modified", false, true, IDOK, 0, "ask release ", true},
        {"not saved", true, true, IDNO, 1, "ask release ", true},
        {"no leave to ask", true, false, IDOK, 0, "ask ", true},
    };
    const CRegistrySettings frameProfile(TessaroApp::kCompany, "Tessaro");
    for (const SCase& c : cases) {
        TessaroDoc* doc = c.modified ? NewModifiedDocument() : nullptr;
        ASSERT_EQ(doc != nullptr, c.modified) << c.name;
        CScriptedSessionManager manager(c.interaction);
        {
            CMessageBoxResponder box(c.answer);
            CommitSessionData(manager);
            EXPECT_EQ(box.GetCount(), c.questions) << c.name;
        }
        EXPECT_EQ(manager.log, c.log) << c.name;
        EXPECT_EQ(frameProfile.Exists(CMainFrame::kPositionSection, "showCmd"), c.placementSaved) << c.name;
        // Asking closes nothing: the session's end or the user does.
        ASSERT_NE(MainFrame(), nullptr) << c.name;
        EXPECT_EQ(App().GetDocumentCount(), c.modified ? 1 : 0) << c.name;
        if (doc) {
            EXPECT_TRUE(doc->IsModified()) << c.name;
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
    }
}
} // namespace
