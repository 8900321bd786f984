// Starts that name a file, as the desktop makes them: the built program handing its file to the
// program already running opens no serial device, also while that one shows a message, and a
// file that does not open when no program runs ends the start with its message, the whole
// teardown and exit code 1. Starts of one moment make one program that opens every file once,
// also with a runtime folder or a lock that is not as it should be; a start meeting a program
// still starting is answered at once and hands over to it; a start that meets a stopped program
// opens its file itself, and the program never does; files handed over while the program asks
// whether it may end open here when it goes on, else in a program of their own. A start hands
// over only to the program of its own display, and without a runtime folder set Qt takes the
// program's own and says nothing.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "control/FxBlock.h"
#include "core/RegistrySettings.h"
#include "platform/Folders.h"
#include "platform/InstanceChannel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorLimit.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/ThreadCpu.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/app/TessaroTest.h"
#include "tests/support/app/UnopenablePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Hears every open of one file by any process. The closes are heard too, only so that two opens
// never follow each other unread: the kernel would report them as one.
class COpenWatch
{
public:
    explicit COpenWatch(const CString& path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, path.GetString(), IN_OPEN | IN_CLOSE);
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

    // A client connected to the running program's socket; -1 when it could not connect.
    static int ConnectToSocket()
    {
        const CString socket = CInstanceServer::GetSocketPath();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<size_t>(socket.GetLength()) >= sizeof(address.sun_path))
            return -1;
        std::memcpy(address.sun_path, socket.GetString(), static_cast<size_t>(socket.GetLength()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // A copy of the data file of the tests.
    CString WriteFixture(const char* name)
    {
        const auto fixture = ReadFileBytes(std::string(TESSARO_APP_DATA_DIR) + "/fixture.tqd");
        EXPECT_TRUE(fixture.has_value());
        if (fixture)
            WriteFileBytes(Work(name).Str(), *fixture);
        return Work(name);
    }

    // The opens of the file that one load makes, as this program loads it.
    int OpensOfOneLoad(const CString& file)
    {
        COpenWatch watch(file);
        EXPECT_TRUE(watch.IsWatching());
        CDocument* document = App().OpenDocumentFile(file);
        EXPECT_NE(document, nullptr);
        const int opens = watch.TakeOpens();
        if (document)
            document->OnCloseDocument();
        return opens;
    }

    // The starts that follow run on the simulator; the opens of the file that one load makes.
    int StartOnTheSimulator()
    {
        EXPECT_TRUE(Registry().SetInt("Application", "SimulateTarget", 1));
        return OpensOfOneLoad(WriteFixture("one load.tqd"));
    }

    // Starts of one moment, one per file and working folder (empty: this one), with no program
    // running: all but one hand over and end with 0, and the one program left opens every file
    // once and ends with 0 on SIGTERM. With errorFile, start i writes its standard error to
    // errorFile + i.
    void ExpectOneProgram(const std::vector<CString>& files, const std::vector<std::string>& folders, int opensOfOneLoad,
                          const std::string& errorFile = {})
    {
        std::vector<CString> distinct;
        for (const CString& file : files)
            if (std::find(distinct.begin(), distinct.end(), file) == distinct.end())
                distinct.push_back(file);
        std::vector<std::unique_ptr<COpenWatch>> watches;
        for (const CString& file : distinct) {
            watches.push_back(std::make_unique<COpenWatch>(file));
            ASSERT_TRUE(watches.back()->IsWatching());
        }
        std::vector<std::unique_ptr<CChildProcess>> starts;
        for (size_t i = 0; i < files.size(); ++i) {
            SChildSetUp setUp;
            setUp.folder = i < folders.size() ? folders[i] : std::string();
            setUp.errorFile = errorFile.empty() ? errorFile : errorFile + std::to_string(i);
            starts.push_back(
                std::make_unique<CChildProcess>(TESSARO_PROGRAM, std::vector<std::string>{"Tessaro", files[i].Str()}, setUp));
            ASSERT_TRUE(starts.back()->Started());
        }
        const int count = static_cast<int>(starts.size());
        const auto ended = [&] {
            return static_cast<int>(std::count_if(starts.begin(), starts.end(), [](const auto& start) { return start->HasEnded(); }));
        };
        // Each start that hands over ends once the program took its file, so the last of them
        // ends after the program has served every other.
        ASSERT_TRUE(WaitFor([&] { return ended() >= count - 1; }, 120000));
        const CString socket = CInstanceServer::GetSocketPath();
        ASSERT_FALSE(socket.IsEmpty());
        ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(socket); }, 60000));
        ASSERT_EQ(ended(), count - 1) << "one program runs";
        CChildProcess* program = nullptr;
        for (const auto& start : starts) {
            if (!start->HasEnded())
                program = start.get();
            else
                EXPECT_EQ(start->GetExitCode(), 0);
        }
        ASSERT_NE(program, nullptr);
        EndOnSigterm(*program);
        for (size_t i = 0; i < distinct.size(); ++i)
            EXPECT_EQ(watches[i]->TakeOpens(), opensOfOneLoad) << distinct[i].Str();
    }

    // Ends the program as the desktop session ends it: SIGTERM, and exit code 0.
    static void EndOnSigterm(CChildProcess& program)
    {
        ASSERT_TRUE(program.Signal(SIGTERM));
        ASSERT_TRUE(WaitFor([&] { return program.HasEnded(); }, 60000));
        EXPECT_EQ(program.GetExitCode(), 0);
    }
    // A start on the X display, as a desktop session there makes it.
    static SChildSetUp OnDisplay(const std::string& display, std::vector<std::string> environment = {})
    {
        SChildSetUp setUp;
        setUp.environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "WAYLAND_DISPLAY"};
        setUp.environment.insert(setUp.environment.end(), environment.begin(), environment.end());
        return setUp;
    }
    // The socket of the program on the X display, in the runtime folder.
    static CString SocketOnDisplay(const std::string& display, const CString& folder = CInstanceServer::GetRuntimeFolder())
    {
        return folder + "/" + CInstanceServer::GetSocketName("xcb", display.c_str(), nullptr);
    }
    // Whether a window of the display has a title that holds the text, as the display's own tool
    // (xdotool) finds it. A window that goes away while the tool walks the display's tree ends it
    // with an X error and the exit code of "none found": such a walk is made again.
    static bool DisplayShows(const CVirtualDisplay& display, const std::string& text)
    {
        SChildSetUp setUp;
        setUp.environment = {"DISPLAY=" + display.GetName()};
        // The windows it finds are of no interest, only whether there are any.
        CChildProcess search("/bin/sh",
                             {"sh", "-c",
                              "for walk in 1 2 3 4 5; do said=$(xdotool search --name \"$0\" 2>&1 >/dev/null); found=$?; "
                              "case $said in *'X Error'*) continue ;; esac; exit $found; done; exit 1",
                              text},
                             setUp);
        return search.Started() && WaitFor([&] { return search.HasEnded(); }, 20000) && search.GetExitCode() == 0;
    }

    // The built program started with the file, as the desktop starts a second one: it hands the
    // file over and ends with 0, and this program opens it.
    void HandOver(const CString& file)
    {
        const int before = App().GetDocumentCount();
        CChildProcess child(TESSARO_PROGRAM, {"Tessaro", file.Str()});
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(WaitFor([&] { return child.HasEnded(); }, 20000));
        EXPECT_EQ(child.GetExitCode(), 0);
        ASSERT_TRUE(WaitForDocumentCount(before + 1));
        EXPECT_EQ(App().GetDocument(before)->GetPathName(), file);
    }
};

