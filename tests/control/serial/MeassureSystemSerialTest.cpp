// The start-up over a serial line: the electronics played on a pseudo-terminal, firmware
// download, fall-back to the simulator and a switch onto the line of a running system.
#include "tests/control/MeassureSystemFixture.h"

#include "app/MainFrame.h"
#include "app/resources/CommandIds.h"
#include "comm/ST9Device.h"
#include "platform/Clock.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PtyPair.h"
#include "tests/support/app/FakeElectronics.h"

using namespace msys;

namespace
{
using CAnswer = CFakeElectronics::CAnswer;

// The download tests expect each of these lines to reach the loader unchanged as the text of a 47
// command. The lengths matter too, because progress is worked out from them: 43, 43 and 19
// characters without line ends.
const std::string kLine1 = ":10000000000102030405060708090A0B0C0D0E0F78";
const std::string kLine2 = ":10001000101112131415161718191A1B1C1D1E1F68";
const std::string kLine3 = ":0400200020212223FE";

// Runs the measuring system against fake electronics at the other end of a pseudo-terminal. The
// electronics hold a reference to the terminal, so they must be destroyed before it, both here and
// in NewLine().
class MeassureSystemSerialTest : public CMeassureSystemFixture
{
protected:
    bool UseRecordingLink() const override { return false; }

    void SetUp() override
    {
        CMeassureSystemFixture::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        NewLine();
        m_system->SetFirmwarePath(Cwd("fw.hex"));
    }

    // A fresh pseudo-terminal with new electronics on it, named as the first port's device.
    void NewLine()
    {
        // The old electronics go first, because the assignment below destroys the terminal they
        // were built on.
        m_fe.reset();
        m_pty = std::make_unique<CPtyPair>();
        m_fe = std::make_unique<CFakeElectronics>(*m_pty);
        // The device is looked up afresh at every call, so a switch between simulator and line is
        // followed. The cast gives null while the device is not a CST9Device.
        m_fe->WatchPortOf([this] { return dynamic_cast<CST9Device*>(m_system ? m_system->GetDevice() : nullptr); });
        ASSERT_TRUE(Registry().SetString("Serial", "Device1", m_pty->GetSlavePath().c_str()));
    }

    void TearDown() override
    {
        // The engine goes down first, while the line it may still be using exists, then the
        // electronics and last the terminal.
        Detach();
        TearDownEngine();
        m_fe.reset();
        m_pty.reset();
        CMeassureSystemFixture::TearDown();
    }

    // The application: serial number 1 and the head type given; '>' to everything.
    void Application(const std::string& headType)
    {
        m_fe->On(109, CAnswer().Value(109, "10000000").Done())
            .On(93, CAnswer().Value(93, headType).Done())
            .On(CFakeElectronics::kAnyCode, CAnswer().Done());
    }

    // The loader asks for its firmware at the first packet and acknowledges every later one.
    void Loader()
    {
        m_fe->SetMode(CFakeElectronics::Loader);
        // These answers belong to the Loader mode, so they can stand beside those of
        // Application(), which answer once the firmware runs.
        m_fe->Once(CFakeElectronics::kAnyCode, CAnswer().FirmwareRequest().Done(), CFakeElectronics::Loader);
        m_fe->On(CFakeElectronics::kAnyCode, CAnswer().Done(), CFakeElectronics::Loader);
    }

    void StartOnTheLine()
    {
        // Despite the name, 1 selects the serial line and 0 the simulator. It is set before
        // Start() so that the start-up itself goes over the line.
        m_system->SetSimulation(1);
        Start();
        m_fe->Advance(3000);
    }

    // The host's commands as "<code>:<text>".
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const CFakeElectronics::SHostMessage& message : m_fe->GetReceived()) {
            // Other kinds of message, such as aborts, are left out. A command without text keeps
            // its colon, as in "109:".
            if (message.kind == CFakeElectronics::SHostMessage::Command)
                sent.push_back(std::to_string(message.code) + ":" + message.text);
        }
        return sent;
    }

    std::unique_ptr<CPtyPair> m_pty;
    std::unique_ptr<CFakeElectronics> m_fe;
};

TEST_F(MeassureSystemSerialTest, FirmwareDownloadThenStartUpOnTheLine)
{
    const std::string file = Lines({kLine1, kLine2, kLine3, ":00000001FF"});
    WriteFileBytes("fw.hex", file);
    Loader();
    Application("6");
    StartOnTheLine();

    // The first 109 and 93 meet the loader. An empty 47 opens the download, one 47 follows per
    // data line, and 46 closes it; then the start-up begins again from 109, this time with the
    // application answering.
    EXPECT_TRUE(InOrder(Sent(), {"109:", "93:", "47:", "47:" + kLine1, "47:" + kLine2, "47:" + kLine3, "46:",
                                 "109:", "93:", "88:0", "60:3277", "111:7", "134:4095", "45:0", "109:"}));
    EXPECT_EQ(Sent().back(), "109:");
    // The + 2 counts the line end. With two characters per line end the file has 124 bytes, so the
    // first line gives 45 * 100 / 124 = 36 percent.
    EXPECT_TRUE(InOrder(m_log, {"N1008", "N1009(" + std::to_string((kLine1.size() + 2) * 100 / file.size()) + ")", "N1010", "N1006", "N1007"}));
    EXPECT_EQ(CountOf(m_log, "N1010"), 1u);
    // One progress notice for each of the three data lines; the closing ":00000001FF" brings none.
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(), [](const std::string& l) { return l.rfind("N1009(", 0) == 0; }),
              3);
    EXPECT_EQ(GetLong(CMeassureSystem::ParamTargetSerialNr), 1);
    EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 6);
    EXPECT_FALSE(App().IsSimulating());
}

