// The View panel: the Z range shown as range and offset and placed from them, the input list
// of the frames that hold buffers, the order of Apply, new and deleted buffer views, pixel and
// percent sizes, following the active view, and its settings section.
#include "views/ViewPanel.h"

#include "app/MainFrame.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/Button.h"
#include "platform/InputSimulation.h"
#include "platform/ImageCapture.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/demo/ViewScenes.h"
#include "tests/views/ViewFixture.h"
#include "views/DataInfoPanel.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Works the main frame's own View panel with simulated clicks and keys and checks what reaches the
// buffer view. A test fills a data set first; NewSet then builds a data-set view with one buffer
// view and attaches it to the panels. Picked entries and typed text wait in the controls until
// Apply, while Full, Optimize, Pixel and Percent act at once. In the other direction, the panel
// follows notices from the views and the data. Z ranges are pairs of levels from -128 to 127,
// which the fields show in units of the value dimension.
class ViewPanelTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_panel = MainFrame()->GetViewPanel();
        ASSERT_NE(m_panel, nullptr);
        m_panel->Show();
    }
    void TearDown() override
    {
        // The list count is asked first: when no data-set view is left, the pointers in m_sets are
        // not followed. A test that destroys its views itself clears m_sets.
        for (CDataSetView* view : m_sets)
            if (CDataSetView::GetViewListCount() > 0 && view->GetSafeHwnd())
                view->DestroyWindow();
        ViewFixture::TearDown();
    }

    // Value dimension minimum 0, range 100, "nm" on every buffer.
    void SetValueRange(double min = 0.0, double range = 100.0)
    {
        // Frames without a buffer are passed over.
        for (int c = 0; c < m_dataSet->GetChannelCount(); ++c)
            for (int f = 0; f < m_dataSet->GetFrameCount(c); ++f)
                if (CDataBuffer* buffer = m_dataSet->GetBuffer(c, f)) {
                    buffer->SetDimUnit(2, "nm");
                    buffer->SetDimMin(2, min);
                    buffer->SetDimRange(2, range);
                }
    }

    // A selectable view on the data set with one line view, attached to the panels.
    CDataSetView* NewSet(CDataSet* data, WORD kind = CViewTypes::kLineView)
    {
        // The set is attached before it has a buffer view, so the panel must pick up the one that
        // is added afterwards.
        CDataSetView* set = NewDataSetView();
        m_sets.push_back(set);
        set->SetDataSet(data);
        AttachToViewPanels(set);
        AddLineView(set, 128, kind);
        return set;
    }

    CComboBox& List(int id) { return *static_cast<CComboBox*>(m_panel->GetDlgItem(id)); }
    // Needs a selected entry, since the text is looked up by the current selection.
    CString ListText(int id)
    {
        CString text;
        List(id).GetLBText(List(id).GetCurSel(), text);
        return text;
    }
    // The operator picks the next entry with the keyboard.
    void PickNext(int id)
    {
        // A key press makes the list report a choice, which SetCurSel does not. It moves one entry
        // down from the current one, so the result depends on what was selected before.
        List(id).SetFocus();
        SimulateKey(VK_DOWN);
    }
    static void Type(CEntryField& field, const char* text)
    {
        field.SetFocus();
        // Selects the whole text, so that the typed one replaces it.
        field.SetSel(0, -1);
        SimulateText(text);
    }
    void Click(int id) { SimulateClick(m_panel->GetDlgItem(id)); }
    BOOL Enabled(int id) { return m_panel->GetDlgItem(id)->IsWindowEnabled(); }
    static void ExpectRange(CByteRange range, int lo, int hi)
    {
        EXPECT_EQ(range.GetMin(), lo);
        EXPECT_EQ(range.GetMax(), hi);
    }

    CViewPanel* m_panel = nullptr;
    // The views TearDown has to destroy; NewSet adds to it.
    std::vector<CDataSetView*> m_sets;
};