TEST_F(CommandLineStartTest, AFileHandedToTheRunningProgramOpensNoSerialDevice)
{
    WriteFixture("scan.tqd");
    // A start of its own would go to the serial line, to this device.
    const CString device = Work("serial-device");
    WriteFileBytes(device.Str(), "");
    ASSERT_TRUE(Registry().SetInt("Application", "SimulateTarget", 0));
    ASSERT_TRUE(Registry().SetString("Serial", "Device1", device));
    COpenWatch watch(device);
    ASSERT_TRUE(watch.IsWatching());

    // This program serves the socket; the built one offers its file and ends.
    HandOver(Work("scan.tqd"));
    ASSERT_EQ(App().GetDocumentCount(), 1);
    EXPECT_EQ(watch.TakeOpens(), 0);

    // The watch hears an open when there is one.
    const int fd = ::open(device.GetString(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << errno;
    ::close(fd);
    EXPECT_EQ(watch.TakeOpens(), 1);
}

// Clients on the socket that never say anything hold up nobody: the second start still hands
// its file over, and the running program opens it.
TEST_F(CommandLineStartTest, SilentClientsOnTheSocketDoNotStopASecondStart)
{
    WriteFixture("scan.tqd");
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(ConnectToSocket());
        ASSERT_GE(silent.back(), 0);
    }
    HandOver(Work("scan.tqd"));
    ASSERT_EQ(App().GetDocumentCount(), 1);
    for (const int fd : silent)
        ::close(fd);
}

// A second start with a folder makes the running program say "A folder, not a file". While
// that message is up, a client sends a file's path and goes away, and a second start comes
// with another file: both are answered at once, so the start ends without running as a program
// of its own, the program stays idle while it waits, and its file opens here once when the
// message is gone. The file of the client that went away without its answer is not opened: a
// start that gives up opens its file itself.
TEST_F(CommandLineStartTest, ASecondStartWhileAMessageIsUpIsAnsweredAndItsFileOpensOnce)
{
    WriteFixture("first.tqd");
    WriteFixture("scan.tqd");
    const CString folder = Environment().GetWorkFolder();
    const auto threadCpuNs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    const auto realNs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    };

    CMessageBoxResponder box;
    std::optional<int> startExit;
    int64_t waitCpuNs = -1;
    int64_t waitNs = -1;
    std::vector<CString> openWhileUp;
    box.SetWhileShownInLoop([&] {
        // A client that sends a path and goes away, and one that goes away at once.
        const CString first = Work("first.tqd");
        const std::string sends[] = {std::string(first.GetString(), size_t(first.GetLength()) + 1), ""};
        for (const std::string& bytes : sends) {
            const int client = ConnectToSocket();
            ASSERT_GE(client, 0);
            ASSERT_EQ(::write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(client);
        }

        CChildProcess start(TESSARO_PROGRAM, {"Tessaro", Work("scan.tqd").Str()});
        ASSERT_TRUE(start.Started());
        const int64_t cpu = threadCpuNs();
        const int64_t real = realNs();
        WaitFor([&] { return start.HasEnded(); }, 20000);
        waitCpuNs = threadCpuNs() - cpu;
        waitNs = realNs() - real;
        startExit = start.GetExitCode();
        for (int i = 0; i < App().GetDocumentCount(); ++i)
            openWhileUp.push_back(App().GetDocument(i)->GetPathName());
        // The top-level loop ends once the message and what came meanwhile are done with.
        App().DeferToTopLevel([] { PostQuitMessage(0); });
    });
    // The folder's start offers it; the top-level loop takes it and shows the message.
    CChildProcess folderStart(TESSARO_PROGRAM, {"Tessaro", folder.Str()});
    ASSERT_TRUE(folderStart.Started());
    EXPECT_EQ(App().Run(), 0);
    ASSERT_TRUE(WaitFor([&] { return folderStart.HasEnded(); }, 20000));
    EXPECT_EQ(folderStart.GetExitCode(), 0);

    ASSERT_EQ(box.GetCount(), 1);
    EXPECT_EQ(box.GetRecords()[0].text, "A folder, not a file - " + folder);
    EXPECT_EQ(startExit, 0);
    // Only the folder's own failing open is under way while its message is up.
    for (const char* name : {"first.tqd", "scan.tqd"})
        EXPECT_EQ(std::find(openWhileUp.begin(), openWhileUp.end(), Work(name)), openWhileUp.end()) << name;
    // The wait is the other program's start; serving the channel costs next to none of it.
    EXPECT_LT(waitCpuNs, waitNs / 10 + 10 * 1000000) << "ns of CPU over a wait of " << waitNs << " ns";
    ASSERT_TRUE(WaitForDocumentCount(1));
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), Work("scan.tqd"));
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
    EXPECT_EQ(box.GetRecords()[0].text, "File not found - " + GetAbsolutePath("missing.tqd"));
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

