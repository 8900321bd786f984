/*
 * Builds a test environment in which the engine's blocks talk to the simulated electronics, and
 * gives tests ways to observe it. SetUp writes registry values and files, has the application read
 * its settings, and on request goes on to StartReady, which finds the link and simulator once the
 * network runs. What the program wrote to the device is then read from the trace window's lines.
 */
#include "tests/support/app/SimulatorFixture.h"

#include "app/EventTraceDlg.h"
#include "app/TessaroApp.h"
#include "comm/ST9Device.h"
#include "comm/TargetSimulator.h"
#include "control/FeedbackControl.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "control/Spectroscopy.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"
#include "tests/support/FileBytes.h"
#include "tests/support/VirtualTime.h"

#include <algorithm>

void CSimulatorFixture::SetUp()
{
    CEngineFixture::SetUp();
    // A fatal assertion in the base's SetUp returns only from that function, so the failure has to
    // be checked here; the same holds after Bind.
    if (HasFatalFailure())
        return;
    CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
    settings.SetInt("Application", "Tracing", 1);
    Bind();
    ASSERT_FALSE(HasFatalFailure());

    // Before a file is loaded MeassureSystem's calibration names no head type, and a file
    // without one is refused: its copy is saved as the DFM head's.
    CScanHeadCalibration calibration(*system->GetCalibration());
    // Works on the copy, before saving: a derived fixture's changes reach the file but not
    // MeassureSystem's own calibration.
    PrepareCalibration(calibration);
    const CString path = GetAbsolutePath(CalibrationFileName());
    {
        CProfileSection profile{path};
        ASSERT_TRUE(calibration.Save(profile));
        profile.SetSection("MicroscopeCalibration");
        // Written after Save, so the head type stands whatever the calibration itself stored.
        profile.SetValue("HeadTyp", "DFM");
    }
    settings.SetString("Calibrations", "DFM", path);
    WriteFileBytes("Default_DFM.tqs", DefaultParameterFile());
    // Comes after the registry entries and both files are written, so that they are in place when
    // the settings are read.
    App().ReadSettings();
    const SLocalTime fixed{7, 3, 2026, 14, 5, 9};
    SetFixedLocalTime(&fixed);
    ClearTrace();
    if (StartsReady()) {
        StartReady();
        // Drops the start-up's own lines, so a test reading from index 0 sees only what it caused.
        ClearTrace();
    }
}

void CSimulatorFixture::TearDown()
{
    CEngineFixture::TearDown();
    // The blocks belong to the engine that the base has just torn down, so no pointer to them is
    // kept.
    system = nullptr;
    approach = nullptr;
    feedback = nullptr;
    scan = nullptr;
    spectroscopy = nullptr;
    link = nullptr;
    simulator = nullptr;
    SetFixedLocalTime(nullptr);
}

std::string CSimulatorFixture::DefaultParameterFile() const
{
    std::string text;
    // Number and index form the section name: FxBlock3=65794 goes with [FxBlock3-65794]. Keep
    // these names and FxBlockCount in step when changing the list.
    for (const char* line : {"[ScanConfig]", "FxNetwork=StandartFxNet", "[StandartFxNet]", "FxBlockCount=5",
                             "FxBlock0=65797", "FxBlock1=65793", "FxBlock2=65796", "FxBlock3=65794", "FxBlock4=65798",
                             "[FxBlock0-65797]", "[FxBlock1-65793]", "[FxBlock2-65796]", "[FxBlock3-65794]",
                             "Datapoints=V[64,64,0]*[,,]", "[FxBlock4-65798]"})
        text += std::string(line) + "\r\n";
    return text;
}

void CSimulatorFixture::Bind()
{
    system = dynamic_cast<CMeassureSystem*>(Block(CFxBlock::kMeassureSystem));
    approach = dynamic_cast<CTipApproach*>(Block(CFxBlock::kTipApproach));
    feedback = dynamic_cast<CFeedbackControl*>(Block(CFxBlock::kFeedbackControl));
    scan = dynamic_cast<CTipScan*>(Block(CFxBlock::kTipScan));
    spectroscopy = dynamic_cast<CSpectroscopy*>(Block(CFxBlock::kSpectroscopy));
    // After a rebuild the old link and simulator no longer count; StartReady looks them up again.
    link = nullptr;
    simulator = nullptr;
    // A missing block and one of another type both give null from the cast, and this one check
    // catches either.
    ASSERT_TRUE(system && approach && feedback && scan && spectroscopy);
}

void CSimulatorFixture::StartReady()
{
    Net()->StartAll();
    // Readiness alone is not enough, as jobs may still be queued; both must hold within 30000 ms,
    // or the trace is printed with the failure.
    ASSERT_TRUE(RunUntil([this] { return Net()->IsReady() && Idle(); }, 30000)) << TraceDump();
    link = dynamic_cast<CST9Device*>(system->GetDevice());
    ASSERT_NE(link, nullptr);
    simulator = dynamic_cast<const CTargetSimulator*>(link->GetSimulatorLayer());
    ASSERT_NE(simulator, nullptr);
}

bool CSimulatorFixture::Idle() const
{
    // Looks the device up itself because StartReady calls this before `link` is set. No system or
    // no device counts as not idle.
    auto* device = dynamic_cast<CST9Device*>(system ? system->GetDevice() : nullptr);
    return device && device->IsIdle() && device->GetQueuedCount() == 0;
}

std::vector<std::string> CSimulatorFixture::DeviceWrites(size_t from) const
{
    std::vector<std::string> writes;
    const auto& lines = App().GetTraceWindow()->GetLines();
    // To see one action's writes, take TraceCount() before it and pass that as `from`; a start
    // beyond the end gives an empty list.
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string text = lines[i].text.GetString();
        if (text.rfind("Cmd : ", 0) == 0 || text.rfind("Attr: ", 0) == 0)
            writes.push_back(text);
    }
    return writes;
}

bool CSimulatorFixture::Wrote(const std::string& line, size_t from) const
{
    const std::vector<std::string> writes = DeviceWrites(from);
    return std::find(writes.begin(), writes.end(), line) != writes.end();
}

CVector3 CSimulatorFixture::Vector(CFxBlock* block, int id)
{
    CFxValue value(0L);
    CVector3 v;
    return block->GetValue(value, id).GetVector(v);
}

LONG CSimulatorFixture::Long(CFxBlock* block, int id)
{
    CFxValue value(0L);
    return block->GetValue(value, id).GetLong();
}

void CSimulatorFixture::ClearTrace()
{
    // Only clearing tolerates a missing trace window; counting, dumping and DeviceWrites need it
    // to exist.
    if (CEventTraceDlg* trace = App().GetTraceWindow())
        trace->Clear();
}

size_t CSimulatorFixture::TraceCount() const
{
    return App().GetTraceWindow()->GetLines().size();
}

std::string CSimulatorFixture::TraceDump() const
{
    std::string all;
    for (const auto& line : App().GetTraceWindow()->GetLines())
        all += std::string("  ") + line.text.GetString() + "\n";
    return all;
}

LONG CSimulatorFixture::Register(BYTE code) const
{
    // Gives 0 until StartReady has found the simulator, so a 0 read earlier says nothing about the
    // register.
    return simulator ? simulator->GetModel().GetRegisters().Get(code) : 0;
}
