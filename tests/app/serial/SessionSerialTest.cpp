// The whole program over a serial line: started in-process with the simulator switched off and
// the first port on a pseudo-terminal, whose electronics identify a DFM head, finish every job
// and answer the first "DoFrame" with a frame of 'L' blocks. The line is real, so the test
// waits for the kernel and the port's threads (pumping, with a deadline) and lives apart from
// the manual-clock suite of the application.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/resources/CommandIds.h"
#include "comm/ST9Device.h"
#include "comm/SerialNotifyPort.h"
#include "comm/SerialTransport.h"
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/RegistrySettings.h"
#include "panels/ScanPanel.h"
#include "platform/InputSimulation.h"
#include "platform/ToolBar.h"
#include "platform/WinApp.h"
#include "tests/control/TipScanFixture.h"
#include "tests/support/PtyPair.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/FakeElectronics.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

namespace
{
using CAnswer = CFakeElectronics::CAnswer;

constexpr int kPoints = 64;
constexpr int kLines = 64;
constexpr int kMask = 7;    // error, Z and channel 2
constexpr long kCh2Gain = 2;
// What an exit in mid-frame puts on the line: three aborts.
constexpr const char* kExitAborts = "\x1B\x1B\x1B";

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The threads that carry the program's own name: the main thread and those started unnamed, as
// the serial port's are. The library's worker threads have names of their own and come and go
// as they please.
int CountUnnamedThreads()
{
    const std::string program = ReadFirstLine("/proc/self/comm");
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.' &&
                ReadFirstLine(std::string("/proc/self/task/") + entry->d_name + "/comm") == program)
                ++count;
        }
        closedir(dir);
    }
    return count;
}

// The samples of one line, per point error, Z and channel 2. Z reaches both overload ends (no
// correction for them) and channel 2 saturates under its gain near the ends of the line.
std::vector<SHORT> Samples(int line, int direction)
{
    std::vector<SHORT> values;
    for (int i = 0; i < kPoints; ++i) {
        values.push_back(static_cast<SHORT>(i * 1000 - 31000 + line * 17 + direction * 5));
        SHORT z = static_cast<SHORT>(((i * 131 + line * 29 + direction * 11) % 3000) - 1500);
        if (i == 0)
            z = -32767;
        else if (i == kPoints - 1)
            z = 32767;
        values.push_back(z);
        values.push_back(static_cast<SHORT>((i - kPoints / 2) * 300 + line));
    }
    return values;
}

class SessionSerialTest : public AppSession
{
protected:
    void SetUp() override
    {
        AppSession::SetUp();
        if (HasFatalFailure())
            return;
        m_pty = std::make_unique<CPtyPair>();
        ASSERT_TRUE(m_pty->IsOpen());
        m_fe = std::make_unique<CFakeElectronics>(*m_pty);
        m_fe->WatchPortOf([] {
            CMeassureSystem* system = App().GetMeassureSystem();
            return dynamic_cast<CST9Device*>(system ? system->GetDevice() : nullptr);
        });
        CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
        ASSERT_TRUE(settings.SetString("Application", "SimulateTarget", "0"));
        ASSERT_TRUE(settings.SetString("Serial", "Device1", m_pty->GetSlavePath().c_str()));
    }

    void TearDown() override
    {
        m_fe.reset();
        m_pty.reset();
        AppSession::TearDown();
    }

    // The program started on the line, a first frame taken whole and checked, the next one
    // running: the state an exit in mid-frame leaves from.
    void RunAFrame()
    {
        m_fe->On(109, CAnswer().Value(109, "10000000").Done())
            .On(93, CAnswer().Value(93, "7").Done())
            .On(CFakeElectronics::kAnyCode, CAnswer().Done());
        CAnswer frame;
        for (int line = -kLines / 2; line < kLines / 2; ++line) {
            for (int direction : {0, 1})
                frame.ScanLine(direction, line, kMask, kPoints, Samples(line, direction));
        }
        // The first frame comes whole; the next one runs until it is aborted.
        m_fe->Once(CTipScan::kCodeDoFrame, frame.Done());
        m_fe->On(CTipScan::kCodeDoFrame, CAnswer());
        m_fe->OnAbort(CAnswer().Done(), true);

        m_threadsBefore = CountUnnamedThreads();
        ASSERT_TRUE(Start({"Tessaro"}));
        m_fe->Advance(3000);
        ASSERT_TRUE(m_fe->RunUntil(IsReady));
        EXPECT_FALSE(App().IsSimulating());
        EXPECT_EQ(Pane(1), "Online");
        // The port's input and output threads.
        EXPECT_EQ(CountUnnamedThreads(), m_threadsBefore + 2);

        CTipScan* scan = Scan();
        ASSERT_NE(scan, nullptr);
        Set(App().GetFxNet()->FindBlock(CFxBlock::kFeedbackControl), CFeedbackControl::ParamFeedbackMode, CFxValue(0L));
        Set(scan, CTipScan::ParamAutoZMode, CFxValue(0L));
        Set(scan, CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
        Set(scan, CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kLines, 0)));
        Set(scan, CTipScan::ParamMeasureMask, CFxValue(3L));
        Set(scan, CTipScan::ParamSampleMask, CFxValue(static_cast<long>(kMask)));
        Set(scan, CTipScan::ParamCh2Gain, CFxValue(kCh2Gain));
        m_fe->Advance(500);

