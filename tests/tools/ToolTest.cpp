// The tool base: the readout mirrored into the shown data set's "Tool" group while a tool runs
// (row 1 above row 2, only the visible rows, only a valid readout) and taken out again when it
// ends, the data set's modified flag kept through all of it; the way from the area to the data
// set, each link checked.
#include "core/PanelManager.h"
#include "tests/support/app/RecordingTools.h"
#include "tests/support/app/ToolFixtures.h"
#include "tools/Tool.h"
#include "views/BufferView.h"
#include "views/DataView.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Can be constructed from an area alone, as the tests here have no use for the second argument of
// the recording marker.
class CQuietMarker : public CRecordingMarker
{
public:
    explicit CQuietMarker(CViewArea* area) : CRecordingMarker(area, nullptr) {}
};

// A tool that shows fixed rows: row 1 "Length:" and, when asked, row 2 "DeltaZ:".
class CRowsTool : public CTool
{
public:
    CRowsTool(BOOL valid, BOOL secondRow) : m_valid(valid), m_secondRow(secondRow) {}
    // The call has to be made here: once the base destructor runs, a virtual call no longer
    // reaches this class's Cancel, and the marker would be left behind.
    ~CRowsTool() override { Cancel(); }

    int GetType() const override { return kMeasureLength; }
    BOOL Attach(CViewArea* area) override
    {
        // The base goes first, since placing the marker and finding the panel both depend on the
        // area it takes in.
        CTool::Attach(area);
        SetReadoutValid(m_valid);
        if (!area)
            return TRUE;
        PlaceMarker(m_marker)->Activate();
        // The panel can be gone, in which case the tool runs without rows.
        if (CToolInfoReadout* panel = GetToolInfoPanel()) {
            panel->SetInfo1Label("Length:");
            panel->SetInfo1Text("4.24um");
            panel->ShowInfo1();
            panel->SetInfo2Label("DeltaZ:");
            panel->SetInfo2Text("30nm");
            if (m_secondRow)
                panel->ShowInfo2();
            else
                panel->HideInfo2();
            panel->ShowReadout();
        }
        return TRUE;
    }
    void Cancel() override { DropMarker(m_marker); }
    CMarker* Marker() const { return m_marker; }

protected:
    // There is nothing to measure, as Attach fills in fixed rows; success lets a commit go on to
    // the mirroring.
    BOOL Compute() override { return TRUE; }

private:
    BOOL m_valid;
    BOOL m_secondRow;
    CQuietMarker* m_marker = nullptr;
};

// Shows an image whose data set has a "Scan" group with the single entry "Points", so that
// anything a tool adds or leaves behind stands out. The tests commit by calling OnMarkerChanged
// themselves instead of dragging, then look at the groups and entries of m_data.
class ToolTest : public ToolFixture
{
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        m_data = MakeF64DataSet();
        // The group must be selected before SetInfo, which puts the entry there. It also stays the
        // selected one, which the count after the tool's end relies on.
        m_data->SelectGroup("Scan");
        m_data->SetInfo("Points", "64");
        m_view = ShowF64();
        m_area = Area();
        ASSERT_NE(m_area, nullptr);
        m_panel = dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
        ASSERT_NE(m_panel, nullptr);
    }

    // The entries of the data set: name and value, group headers included.
    std::vector<std::pair<std::string, std::string>> Entries() const
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < m_data->GetEntryCount(); ++i)
            entries.emplace_back(m_data->GetEntryName(i).GetString(), m_data->GetEntryValue(i).GetString());
        return entries;
    }

    CDataSet* m_data = nullptr;
    CBufferView* m_view = nullptr;
    CViewArea* m_area = nullptr;
    CToolInfoPanel* m_panel = nullptr;
};

