// Settings files from elsewhere, as an operator gets them from colleagues and old backups:
// panel sizes no window can have, files past the size limit, and memory that runs out while one
// loads. Each is refused with one message or loads within limits; the settings in force stay as
// they were where nothing was read, and the program goes on.
#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "control/MeassureSystem.h"
#include "control/ScanHeadCalibration.h"
#include "core/BaseWnd.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "panels/ErrorDlg.h"
#include "platform/ProfileStore.h"
#include "platform/SystemMetrics.h"
#include "tests/app/FailingNew.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/AppSession.h"
#include "views/ColorPalette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_TEST_ASAN 1
#endif
#endif

namespace
{
constexpr uint64_t kPastTheLimit = CProfileStore::kMaxFileBytes + 1;

// Room for 1 GiB more than the process holds now, so a panel size that slips through takes a
// failed allocation instead of the machine's memory. Not under AddressSanitizer, whose shadow
// is part of the address space from the start.
void LimitAddressSpace()
{
#ifndef TESSARO_TEST_ASAN
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            const rlim_t bytes = (std::strtoull(line.c_str() + 7, nullptr, 10) << 10) + (rlim_t{1} << 30);
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
    }
#endif
}

class SettingsFileLimitsTest : public AppSession
{
protected:
    void SetUp() override
    {
        AppSession::SetUp();
        ASSERT_TRUE(Start({"Tessaro"}));
        ASSERT_TRUE(RunUntil([] { return IsReady(); }, kStartMs, "ready"));
        if (CErrorDlg* error = App().GetErrorWindow())
            error->DestroyWindow();
    }

    CString Work(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
    static CPanel* ViewPanel(DWORD id) { return App().GetViewPanels()->FindPanel(id); }
};

// ---- Panel sizes ---------------------------------------------------------------------------

// A workspace that gives the Result and the Data Info panel a side beyond what a window may
// take: both come up 4096 by 4096, the largest a panel takes, and the program with them stays well below the
// memory that two surfaces of the stored size would take. Run in a child, whose peak the
// system counts.
class PanelSizeTest : public SettingsFileLimitsTest, public testing::WithParamInterface<int>
{
};

TEST_P(PanelSizeTest, StaysWithinTheLargestSideAndTheProgramGoesOn)
{
    const int side = GetParam();
    // A screen that holds the largest side, so that the limit is what holds the size.
    SetScreenSizeOverride(8192, 8192);
    const CString path = Work("sizes.tqw");
    std::string text = "[Workspace]\r\nViewPanels=ViewPanels\r\n[ViewPanels]\r\nPanelCount=2\r\n";
    text += "Panel0=" + std::to_string(CPanelManager::kResultPanel) + "\r\n";
    text += "Panel1=" + std::to_string(CPanelManager::kDataInfoPanel) + "\r\n";
    for (const DWORD id : {CPanelManager::kResultPanel, CPanelManager::kDataInfoPanel}) {
        text += "[Panel" + std::to_string(id == CPanelManager::kResultPanel ? 0 : 1) + "-" + std::to_string(id) + "]\r\n";
        text += "PanelShown=1\r\nPanelPos=0,0\r\n";
        text += "WindowWidth=" + std::to_string(side) + "\r\nWindowHeight=" + std::to_string(side) + "\r\n";
    }
    WriteFileBytes(path.GetString(), text);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LimitAddressSpace();
        int failed = 0;
        if (!App().LoadWorkspace(path, TRUE))
            failed |= 1;
        // Past the moment the program once fell at: every window painted and presented.
        RunFor(2000);
        for (const DWORD id : {CPanelManager::kResultPanel, CPanelManager::kDataInfoPanel}) {
            CPanel* panel = ViewPanel(id);
            const CSize size = panel ? GetWindowSize(panel) : CSize(0, 0);
            if (!panel || !panel->IsWindowVisible())
                failed |= 2;
            if (size != CSize(CPanel::kMaxStoredSide, CPanel::kMaxStoredSide))
                failed |= 4;
        }
        if (!App().ProcessPendingMessages() || MainFrame() == nullptr)
            failed |= 8;
        ::_exit(failed);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: load refused, 2: panel missing or hidden, "
                                         "4: not the largest side, 8: program gone";
#ifndef TESSARO_TEST_ASAN
    // The sanitizer's shadow and quarantine are no memory of the program's.
    EXPECT_LT(usage.ru_maxrss, 400L * 1024) << "peak in KiB";
#endif
}

INSTANTIATE_TEST_SUITE_P(Sides, PanelSizeTest, testing::Values(11585, 23170, 32767));

// Panels from a workspace made on a larger desktop: one whose place lies off every screen
// comes back onto the screen at its size, one larger than the screen is held to it.
TEST_F(SettingsFileLimitsTest, APanelOffTheScreenOrLargerThanItComesOntoIt)
{
    SetScreenSizeOverride(1600, 1200);
    const CString path = Work("elsewhere.tqw");
    std::string text = "[Workspace]\r\nViewPanels=ViewPanels\r\n[ViewPanels]\r\nPanelCount=2\r\n";
    text += "Panel0=" + std::to_string(CPanelManager::kResultPanel) + "\r\n";
    text += "Panel1=" + std::to_string(CPanelManager::kDataInfoPanel) + "\r\n";
    text += "[Panel0-" + std::to_string(CPanelManager::kResultPanel) + "]\r\nPanelShown=1\r\nPanelPos=-3000,100\r\n"
            "WindowWidth=300\r\nWindowHeight=200\r\n";
    text += "[Panel1-" + std::to_string(CPanelManager::kDataInfoPanel) + "]\r\nPanelShown=1\r\nPanelPos=2500,5000\r\n"
            "WindowWidth=4000\r\nWindowHeight=300\r\n";
    WriteFileBytes(path.GetString(), text);
    ASSERT_TRUE(App().LoadWorkspace(path, TRUE));
    const std::pair<DWORD, CRect> expected[] = {{CPanelManager::kResultPanel, CRect(0, 100, 300, 300)},
                                                {CPanelManager::kDataInfoPanel, CRect(0, 900, 1600, 1200)}};
    for (const auto& [id, place] : expected) {
        SCOPED_TRACE(id);
        CPanel* panel = ViewPanel(id);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->IsWindowVisible());
        CRect window;
        panel->GetWindowRect(&window);
        EXPECT_EQ(window, place);
    }
}