        ASSERT_TRUE(Command(Cmd::ScanPanel));
        auto* panel = dynamic_cast<CScanPanel*>(scan->GetPanel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->IsWindowVisible());
        ASSERT_TRUE(SimulateToolBarClick(&panel->GetToolBar(), CScanPanel::ID_START));
        // The first frame has ended when the next one is asked for.
        for (int i = 0; i < 100 && m_fe->CountCommands(CTipScan::kCodeDoFrame) < 2; ++i)
            m_fe->Advance(100);
        ASSERT_EQ(m_fe->CountCommands(CTipScan::kCodeDoFrame), 2);

        const CScanHeadCalibration* calibration = App().GetMeassureSystem()->GetCalibration();
        CDataSet* data = scan->GetDataSet();
        ASSERT_NE(data, nullptr);
        for (int line = -kLines / 2; line < kLines / 2; ++line) {
            for (int direction : {0, 1}) {
                SCOPED_TRACE("line " + std::to_string(line) + " direction " + std::to_string(direction));
                const STopographyRow expected = ExpectedRows(*scan, calibration, line, direction == 0,
                                                             Samples(line, direction), kMask);
                const int channel = data->FindChannel(direction == 0 ? "ForwardScan" : "BackwardScan");
                const WORD row = static_cast<WORD>(line + kLines / 2);
                for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
                    const CDataBuffer* buffer = data->GetBuffer(channel, frameIndex);
                    ASSERT_NE(buffer, nullptr) << "frame " << frameIndex;
                    ASSERT_EQ(std::vector<signed char>(buffer->GetLine(row), buffer->GetLine(row) + kPoints),
                              expected.rows[frameIndex])
                        << "frame " << frameIndex;
                }
            }
        }
        ASSERT_EQ(m_fe->CountAborts(), 0);
    }

    // The port of the running program's line; NULL when there is none.
    CSerialNotifyPort* Port() const
    {
        CMeassureSystem* system = App().GetMeassureSystem();
        const auto* link = dynamic_cast<CST9Device*>(system ? system->GetDevice() : nullptr);
        const auto* serial = link ? dynamic_cast<const CSerialTransport*>(link->GetSerialLayer()) : nullptr;
        return serial ? serial->GetPort() : nullptr;
    }

    // "E&xit" in mid-frame: the program ends, the port's threads are joined, the line is free;
    // what the port wrote has all been read. The close waits for the program's own message
    // loop. What the close's drain did is in close; beforePurge runs when it has ended.
    void Exit(Win32Port::SDrainReport& close, const std::function<void()>& beforePurge = {})
    {
        CSerialNotifyPort* port = Port();
        ASSERT_NE(port, nullptr);
        bool drained = false;
        port->SetDrainObserver([&](const Win32Port::SDrainReport& report) {
            close = report;
            drained = true;
            if (beforePurge)
                beforePurge();
        });
        ASSERT_TRUE(Command(Cmd::AppExit));
        EXPECT_EQ(App().Run(), 0);
        EXPECT_EQ(GetMainWnd(), nullptr);
        EXPECT_EQ(App().GetFxNet(), nullptr);
        App().ExitInstance();
        ASSERT_TRUE(drained);
        // A joined thread leaves the task list a moment after the join returned.
        EXPECT_TRUE(WaitFor([&] { return CountUnnamedThreads() == m_threadsBefore; }))
            << CountUnnamedThreads() - m_threadsBefore;
        ASSERT_TRUE(m_fe->RunUntil([this] { return CPtyPair::IsInputDrained(m_pty->GetMaster()); }));
    }

    // With the electronics' own probe gone, nothing holds the slave: the master sees a hang-up.
    void ExpectTheLineFree()
    {
        m_fe.reset();
        pollfd master{m_pty->GetMaster(), POLLIN, 0};
        ASSERT_EQ(poll(&master, 1, 0), 1);
        EXPECT_NE(master.revents & POLLHUP, 0);
    }

    CTipScan* Scan() const
    {
        CFxNet* net = App().GetFxNet();
        return net ? dynamic_cast<CTipScan*>(net->FindBlock(CFxBlock::kTipScan)) : nullptr;
    }
    void Set(CFxBlock* block, int id, const CFxValue& value) { block->SetValue(id, value); }

    std::unique_ptr<CPtyPair> m_pty;
    std::unique_ptr<CFakeElectronics> m_fe;
    int m_threadsBefore = 0;
};