// Every kind of path that names no readable file, on the command line of a start that is the
// program: its message, and exit code 1 within seconds. Each start runs in a child process, so
// a start that hangs (a FIFO opened for reading) is ended and fails the test instead of it.
TEST_F(CommandLineStartTest, APathThatNamesNoReadableFileEndsTheStartWithCodeOne)
{
    constexpr int kBoundMs = 20000;
    // Forked with the application shut down, so that no thread of it (the hand-over's) holds
    // a lock the copy would inherit taken.
    ShutDownApplication();
    for (const SUnopenablePath& c : MakeUnopenablePaths(Environment().GetWorkFolder())) {
        SCOPED_TRACE(c.path.Str());
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            App().SetCommandLine({c.path});
            CMessageBoxResponder box;
            const int code = App().Execute();
            for (const auto& record : box.GetRecords()) {
                const std::string line = record.text.Str() + "\n";
                if (::write(pipe[1], line.data(), line.size()) < 0)
                    break;
            }
            ::_exit(code);
        }
        ::close(pipe[1]);
        int status = 0;
        bool ended = false;
        WaitFor([&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; }, kBoundMs);
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        ::close(pipe[0]);
        EXPECT_TRUE(ended) << "the start did not end";
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        EXPECT_EQ(said, c.message.Str() + "\n");
    }
    RestartApplication();
}
// As a file manager starts one program per file when several are opened together: with no
// program running, N starts at one moment make one program, which opens every named file
// once; the others hand over and end with 0. Nothing here depends on how the starts meet.
TEST_F(CommandLineStartTest, StartsOfOneMomentMakeOneProgramThatOpensEveryFileOnce)
{
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    ShutDownApplication();

    struct SCase
    {
        int starts;
        bool sameFile;
    };
    const SCase cases[] = {{2, true}, {2, false}, {3, true}, {3, false}, {8, true}, {8, false}};
    int round = 0;
    for (const SCase& c : cases) {
        CString name;
        name.Format("%d starts, %s", c.starts, c.sameFile ? "one file" : "one file each");
        SCOPED_TRACE(name.Str());
        std::vector<CString> files;
        for (int i = 0; i < c.starts; ++i) {
            CString file;
            file.Format("round %d file %d.tqd", ++round, c.sameFile ? 0 : i);
            files.push_back(c.sameFile && i > 0 ? files[0] : WriteFixture(file.GetString()));
        }
        ExpectOneProgram(files, {}, opensOfOneLoad);
    }
    RestartApplication();
}