// ---- The four kinds of settings file -------------------------------------------------------

// One kind as the program reads it: a small file that changes what is in force, how the program
// loads it, and what is in force, as bytes to compare.
struct SKind
{
    const char* name;
    CString path;
    std::string text;
    std::string refusalPrefix;   // what the loader puts before the reader's own message
    std::function<void()> load;
    std::function<std::string()> inForce;
    // A refusal that the reader itself reports (after the prefix) leaves in force what was,
    // also one that did not fail reading the file.
    bool keptWhenReaderRefuses = false;
};

class SettingsKindsTest : public SettingsFileLimitsTest
{
protected:
    std::vector<SKind> Kinds()
    {
        const CString workspace = Work("small.tqw");
        const CString parameters = Work("small.tqs");
        const CString calibration = Work("small.tqh");
        const CString lut = Work("small.lut");
        const CString lutWorkspace = Work("lut.tqw");
        WriteFileBytes(lutWorkspace.GetString(),
                       "[Workspace]\r\nViewColors=VC\r\n[VC]\r\nPalMode=LUT\r\nPalLength=50\r\nPalLUT=" + lut.Str() + "\r\n");
        CRegistrySettings(TessaroApp::kCompany, TessaroApp::kProduct).SetString("Calibrations", "DFM", calibration);
        std::string calibrationText = ReadFileBytes((App().GetUserDataFolder() + "/uncal.tqh").GetString()).value_or("");
        const size_t axis = calibrationText.find("Z-Axis,um,10,0");
        EXPECT_NE(axis, std::string::npos);
        if (axis != std::string::npos)
            calibrationText.replace(axis, 14, "Z-Axis,um,6,0");

        // The program's settings of a kind as it writes them aside, with the current name, which
        // stays current.
        const auto writtenNow = [this](const char* file, bool workspace) {
            const CString name = workspace ? App().GetWorkspaceName() : App().GetParameterName();
            const CString now = Work(file);
            ::unlink(now.GetString());
            EXPECT_TRUE(workspace ? App().WriteWorkspace(now) : App().WriteParameters(now));
            if (workspace)
                App().SetWorkspaceName(name);
            else
                App().SetParameterName(name);
            return name.Str() + "\n" + ReadFileBytes(now.GetString()).value_or("");
        };
        const auto workspaceNow = [=] { return writtenNow("now.tqw", true); };
        const auto parametersNow = [=] { return writtenNow("now.tqs", false); };
        const auto calibrationNow = [this] {
            const CString now = Work("now.tqh");
            ::unlink(now.GetString());
            {
                CProfileSection profile{CStringValue(now)};
                EXPECT_TRUE(App().GetMeassureSystem()->GetCalibration()->Save(profile));
            }
            return ReadFileBytes(now.GetString()).value_or("");
        };
        const auto paletteNow = [] {
            const CPalette* palette = App().GetColorPalette()->GetPalette();
            std::vector<PALETTEENTRY> entries(palette->GetEntryCount());
            palette->GetPaletteEntries(0, static_cast<UINT>(entries.size()), entries.data());
            std::string bytes = std::to_string(App().GetColorPalette()->GetLength()) + ":";
            for (const PALETTEENTRY& e : entries)
                bytes += std::to_string(e.peRed) + "," + std::to_string(e.peGreen) + "," + std::to_string(e.peBlue) + ";";
            return bytes;
        };
        return {
            {"workspace", workspace,
             "[Workspace]\r\nViewPanels=VP\r\nViewColors=VC\r\n[VP]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\n"
             "PanelShown=1\r\nPanelPos=100,120\r\n[VC]\r\nPalMode=Color\r\nPalColor=200\r\n",
             "", [=] { App().LoadWorkspace(workspace, TRUE); }, workspaceNow},
            {"parameters", parameters,
             "[ScanConfig]\r\nFxNetwork=Net\r\n[Net]\r\nFxBlockCount=1\r\nFxBlock0=65796\r\n[FxBlock0-65796]\r\n"
             "IGain=L[5]*[]\r\nSetPoint=D[10]*[nN]\r\n",
             "", [=] { App().LoadParameters(parameters); }, parametersNow},
            {"calibration", calibration, calibrationText, "Load error:\n",
             [] { App().GetMeassureSystem()->LoadCalibration(); }, calibrationNow},
            {"lookup table", lut,
             "[ColorLUT]\r\nVersion=1\r\nLUTType=RGB\r\nLUTEntries=3\r\nLUT0=255,0,0\r\nLUT1=0,255,0\r\nLUT2=0,0,255\r\n",
             "Load ColorPalette Error: ", [=] { App().LoadWorkspace(lutWorkspace, TRUE); }, paletteNow, true},
        };
    }

