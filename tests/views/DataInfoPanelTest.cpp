// The Data Info panel: the lines and the tab stop of a data set's infos, the delayed refill,
// following the views' activations and replaced data sets, resizing, and its settings section.
#include "views/DataInfoPanel.h"

#include "app/MainFrame.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "tests/views/ViewFixture.h"
#include "views/ViewPanel.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// Fixture that starts from an empty list and a panel owned by the main frame. A test makes data
// sets with ScanInfos, ties them to a view with ViewOn and reads the result back with Lines.
class DataInfoPanelTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_panel = MainFrame()->GetDataInfoPanel();
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_panel
        // without a null check.
        ASSERT_NE(m_panel, nullptr);
    }

    // Copies the list box line by line in display order. The tab between key and value stays a raw
    // character, so expected strings must contain "\t".
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        CListBox& list = m_panel->GetList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetText(i, text);
            lines.emplace_back(text.GetString());
        }
        return lines;
    }

    // A data set with the "Scan" group (two entries) and the empty "Tool" group.
    static std::unique_ptr<CDataSet> ScanInfos(const char* rotation = "30\xB0")
    {
        auto data = std::make_unique<CDataSet>();
        data->SelectGroup("Scan");
        data->SetInfo("Rotation", rotation);
        data->SetInfo("XOffset", "1.5um");
        // Selecting a group is enough to create it, which gives a header without entries. "Tool"
        // also stays the current group, so a test must select "Scan" again before it changes one
        // of its entries.
        data->SelectGroup("Tool");
        return data;
    }

    // The data set is given to the view before the panels learn of the view. It stays the caller's
    // and is passed as a bare pointer.
    CDataSetView* ViewOn(CDataSet* data)
    {
        CDataSetView* view = NewDataSetView();
        view->SetDataSet(data);
        AttachToViewPanels(view);
        return view;
    }

    CDataInfoPanel* m_panel = nullptr;
};

TEST_F(DataInfoPanelTest, ListsEveryGroupWithItsEntriesAtOneTabStop)
{
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kDataInfoPanel), m_panel);
    EXPECT_EQ(m_panel->GetTitle(), "Data Info Panel");
    EXPECT_TRUE(Lines().empty());
    const auto data = ScanInfos();
    // Entries before the first header belong to no group and are not listed.
    data->SelectGroup("Scan");
    // Taken before a view is attached, so that the comparison below covers the filling of the
    // list.
    const BOOL modified = data->IsModified();
    CDataSetView* view = ViewOn(data.get());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"-- Scan --", "Rotation\t= 30\xB0", "XOffset\t= 1.5um", "-- Tool --"}));

    CClientDC dc(&m_panel->GetList());
    // Only the keys are measured, not the values behind the tab.
    const int w = std::max(dc.GetTextExtent("Rotation").cx, dc.GetTextExtent("XOffset").cx);
    // Each division truncates, so the order of the steps matters. With w = 48: 192 / 3 = 64, 64 *
    // 4 = 256, 256 / 6 = 42 tab units, which the next check turns back into 42 * 6 / 4 = 63
    // pixels.
    EXPECT_EQ(m_panel->GetTabStop(), ((w * 4) / 3 * 4) / 6);
    EXPECT_EQ(GetListBoxTabTextX(&m_panel->GetList(), 1), m_panel->GetTabStop() * 6 / 4);

    // Filling the list changes neither the groups, the current group nor the modified flag.
    EXPECT_EQ(data->GetGroupCount(), 2);
    EXPECT_EQ(data->IsModified(), modified);
    // No group is selected here on purpose: the entry lands in "Scan" only if filling the list has
    // put the current group back.
    data->SetInfo("Lines", "48");
    EXPECT_EQ(data->GetGroupInfo("Scan", "Lines"), "48");
    view->DestroyWindow();
}

TEST_F(DataInfoPanelTest, ChangedInfosRefillOnceASecondAfterTheLastChange)
{
    const auto data = ScanInfos();
    CDataSetView* view = ViewOn(data.get());
    // Attaching the view has already filled the list, so the test counts from here.
    const int refills = m_panel->GetRefillCount();
    data->SelectGroup("Scan");
    data->SetInfo("Rotation", "10\xB0");
    AdvanceClock(400);
    data->SetInfo("Rotation", "20\xB0");
    AdvanceClock(400);
    data->SetInfo("XOffset", "2um");
    // The changes came at 0, 400 and 800, and each one starts the wait afresh. This step ends at
    // 1799, one short of the refill at 1800.
    AdvanceClock(999);
    EXPECT_EQ(m_panel->GetRefillCount(), refills);
    EXPECT_EQ(Lines()[1], "Rotation\t= 30\xB0");
    AdvanceClock(1);
    EXPECT_EQ(m_panel->GetRefillCount(), refills + 1);
    // One refill brings both changed entries; the 10 degrees set in between are gone without
    // having been listed.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"-- Scan --", "Rotation\t= 20\xB0", "XOffset\t= 2um", "-- Tool --"}));
    // The delay runs once per burst of changes and does not repeat.
    AdvanceClock(5000);
    EXPECT_EQ(m_panel->GetRefillCount(), refills + 1);
    view->DestroyWindow();
}