TEST_F(ToolTest, AValidReadoutIsMirroredFirstAndRemovedAtTheEndWithTheModifiedFlagKept)
{
    // Run with both values, because a tool that simply set or simply cleared the flag at the end
    // would pass with one of them.
    for (BOOL modified : {TRUE, FALSE}) {
        SCOPED_TRACE(modified);
        m_data->SetModified(modified);
        auto* tool = new CRowsTool(TRUE, TRUE);
        m_area->SetTool(tool);
        EXPECT_EQ(m_data->IsModified(), modified);
        // Installing the tool isn't enough: the group appears with the first commit.
        EXPECT_EQ(m_data->FindGroup("Tool"), -1);
        tool->OnMarkerChanged(tool->Marker());
        EXPECT_EQ(m_data->IsModified(), modified);
        ASSERT_EQ(m_data->GetGroupCount(), 2);
        // The group goes in front of "Scan", so its header is entry 0 and the two rows are entries
        // 1 and 2. The colon of the labels "Length:" and "DeltaZ:" is dropped in the names.
        EXPECT_EQ(m_data->GetGroupName(0), CString("Tool"));
        const auto entries = Entries();
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries[1], (std::pair<std::string, std::string>("Length", "4.24um")));
        EXPECT_EQ(entries[2], (std::pair<std::string, std::string>("DeltaZ", "30nm")));
        // A second commit replaces the values in place.
        tool->OnMarkerChanged(tool->Marker());
        EXPECT_EQ(Entries(), entries);
        m_area->EndTool();
        EXPECT_EQ(m_data->IsModified(), modified);
        EXPECT_EQ(m_data->FindGroup("Tool"), -1);
        // The count is that of the selected group, so 1 means that "Scan" is selected again and
        // holds just "Points".
        EXPECT_EQ(m_data->GetInfoCount(), 1);
        // The panel was cleared: both rows hidden.
        EXPECT_FALSE(m_panel->IsInfo1Visible());
        EXPECT_FALSE(m_panel->IsInfo2Visible());
    }
}

TEST_F(ToolTest, OnlyVisibleRowsOfAValidReadoutAreMirrored)
{
    struct SCase
    {
        BOOL valid;
        BOOL secondRow;
        int toolEntries;     // -1: no group
    };
    // The valid readout with a hidden second row gives one entry. The invalid one gives no group
    // at all, although both of its rows are visible.
    for (const SCase& c : {SCase{TRUE, FALSE, 1}, SCase{FALSE, TRUE, -1}}) {
        SCOPED_TRACE(c.valid);
        auto* tool = new CRowsTool(c.valid, c.secondRow);
        m_area->SetTool(tool);
        tool->OnMarkerChanged(tool->Marker());
        if (c.toolEntries < 0) {
            EXPECT_EQ(m_data->FindGroup("Tool"), -1);
        } else {
            ASSERT_EQ(m_data->FindGroup("Tool"), 0);
            // Selected so that the count and the name below are those of the mirrored rows and not
            // of "Scan".
            m_data->SelectGroup("Tool");
            EXPECT_EQ(m_data->GetInfoCount(), c.toolEntries);
            EXPECT_EQ(m_data->GetInfoName(0), CString("Length"));
        }
        m_area->EndTool();
        EXPECT_EQ(m_data->FindGroup("Tool"), -1);
    }
}

TEST_F(ToolTest, TheGroupGoesWithTheToolEvenWhenThePanelWentFirst)
{
    auto* tool = new CRowsTool(TRUE, TRUE);
    m_area->SetTool(tool);
    tool->OnMarkerChanged(tool->Marker());
    ASSERT_EQ(m_data->FindGroup("Tool"), 0);
    m_panel->DestroyWindow();
    // The window is destroyed, so the pointer must not be used again.
    m_panel = nullptr;
    EXPECT_EQ(tool->GetToolInfoPanel(), nullptr);
    // Taking the group out must work without the panel: the tool finds none by now, yet its
    // entries would otherwise stay in the data set.
    m_area->EndTool();
    EXPECT_EQ(m_data->FindGroup("Tool"), -1);
}

TEST_F(ToolTest, TheToolFindsItsViewDataSetAndBufferThroughTheArea)
{
    auto* tool = new CRowsTool(TRUE, TRUE);
    // Before it is installed the tool has no area, and the lookups that start from one must give
    // null instead of failing.
    EXPECT_EQ(tool->GetDataSet(), nullptr);
    EXPECT_EQ(tool->GetToolInfoPanel(), nullptr);
    m_area->SetTool(tool);
    EXPECT_EQ(tool->GetView(), m_area);
    EXPECT_EQ(tool->GetSourceView(), m_view);
    EXPECT_EQ(tool->GetDataSet(), m_data);
    EXPECT_EQ(tool->GetSourceBuffer(), m_view->GetBuffer());
    EXPECT_EQ(tool->GetToolInfoPanel(), static_cast<CToolInfoReadout*>(m_panel));
    EXPECT_EQ(m_area->GetMarker(), tool->Marker());
    // The marker leaves the area together with the tool. From here on the tool pointer is no
    // longer used.
    m_area->SetTool(nullptr);
    EXPECT_EQ(m_area->GetMarker(), nullptr);
    // A tool attached to no area does nothing and reports success.
    CRowsTool loose(TRUE, TRUE);
    EXPECT_TRUE(loose.Attach(nullptr));
    loose.OnMarkerChanged(nullptr);
    EXPECT_TRUE(loose.Apply());
}
} // namespace