// Starts of one moment give one program however the session's runtime folder is set (relative,
// with starts from two working folders; unset; open to others; another user's) and whatever lies
// at the lock's path (a read-only file, a folder, a link).
TEST_F(CommandLineStartTest, StartsOfOneMomentMakeOneProgramWhateverTheRuntimeFolderAndLock)
{
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    ShutDownApplication();
    const CString runtime = Environment().GetRuntimeFolder();
    const CString lock = CInstanceServer::GetLockPath(CInstanceServer::GetSocketPath());
    const std::string work = Environment().GetWorkFolder().Str();
    for (const char* folder : {"/a", "/b", "/shared", "/foreign"})
        ASSERT_EQ(::mkdir((work + folder).c_str(), 0700), 0) << folder;
    ASSERT_EQ(::chmod((work + "/shared").c_str(), 01777), 0);
    const bool root = ::getuid() == 0;

    struct SCase
    {
        std::string name;
        const char* runtime;   // nullptr: unset
        std::function<void()> lockMade;
    };
    const auto none = [] {};
    std::vector<SCase> cases = {
        {"relative", "run", none},
        {"unset", nullptr, none},
        {"written by all", "shared", none},
        {"read-only lock", runtime.GetString(), [&] { ASSERT_EQ(::close(::creat(lock.GetString(), 0400)), 0); }},
        {"lock a folder", runtime.GetString(), [&] { ASSERT_EQ(::mkdir(lock.GetString(), 0700), 0); }},
        {"lock a link", runtime.GetString(), [&] { ASSERT_EQ(::symlink("elsewhere", lock.GetString()), 0); }},
    };
    // Only root can give a folder to another user.
    if (root) {
        ASSERT_EQ(::chown((work + "/foreign").c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", "foreign", none});
    }
    int round = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(lock.GetString());
        ::rmdir(lock.GetString());
        c.lockMade();
        if (!c.runtime)
            ::unsetenv("XDG_RUNTIME_DIR");
        else if (c.runtime[0] == '/' || std::strcmp(c.runtime, "run") == 0)
            ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else
            ::setenv("XDG_RUNTIME_DIR", (work + "/" + c.runtime).c_str(), 1);
        CString first;
        CString second;
        first.Format("case %d first.tqd", ++round);
        second.Format("case %d second.tqd", round);
        ExpectOneProgram({WriteFixture(first.GetString()), WriteFixture(second.GetString())}, {work + "/a", work + "/b"},
                         opensOfOneLoad);
        ::setenv("XDG_RUNTIME_DIR", runtime.GetString(), 1);
    }
    ::unlink(lock.GetString());
    RestartApplication();
}

// A running program stopped (as a busy one is, only longer) while a start hands a file over: the
// start gets no answer in time, gives up and opens the file itself; the program, going on, never
// opens it, and takes the file of a later start as ever. One file, one program.
TEST_F(CommandLineStartTest, AStartThatMeetsAStoppedProgramOpensTheFileInOneProgramOnly)
{
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    ShutDownApplication();
    const CString socket = CInstanceServer::GetSocketPath();
    CChildProcess program(TESSARO_PROGRAM, {"Tessaro"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(socket) || program.HasEnded(); }, 60000));
    ASSERT_FALSE(program.HasEnded());

    const CString file = WriteFixture("while stopped.tqd");
    const CString later = WriteFixture("later.tqd");
    COpenWatch watch(file);
    COpenWatch laterWatch(later);
    ASSERT_TRUE(watch.IsWatching());
    ASSERT_TRUE(laterWatch.IsWatching());
    int opens = 0;
    int laterOpens = 0;
    ASSERT_TRUE(program.Signal(SIGSTOP));
    // Sent is not stopped: the channel's thread answers until the thread that took the signal
    // has run and stopped the others, which on a busy machine may come after the start.
    ASSERT_TRUE(WaitFor([&] { return program.HasStopped() || program.HasEnded(); }, 60000));
    ASSERT_FALSE(program.HasEnded());
    CChildProcess start(TESSARO_PROGRAM, {"Tessaro", file.Str()});
    ASSERT_TRUE(start.Started());
    ASSERT_TRUE(WaitFor([&] { return (opens += watch.TakeOpens()) >= opensOfOneLoad || start.HasEnded(); }, 60000));
    ASSERT_FALSE(start.HasEnded()) << "the start runs on its own; it ended with " << start.GetExitCode().value_or(-1)
                                   << " after " << opens << " opens";
    ASSERT_TRUE(program.Signal(SIGCONT));

    // The program answers again: a later start hands its file over. The path of the start that
    // gave up came first and is settled by then.
    CChildProcess third(TESSARO_PROGRAM, {"Tessaro", later.Str()});
    ASSERT_TRUE(third.Started());
    ASSERT_TRUE(WaitFor([&] { return third.HasEnded(); }, 60000));
    EXPECT_EQ(third.GetExitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return (laterOpens += laterWatch.TakeOpens()) >= opensOfOneLoad; }, 60000));
    opens += watch.TakeOpens();
    EXPECT_EQ(opens, opensOfOneLoad) << "opened by the start alone";
    EndOnSigterm(program);
    EndOnSigterm(start);
    RestartApplication();
}

// The program is elected as its start begins and answers from then on: a start meanwhile is
// told to wait, hands its file over once the start-up is done and ends with 0, and the program
// opens the file. A start-up that fails instead (its own file does not open, and "File not
// found" is up well past the time a start waits for an answer) leaves the waiting start to run
// as the program, never told its file was taken.
TEST_F(CommandLineStartTest, AStartThatFindsTheProgramStillStartingHandsOverToIt)
{
    struct SCase
    {
        const char* name;
        std::vector<CString> commandLine;   // of this program
        bool startsUp;
    };
    const SCase cases[] = {{"starts up", {}, true}, {"fails to start", {"missing.tqd"}, false}};
    ASSERT_TRUE(Registry().SetInt("Application", "SimulateTarget", 1));
    const CString file = WriteFixture("scan.tqd");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShutDownApplication();
        App().SetCommandLine(c.commandLine);
        // What main does first: this start is elected and goes on.
        ASSERT_FALSE(App().ForwardToRunningInstance());
        ASSERT_NE(App().GetInstanceServer(), nullptr);
        EXPECT_FALSE(App().GetInstanceServer()->IsServing());

        COpenWatch watch(file);
        ASSERT_TRUE(watch.IsWatching());
        CChildProcess start(TESSARO_PROGRAM, {"Tessaro", file.Str()});
        ASSERT_TRUE(start.Started());
        ASSERT_TRUE(WaitFor([&] { return App().GetInstanceServer()->GetHeldCount() == 1 || start.HasEnded(); }, 60000));
        ASSERT_FALSE(start.HasEnded()) << "it waits for this program";
        if (c.startsUp) {
            ASSERT_TRUE(App().StartUp(SW_HIDE));
            App().DiscardMessages();
            EXPECT_TRUE(App().GetInstanceServer()->IsServing());
            ASSERT_TRUE(WaitFor([&] { return start.HasEnded(); }, 20000));
            EXPECT_EQ(start.GetExitCode(), 0);
            ASSERT_TRUE(WaitForDocumentCount(1));
            EXPECT_EQ(App().GetDocument(0)->GetPathName(), file);
        } else {
            CMessageBoxResponder box;
            bool waitedPastItsTime = false;
            box.SetWhileShownInLoop([&] {
                waitedPastItsTime = !WaitFor([&] { return start.HasEnded() || watch.TakeOpens() > 0; },
                                             3 * static_cast<int>(CInstanceServer::kOfferTimeoutMs) / 2) &&
                                    App().GetInstanceServer()->GetHeldCount() == 1;
            });
            EXPECT_EQ(App().Execute(), 1);
            EXPECT_EQ(box.GetCount(), 1);
            EXPECT_TRUE(waitedPastItsTime);
            ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(CInstanceServer::GetSocketPath()) || start.HasEnded(); },
                                60000));
            ASSERT_FALSE(start.HasEnded()) << "the start runs as the program";
            EndOnSigterm(start);
            EXPECT_GT(watch.TakeOpens(), 0) << "the start opened its file";
        }
    }
    App().SetCommandLine({});
    RestartApplication();
}