TEST_F(DataInfoPanelTest, FollowsTheActiveViewAndKeepsItsListWhenAnotherGoes)
{
    const auto first = ScanInfos("10\xB0");
    const auto second = ScanInfos("20\xB0");
    CDataSetView* a = ViewOn(first.get());
    CDataSetView* b = ViewOn(second.get());
    a->Activate();
    EXPECT_EQ(Lines()[1], "Rotation\t= 10\xB0");
    b->Activate();
    EXPECT_EQ(Lines()[1], "Rotation\t= 20\xB0");
    EXPECT_EQ(m_panel->GetDataSet(), second.get());

    // A background document closing leaves the list as it is.
    a->DestroyWindow();
    EXPECT_EQ(Lines()[1], "Rotation\t= 20\xB0");
    EXPECT_EQ(m_panel->GetDataSet(), second.get());
    // The view shown going empties the list; the panel then holds no data set.
    b->DestroyWindow();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(m_panel->GetDataSet(), nullptr);
}

TEST_F(DataInfoPanelTest, DestroyingTheActiveViewHandsTheListToTheNextActiveOne)
{
    const auto first = ScanInfos("10\xB0");
    const auto second = ScanInfos("20\xB0");
    CDataSetView* a = ViewOn(first.get());
    CDataSetView* b = ViewOn(second.get());
    b->Activate();
    b->DestroyWindow();
    // The handover must have reached this view, or the checks on the panel below would mean
    // nothing.
    ASSERT_EQ(CDataSetView::GetActive(), a);
    EXPECT_EQ(m_panel->GetDataSet(), first.get());
    EXPECT_EQ(Lines()[1], "Rotation\t= 10\xB0");
    // Still followed: the next change arrives.
    first->SelectGroup("Scan");
    first->SetInfo("Rotation", "11\xB0");
    AdvanceClock(1000);
    EXPECT_EQ(Lines()[1], "Rotation\t= 11\xB0");
    // A data set going first empties the list; its view then goes without harm (ASan).
    a->SetDataSet(nullptr);
    // Emptying is immediate: the clock is not advanced, unlike for a changed entry.
    EXPECT_TRUE(Lines().empty());
    auto third = ScanInfos();
    a->SetDataSet(third.get());
    // Two headers and two entries.
    EXPECT_EQ(Lines().size(), 4u);
    // The view still refers to the data set when it is destroyed, so the list must be emptied by
    // the destruction itself.
    third.reset();
    EXPECT_TRUE(Lines().empty());
    a->DestroyWindow();
}

TEST_F(DataInfoPanelTest, TheListFillsTheClientAndTheSizeIsKeptInTheSettings)
{
    CRect before;
    m_panel->GetWindowRect(&before);
    ASSERT_TRUE(SimulateOperatorResize(m_panel, 320, 260));
    CRect client, list;
    m_panel->GetClientRect(&client);
    m_panel->GetList().GetWindowRect(&list);
    // GetWindowRect gives screen coordinates; they are converted so that they compare with the
    // client rectangle.
    m_panel->ScreenToClient(&list);
    EXPECT_EQ(list, client);

    CProfileSection profile("info.ini");
    EXPECT_TRUE(m_panel->WriteIni(&profile, "DataInfoPanel"));
    profile.SetSection("DataInfoPanel");
    EXPECT_EQ(profile.GetValue("WindowWidth"), "320");
    EXPECT_EQ(profile.GetValue("WindowHeight"), "260");
    EXPECT_EQ(profile.GetValue("Version"), "");
    // Moves the size away from the stored one, so that ReadIni has something to restore.
    SimulateOperatorResize(m_panel, 200, 150);
    EXPECT_TRUE(m_panel->ReadIni(&profile, "DataInfoPanel"));
    CRect after;
    m_panel->GetWindowRect(&after);
    // The section holds a size only, so reading it leaves the top left corner in place.
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    EXPECT_EQ(GetWindowSize(m_panel), CSize(320, 260));

    // Sizes no window can use keep that side.
    const struct
    {
        const char* width;
        const char* height;
        CSize expected;
    } cases[] = {{"0", "200", CSize(320, 200)}, {"40000", "0", CSize(320, 200)}, {"250", "", CSize(250, 200)}};
    // The cases build on each other, starting at 320 x 260. The first changes only the height to
    // 200, the second changes nothing, the third changes only the width to 250.
    for (const auto& c : cases) {
        profile.SetValue("WindowWidth", c.width);
        profile.SetValue("WindowHeight", c.height);
        EXPECT_TRUE(m_panel->ReadIni(&profile, "DataInfoPanel"));
        EXPECT_EQ(GetWindowSize(m_panel), c.expected) << c.width << " " << c.height;
    }

    profile.SetValue("WindowWidth", "400");
    // The version is judged before any size is applied: the width of 400 set above must not show
    // up.
    profile.SetValue("Version", "2");
    EXPECT_FALSE(m_panel->ReadIni(&profile, "DataInfoPanel"));
    EXPECT_EQ(GetWindowSize(m_panel), CSize(250, 200));
    EXPECT_EQ(m_panel->TakeLastError(),
              "Sorry. The file version 2 for [DataInfoPanel]\nis not supproted by this version.\nTry " +
                  App().GetWebAddress() + " to load an update.");
}
} // namespace
