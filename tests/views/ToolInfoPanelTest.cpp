// The Tool Info panel: number formats, clearing and its popup behaviour, the section display
// and its layout, "Apply" on the active view's tool, and its settings section.
#include "views/ToolInfoPanel.h"

#include "app/MainFrame.h"
#include "core/DataBuffer.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/InputSimulation.h"
#include "tests/support/app/RecordingTools.h"
#include "tests/views/ViewFixture.h"
#include "views/DataView.h"
#include "views/ViewTypes.h"

#include <algorithm>

namespace
{
// The panel under test is the one the main frame hands out, not one built here, so a test starts
// from the state the frame gave it. The helpers read its child controls by dialog id and use
// GetDlgItem's result unchecked, so an id passed to Visible() or Top() has to name an existing
// child.
class ToolInfoPanelTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_panel = MainFrame()->GetToolInfoPanel();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_panel
        // without checking it again.
        ASSERT_NE(m_panel, nullptr);
    }

    CString Text(int id) const
    {
        CString text;
        m_panel->GetDlgItemText(id, text);
        return text;
    }
    // Reads the control's own style bit. IsWindowVisible() would also depend on the parents, and
    // the panel is hidden in tests that never call Show().
    BOOL Visible(int id) const { return (m_panel->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    int Top(int id) const { return ChildTop(m_panel, m_panel->GetDlgItem(id)); }

    CToolInfoPanel* m_panel = nullptr;
};

TEST_F(ToolInfoPanelTest, IsViewPanelThreeAndStartsClearedAndHidden)
{
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel), m_panel);
    EXPECT_EQ(m_panel->GetTitle(), "Tool Info Panel");
    EXPECT_TRUE(m_panel->IsCleared());
    EXPECT_TRUE(m_panel->IsPopup());
    EXPECT_FALSE(m_panel->IsWindowVisible());
    for (int id : {CToolInfoPanel::IDC_X, CToolInfoPanel::IDC_Y, CToolInfoPanel::IDC_Z})
        EXPECT_EQ(Text(id), "-");
    EXPECT_FALSE(m_panel->IsInfo1Visible());
    EXPECT_FALSE(m_panel->IsInfo2Visible());
    // "X:" tops at 2 pixels and the client is the readouts' height + 6: the first layout moved
    // nothing.
    EXPECT_EQ(Top(CToolInfoPanel::IDC_X_LABEL), 2);
    CWnd* popup = m_panel->GetDlgItem(CToolInfoPanel::IDC_POPUP);
    // The bottom of the "Popup" box less the 2 pixels above "X:" is the readouts' height, and 6 is
    // added to that. A box at 100 that is 16 high would need a client height of 100 + 16 - 2 + 6 =
    // 120.
    EXPECT_EQ(GetClientSize(m_panel).cy, Top(CToolInfoPanel::IDC_POPUP) + GetWindowSize(popup).cy - 2 + 6);
}