// Exit in mid-frame sends three aborts, the last from the device link's own close right before
// the line closes: every one reaches the line before the port goes, and nothing comes after the
// last. Only a close whose drain ran its whole time and still found bytes queued purged them: the
// machine gave the port's output thread no turn meanwhile. That round is cut short, but what
// went before the purge came whole, and it ends on an abort.
TEST_F(SessionSerialTest, AFrameOverTheLineThenExitClosesIt)
{
    RunAFrame();
    if (HasFatalFailure())
        return;
    const size_t before = m_fe->GetReceivedBytes().size();
    Win32Port::SDrainReport close;
    Exit(close);
    if (HasFatalFailure())
        return;
    const std::string aborts = m_fe->GetReceivedBytes().substr(before);
    if (close.result != 0) {
        EXPECT_EQ(close.result, RS232::kTimeout);
        EXPECT_GE(close.waitedMs, CSerialTransport::kCloseDrainMs);
        EXPECT_GT(m_pty->GetOutputPurges(), 0);
        EXPECT_FALSE(aborts.empty());
        EXPECT_EQ(aborts, std::string(kExitAborts).substr(0, aborts.size()));
    } else {
        EXPECT_EQ(aborts, kExitAborts);
        EXPECT_EQ(m_fe->CountAborts(), 3);
    }
    ASSERT_FALSE(m_fe->GetReceived().empty());
    EXPECT_EQ(m_fe->GetReceived().back().kind, CFakeElectronics::SHostMessage::Abort);
    ExpectTheLineFree();
    RestartApplication();
}

// The purge on purpose: the port's output thread writes the first two aborts and then no more,
// so the close's drain runs its whole time and purges the third; the line holds the two whole
// and nothing after them.
TEST_F(SessionSerialTest, AnExitWhoseLastAbortCannotGoPurgesItAfterTheDrain)
{
    RunAFrame();
    if (HasFatalFailure())
        return;
    const size_t before = m_fe->GetReceivedBytes().size();
    CSerialNotifyPort* port = Port();
    ASSERT_NE(port, nullptr);
    port->LimitOutput(2);
    Win32Port::SDrainReport close;
    // The purge takes what the kernel has not handed to the far end yet: the two that went are
    // let arrive first, as on a quiet machine.
    bool arrived = false;
    Exit(close, [&] {
        const int master = m_pty->GetMaster();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!arrived && std::chrono::steady_clock::now() < deadline) {
            pollfd look{master, POLLIN, 0};
            poll(&look, 1, 0);
            int waiting = 0;
            arrived = port->GetTxPending() == 1 && ioctl(master, FIONREAD, &waiting) == 0 && waiting >= 2;
            if (!arrived)
                std::this_thread::yield();
        }
    });
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(arrived);
    EXPECT_EQ(close.result, RS232::kTimeout);
    EXPECT_GE(close.waitedMs, CSerialTransport::kCloseDrainMs);
    EXPECT_GT(m_pty->GetOutputPurges(), 0);
    EXPECT_EQ(m_fe->GetReceivedBytes().substr(before), std::string(kExitAborts, 2));
    ASSERT_FALSE(m_fe->GetReceived().empty());
    EXPECT_EQ(m_fe->GetReceived().back().kind, CFakeElectronics::SHostMessage::Abort);
    ExpectTheLineFree();
    RestartApplication();
}
} // namespace
