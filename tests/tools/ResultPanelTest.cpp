// The Result panel: its registration, list lines, storing into the data set, the Popup rule,
// following the view and its data set, the layout and the profile section.
#include "tests/views/ViewFixture.h"

#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/ListBox.h"
#include "tests/support/FileBytes.h"
#include "tools/ResultPanel.h"

#include <string>
#include <vector>

namespace
{
// Fixture with the main frame's own panel and a separate data set view. The two are not connected
// until a test calls Fill, so the first test can look at the panel before any view is set.
class ResultPanelTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet(8, 4);
        // The main frame's own.
        m_panel = dynamic_cast<CResultPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel));
        ASSERT_NE(m_panel, nullptr);
        m_set = NewDataSetView();
        m_set->SetDataSet(m_dataSet.get());
    }
    void TearDown() override
    {
        // Some tests destroy the view themselves and clear the pointer. Otherwise it has to go
        // before the base fixture takes down what it stands on.
        if (m_set && m_set->GetSafeHwnd())
            m_set->DestroyWindow();
        ViewFixture::TearDown();
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        // Reads the rows from the list window itself, so that the comparison covers the text as
        // displayed, padding included.
        auto* list = static_cast<CListBox*>(m_panel->GetDlgItem(CResultPanel::IDC_LIST));
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            lines.emplace_back(text.GetString());
        }
        return lines;
    }
    BOOL StoreEnabled() const { return m_panel->GetDlgItem(CResultPanel::IDC_STORE)->IsWindowEnabled(); }
    void Fill(const char* title)
    {
        // The view comes first because the panel gets its data set from it; without one Store
        // would stay disabled. Calling this again replaces the rows, as Clear precedes the two
        // results.
        m_panel->SetView(m_set);
        m_panel->Clear();
        m_panel->SetTitle(title);
        m_panel->AddResult("Area", CStringValue("40.96um^2"));
        m_panel->AddResult("Sa", CStringValue("21.3nm"));
    }
    CRect ChildRect(int id) const
    {
        CRect rect;
        m_panel->GetDlgItem(id)->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates; the conversion makes the result independent of
        // where the panel stands.
        m_panel->ScreenToClient(&rect);
        return rect;
    }
    // The flags make the zeros for the position count for nothing, so only the size changes, and
    // the stacking order stays.
    void SetOuterSize(int width, int height) { m_panel->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER); }
    CSize OuterSize() const
    {
        CRect rect;
        m_panel->GetWindowRect(&rect);
        return CSize(rect.Width(), rect.Height());
    }

    CResultPanel* m_panel = nullptr;
    CDataSetView* m_set = nullptr;
};

TEST_F(ResultPanelTest, RegisteredHiddenAndListsAlignedRows)
{
    EXPECT_EQ(m_panel->GetTitle(), "Result Panel");
    EXPECT_FALSE(m_panel->IsWindowVisible());
    EXPECT_TRUE(m_panel->IsPopup());
    EXPECT_FALSE(StoreEnabled());
    EXPECT_EQ(m_panel->GetResultTitle(), "Result");

    Fill("Area Roughness");
    EXPECT_TRUE(StoreEnabled());
    // Names are padded to the longest one: "Area" has four letters, so "Sa" gets two more blanks
    // and the equals signs line up.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Area = 40.96um^2", "Sa   = 21.3nm"}));
    CString frame;
    m_panel->GetDlgItemText(CResultPanel::IDC_FRAME, frame);
    EXPECT_EQ(frame, "Area Roughness");
    m_panel->Clear();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ResultPanelTest, StoreReplacesValuesAndPutsANewGroupFirst)
{
    m_dataSet->SelectGroup("Global");
    // A group has to exist beforehand, or a new one would come first in any case.
    m_dataSet->SetInfo("ScanHead", CStringValue("DFM"));
    Fill("Area Roughness");
    m_panel->Store();
    ASSERT_EQ(m_dataSet->FindGroup("Area Roughness"), 0);
    // Clear removes the rows but keeps the title, so the second Store goes to the same group. It
    // replaces "Sa" and leaves "Area", which is no longer listed, as it was: still two entries.
    m_panel->Clear();
    m_panel->AddResult("Sa", CStringValue("5nm"));
    m_panel->Store();
    m_dataSet->SelectGroup("Area Roughness");
    EXPECT_EQ(m_dataSet->GetInfoCount(), 2);
    EXPECT_EQ(m_dataSet->GetInfo("Area"), "40.96um^2");
    EXPECT_EQ(m_dataSet->GetInfo("Sa"), "5nm");

    Fill("Line Roughness");
    m_panel->Store();
    // The newest group takes index 0 and moves the others down, which gives "Line Roughness",
    // "Area Roughness", "Global".
    EXPECT_EQ(m_dataSet->FindGroup("Line Roughness"), 0);
    EXPECT_EQ(m_dataSet->FindGroup("Area Roughness"), 1);
    EXPECT_EQ(m_dataSet->GetGroupCount(), 3);
}