TEST_F(ToolInfoPanelTest, FormatsValuesWithTheirUnitsAndShowsOnlyEnabledCoordinates)
{
    struct SCase
    {
        const char* format;
        double value;
        const char* unit;
        const char* shown;
    };
    // The first two values would print as 5e-07 and -9e-07 with plain %.3g, so they pin that tiny
    // magnitudes become 0, without a minus sign. The precision counts significant digits: 1.23456
    // gives 1.235 with four and 1.23 with three, and 1234567 turns to exponent form because it has
    // more than three digits before the point.
    const SCase cases[] = {
        {"%.3g%s", 0.0000005, "nm", "0nm"},   {"%.3g%s", -0.0000009, "nm", "0nm"},
        {"%.3g%s", 123.456, "nm", "123nm"},   {"%.4g%s", 1.23456, "nm", "1.235nm"},
        {"%.3g%s", 1.23456, "nm", "1.23nm"},  {"%.3g%s", 1234567.0, "", "1.23e+06"},
        {"%.3g%s", 30.0, "\xB0", "30\xB0"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CToolInfoPanel::FormatValue(c.format, c.value, c.unit), c.shown) << c.value;

    m_panel->SetXUnit("nm");
    m_panel->SetZUnit("nm");
    m_panel->EnableX();
    m_panel->EnableZ();
    EXPECT_FALSE(m_panel->IsCleared());
    // X and Z get the same number on purpose: X shows three significant digits and Z four. Y gets
    // a value too, but EnableY was not called, so its dash has to stay.
    m_panel->SetXYZ(1.23456, 2.0, 1.23456);
    EXPECT_EQ(Text(CToolInfoPanel::IDC_X), "1.23nm");
    EXPECT_EQ(Text(CToolInfoPanel::IDC_Y), "-");   // its show flag is clear
    EXPECT_EQ(Text(CToolInfoPanel::IDC_Z), "1.235nm");
    EXPECT_EQ(m_panel->GetXUnit(), "nm");

    m_panel->SetInfo1Unit("nm");
    // The info value goes through the same rounding of tiny numbers as the coordinates, with the
    // unit set just before. SetInfo2Text below takes its text as it is and appends no unit.
    m_panel->SetInfo1Value(0.0000005);
    EXPECT_EQ(m_panel->GetInfo1Text(), "0nm");
    m_panel->SetInfo1Value(123.456);
    EXPECT_EQ(m_panel->GetInfo1Text(), "123nm");
    m_panel->SetInfo2Text("n/a");
    EXPECT_EQ(m_panel->GetInfo2Text(), "n/a");

    // The key is the label without its closing colons: "Len::" loses both, "Angle" has none to
    // lose, and a lone ":" leaves an empty key.
    const struct
    {
        const char* label;
        const char* key;
    } labels[] = {{"Length:", "Length"}, {"Len::", "Len"}, {"Angle", "Angle"}, {":", ""}};
    for (const auto& l : labels) {
        m_panel->SetInfo1Label(l.label);
        EXPECT_EQ(m_panel->GetInfo1Label(), l.key) << l.label;
    }
    m_panel->ShowInfo2();
    EXPECT_TRUE(m_panel->IsInfo2Visible());
    EXPECT_TRUE(Visible(CToolInfoPanel::IDC_INFO2));
    m_panel->HideInfo2();
    EXPECT_FALSE(m_panel->IsInfo2Visible());
}

// Clear() has two outcomes. With popup on, the panel hides; with popup off, it stays on screen and
// its readouts go back to dashes. Both halves first enable X, write a value and show the first
// info line, so there is something to clear.
TEST_F(ToolInfoPanelTest, ClearingHidesThePopupPanelOrShowsDashes)
{
    m_panel->Show();
    m_panel->EnableX();
    m_panel->SetXYZ(5.0, 0.0, 0.0);
    m_panel->ShowInfo1();
    m_panel->Clear();
    EXPECT_FALSE(m_panel->IsWindowVisible());
    EXPECT_TRUE(m_panel->IsCleared());

    m_panel->SetPopup(FALSE);
    m_panel->Show();
    m_panel->EnableX();
    m_panel->SetXYZ(5.0, 0.0, 0.0);
    m_panel->SetInfo1Value(3.0);
    m_panel->ShowInfo1();
    m_panel->Clear();
    EXPECT_TRUE(m_panel->IsWindowVisible());
    EXPECT_EQ(Text(CToolInfoPanel::IDC_X), "-");
    EXPECT_EQ(m_panel->GetInfo1Text(), "-");
    // Clearing also takes back ShowInfo1(), so the next tool has to ask for its info line again.
    EXPECT_FALSE(m_panel->IsInfo1Visible());
    // A value written after the tool ended, with the show flags clear, is dropped.
    m_panel->SetXYZ(7.0, 7.0, 7.0);
    EXPECT_EQ(Text(CToolInfoPanel::IDC_X), "-");

    // Checking "Popup" on a cleared panel hides it.
    m_panel->Clear();
    m_panel->SetPopup(TRUE);
    EXPECT_FALSE(m_panel->IsWindowVisible());
    // While something is shown it stays.
    m_panel->Show();
    // EnableX() ends the cleared state, and that is what keeps the panel on screen when popup is
    // switched on in the next step.
    m_panel->EnableX();
    m_panel->SetPopup(TRUE);
    EXPECT_TRUE(m_panel->IsWindowVisible());
    m_panel->Clear();
}

TEST_F(ToolInfoPanelTest, TheSectionDisplaySitsAboveTheReadoutsUntilCleared)
{
    const CSize client = GetClientSize(m_panel);
    // The width is fixed before the display is made because the expected sizes follow from it. The
    // height is left alone and serves as the base for the later comparisons.
    SetClientSize(m_panel, 220, client.cy);
    const int popupTop = Top(CToolInfoPanel::IDC_POPUP);
    EXPECT_EQ(m_panel->GetSectionView(), nullptr);

    m_panel->CreateSectionView();
    CDataSetView* section = m_panel->GetSectionDisplay();
    ASSERT_NE(section, nullptr);
    // The display is a square with a margin of 1 pixel on both sides: 220 - 2 = 218, placed at (1,
    // 1).
    EXPECT_EQ(GetWindowSize(section), CSize(218, 218));
    EXPECT_EQ(section->GetPosition(), CPoint(1, 1));
    EXPECT_FALSE(section->IsSelectable());
    CBufferView* view = m_panel->GetSectionView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewSize(), 212);
    EXPECT_FALSE(view->IsCaptionShown());
    CDataSet* data = section->GetDataSet();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetChannelName(0), "UnnamedGroup");
    ASSERT_NE(data->GetBuffer(0, 0), nullptr);
    // The new display already has a data set with a buffer of 2 points, before any tool has
    // supplied a section.
    EXPECT_EQ(data->GetBuffer(0, 0)->GetPoints(), 2);
    // The readouts move down by the display's height: "X:" goes from 2 to 2 + 218 = 220, and the
    // "Popup" box and the client height grow by the same 218.
    EXPECT_EQ(Top(CToolInfoPanel::IDC_X_LABEL), 220);
    EXPECT_EQ(Top(CToolInfoPanel::IDC_POPUP), popupTop + 218);
    EXPECT_EQ(GetClientSize(m_panel), CSize(220, client.cy + 218));
    // A second call makes no second display.
    m_panel->CreateSectionView();
    EXPECT_EQ(m_panel->GetSectionDisplay(), section);

    // The tool's end frees display and data set (ASan) and lays the panel out as before.
    m_panel->SetPopup(FALSE);
    m_panel->Clear();
    EXPECT_EQ(m_panel->GetSectionDisplay(), nullptr);
    EXPECT_EQ(Top(CToolInfoPanel::IDC_X_LABEL), 2);
    // The height returns to its start value, but the width stays at the 220 set above: clearing
    // undoes just the downward shift.
    EXPECT_EQ(GetClientSize(m_panel), CSize(220, client.cy));
    m_panel->CreateSectionView();
    // The panel's end takes a display along.
}