// A modified document, Alt+F4 and its question up, and meanwhile starts hand files over: each is
// told to wait, however many come, and none runs as a program of its own; one that is sent
// SIGTERM while it waits ends at once. With Cancel every file opens here, in the order the starts
// came; with No this program ends, and the starts, never told their files were taken, make one
// program that opens them.
TEST_F(CommandLineStartTest, FilesHandedOverDuringTheClosingQuestionAreOpened)
{
    struct SCase
    {
        const char* name;
        int answer;
        int starts;
        bool goesOn;
    };
    const SCase cases[] = {{"Cancel", IDCANCEL, 20, true}, {"No", IDNO, 3, false}};
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    const CString socket = CInstanceServer::GetSocketPath();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CString> files;
        std::vector<std::unique_ptr<COpenWatch>> watches;
        for (int i = 0; i < c.starts; ++i) {
            CString name;
            name.Format("%s %d.tqd", c.name, i);
            files.push_back(WriteFixture(name.GetString()));
            watches.push_back(std::make_unique<COpenWatch>(files.back()));
            ASSERT_TRUE(watches.back()->IsWatching());
        }
        const CString signalledFile = WriteFixture("signalled.tqd");
        COpenWatch signalledWatch(signalledFile);
        ASSERT_TRUE(signalledWatch.IsWatching());
        App().OnFileNew();
        ASSERT_EQ(App().GetDocumentCount(), 1);
        TessaroDoc* modified = App().GetDocument(0);
        modified->SetModifiedFlag(TRUE);

        std::vector<std::unique_ptr<CChildProcess>> starts;
        const auto held = [&](size_t count) {
            const CInstanceServer* server = App().GetInstanceServer();
            return server && server->GetHeldCount() == count;
        };
        bool heldWhileAsked = false;
        bool startsWaited = false;
        std::optional<int> signalledExit;
        CMessageBoxResponder box(c.answer);
        box.SetWhileShownInLoop([&] {
            // In turn, so that they come in this order.
            heldWhileAsked = true;
            for (const CString& file : files) {
                starts.push_back(std::make_unique<CChildProcess>(TESSARO_PROGRAM, std::vector<std::string>{"Tessaro", file.Str()}));
                heldWhileAsked = heldWhileAsked && WaitFor([&] { return held(starts.size()); }, 60000);
            }
            CChildProcess signalled(TESSARO_PROGRAM, {"Tessaro", signalledFile.Str()});
            if (WaitFor([&] { return held(files.size() + 1); }, 60000) && signalled.Signal(SIGTERM) &&
                WaitFor([&] { return signalled.HasEnded(); }, 20000))
                signalledExit = signalled.GetExitCode();
            heldWhileAsked = heldWhileAsked && WaitFor([&] { return held(files.size()); }, 20000);
            startsWaited = std::none_of(starts.begin(), starts.end(), [](const auto& start) { return start->HasEnded(); });
        });
        MainFrame()->SendMessage(WM_CLOSE);
        ASSERT_EQ(box.GetCount(), 1);
        EXPECT_TRUE(heldWhileAsked);
        EXPECT_TRUE(startsWaited);
        EXPECT_EQ(signalledExit, 128 + SIGTERM);
        const auto ended = [&] {
            return static_cast<int>(std::count_if(starts.begin(), starts.end(), [](const auto& start) { return start->HasEnded(); }));
        };
        if (c.goesOn) {
            ASSERT_NE(MainFrame(), nullptr);
            ASSERT_TRUE(WaitFor([&] { return ended() == c.starts; }, 120000));
            for (const auto& start : starts)
                EXPECT_EQ(start->GetExitCode(), 0);
            EXPECT_TRUE(WaitForDocumentCount(c.starts + 1, 60000));
            EXPECT_TRUE(modified->IsModified());
            std::vector<CString> opened;
            for (int i = 1; i < App().GetDocumentCount(); ++i)
                opened.push_back(App().GetDocument(i)->GetPathName());
            EXPECT_EQ(opened, files);
            modified->SetModifiedFlag(FALSE);
        } else {
            EXPECT_EQ(GetMainWnd(), nullptr);
            EXPECT_EQ(App().Run(), 0);
            App().ExitInstance();
            ASSERT_TRUE(WaitFor([&] { return ended() >= c.starts - 1; }, 120000));
            ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(socket); }, 60000));
            ASSERT_EQ(ended(), c.starts - 1) << "one program runs";
            for (const auto& start : starts) {
                if (start->HasEnded()) {
                    EXPECT_EQ(start->GetExitCode(), 0);
                    continue;
                }
                EndOnSigterm(*start);
            }
        }
        RestartApplication();
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(watches[i]->TakeOpens(), opensOfOneLoad) << files[i].Str();
        EXPECT_EQ(signalledWatch.TakeOpens(), 0);
    }
}

