// The program's end asked from outside: a close signal becomes a close of the main window from
// the top-level loop, a refused close lets the next signal ask again, and the session's commit
// request asks the main window whether the session may end.
#include "platform/FrameWnd.h"
#include "platform/SessionManager.h"
#include "platform/Signals.h"
#include "platform/WinApp.h"
#include "tests/platform/RecordingWnd.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace
{
// A main window that answers the session's question as told and logs what it hears.
class CSessionWnd : public CRecordingWnd
{
public:
    using CRecordingWnd::CRecordingWnd;
    BOOL mayEnd = TRUE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_QUERYENDSESSION) {
            Log("query");
            return mayEnd;
        }
        if (message == WM_ENDSESSION)
            Log(std::string("end ") + (wParam ? "1" : "0"));
        return CRecordingWnd::WindowProc(message, wParam, lParam);
    }
};

class EndRequestsTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(InstallSignalHandling());
        ASSERT_TRUE(m_main.Create(nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
        GetApp()->SetMainWnd(&m_main);
        m_log.clear();
    }
    void TearDown() override
    {
        if (m_main.GetSafeHwnd())
            m_main.DestroyWindow();
        GetApp()->DiscardMessages();
        ForgetCloseSignal();
        PlatformTest::TearDown();
    }

    CLog m_log;
    CSessionWnd m_main{&m_log, "M"};
};

TEST_F(EndRequestsTest, ACloseSignalClosesTheMainWindowFromTheTopLevelLoop)
{
    bool refuse = true;
    m_main.onClose = [&] {
        if (!refuse)
            m_main.DestroyWindow();
    };
    ::raise(SIGTERM);
    // Pumping is a nested loop: the close waits for the top level.
    ASSERT_TRUE(PumpUntil([] { return GetApp()->RunTopLevelWork(); }, 5000));
    EXPECT_EQ(m_log, CLog({"M close"}));
    // Refused: a second signal is a new request, not the end.
    refuse = false;
    ::raise(SIGHUP);
    ASSERT_TRUE(PumpUntil([] { return GetApp()->RunTopLevelWork(); }, 5000));
    EXPECT_EQ(m_log, CLog({"M close", "M close", "M destroy", "M ncdestroy", "M postncdestroy"}));
    EXPECT_EQ(GetMainWnd(), nullptr);
    EXPECT_EQ(GetApp()->Run(), 0);
    ForgetCloseSignal();
}

TEST_F(EndRequestsTest, TheSessionsCommitRequestAsksTheMainWindow)
{
    class CManager : public CSessionManager
    {
    public:
        BOOL AllowsInteraction() override { return interaction; }
        void Release() override { log += "release "; }
        void Cancel() override { log += "cancel "; }
        BOOL interaction = TRUE;
        std::string log;
    };
    struct SCase
    {
        BOOL interaction;
        BOOL mayEnd;
        CLog heard;
        const char* managerLog;
    };
    const SCase cases[] = {
        {TRUE, TRUE, {"M query", "M end 1"}, "release "},
        {TRUE, FALSE, {"M query"}, "release cancel "},
        {FALSE, FALSE, {"M end 1"}, ""},
    };
    for (const SCase& c : cases) {
        m_log.clear();
        m_main.mayEnd = c.mayEnd;
        CManager manager;
        manager.interaction = c.interaction;
        CommitSessionData(manager);
        EXPECT_EQ(m_log, c.heard) << c.interaction << c.mayEnd;
        EXPECT_EQ(manager.log, c.managerLog) << c.interaction << c.mayEnd;
    }
    // A window that does not answer lets the session end.
    CRecordingWnd plain(nullptr, "P");
    ASSERT_TRUE(plain.Create(nullptr, "plain", WS_OVERLAPPEDWINDOW, CRect(0, 0, 30, 20), nullptr, 0));
    EXPECT_EQ(plain.SendMessage(WM_QUERYENDSESSION), TRUE);
}
} // namespace