TEST_F(ToolInfoPanelTest, ApplyFinishesTheToolOfTheActiveViewOnce)
{
    MakeDataSet(64, 4);
    CDataSetView* set = NewDataSetView();
    set->SetDataSet(m_dataSet.get());
    CBufferView* view = AddLineView(set, 128, CViewTypes::kTopView);
    // The tools and the end callback write here through a pointer, so the log has to outlive them.
    CToolLog log;
    CViewArea* area = view->GetView()->GetArea();
    ASSERT_NE(area, nullptr);

    // Without an active view "Apply" does nothing.
    area->SetTool(new CRecordingTool(&log));
    ASSERT_EQ(CDataSetView::GetActive(), nullptr);
    // SendMessage returns after the handler has run, so the log can be checked on the next line
    // without pumping messages.
    m_panel->SendMessage(WM_COMMAND, CToolInfoPanel::IDC_APPLY);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tool compute busy"), 0);

    set->Activate();
    // The callback holds the address of this local object, so the tool has to end before the
    // object goes out of scope. "Apply" below sees to that.
    struct SEnd
    {
        CToolLog* log;
        void OnEnd(CViewArea*) { log->push_back("end callback"); }
    } end{&log};
    area->SetTool(new CRecordingTool(&log), CToolEndCallback(&end, &SEnd::OnEnd));
    // Setting the second tool replaces the first, which may log entries of its own. Clearing the
    // log here makes the counts below belong to "Apply" alone.
    log.clear();
    m_panel->Show();
    SimulateClick(m_panel->GetDlgItem(CToolInfoPanel::IDC_APPLY));
    EXPECT_EQ(std::count(log.begin(), log.end(), "tool compute busy"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "end callback"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tool deleted"), 1);
    EXPECT_EQ(area->GetTool(), nullptr);
    // The first "Apply" left the area without a tool, so a second one must find nothing to finish.
    // The deletion count staying at 1 shows that.
    m_panel->SendMessage(WM_COMMAND, CToolInfoPanel::IDC_APPLY);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tool deleted"), 1);
    set->DestroyWindow();
}

TEST_F(ToolInfoPanelTest, PopupRoundTripsAndANewerVersionIsRefused)
{
    CProfileSection profile("tool.ini");
    m_panel->SetPopup(FALSE);
    EXPECT_TRUE(m_panel->WriteIni(&profile, "ToolInfoPanel"));
    profile.SetSection("ToolInfoPanel");
    EXPECT_EQ(profile.GetValue("Popup"), "0");
    EXPECT_EQ(profile.GetValue("Version"), "");
    // The state is flipped before reading, so the FALSE checked afterwards can only come from the
    // profile. The section was written without a version, and ReadIni accepts it like that.
    m_panel->SetPopup(TRUE);
    EXPECT_TRUE(m_panel->ReadIni(&profile, "ToolInfoPanel"));
    EXPECT_FALSE(m_panel->IsPopup());
    // An empty value keeps the state.
    profile.SetValueKeepEmpty("Popup", "");
    EXPECT_TRUE(m_panel->ReadIni(&profile, "ToolInfoPanel"));
    EXPECT_FALSE(m_panel->IsPopup());

    // "Popup" is set to the opposite of the current state. If ReadIni applied values before
    // checking the version, IsPopup() would turn TRUE here although the call failed.
    profile.SetValue("Popup", "1");
    profile.SetValue("Version", "2");
    EXPECT_FALSE(m_panel->ReadIni(&profile, "ToolInfoPanel"));
    EXPECT_FALSE(m_panel->IsPopup());
    EXPECT_EQ(m_panel->TakeLastError(),
              "Sorry. The file version 2 for [ToolInfoPanel]\nis not supproted by this version.\nTry " +
                  App().GetWebAddress() + " to load an update.");
}
} // namespace