// A start whose file was taken has ended: a close that comes before the file is opened (here,
// while this thread was busy waiting) opens it instead, and the program goes on.
TEST_F(CommandLineStartTest, AFileTakenBeforeTheCloseOpensAndTheProgramGoesOn)
{
    const CString file = WriteFixture("taken.tqd");
    CChildProcess start(TESSARO_PROGRAM, {"Tessaro", file.Str()});
    ASSERT_TRUE(start.Started());
    ASSERT_TRUE(WaitFor([&] { return start.HasEnded(); }, 60000));
    EXPECT_EQ(start.GetExitCode(), 0);
    EXPECT_EQ(App().GetDocumentCount(), 0);
    MainFrame()->SendMessage(WM_CLOSE);
    ASSERT_NE(MainFrame(), nullptr);
    EXPECT_TRUE(WaitForDocumentCount(1));
    EXPECT_EQ(App().GetDocument(0)->GetPathName(), file);
    // Asked again, it ends.
    MainFrame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(GetMainWnd(), nullptr);
    RestartApplication();
}

// A start in a working folder that was removed cannot make its relative name absolute: handed
// over, the name would be taken in the running program's own folder, where a file of that name
// lies. It says so, ends with 1 and hands nothing over, whether a program runs or not: the next
// start's file is the first the program gets.
TEST_F(CommandLineStartTest, AStartFromARemovedWorkingFolderRefusesItsRelativeName)
{
    const CString same = WriteFixture("same.tqd");
    const CString later = WriteFixture("later.tqd");
    COpenWatch watch(same);
    ASSERT_TRUE(watch.IsWatching());
    const std::string errors = Work("start.err").Str();
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "a program runs" : "none runs");
        if (!running)
            ShutDownApplication();
        SChildSetUp setUp;
        setUp.folder = Work("gone").Str();
        setUp.folderRemoved = true;
        setUp.errorFile = errors;
        ASSERT_EQ(::mkdir(setUp.folder.c_str(), 0700), 0);
        CChildProcess start(TESSARO_PROGRAM, {"Tessaro", "same.tqd"}, setUp);
        ASSERT_TRUE(start.Started());
        ASSERT_TRUE(WaitFor([&] { return start.HasEnded(); }, 20000));
        EXPECT_EQ(start.GetExitCode(), 1);
        EXPECT_EQ(ReadFileBytes(errors), "Tessaro: cannot find the working folder for same.tqd\n");
        if (running) {
            HandOver(later);
            ASSERT_EQ(App().GetDocumentCount(), 1);
        } else {
            EXPECT_FALSE(CInstanceServer::IsServed(CInstanceServer::GetSocketPath()));
        }
        EXPECT_EQ(watch.TakeOpens(), 0);
    }
    RestartApplication();
}

// A relative TMPDIR is ignored by every use of the temporary folder, as by the runtime folder's
// rule: the files open (their text copies made in /tmp) and starts of one moment make one program.
TEST_F(CommandLineStartTest, WithARelativeTmpdirFilesOpenInOneProgram)
{
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    ShutDownApplication();
    const std::vector<CString> files = {WriteFixture("relative tmp first.tqd"), WriteFixture("relative tmp second.tqd")};
    ::setenv("TMPDIR", "tmp", 1);
    ExpectOneProgram(files, {}, opensOfOneLoad);
    ::setenv("TMPDIR", Environment().GetTempFolder().GetString(), 1);
    RestartApplication();
}

// A runtime folder whose socket path does not fit a socket address: each start says so on
// standard error and the private runtime-<user> of the temporary folder takes the socket, so
// starts of one moment make one program as ever.
TEST_F(CommandLineStartTest, ARuntimeFolderTooLongForASocketIsToldAndStartsMakeOneProgram)
{
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    ShutDownApplication();
    std::string folder = Environment().GetWorkFolder().Str() + "/run-";
    ASSERT_LT(folder.size(), 120u);
    folder.append(120 - folder.size(), 'x');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fallback = Environment().GetTempFolder().Str() + "/runtime-" + ::getpwuid(::getuid())->pw_name;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const std::string errors = Work("start.err").Str();
    ExpectOneProgram({WriteFixture("long first.tqd"), WriteFixture("long second.tqd")}, {}, opensOfOneLoad, errors);
    ::setenv("XDG_RUNTIME_DIR", Environment().GetRuntimeFolder().GetString(), 1);
    const std::string line = "Tessaro: the socket path " + folder + "/tessaro.sock is too long for a socket address: " +
                             fallback + "/tessaro.sock is used instead\n";
    for (int i = 0; i < 2; ++i) {
        const std::string said = ReadFileBytes(errors + std::to_string(i)).value_or("");
        const size_t at = said.find(line);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said;
    }
    RestartApplication();
}

// The program raises its soft descriptor limit to the hard one as it starts.
TEST_F(CommandLineStartTest, TheProgramRaisesItsDescriptorLimit)
{
    ASSERT_GT(StartOnTheSimulator(), 0);
    ShutDownApplication();
    SChildSetUp setUp;
    setUp.openFiles = 1024;
    setUp.openFilesMax = 2048;
    CChildProcess program(TESSARO_PROGRAM, {"Tessaro"}, setUp);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(CInstanceServer::GetSocketPath()) || program.HasEnded(); }, 60000));
    ASSERT_FALSE(program.HasEnded());
    const std::string limits = ReadFileBytes("/proc/" + std::to_string(program.GetPid()) + "/limits").value_or("");
    const size_t line = limits.find("Max open files");
    ASSERT_NE(line, std::string::npos) << limits;
    unsigned long soft = 0;
    unsigned long hard = 0;
    ASSERT_EQ(std::sscanf(limits.c_str() + line, "Max open files %lu %lu", &soft, &hard), 2);
    EXPECT_EQ(soft, 2048u);
    EXPECT_EQ(hard, 2048u);
    EndOnSigterm(program);
    RestartApplication();
}