TEST_F(ResultPanelTest, PopupShowsOnResultsAndHidesOnReset)
{
    struct Step
    {
        BOOL popup;
        bool visibleAfterReset;
        bool visibleAfterAdd;
    } const steps[] = {
        {TRUE, false, true},
        {FALSE, false, false},   // hidden stays hidden
    };
    // Hiding the panel at the start of each pass makes what is visible afterwards the work of
    // Reset and AddResult alone. With Popup set, the first result shows the panel.
    for (const Step& step : steps) {
        m_panel->ShowWindow(SW_HIDE);
        m_panel->SetPopup(step.popup);
        m_panel->Reset();
        EXPECT_EQ(m_panel->IsWindowVisible() != FALSE, step.visibleAfterReset) << step.popup;
        m_panel->AddResult("Sa", CStringValue("1nm"));
        EXPECT_EQ(m_panel->IsWindowVisible() != FALSE, step.visibleAfterAdd) << step.popup;
    }
    // Without Popup, a shown panel stays shown through Reset.
    m_panel->ShowWindow(SW_SHOW);
    m_panel->Reset();
    EXPECT_TRUE(m_panel->IsWindowVisible());
    // Ticking Popup on an empty panel hides it.
    m_panel->SetPopup(TRUE);
    EXPECT_FALSE(m_panel->IsWindowVisible());
}