    // The messages the load shows: in message boxes, or as the calibration's error notice.
    // failAt: the allocation of the load that fails (CFailingNew); failed: whether it came.
    static std::vector<CString> Messages(const SKind& kind, size_t failAt = SIZE_MAX, bool* failed = nullptr)
    {
        std::vector<CString> texts;
        CMessageBoxResponder boxes;
        CDataEventRecorder notices(*App().GetMeassureSystem());
        notices.action = [&](CEventInfo* info) {
            if (info->GetId() == CMeassureSystem::NotifyCalibrationError.kId)
                texts.push_back(*info->As(CMeassureSystem::NotifyCalibrationError));
        };
        texts.reserve(4);
        {
            const CFailingNew failing(failAt, CFailingNew::kOwnCode);
            kind.load();
            if (failed)
                *failed = failing.HasFailed();
        }
        for (const CMessageBoxResponder::SRecord& box : boxes.GetRecords())
            texts.push_back(box.text);
        return texts;
    }
};

// A file one byte past 64 MiB (a hole after a head that would load): refused by its size with
// the one message, nothing of it read, what was in force before still in force.
TEST_F(SettingsKindsTest, AFilePastTheLimitIsRefusedUnread)
{
    for (const SKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string before = kind.inForce();
        WriteFileBytes(kind.path.GetString(), kind.text);
        ASSERT_EQ(::truncate(kind.path.GetString(), static_cast<off_t>(kPastTheLimit)), 0);
        EXPECT_EQ(Messages(kind), std::vector<CString>{kind.refusalPrefix + "File larger than 64 MiB - " + kind.path});
        EXPECT_EQ(kind.inForce(), before);
        // Its head alone loads, and changes what is in force.
        WriteFileBytes(kind.path.GetString(), kind.text);
        EXPECT_EQ(Messages(kind), std::vector<CString>{});
        EXPECT_NE(kind.inForce(), before);
    }
}

