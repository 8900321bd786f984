// The panel manager: registration, the workspace sections it writes as exact bytes, and how it
// restores shown state and positions, refuses newer sections and collects panel errors.
#include "core/PanelManager.h"

#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/Screens.h"
#include "platform/SystemMetrics.h"
#include "tests/core/TestPanel.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/TessaroTest.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kFile = "panels.tqw";

class PanelManagerTest : public PanelFrameTest
{
protected:
    // A panel of that id in the manager, hidden, its corner at (x, y).
    CTestPanel* Add(CPanelManager& manager, DWORD id, int x = 0, int y = 0)
    {
        CTestPanel* panel = new CTestPanel(&manager, id);
        CRect rect;
        panel->GetWindowRect(&rect);
        panel->MoveWindow(x, y, rect.Width(), rect.Height());
        return panel;
    }

    static CPoint Corner(CWnd* wnd)
    {
        CRect rect;
        wnd->GetWindowRect(&rect);
        return rect.TopLeft();
    }

    // Reads the file as a workspace would be read.
    BOOL Read(CPanelManager& manager, const std::string& bytes, BOOL showPanels = TRUE)
    {
        WriteFileBytes(kFile, bytes);
        CProfileSection profile(CStringValue{kFile});
        return manager.ReadIni(&profile, "S", showPanels);
    }

    CPanelManager m_manager;
};

TEST_F(PanelManagerTest, WritesEachManagerInReverseRegistrationOrderAsExactBytes)
{
    for (DWORD id : {1u, 2u, 3u, 4u, 6u}) {
        CTestPanel* panel = Add(m_manager, id, static_cast<int>(10 * id), static_cast<int>(20 * id));
        panel->ownValue.Format("v%u", static_cast<unsigned>(id));
        if (id == 2 || id == 6)
            panel->Show();
    }
    CPanelManager blocks;
    for (DWORD id : {0x10101u, 0x10102u, 0x10104u, 0x10106u})
        Add(blocks, id, 5, 7)->ownValue = "b";
    {
        CProfileSection profile(CStringValue{kFile});
        EXPECT_TRUE(m_manager.WriteIni(&profile, "ViewPanels"));
        EXPECT_TRUE(blocks.WriteIni(&profile, "FxPanels"));
    }
    EXPECT_EQ(ReadFileBytes(kFile),
              "[ViewPanels]\r\nPanelCount=5\r\nPanel0=6\r\nPanel1=4\r\nPanel2=3\r\nPanel3=2\r\nPanel4=1\r\n"
              "[Panel0-6]\r\nPanelShown=1\r\nPanelPos=60,120\r\nFake=v6\r\n"
              "[Panel1-4]\r\nPanelShown=0\r\nPanelPos=40,80\r\nFake=v4\r\n"
              "[Panel2-3]\r\nPanelShown=0\r\nPanelPos=30,60\r\nFake=v3\r\n"
              "[Panel3-2]\r\nPanelShown=1\r\nPanelPos=20,40\r\nFake=v2\r\n"
              "[Panel4-1]\r\nPanelShown=0\r\nPanelPos=10,20\r\nFake=v1\r\n"
              "[FxPanels]\r\nPanelCount=4\r\nPanel0=65798\r\nPanel1=65796\r\nPanel2=65794\r\nPanel3=65793\r\n"
              "[Panel0-65798]\r\nPanelShown=0\r\nPanelPos=5,7\r\nFake=b\r\n"
              "[Panel1-65796]\r\nPanelShown=0\r\nPanelPos=5,7\r\nFake=b\r\n"
              "[Panel2-65794]\r\nPanelShown=0\r\nPanelPos=5,7\r\nFake=b\r\n"
              "[Panel3-65793]\r\nPanelShown=0\r\nPanelPos=5,7\r\nFake=b\r\n");

    // An empty manager writes its count only.
    CPanelManager empty;
    {
        CProfileSection profile(CStringValue{"empty.tqw"});
        EXPECT_TRUE(empty.WriteIni(&profile, "S"));
    }
    EXPECT_EQ(ReadFileBytes("empty.tqw"), "[S]\r\nPanelCount=0\r\n");
}