// Results arrive while the operator works in another window: the panel shows at the top of the
// windows, and the window that was active stays so (its menus keep the keyboard).
TEST_F(ResultPanelTest, ResultsComeOnTopWithoutTakingTheActivation)
{
    CWnd other;
    ASSERT_TRUE(other.Create(nullptr, "other", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    m_panel->SetPopup(TRUE);
    for (const bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore ? "shown before" : "hidden before");
        // SW_SHOWNA shows the panel without activating it, so the setup does not disturb what is
        // measured.
        m_panel->ShowWindow(shownBefore ? SW_SHOWNA : SW_HIDE);
        other.ShowWindow(SW_SHOW);
        // The pass before left the panel on top, so the other window is raised again. The two
        // assertions confirm the starting state; without them the checks below could pass for the
        // wrong reason.
        other.BringWindowToTop();
        ASSERT_EQ(CWnd::GetActiveWindow(), &other);
        ASSERT_EQ(other.GetWindow(GW_HWNDFIRST), &other);
        Fill("Area Roughness");
        EXPECT_TRUE(m_panel->IsWindowVisible());
        // Stacking and activation are separate in Windows: the panel must be first in the Z order
        // while the other window remains the active one.
        EXPECT_EQ(other.GetWindow(GW_HWNDFIRST), m_panel);
        EXPECT_EQ(CWnd::GetActiveWindow(), &other);
    }
    other.DestroyWindow();
}

TEST_F(ResultPanelTest, FollowsTheViewAndItsDataSet)
{
    Fill("Area Roughness");
    CDataSet other;
    // The panel was given the view, not the data set, so it has to learn of the exchange through
    // the view.
    m_set->SetDataSet(&other);   // 1003
    EXPECT_EQ(m_panel->GetDataSet(), &other);
    m_set->SetDataSet(nullptr);
    EXPECT_EQ(m_panel->GetDataSet(), nullptr);
    EXPECT_FALSE(StoreEnabled());
    m_set->SetDataSet(m_dataSet.get());
    EXPECT_TRUE(StoreEnabled());

    // The data set going first: Store disabled.
    auto gone = std::make_unique<CDataSet>();
    m_set->SetDataSet(gone.get());
    // The data set is destroyed while the view still shows it. The panel must have let go of its
    // pointer by the next line.
    gone.reset();
    EXPECT_EQ(m_panel->GetDataSet(), nullptr);
    EXPECT_FALSE(StoreEnabled());
    // Called directly, past the disabled button: with no data set it has to return without storing
    // anything.
    m_panel->Store();

    // The view's end: rows kept, Store disabled.
    m_set->SetDataSet(m_dataSet.get());
    // Store is brought back first, so that finding it disabled below is the effect of the view's
    // end and not left over from before.
    EXPECT_TRUE(StoreEnabled());
    m_set->DestroyWindow();
    m_set = nullptr;
    EXPECT_EQ(m_panel->GetView(), nullptr);
    EXPECT_EQ(m_panel->GetDataSet(), nullptr);
    EXPECT_FALSE(StoreEnabled());
    // The two rows of Fill have survived each change of data set and the loss of the view.
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(ResultPanelTest, LayoutFollowsTheClientSize)
{
    CRect outer;
    m_panel->GetWindowRect(&outer);
    CRect client;
    m_panel->GetClientRect(&client);
    // The borders and caption are added to the wanted size, so that the client area comes out at
    // exactly 300 by 200, whatever the system's frame widths are.
    SetOuterSize(300 + outer.Width() - client.Width(), 200 + outer.Height() - client.Height());
    m_panel->GetClientRect(&client);
    ASSERT_EQ(client.Size(), CSize(300, 200));
    EXPECT_EQ(ChildRect(CResultPanel::IDC_FRAME), CRect(3, 3, 294, 168));
    // The list lies inside the frame, 5 pixels in at the sides and the bottom and 17 at the top.
    // The controls below start at 174, 6 under the frame's bottom edge.
    EXPECT_EQ(ChildRect(CResultPanel::IDC_LIST), CRect(8, 20, 289, 163));
    EXPECT_EQ(ChildRect(CResultPanel::IDC_POPUP).top, 174);
    EXPECT_EQ(ChildRect(CResultPanel::IDC_STORE).TopLeft(), CPoint(235, 174));
}

TEST_F(ResultPanelTest, ProfileSection)
{
    SetOuterSize(400, 300);
    {
        CProfileSection profile(CStringValue("panels.ini"));
        // The inner block ends the section object before the file is read back. Popup=1 is the
        // panel's default, as no test step has changed it.
        EXPECT_TRUE(m_panel->WriteIni(&profile, CStringValue("Panel3-4")));
    }
    EXPECT_EQ(ReadFileBytes("panels.ini").value_or(""), "[Panel3-4]\r\nWindowWidth=400\r\nWindowHeight=300\r\nPopup=1\r\n");

    WriteFileBytes("read.ini", "[P]\r\nWindowWidth=320\r\nWindowHeight=250\r\nPopup=0\r\n"
                               "[V2]\r\nVersion=2\r\nWindowWidth=500\r\nPopup=1\r\n");
    CProfileSection profile(CStringValue("read.ini"));
    EXPECT_TRUE(m_panel->ReadIni(&profile, CStringValue("P")));
    EXPECT_EQ(OuterSize(), CSize(320, 250));
    EXPECT_FALSE(m_panel->IsPopup());

    // A section with an unknown version is refused as a whole: its width of 500 and Popup=1 must
    // not get through, so size and flag are still those read from "P".
    EXPECT_FALSE(m_panel->ReadIni(&profile, CStringValue("V2")));
    EXPECT_EQ(m_panel->TakeLastError(), FileVersionMessage(2, "ResultPanel"));
    EXPECT_NE(FileVersionMessage(2, "ResultPanel").Find("[ResultPanel]\nis not supproted by this version.\nTry "), -1);
    EXPECT_EQ(OuterSize(), CSize(320, 250));
    EXPECT_FALSE(m_panel->IsPopup());

    // Zero, negative, not a number, too large, just too small and digits with a tail. ReadIni
    // still succeeds for such a section, but the panel keeps the 320 by 250 it had.
    for (const char* bad : {"0", "-5", "abc", "99999", "49", "12x"}) {
        WriteFileBytes("bad.ini", std::string("[B]\r\nWindowWidth=") + bad + "\r\nWindowHeight=" + bad + "\r\n");
        CProfileSection badProfile(CStringValue("bad.ini"));
        EXPECT_TRUE(m_panel->ReadIni(&badProfile, CStringValue("B")));
        EXPECT_EQ(OuterSize(), CSize(320, 250)) << bad;
    }
}
TEST_F(ResultPanelTest, TheMainFrameMakesAndEndsIt)
{
    // The panels exist already, so this call must not make a second one: the manager still finds
    // the same panel.
    MainFrame()->CreatePanels();
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel), m_panel);
    Fill("Area Roughness");
    MainFrame()->DestroyPanels();
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel), nullptr);
    m_panel = nullptr;
    // The view it followed knows nothing of it any more.
    m_set->SetDataSet(nullptr);
    MainFrame()->CreatePanels();
    // The panel can be made again after its end. It is a new one, so m_panel stays null.
    EXPECT_NE(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel), nullptr);
}
} // namespace