TEST_F(ViewPanelTest, ShowsTheZRangeAsRangeAndOffsetAndPlacesItFromThem)
{
    MakeDataSet(64, 4);
    // Set before the view is attached, so the panel's first reading already has the unit and the
    // range.
    SetValueRange();
    CDataSetView* set = NewSet(m_dataSet.get());
    CBufferView* view = set->GetCurrentView();
    ASSERT_EQ(m_panel->GetBufferView(), view);
    // For the full range -128 to 127 the range is (127 + 128 - 1) x 100 / 254 = 100 and the offset
    // (127 - 128 + 256) x 100 / 510 = 50.
    EXPECT_DOUBLE_EQ(m_panel->RangeField().GetValue(), 100.0);
    EXPECT_DOUBLE_EQ(m_panel->OffsetField().GetValue(), 50.0);

    // Range 50 typed at offset 50: 128 levels around -2.
    Type(m_panel->RangeField(), "50");
    Click(CViewPanel::IDC_APPLY);
    // The offset 50 gives the centre 50 / 100 x 255 - 129 = -1.5, rounded to -2. The 128 levels
    // then run from -2 - 63 = -65 to -2 + 64 = 62.
    ExpectRange(view->GetZRange(), -65, 62);
    // The fields are written back from the levels, not from the typed text: 62 + 65 - 1 = 126
    // shows as 49.606 rather than 50, and 62 - 65 + 256 = 253 shows as 49.608.
    EXPECT_NEAR(m_panel->RangeField().GetValue(), 126.0 * 100 / 254, 0.0005);
    EXPECT_NEAR(m_panel->OffsetField().GetValue(), 253.0 * 100 / 510, 0.0005);
    EXPECT_FALSE(m_panel->RangeField().IsModified());

    // Far offsets saturate at either end (UBSan-clean).
    const struct
    {
        const char* offset;
        int lo, hi;
    } far[] = {{"1e9", 0, 127}, {"-1e10", -128, -1}};
    // Every case starts from the same 128 levels, and the count is kept: pushed to the top they
    // become 0 to 127, to the bottom -128 to -1. An offset of 1e9 gives 1e9 / 100 x 255 = 2.55e9,
    // more than a 32-bit int holds, so the value has to be limited before it becomes an int.
    for (const auto& f : far) {
        view->SetZRange(CByteRange(-65, 62));
        Type(m_panel->OffsetField(), f.offset);
        Click(CViewPanel::IDC_APPLY);
        ExpectRange(view->GetZRange(), f.lo, f.hi);
    }

    // "Full" and "Optimize" apply at once.
    Click(CViewPanel::IDC_FULL);
    ExpectRange(view->GetZRange(), -128, 127);
    Type(m_panel->OffsetField(), "0");
    Click(CViewPanel::IDC_APPLY);
    // All 256 levels leave no room to move, so the offset 0 changes nothing.
    ExpectRange(view->GetZRange(), -128, 127);
    Click(CViewPanel::IDC_OPTIMIZE);
    const CByteRange automatic = view->GetAutoZRange();
    ExpectRange(view->GetZRange(), automatic.GetMin(), automatic.GetMax());
    // The panel's own copy of the range must agree with the view's.
    ExpectRange(m_panel->GetZRange(), automatic.GetMin(), automatic.GetMax());
}

TEST_F(ViewPanelTest, OffsetAndRangeTypedTogetherBothTakeEffect)
{
    MakeDataSet(64, 4);
    SetValueRange();
    CDataSetView* set = NewSet(m_dataSet.get());
    CBufferView* view = set->GetCurrentView();
    // centre = round(25 / 100 x 255 - 129) = -65; the offset step keeps the 256 levels (full),
    // the range step then takes 128 levels around -65.
    Type(m_panel->OffsetField(), "25");
    Type(m_panel->RangeField(), "50");
    Click(CViewPanel::IDC_APPLY);
    // From -65 - 63 = -128 to -65 + 64 = -1. Had the range been placed around the old centre -2,
    // the result would be -65 to 62.
    ExpectRange(view->GetZRange(), -128, -1);
    EXPECT_NEAR(m_panel->RangeField().GetValue(), 126.0 * 100 / 254, 0.0005);
    EXPECT_NEAR(m_panel->OffsetField().GetValue(), 127.0 * 100 / 510, 0.0005);

    // A kind chosen with a typed range: both applied by one Apply.
    Click(CViewPanel::IDC_FULL);
    PickNext(CViewPanel::IDC_DISPLAY);   // LineView -> TopView
    Type(m_panel->RangeField(), "50");
    Click(CViewPanel::IDC_APPLY);
    EXPECT_EQ(view->GetViewKind(), CViewTypes::kTopView);
    ExpectRange(view->GetZRange(), -65, 62);
}