TEST_F(PanelManagerTest, PullsPositionsWhollyOffTheScreenBackOntoIt)
{
    SetScreenSizeOverride(1024, 768);
    CTestPanel* panel = Add(m_manager, 1, 100, 100);
    CRect window;
    panel->GetWindowRect(&window);
    // The corner of a panel at the screen's right or bottom edge.
    const int right = 1024 - window.Width();
    const int bottom = 768 - window.Height();
    struct
    {
        const char* stored;
        CPoint expected;
    } const cases[] = {
        {"-500,20", {0, 20}},
        {"1000,700", {1000, 700}},          // the title bar partly on the screen: kept
        {"2000,2000", {right, bottom}},     // off every screen: wholly back on the nearest
        {"-49,-49", {0, 0}},                // the title bar above the screen
        {"20,-50", {20, 0}},
        {"99999999999,5", {right, 5}},      // saturated, not overflowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_TRUE(Read(m_manager, std::string("[S]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nPanelPos=") + c.stored +
                                        "\r\n"));
        EXPECT_EQ(Corner(panel), c.expected);
    }
    // Without a position the panel stays where it is.
    EXPECT_TRUE(Read(m_manager, "[S]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nPanelShown=0\r\n"));
    EXPECT_EQ(Corner(panel), CPoint(right, 5));
    // On a second screen a panel keeps its place; off both it goes onto the nearer one.
    SetScreenAreasOverride({CRect(0, 0, 1024, 768), CRect(1024, 0, 2304, 1024)});
    for (const auto& [stored, expected] : {std::pair{"1500,900", CPoint(1500, 900)},
                                           std::pair{"5000,-300", CPoint(2304 - window.Width(), 0)}}) {
        SCOPED_TRACE(stored);
        EXPECT_TRUE(Read(m_manager, std::string("[S]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nPanelPos=") + stored +
                                        "\r\n"));
        EXPECT_EQ(Corner(panel), expected);
    }
}

// A panel sized smaller than a window can be is held to the desktop's minimum with a client
// area; a stored place off the screen brings it wholly onto it at that size, and the corner
// written back is the one it shows at.
TEST_F(PanelManagerTest, APanelTooSmallToShowIsHeldToTheMinimumAndPlacedAtThatSize)
{
    SetScreenSizeOverride(1024, 768);
    const CPoint screenCorner(1024, 768);
    const CSize minimum(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    CTestPanel* panel = Add(m_manager, 1, 100, 100);
    CRect frameAlone;
    ASSERT_TRUE(AdjustWindowRectEx(&frameAlone, panel->GetStyle(), FALSE, panel->GetExStyle()));
    for (const CSize& size : {CSize(0, 0), CSize(1, 1), CSize(20, 20), CSize(100, 40), frameAlone.Size()}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        panel->MoveWindow(100, 100, size.cx, size.cy);
        EXPECT_TRUE(Read(m_manager, "[S]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nPanelShown=1\r\nPanelPos=2000,2000\r\n"));
        EXPECT_TRUE(panel->IsWindowVisible());
        CRect window;
        panel->GetWindowRect(&window);
        EXPECT_GE(window.Width(), std::max(minimum.cx, size.cx));
        EXPECT_GE(window.Height(), std::max(minimum.cy, size.cy));
        EXPECT_EQ(window.BottomRight(), screenCorner);
        CRect client;
        panel->GetClientRect(&client);
        EXPECT_FALSE(client.IsRectEmpty());
        {
            CProfileSection profile(CStringValue{"written.tqw"});
            EXPECT_TRUE(m_manager.WriteIni(&profile, "S"));
        }
        CProfileSection written(CStringValue{"written.tqw"});
        written.SetSection("Panel0-1");
        CString corner;
        corner.Format("%d,%d", window.left, window.top);
        EXPECT_EQ(written.GetValue("PanelPos"), CStringValue(corner));
    }
}

TEST_F(PanelManagerTest, ShownStateFollowsTheFileAndTheCallersChoice)
{
    CTestPanel* panel = Add(m_manager, 1);
    struct
    {
        const char* shown;   // nullptr: no key
        BOOL showPanels;
        bool before;
        bool after;
    } const cases[] = {
        {"1", TRUE, false, true},   {"1", FALSE, true, false}, {"0", TRUE, true, false},
        {"yes", TRUE, false, true}, {nullptr, TRUE, true, true}, {nullptr, FALSE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.shown ? c.shown : "none") << " " << c.showPanels << " " << c.before);
        panel->ShowWindow(c.before ? SW_SHOW : SW_HIDE);
        std::string bytes = "[S]\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nFake=x\r\n";
        if (c.shown)
            bytes += std::string("PanelShown=") + c.shown + "\r\n";
        EXPECT_TRUE(Read(m_manager, bytes, c.showPanels));
        EXPECT_EQ(panel->IsWindowVisible() != FALSE, c.after);
    }
}