TEST_F(MeassureSystemSerialTest, FailedDownloadsFallBackToTheSimulatorAndStillGetReady)
{
    struct SCase
    {
        const char* name;
        std::string file;   // empty: none
        const char* reason;
    };
    const SCase cases[] = {
        {"no firmware file", "", nullptr},
        {"second line without ':'", Lines({kLine1, "10001000", ":00000001FF"}), "Missing ':'"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        // Set again because SetUp() gave the path to the system that Rebuild() has just replaced.
        m_system->SetFirmwarePath(Cwd("fw.hex"));
        // Without this, a file left in the directory would turn the case without firmware into
        // another one.
        std::remove("fw.hex");
        if (!c.file.empty())
            WriteFileBytes("fw.hex", c.file);
        NewLine();
        Loader();
        Application("6");
        m_log.clear();

        // Has to exist before the start, since the failed download brings up its message box
        // during StartOnTheLine().
        CMessageBoxResponder boxes;
        StartOnTheLine();
        ASSERT_EQ(boxes.GetCount(), 1);
        EXPECT_EQ(boxes.GetRecords()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        const CString path = Cwd("fw.hex");
        EXPECT_EQ(boxes.GetRecords()[0].text, c.reason ? "Readerror in file: " + path + ".\n" + c.reason
                                                       : "Error! Could not open file:\n" + path);
        if (c.reason) {
            EXPECT_TRUE(InOrder(Sent(), {"109:", "93:", "47:", "47:" + kLine1}));
        }
        EXPECT_TRUE(InOrder(m_log, {"N1008", "N1010", "N1011(0)", "N1006", "N1007"}));
        EXPECT_EQ(m_system->GetSimulation(), 0);
        // The electronics would have reported 6, so 7 shows that the head type came from the
        // simulator.
        EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 7);
    }
}

TEST_F(MeassureSystemSerialTest, RunningSystemSwitchedOntoTheLine)
{
    struct SCase
    {
        const char* headType;
        bool reloaded;
    };
    for (const SCase c : {SCase{"4", true}, SCase{"9", false}}) {
        SCOPED_TRACE(c.headType);
        Rebuild();
        NewLine();
        Application(c.headType);
        Start();
        // No line has been selected yet, so this start-up of 1000 ms runs on the simulator, whose
        // head type is 7.
        for (int i = 0; i < 100; ++i)
            AdvanceClock(10);
        ASSERT_EQ(GetLong(CMeassureSystem::ParamHeadType), 7);
        // The simulator's own start-up must not count, or the check for no "N1006" below could not
        // hold.
        m_log.clear();

        m_system->SetSimulation(1);
        m_fe->Advance(2000);
        EXPECT_TRUE(InOrder(m_log, {"N1011(1)"}));
        if (c.reloaded) {
            EXPECT_TRUE(InOrder(m_log, {"N1011(1)", "N1006", "N1007"}));
            EXPECT_EQ(m_system->GetSystemName(), "AFM");
            EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 4);
        } else {
            // Head type 9 is refused: the switch is announced, but no reload follows and the
            // parameter keeps the simulator's 7.
            EXPECT_TRUE(InOrder(m_log, {"N1011(1)", "N1014(7) head=9"}));
            EXPECT_EQ(CountOf(m_log, "N1006"), 0u);
            EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), 7);
        }
    }
}
TEST_F(MeassureSystemSerialTest, SimulateCommandSwitchesOntoTheLineAndBack)
{
    Application("6");
    Start();
    for (int i = 0; i < 100; ++i)
        AdvanceClock(10);
    ASSERT_TRUE(App().IsSimulating());
    CDataEventRecorder events(App());
    const auto pane = [] { return MainFrame()->GetStatusBarControl().GetPaneText(1); };
    struct SStep
    {
        const char* pane;
        intptr_t simulating;
        LONG headType;      // the electronics' on the line, the simulator's else
    };
    // The same command is sent in both steps, so the second depends on the state the first one
    // left.
    for (const SStep step : {SStep{"Online", 0, 6}, SStep{"Simulation", 1, 7}}) {
        SCOPED_TRACE(step.pane);
        events.ids.clear();
        events.params.clear();
        MainFrame()->SendMessage(WM_COMMAND, Cmd::Simulate, 0);
        m_fe->Advance(2000);
        EXPECT_EQ(App().IsSimulating(), step.simulating);
        EXPECT_EQ(pane(), step.pane);
        // Every switch notice tells the new state.
        ASSERT_FALSE(events.ids.empty());
        for (size_t i = 0; i < events.ids.size(); ++i) {
            if (events.ids[i] == TessaroApp::kSimulationSwitched) {
                EXPECT_EQ(events.params[i], step.simulating) << i;
            }
        }
        // The loop above would also pass if no switch notice had come at all.
        EXPECT_NE(std::find(events.ids.begin(), events.ids.end(), TessaroApp::kSimulationSwitched), events.ids.end());
        EXPECT_EQ(GetLong(CMeassureSystem::ParamHeadType), step.headType);
    }
}
} // namespace
