// Starts that name a file, as the desktop makes them: the built program handing its file to the
// program already running opens no serial device, and a file that does not open when no
// program runs ends the start with its message, the whole teardown and exit code 1.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "control/FxBlock.h"
#include "core/RegistrySettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace
{
// Hears every open of one file by any process.
class COpenWatch
{
public:
    explicit COpenWatch(const CString& path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, path.GetString(), IN_OPEN);
    }
    ~COpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    COpenWatch(const COpenWatch&) = delete;
    COpenWatch& operator=(const COpenWatch&) = delete;

    bool IsWatching() const { return m_fd >= 0 && m_watch >= 0; }
    // The opens since the last call.
    int TakeOpens()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return opens;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

using Log = std::vector<std::string>;

class CTeardownLog : public TessaroApp::CTeardownObserver
{
public:
    void BeforeBlockDeleted(DWORD kind) override
    {
        CString text;
        text.Format("delete %X", static_cast<unsigned>(kind));
        log.push_back(text.GetString());
    }
    void BeforeFactoryDeleted() override { log.push_back("delete factory"); }
    Log log;
};

class CommandLineStartTest : public TessaroTest
{
protected:
    void TearDown() override
    {
        App().SetTeardownObserver(nullptr);
        App().SetCommandLine({});
        TessaroTest::TearDown();
    }

    CString Work(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
    static CRegistrySettings Registry() { return CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct); }
};

TEST_F(CommandLineStartTest, AFileHandedToTheRunningProgramOpensNoSerialDevice)
{
    const auto fixture = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
    ASSERT_TRUE(fixture.has_value());
    WriteFileBytes(Work("scan.tqd").Str(), *fixture);
    // A start of its own would go to the serial line, to this device.
    const CString device = Work("serial-device");
    WriteFileBytes(device.Str(), "");
    ASSERT_TRUE(Registry().SetInt("Application", "SimulateTarget", 0));
    ASSERT_TRUE(Registry().SetString("Serial", "Device1", device));
    COpenWatch watch(device);
    ASSERT_TRUE(watch.IsWatching());

    // This program serves the socket; the built one offers its file and ends.
    CChildProcess child(TESSARO_PROGRAM, {"Tessaro", Work("scan.tqd").Str()});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitFor([&] { return child.HasEnded(); }, 20000));
    EXPECT_EQ(child.GetExitCode(), 0);
    EXPECT_TRUE(App().RunTopLevelWork());
    ASSERT_EQ(App().GetDocumentCount(), 1);
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), Work("scan.tqd"));
    EXPECT_EQ(watch.TakeOpens(), 0);

    // The watch hears an open when there is one.
    const int fd = ::open(device.GetString(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << errno;
    ::close(fd);
    EXPECT_EQ(watch.TakeOpens(), 1);
}

TEST_F(CommandLineStartTest, AFileThatDoesNotOpenEndsTheProgramWithCodeOne)
{
    // No program runs: nobody takes the file, so this start is the program.
    ShutDownApplication();
    App().SetCommandLine({"missing.tqd"});
    EXPECT_FALSE(App().ForwardToRunningInstance());

    CTeardownLog teardown;
    App().SetTeardownObserver(&teardown);
    CMessageBoxResponder box;
    // What main does after the offer: the program's whole life.
    EXPECT_EQ(App().Execute(), 1);
    ASSERT_EQ(box.GetCount(), 1);
    EXPECT_EQ(box.GetRecords()[0].text, "Bad File: General load failure!");
    EXPECT_EQ(teardown.log, Log({"delete 10101", "delete 10104", "delete 10102", "delete 10106", "delete 10105",
                                 "delete factory"}));
    EXPECT_EQ(App().GetMainWnd(), nullptr);
    EXPECT_EQ(App().GetFxNet(), nullptr);
    EXPECT_EQ(App().GetFxPanels(), nullptr);
    EXPECT_EQ(App().GetViewPanels(), nullptr);
    EXPECT_EQ(App().GetTraceWindow(), nullptr);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    // A start that failed leaves no placement for the next one.
    const CRegistrySettings frame(TessaroApp::kCompany, "Tessaro");
    EXPECT_FALSE(frame.Exists(CMainFrame::kPositionSection, "showCmd"));

    App().SetTeardownObserver(nullptr);
    App().SetCommandLine({});
    RestartApplication();
}
} // namespace