// A flood of starts while the program asks whether it may end, its descriptor limit 1024 (as
// `ulimit -n 1024` sets it): 1,100 connections each send a path and hear "wait", held or let go
// as the program has room, and a real start that comes then waits too: it never runs as a program
// of its own, and the channel's thread stays idle meanwhile (its CPU time, whatever the machine's
// load). With Cancel the start's file opens in the program, and the start ends with 0.
TEST_F(CommandLineStartTest, AFloodOfStartsDuringTheClosingQuestionLeavesOneProgramAndAnIdleChannel)
{
    constexpr int kConnections = 1100;
    constexpr rlim_t kLimit = 1024;
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    const CString file = WriteFixture("after the flood.tqd");
    COpenWatch watch(file);
    ASSERT_TRUE(watch.IsWatching());
    ShutDownApplication();
    // This test holds the clients' ends of the connections.
    const CRaisedDescriptorLimit raised;
    ASSERT_GE(raised.GetLimit(), rlim_t(kConnections + 256)) << "the test needs more descriptors";

    int asking[2];
    int answer[2];
    ASSERT_EQ(::pipe2(asking, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program, elected and started up under the lower limit: a modified document, and
        // the close's question up until the test answers.
        const rlimit limit{kLimit, kLimit};
        int code = 2;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && !App().ForwardToRunningInstance() && App().StartUp(SW_HIDE)) {
            App().DiscardMessages();
            App().OnFileNew();
            App().GetDocument(0)->SetModifiedFlag(TRUE);
            CMessageBoxResponder box(IDCANCEL);
            box.SetWhileShownInLoop([&] {
                char byte = 'a';
                pollfd told{answer[0], POLLIN, 0};
                if (::write(asking[1], &byte, 1) == 1)
                    ::poll(&told, 1, 120000);
            });
            MainFrame()->SendMessage(WM_CLOSE);
            const bool opened = WaitForDocumentCount(2, 60000);
            code = opened && App().GetDocument(1)->GetPathName() == file ? 0 : 3;
            App().GetDocument(0)->SetModifiedFlag(FALSE);
        }
        App().ShutDown();
        ::_exit(code);
    }
    ::close(asking[1]);
    ::close(answer[0]);
    CChildProcess program(child);
    {
        pollfd p{asking[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 120000), 1) << "the question is up";
    }

    std::vector<int> clients;
    struct SClose
    {
        std::vector<int>& fds;
        ~SClose()
        {
            for (const int fd : fds)
                ::close(fd);
        }
    } closeClients{clients};
    for (int i = 0; i < kConnections; ++i) {
        const int fd = ConnectToSocket();
        ASSERT_GE(fd, 0) << i;
        clients.push_back(fd);
        const std::string path = "/data/flood " + std::to_string(i) + ".tqd";
        // One the program has no room for is told "wait" and let go as soon as it is taken,
        // which may come before its path: the send then finds the connection closed, and its
        // "wait" is heard below all the same.
        const ssize_t sent = ::send(fd, path.c_str(), path.size() + 1, MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(path.size() + 1)) {
            ASSERT_TRUE(sent < 0 && errno == EPIPE) << i << ": " << sent << ", " << std::strerror(errno);
        }
    }
    std::vector<char> answers(clients.size(), '\0');
    ASSERT_TRUE(WaitFor([&] {
        for (size_t i = 0; i < clients.size(); ++i) {
            char byte = 0;
            if (!answers[i] && ::recv(clients[i], &byte, 1, MSG_DONTWAIT) == 1)
                answers[i] = byte;
        }
        return std::count(answers.begin(), answers.end(), '\0') == 0;
    }, 60000));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), 'w'), kConnections);

    CChildProcess start(TESSARO_PROGRAM, {"Tessaro", file.Str()});
    ASSERT_TRUE(start.Started());
    const int64_t cpuBefore = GetThreadCpuMs(child, "instance-chan");
    ASSERT_GE(cpuBefore, 0);
    EXPECT_FALSE(WaitFor([&] { return start.HasEnded(); }, 5000)) << "the start waits";
    const int64_t cpu = GetThreadCpuMs(child, "instance-chan") - cpuBefore;
    EXPECT_LT(cpu, 500) << "ms of CPU in 5 s";
    EXPECT_EQ(watch.TakeOpens(), 0);

    // Cancel: the held clients are told "taken" and never confirm; the start hands its file over.
    const char cancel = 'c';
    ASSERT_EQ(::write(answer[1], &cancel, 1), 1);
    for (const int fd : clients)
        ::close(fd);
    clients.clear();
    ASSERT_TRUE(WaitFor([&] { return start.HasEnded(); }, 60000));
    EXPECT_EQ(start.GetExitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return program.HasEnded(); }, 60000));
    EXPECT_EQ(program.GetExitCode(), 0) << "the program opened the file";
    EXPECT_EQ(watch.TakeOpens(), opensOfOneLoad);
    ::close(asking[0]);
    ::close(answer[1]);
    RestartApplication();
}
// One user on two displays (the instrument's screen, and a remote session on another): a start
// on the second display is a program of its own there and shows its file, which the first
// display's program never gets; starts on the first display, its screen named or not, hand over
// to the program there as ever.
TEST_F(CommandLineStartTest, AStartHandsItsFileOnlyToTheProgramOfItsOwnDisplay)
{
    const int opensOfOneLoad = StartOnTheSimulator();
    ASSERT_GT(opensOfOneLoad, 0);
    ShutDownApplication();
    const CVirtualDisplay first;
    const CVirtualDisplay second;
    ASSERT_TRUE(first.IsRunning());
    ASSERT_TRUE(second.IsRunning());
    const CString firstFile = WriteFixture("first-display.tqd");
    const CString secondFile = WriteFixture("second-display.tqd");
    COpenWatch secondWatch(secondFile);
    ASSERT_TRUE(secondWatch.IsWatching());

    CChildProcess program(TESSARO_PROGRAM, {"Tessaro", firstFile.Str()}, OnDisplay(first.GetName() + ".0"));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(SocketOnDisplay(first.GetName())) || program.HasEnded(); },
                        60000));
    ASSERT_FALSE(program.HasEnded());
    EXPECT_TRUE(WaitFor([&] { return DisplayShows(first, "first-display"); }, 20000));

    CChildProcess other(TESSARO_PROGRAM, {"Tessaro", secondFile.Str()}, OnDisplay(second.GetName()));
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(SocketOnDisplay(second.GetName())) || other.HasEnded(); },
                        60000));
    EXPECT_TRUE(WaitFor([&] { return DisplayShows(second, "second-display") || other.HasEnded(); }, 20000));
    ASSERT_FALSE(other.HasEnded()) << "it handed its file over and ended with " << other.GetExitCode().value_or(-1);
    EXPECT_FALSE(DisplayShows(first, "second-display"));
    EXPECT_EQ(secondWatch.TakeOpens(), opensOfOneLoad) << "opened by one program";

    int round = 0;
    for (const std::string& display : {first.GetName(), first.GetName() + ".0"}) {
        SCOPED_TRACE(display);
        const std::string stem = "handed-over-" + std::to_string(++round);
        CChildProcess start(TESSARO_PROGRAM, {"Tessaro", WriteFixture((stem + ".tqd").c_str()).Str()}, OnDisplay(display));
        ASSERT_TRUE(start.Started());
        ASSERT_TRUE(WaitFor([&] { return start.HasEnded(); }, 60000));
        EXPECT_EQ(start.GetExitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return DisplayShows(first, stem); }, 20000));
        EXPECT_FALSE(DisplayShows(second, stem));
    }
    EndOnSigterm(program);
    EndOnSigterm(other);
    RestartApplication();
}