TEST_F(ViewPanelTest, WithoutAValueRangeTheZRangeIsKept)
{
    MakeDataSet(64, 4);
    // With a value range of 0 no typed number can be turned into levels, as that would divide by
    // zero.
    SetValueRange(7.0, 0.0);
    CDataSetView* set = NewSet(m_dataSet.get());
    CBufferView* view = set->GetCurrentView();
    view->SetZRange(CByteRange(-20, 20));
    Type(m_panel->RangeField(), "50");
    Type(m_panel->OffsetField(), "3");
    Click(CViewPanel::IDC_APPLY);
    ExpectRange(view->GetZRange(), -20, 20);
    // The typed text is dropped: the range shows 0 and the offset the minimum, 7, and neither
    // counts as modified any more.
    EXPECT_DOUBLE_EQ(m_panel->RangeField().GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(m_panel->OffsetField().GetValue(), 7.0);
    EXPECT_FALSE(m_panel->RangeField().IsModified());
    EXPECT_FALSE(m_panel->OffsetField().IsModified());
}

TEST_F(ViewPanelTest, TheInputListHoldsTheFramesWithBuffers)
{
    CDataSet data;
    data.AddChannel("Topography");
    // Frame 1 stays without a buffer, so list positions and frame numbers differ: position 1
    // stands for frame 2.
    data.SetFrameCount(0, 3);
    data.CreateBuffer(0, 0, 16, 4, 0);
    data.CreateBuffer(0, 2, 16, 4, 0);
    CDataSetView* set = NewSet(&data);
    CBufferView* view = set->GetCurrentView();
    EXPECT_EQ(List(CViewPanel::IDC_TYPE).GetCount(), 1);
    EXPECT_EQ(List(CViewPanel::IDC_INPUT).GetCount(), 2);
    EXPECT_EQ(m_panel->PositionToFrame(0, 1), 2);
    EXPECT_EQ(m_panel->FrameToPosition(0, 2), 1);
    // Both directions fall back to 0, for a frame that is not listed as for a position past the
    // end.
    EXPECT_EQ(m_panel->FrameToPosition(0, 1), 0);
    EXPECT_EQ(m_panel->PositionToFrame(0, 5), 0);
    PickNext(CViewPanel::IDC_INPUT);
    Click(CViewPanel::IDC_APPLY);
    // The view's channel is the frame number in the data set, here 2, and not the list position 1.
    EXPECT_EQ(view->GetChannel(), 2);
    EXPECT_EQ(List(CViewPanel::IDC_INPUT).GetCurSel(), 1);
    // Changes made by the program move the selection too. Going to 0 first makes the step to 2 a
    // real change.
    view->SetChannel(0);
    view->SetChannel(2);
    EXPECT_EQ(List(CViewPanel::IDC_INPUT).GetCurSel(), 1);

    // Without a data set both lists say so and are disabled.
    set->SetDataSet(nullptr);
    EXPECT_EQ(ListText(CViewPanel::IDC_TYPE), "no datas");
    EXPECT_EQ(ListText(CViewPanel::IDC_INPUT), "no channels");
    EXPECT_FALSE(Enabled(CViewPanel::IDC_TYPE));
    EXPECT_FALSE(Enabled(CViewPanel::IDC_INPUT));
    EXPECT_FALSE(m_panel->RangeField().IsWindowEnabled());
}

TEST_F(ViewPanelTest, ApplySetsEverythingInOrderWithTheValuesReadFirst)
{
    MakeDataSet(64, 4);
    SetValueRange();
    CDataSetView* set = NewSet(m_dataSet.get());
    CBufferView* view = set->GetCurrentView();
    CDataEventRecorder events(*view);
    // Program selections apply nothing.
    List(CViewPanel::IDC_LINEMATH).SetCurSel(2);
    EXPECT_TRUE(events.ids.empty());
    // Back to the first entry, so that the key press below lands on "Average".
    List(CViewPanel::IDC_LINEMATH).SetCurSel(0);

    PickNext(CViewPanel::IDC_DISPLAY);     // TopView
    PickNext(CViewPanel::IDC_LINEMATH);    // Average
    // Picked before the input, because the input list holds the frames of the chosen type.
    PickNext(CViewPanel::IDC_TYPE);        // BackwardScan
    PickNext(CViewPanel::IDC_INPUT);       // its frame 1
    Type(m_panel->RangeField(), "50");
    Type(m_panel->SizeField(), "100");
    // Setting the check marks this way is no click, so nothing is converted or applied yet and 100
    // stays as typed. The two size modes are set separately, as checking one does not clear the
    // other here.
    m_panel->CheckDlgButton(CViewPanel::IDC_AXES, BST_CHECKED);
    m_panel->CheckDlgButton(CViewPanel::IDC_PERCENT, BST_CHECKED);
    m_panel->CheckDlgButton(CViewPanel::IDC_PIXEL, BST_UNCHECKED);
    EXPECT_TRUE(events.ids.empty());
    Click(CViewPanel::IDC_APPLY);
    std::vector<int> setters;
    // Keeps the first notice of each setter in order of arrival. Repeats are dropped, and so is
    // the palette notice, which is no part of the order under test.
    for (int id : events.ids)
        if (id >= CBufferView::kChannelChanged && id <= CBufferView::kGraphModeChanged &&
            std::find(setters.begin(), setters.end(), id) == setters.end() && id != CBufferView::kPaletteReplaced)
            setters.push_back(id);
    // The panel follows the view's notices, so Apply has to read its controls before the first
    // setter runs; a refresh in between could replace what was typed. Moving a setter within Apply
    // changes this list.
    EXPECT_EQ(setters, (std::vector<int>{1008, 1009, 1007, 1006, 1010, 1014, 1013, 1012}));
    EXPECT_EQ(view->GetViewKind(), CViewTypes::kTopView);
    EXPECT_EQ(view->GetLineOperation(), 1);
    EXPECT_EQ(view->GetFrame(), 1);
    EXPECT_EQ(view->GetChannel(), 1);
    ExpectRange(view->GetZRange(), -65, 62);
    EXPECT_EQ(view->GetGraphMode(), 1);
    EXPECT_EQ(view->GetViewMode(), 1);
    EXPECT_EQ(view->GetViewSize(), 100);

    // "DualLineView" resets the fields to the full range and applies nothing.
    events.Clear();
    // Entry 3 is selected by program, so that only the key press to the next one counts as a
    // choice.
    List(CViewPanel::IDC_DISPLAY).SetCurSel(3);
    PickNext(CViewPanel::IDC_DISPLAY);
    EXPECT_DOUBLE_EQ(m_panel->RangeField().GetValue(), 100.0);
    // The panel now holds the full range while the view keeps its own until the next Apply.
    ExpectRange(m_panel->GetZRange(), -128, 127);
    ExpectRange(view->GetZRange(), -65, 62);
    EXPECT_TRUE(events.ids.empty());
}

TEST_F(ViewPanelTest, NewAndDeleteWorkOnTheCurrentViewOnly)
{
    MakeDataSet(64, 4);
    SetValueRange();
    CDataSetView* set = NewSet(m_dataSet.get());
    AddLineView(set, 128);
    AddLineView(set, 128);
    CBufferView* middle = set->GetViewAt(1);
    middle->Activate();
    ASSERT_EQ(m_panel->GetBufferView(), middle);
    CColorPalette palette;
    palette.SetLength(16);
    set->SetPalette(palette);
    Click(CViewPanel::IDC_NEW);
    ASSERT_EQ(set->GetViewCount(), 4);
    // The new view goes in right after the current one, at index 1 + 1 = 2, and becomes current,
    // which the panel follows. It has the 16 palette entries set on the data-set view just before.
    CBufferView* made = set->GetViewAt(2);
    EXPECT_EQ(set->GetCurrentView(), made);
    EXPECT_EQ(m_panel->GetBufferView(), made);
    EXPECT_EQ(made->GetPalette()->GetLength(), 16);
    EXPECT_EQ(made->GetViewSize(), middle->GetViewSize());
    // With the last view current, the new one is appended at index 4.
    set->GetViewAt(3)->Activate();
    Click(CViewPanel::IDC_NEW);
    ASSERT_EQ(set->GetViewCount(), 5);
    EXPECT_EQ(set->GetCurrentView(), set->GetViewAt(4));

    CBufferView* last = set->GetViewAt(4);
    Click(CViewPanel::IDC_DELETE);
    EXPECT_EQ(set->GetViewCount(), 4);
    // The deleted view's address is only compared, not followed.
    for (int i = 0; i < set->GetViewCount(); ++i)
        EXPECT_NE(set->GetViewAt(i), last);

    // Keys that come before the enables caught up find nothing to act on.
    m_panel->SetDataSetView(nullptr);
    // The commands go straight to the panel, since a disabled button would not pass on a click.
    m_panel->SendMessage(WM_COMMAND, CViewPanel::IDC_NEW);
    m_panel->SendMessage(WM_COMMAND, CViewPanel::IDC_DELETE);
    EXPECT_EQ(set->GetViewCount(), 4);
    EXPECT_FALSE(Enabled(CViewPanel::IDC_NEW));
    EXPECT_FALSE(Enabled(CViewPanel::IDC_DELETE));
}

TEST_F(ViewPanelTest, PixelAndPercentConvertTheSizeAndApplyIt)
{
    MakeDataSet(512, 4);
    CDataSetView* set = NewSet(m_dataSet.get());
    CBufferView* view = set->GetCurrentView();
    view->SetViewSize(256);
    Click(CViewPanel::IDC_PERCENT);
    EXPECT_EQ(view->GetViewMode(), 1);
    // 256 pixels of 512 points are 50 percent; going back, 50 percent of 512 is 256 again.
    EXPECT_EQ(view->GetViewSize(), 50);
    EXPECT_EQ(m_panel->SizeField().GetLong(), 50);
    Click(CViewPanel::IDC_PIXEL);
    EXPECT_EQ(view->GetViewMode(), 0);
    EXPECT_EQ(view->GetViewSize(), 256);

    // The number staying the same still switches the mode.
    CDataSet small;
    // With 100 points, 100 pixels are 100 percent, so the number alone would not show that
    // anything changed.
    small.AddChannel("Topography");
    small.SetFrameCount(0, 1);
    small.CreateBuffer(0, 0, 100, 4, 0);
    set->SetDataSet(&small);
    view->SetViewSize(100);
    Click(CViewPanel::IDC_PERCENT);
    EXPECT_EQ(view->GetViewMode(), 1);
    EXPECT_EQ(view->GetViewSize(), 100);
    // The local data set ends before TearDown destroys the view, so the view has to let go of it
    // here.
    set->SetDataSet(nullptr);
}

TEST_F(ViewPanelTest, BothPanelsFollowTheActiveViewAndForgetWhatGoes)
{
    MakeDataSet(64, 4);
    CDataSet second, third;
    for (CDataSet* data : {&second, &third}) {
        data->AddChannel("Topography");
        data->SetFrameCount(0, 1);
        data->CreateBuffer(0, 0, 16, 4, 0);
    }
    CDataInfoPanel* info = MainFrame()->GetDataInfoPanel();
    CDataSetView* a = NewSet(m_dataSet.get());
    CDataSetView* b = NewSet(&second);
    CDataSetView* c = NewSet(&third);
    // The Tool Info panel's section display and a panel's own view are attached too.
    CToolInfoPanel* tool = MainFrame()->GetToolInfoPanel();
    tool->CreateSectionView();
    AttachToViewPanels(tool->GetSectionDisplay());
    CDataSet scan;
    scan.AddChannel("Topography");
    scan.SetFrameCount(0, 1);
    scan.CreateBuffer(0, 0, 16, 4, 0);
    CDataSetView* s = NewSet(&scan);

    a->Activate();
    EXPECT_EQ(m_panel->GetDataSetView(), a);
    EXPECT_EQ(info->GetDataSet(), m_dataSet.get());
    b->Activate();
    EXPECT_EQ(m_panel->GetDataSetView(), b);
    EXPECT_EQ(m_panel->GetBufferView(), b->GetCurrentView());
    EXPECT_EQ(info->GetDataSet(), &second);

    // The scan view adding a view in the background leaves the panel on B's.
    AddLineView(s, 64);
    EXPECT_EQ(m_panel->GetDataSetView(), b);
    EXPECT_EQ(m_panel->GetBufferView(), b->GetCurrentView());
    EXPECT_EQ(m_panel->GetDataSet(), &second);

    // Drawing disables the editing controls until it ends.
    CBufferView* current = b->GetCurrentView();
    const int editing[] = {CViewPanel::IDC_APPLY, CViewPanel::IDC_DELETE, CViewPanel::IDC_RANGE, CViewPanel::IDC_OFFSET,
                           CViewPanel::IDC_FULL, CViewPanel::IDC_OPTIMIZE, CViewPanel::IDC_PERCENT};
    // Sent by hand in place of a real drawing; the panel reacts to the notice alone.
    current->Notify(CBufferView::kDrawingBegun, current);
    for (int id : editing)
        EXPECT_FALSE(Enabled(id)) << id;
    // Not everything is locked: Pixel and the display list stay usable during drawing.
    EXPECT_TRUE(Enabled(CViewPanel::IDC_PIXEL));
    EXPECT_TRUE(Enabled(CViewPanel::IDC_DISPLAY));
    current->Notify(CBufferView::kDrawingEnded, current);
    for (int id : editing)
        EXPECT_TRUE(Enabled(id)) << id;

    // The active view going hands both panels to what is active then.
    b->DestroyWindow();
    // Which view becomes active is left open, and it may be none. What counts is that both panels
    // agree with it.
    CDataSetView* next = CDataSetView::GetActive();
    EXPECT_EQ(m_panel->GetDataSetView(), next);
    EXPECT_EQ(info->GetShownView(), next);
    // Clicking the active view again changes nothing.
    if (next)
        next->Activate();
    EXPECT_EQ(m_panel->GetDataSetView(), next);

    // b is already destroyed and must not be touched again. The others go before the local data
    // sets they show.
    for (CDataSetView* view : {a, c, s})
        if (view->GetSafeHwnd())
            view->DestroyWindow();
    // The section display is a data-set view as well; only without it is no view active.
    tool->Clear();
    EXPECT_EQ(CDataSetView::GetActive(), nullptr);
    EXPECT_EQ(m_panel->GetDataSetView(), nullptr);
    EXPECT_EQ(ListText(CViewPanel::IDC_TYPE), "no datas");
    EXPECT_EQ(ListText(CViewPanel::IDC_INPUT), "no channels");
    EXPECT_FALSE(Enabled(CViewPanel::IDC_TYPE));
    EXPECT_FALSE(Enabled(CViewPanel::IDC_APPLY));
    EXPECT_FALSE(Enabled(CViewPanel::IDC_NEW));
    // The views are gone, so TearDown must not follow their pointers.
    m_sets.clear();
}

TEST_F(ViewPanelTest, ViewsAndDataGoingInAnyOrderTouchNothingFreed)
{
    auto data = std::make_unique<CDataSet>();
    data->AddChannel("Topography");
    data->SetFrameCount(0, 1);
    data->CreateBuffer(0, 0, 16, 4, 0);
    CDataSetView* set = NewSet(data.get());
    set->Activate();
    // The buffer first, then the data set, then the view.
    data->SetFrameCount(0, 0);
    EXPECT_EQ(m_panel->GetBuffer(), nullptr);
    data.reset();
    EXPECT_EQ(m_panel->GetDataSet(), nullptr);
    EXPECT_EQ(ListText(CViewPanel::IDC_TYPE), "no datas");
    CBufferView* view = set->GetCurrentView();
    // Once removed, the view no longer goes with the set, so the test destroys it itself.
    set->RemoveView(view);
    view->DestroyWindow();
    EXPECT_EQ(m_panel->GetBufferView(), nullptr);
    set->DestroyWindow();
    EXPECT_EQ(m_panel->GetDataSetView(), nullptr);
    m_sets.clear();
}

TEST_F(ViewPanelTest, TheMoreButtonStateRoundTripsAndANewerVersionIsRefused)
{
    EXPECT_EQ(App().GetViewPanels()->FindPanel(CPanelManager::kViewPanel), m_panel);
    EXPECT_EQ(m_panel->GetTitle(), "View Panel");
    CProfileSection profile("view.ini");
    m_panel->MoreButton().SetExpanded(FALSE);
    EXPECT_TRUE(m_panel->WriteIni(&profile, "ViewPanel"));
    profile.SetSection("ViewPanel");
    // The collapsed state is stored as 0 and no version is written, and a section without a
    // version is accepted on reading.
    EXPECT_EQ(profile.GetValue("MoreButtonState"), "0");
    EXPECT_EQ(profile.GetValue("Version"), "");
    m_panel->MoreButton().SetExpanded(TRUE);
    EXPECT_TRUE(m_panel->ReadIni(&profile, "ViewPanel"));
    EXPECT_FALSE(m_panel->MoreButton().IsExpanded());
    profile.SetValue("MoreButtonState", "1");
    profile.SetValue("Version", "2");
    EXPECT_FALSE(m_panel->ReadIni(&profile, "ViewPanel"));
    // The section asks for an expanded button, but the version is checked before any value is
    // taken over, so the button stays collapsed.
    EXPECT_FALSE(m_panel->MoreButton().IsExpanded());
    // The message is compared word for word, with the version and the section name filled in.
    EXPECT_EQ(m_panel->TakeLastError(),
              "Sorry. The file version 2 for [ViewPanel]\nis not supproted by this version.\nTry " +
                  App().GetWebAddress() + " to load an update.");
    // The panel belongs to the main frame and not to the test, so its button is put back to
    // expanded.
    m_panel->MoreButton().SetExpanded(TRUE);
}
} // namespace

namespace
{
TEST_F(ViewPanelTest, ThePanelGalleryShowsTheThreePanels)
{
    const std::string folder(Environment().GetWorkFolder());
    const std::vector<SGalleryShot> shots = RunPanelGallery(folder);
    // One picture for each panel; the exact count keeps an empty list from passing.
    ASSERT_EQ(shots.size(), 3u);
    for (const SGalleryShot& shot : shots) {
        SRgbImage image;
        ASSERT_TRUE(ReadImageRgb((folder + "/" + shot.file).c_str(), &image)) << shot.file;
        EXPECT_EQ(image.width, shot.width) << shot.file;
        EXPECT_GT(image.height, 150) << shot.file;
    }
    // The panels are left as they were: hidden, the Tool Info panel cleared.
    EXPECT_FALSE(MainFrame()->GetDataInfoPanel()->IsWindowVisible());
    EXPECT_TRUE(MainFrame()->GetToolInfoPanel()->IsCleared());
    // A section display left behind would be one more data-set view, and other tests look at the
    // active view and at the number of views.
    EXPECT_EQ(MainFrame()->GetToolInfoPanel()->GetSectionDisplay(), nullptr);
}
} // namespace