// Memory that runs out at any one allocation of a load: the load ends with one message or, where
// the reader can do without, loads without one. A failure while the file is read leaves what
// was in force; the program goes on and loads the file in full afterwards.
TEST_F(SettingsKindsTest, AnAllocationFailingAnywhereInALoadShowsOneMessage)
{
    for (const SKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        WriteFileBytes(kind.path.GetString(), kind.text);
        const std::string before = kind.inForce();
        size_t reading = 0;
        {
            const CFailingNew counting(SIZE_MAX, CFailingNew::kOwnCode);
            const CProfileSection profile{CStringValue(kind.path)};
            reading = counting.GetCount();
        }
        ASSERT_GT(reading, 0u);
        constexpr size_t kMostAllocations = 100000;
        bool toldOfMemory = false;
        size_t n = 0;
        for (; n < kMostAllocations; ++n) {
            SCOPED_TRACE(n);
            bool failed = false;
            const std::vector<CString> texts = Messages(kind, n, &failed);
            if (!failed) {
                EXPECT_EQ(texts, std::vector<CString>{});
                break;
            }
            ASSERT_LE(texts.size(), 1u);
            // Whatever a load got to, the palette's length is its number of entries.
            ASSERT_EQ(App().GetColorPalette()->GetLength(), App().GetColorPalette()->GetPalette()->GetEntryCount());
            if (texts.empty())
                continue;
            toldOfMemory = toldOfMemory || texts[0] == kind.refusalPrefix + "Not enough memory to load - " + kind.path;
            const bool byReader = kind.keptWhenReaderRefuses && texts[0].Find(kind.refusalPrefix.c_str()) == 0;
            if (n < reading || byReader) {
                ASSERT_EQ(kind.inForce(), before);
            }
        }
        EXPECT_LT(n, kMostAllocations);
        EXPECT_TRUE(toldOfMemory);
        EXPECT_EQ(Messages(kind), std::vector<CString>{});
        EXPECT_NE(kind.inForce(), before);
        EXPECT_TRUE(App().ProcessPendingMessages());
    }
}
// Memory that runs out while the profile reads its file: the profile says so and holds no text
// (and takes no writes, which would lose the file), instead of throwing.
TEST_F(SettingsFileLimitsTest, TheProfileReportsMemoryRunningOutWhileItReadsAsAFailedRead)
{
    const CString path = Work("read.tqw");
    WriteFileBytes(path.GetString(), "[S]\r\nA=1\r\n");
    bool reported = false;
    for (size_t n = 0; n < 1000 && !reported; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<CProfileSection> profile;
        try {
            const CFailingNew failing(n);
            profile = std::make_unique<CProfileSection>(CStringValue(path));
        }
        catch (const std::bad_alloc&) {
            continue;   // outside the read: the handle itself could not be made
        }
        if (profile->GetLoadError().GetLength() == 0) {
            profile->SetSection("S");
            EXPECT_EQ(profile->GetValue("A"), "1");
            continue;
        }
        reported = true;
        EXPECT_EQ(profile->GetLoadError(), CProfileSection::NoMemoryText(path));
        profile->SetSection("S");
        EXPECT_EQ(profile->GetValue("A", "none"), "none");
        EXPECT_FALSE(profile->SetValue("B", "2"));
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(ReadFileBytes(path.GetString()), "[S]\r\nA=1\r\n");
}
} // namespace