TEST_F(PanelManagerTest, SkipsEntriesWithoutARegisteredPanel)
{
    CTestPanel* panel = Add(m_manager, 1);
    // The count's low 16 bits (3); id 5 has no panel, entry 1 is empty; the id text is kept as
    // it stands for the panel's section name.
    EXPECT_TRUE(Read(m_manager, "[S]\r\nPanelCount=65539\r\nPanel0=5\r\nPanel2=01\r\n"
                                "[Panel0-5]\r\nPanelPos=300,300\r\n[Panel2-01]\r\nFake=mine\r\nPanelPos=40,50\r\n"));
    EXPECT_EQ(panel->readSections, std::vector<CString>{"Panel2-01"});
    EXPECT_EQ(panel->ownValue, "mine");
    EXPECT_EQ(Corner(panel), CPoint(40, 50));
}

TEST_F(PanelManagerTest, ReadsTheListedEntriesInTurnWhereverTheirSectionsLie)
{
    CTestPanel* one = Add(m_manager, 1);
    CTestPanel* two = Add(m_manager, 2);
    const struct
    {
        const char* name;
        const char* section;
        std::string bytes;
        std::vector<CString> oneRead, twoRead;
        CString oneValue;
        CPoint oneCorner;
    } cases[] = {
        // The first entry's section is the list's own: its panel reads the list's keys, and
        // the entries after it are still read.
        {"AnEntryInTheListsSection", "Panel0-1",
         "[Panel0-1]\r\nPanelCount=2\r\nPanel0=1\r\nPanel1=2\r\nPanelPos=30,40\r\nFake=list\r\n"
         "[Panel1-2]\r\nPanelPos=50,60\r\n",
         {"Panel0-1"}, {"Panel1-2"}, "list", {30, 40}},
        // A panel listed twice is read twice, in the list's order: the later entry stays.
        {"APanelListedTwice", "S",
         "[S]\r\nPanelCount=3\r\nPanel0=1\r\nPanel1=2\r\nPanel2=1\r\n[Panel0-1]\r\nPanelPos=10,10\r\nFake=first\r\n"
         "[Panel1-2]\r\nPanelPos=20,20\r\n[Panel2-1]\r\nPanelPos=70,80\r\nFake=again\r\n",
         {"Panel0-1", "Panel2-1"}, {"Panel1-2"}, "again", {70, 80}},
        // Only the first section of the list's name holds it, and the first of an entry's keys.
        {"TheListSectionAndAnEntryTwice", "S",
         "[S]\r\nPanelCount=2\r\nPanel0=2\r\nPanel0=1\r\n[Panel0-2]\r\nPanelPos=20,20\r\n"
         "[s]\r\nPanel1=1\r\n[Panel1-1]\r\nPanelPos=90,90\r\n",
         {}, {"Panel0-2"}, "", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (CTestPanel* panel : {one, two}) {
            panel->readSections.clear();
            panel->ownValue.Empty();
            CRect rect;
            panel->GetWindowRect(&rect);
            panel->MoveWindow(0, 0, rect.Width(), rect.Height());
        }
        WriteFileBytes(kFile, c.bytes);
        CProfileSection profile(CStringValue{kFile});
        EXPECT_TRUE(m_manager.ReadIni(&profile, c.section, TRUE));
        EXPECT_EQ(one->readSections, c.oneRead);
        EXPECT_EQ(two->readSections, c.twoRead);
        EXPECT_EQ(one->ownValue, c.oneValue);
        EXPECT_EQ(Corner(one), c.oneCorner);
    }
}

TEST_F(PanelManagerTest, RefusesANewerSectionWithTheVersionMessage)
{
    ASSERT_TRUE(CRegistrySettings("Veltrion", "Tessaro DFM").SetString("Application", "WebAddress", "support.example.org"));
    CTestPanel* panel = Add(m_manager, 1, 10, 10);
    const std::string rest = "\r\nPanelCount=1\r\nPanel0=1\r\n[Panel0-1]\r\nPanelPos=300,300\r\n";
    EXPECT_FALSE(Read(m_manager, "[S]\r\nVersion=2" + rest));
    EXPECT_EQ(m_manager.TakeLastError(), "Sorry. The file version 2 for [Panels]\nis not supported by this Tessaro "
                                         "version!\nPlease surf to support.example.org and lock for an update.");
    EXPECT_EQ(m_manager.TakeLastError(), "");
    EXPECT_TRUE(panel->readSections.empty());
    EXPECT_EQ(Corner(panel), CPoint(10, 10));

    // Only the low 16 bits count: 65537 is version 1.
    EXPECT_TRUE(Read(m_manager, "[S]\r\nVersion=65537" + rest));
    EXPECT_EQ(Corner(panel), CPoint(300, 300));
}

TEST_F(PanelManagerTest, FailingPanelsGiveFalseWithTheirTextsWhileAllArePlaced)
{
    CTestPanel* one = Add(m_manager, 1);
    CTestPanel* two = Add(m_manager, 2);
    CTestPanel* three = Add(m_manager, 3);
    one->readError = "one failed";
    three->readError = "three failed";
    EXPECT_FALSE(Read(m_manager, "[S]\r\nPanelCount=3\r\nPanel0=3\r\nPanel1=2\r\nPanel2=1\r\n"
                                 "[Panel0-3]\r\nPanelShown=1\r\nPanelPos=30,3\r\n"
                                 "[Panel1-2]\r\nPanelShown=1\r\nPanelPos=20,2\r\n"
                                 "[Panel2-1]\r\nPanelShown=1\r\nPanelPos=10,1\r\n"));
    EXPECT_EQ(m_manager.TakeLastError(), "three failed\none failed");
    for (CTestPanel* panel : {one, two, three}) {
        EXPECT_TRUE(panel->IsWindowVisible());
        EXPECT_EQ(panel->readSections.size(), 1u);
    }
    EXPECT_EQ(Corner(three), CPoint(30, 3));
    EXPECT_EQ(Corner(two), CPoint(20, 2));
    EXPECT_EQ(Corner(one), CPoint(10, 1));
    EXPECT_EQ(one->TakeLastError(), "");   // taken by the manager
}

TEST_F(PanelManagerTest, KeepsTheFirstPanelOfAnIdAndReportsEveryChange)
{
    CTestPanel* first = Add(m_manager, 1);
    EXPECT_EQ(m_frame->panelChanges, 1);
    CTestPanel* second = Add(m_manager, 1);
    m_manager.AddPanel(nullptr, 7);
    EXPECT_EQ(m_manager.FindPanel(1), first);
    EXPECT_EQ(m_manager.GetCount(), 1);
    EXPECT_EQ(second->GetManager(), nullptr);
    EXPECT_EQ(m_frame->panelChanges, 1);

    m_manager.RemovePanel(second);     // not registered: nothing changes
    EXPECT_EQ(m_frame->panelChanges, 1);
    m_manager.AddPanel(second, 2);
    EXPECT_EQ(m_manager.KeyOf(second), 2u);
    m_manager.RemovePanel(first);
    EXPECT_EQ(m_manager.FindPanel(1), nullptr);
    EXPECT_EQ(m_frame->panelChanges, 3);
    // Its own end finds nothing left to remove.
    first->DestroyWindow();
    EXPECT_EQ(m_frame->panelChanges, 3);
    second->DestroyWindow();
    EXPECT_EQ(m_manager.GetCount(), 0);
    EXPECT_EQ(m_frame->panelChanges, 4);
}

TEST_F(PanelManagerTest, TheApplicationHasBothManagersWhileItRuns)
{
    CPanelManager* view = App().GetViewPanels();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(App().GetFxPanels(), nullptr);
    EXPECT_NE(view, App().GetFxPanels());
    // A change reaches the main frame's hook (under an id the frame's own panels leave free).
    Add(*view, CPanelManager::kTestPanel);
    EXPECT_EQ(m_frame->panelChanges, 1);
    m_frame.reset();
    ShutDownApplication();
    EXPECT_EQ(App().GetViewPanels(), nullptr);
    EXPECT_EQ(App().GetFxPanels(), nullptr);
    RestartApplication();
    EXPECT_NE(App().GetViewPanels(), nullptr);
}
} // namespace