// Without XDG_RUNTIME_DIR, the program's own runtime folder (runtime-<user> in the temporary
// folder) is Qt's too: neither the program nor a start that hands its file over says anything on
// standard error, and with a relative TMPDIR no folder is made where that name leads (Qt's own
// choice follows it), nor at the root.
TEST_F(CommandLineStartTest, WithoutARuntimeFolderQtTakesTheProgramsOwnAndSaysNothing)
{
    ASSERT_GT(StartOnTheSimulator(), 0);
    ShutDownApplication();
    const CVirtualDisplay display;
    ASSERT_TRUE(display.IsRunning());
    const std::string user = ::getpwuid(::getuid())->pw_name;
    const std::string temp = Environment().GetTempFolder().Str();
    const std::string relativeTemp = Work("tmp").Str();
    ASSERT_EQ(::mkdir(relativeTemp.c_str(), 0700), 0);
    const std::string atRoot = "/runtime-" + user;
    const bool atRootBefore = ::access(atRoot.c_str(), F_OK) == 0;
    const struct
    {
        const char* name;
        std::string tmpdir;
        std::string runtime;
    } cases[] = {
        {"absolute TMPDIR", temp, temp + "/runtime-" + user},
        {"relative TMPDIR", "tmp", "/tmp/runtime-" + user},
    };
    const std::string said = Work("said").Str();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> environment = {"XDG_RUNTIME_DIR", "TMPDIR=" + c.tmpdir};
        SChildSetUp setUp = OnDisplay(display.GetName(), environment);
        setUp.errorFile = said + "-program";
        CChildProcess program(TESSARO_PROGRAM, {"Tessaro"}, setUp);
        ASSERT_TRUE(program.Started());
        const CString socket = SocketOnDisplay(display.GetName(), CString(c.runtime));
        ASSERT_TRUE(WaitFor([&] { return CInstanceServer::IsServed(socket) || program.HasEnded(); }, 60000));
        ASSERT_FALSE(program.HasEnded());
        setUp.errorFile = said + "-start";
        CChildProcess start(TESSARO_PROGRAM, {"Tessaro", WriteFixture("no runtime.tqd").Str()}, setUp);
        ASSERT_TRUE(start.Started());
        ASSERT_TRUE(WaitFor([&] { return start.HasEnded(); }, 60000));
        EXPECT_EQ(start.GetExitCode(), 0);
        EndOnSigterm(program);
        EXPECT_EQ(ReadFileBytes(said + "-program"), "");
        EXPECT_EQ(ReadFileBytes(said + "-start"), "");
        EXPECT_EQ(FolderEntries(relativeTemp), std::vector<std::string>{}) << relativeTemp;
        if (!atRootBefore) {
            EXPECT_NE(::access(atRoot.c_str(), F_OK), 0) << atRoot;
        }
    }
    RestartApplication();
}
} // namespace
