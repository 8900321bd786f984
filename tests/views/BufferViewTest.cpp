// The buffer view: its settings and their events, buffer selection, sizes with the view kind's
// margins, caption text, copying settings and the end of its window.
#include "tests/views/ViewFixture.h"

#include "core/ProfileSection.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "tests/support/app/RecordingTools.h"
#include "views/DataView.h"
#include "views/LineOperation.h"
#include "views/ViewArea.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
// Each test starts with a data set view m_set on the fixture's data set and one buffer view m_view
// inside it, still with its default settings.
class BufferViewTest : public ViewFixture
{
protected:
    // The data set is given to m_set before the view is added, so the tests find m_view with its
    // buffer already selected.
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet();
        m_set = NewDataSetView();
        m_set->SetDataSet(m_dataSet.get());
        m_view = new CBufferView(m_set, nullptr);
        m_set->AddView(m_view, nullptr);
    }
    void TearDown() override
    {
        // m_set is destroyed without a check, so a test may destroy m_view or views of its own but
        // must leave m_set standing. Buffer views made with m_set as parent go with it.
        m_set->DestroyWindow();
        ViewFixture::TearDown();
    }

    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
};

// Looks for one id among all those recorded, since one setter may send further events besides its
// own.
bool Has(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(BufferViewTest, ANewViewHasDefaultsAndNoViewWindow)
{
    // 0xFFFF stands for no kind: there is then no view window, and the caption says "No view".
    EXPECT_EQ(m_view->GetViewKind(), 0xFFFF);
    EXPECT_EQ(m_view->GetView(), nullptr);
    EXPECT_EQ(m_view->GetLineOperationObject(), nullptr);
    EXPECT_EQ(m_view->GetViewSize(), 256);
    EXPECT_EQ(m_view->GetZRange().GetMin(), -128);
    EXPECT_EQ(m_view->GetZRange().GetMax(), 127);
    EXPECT_FALSE(m_view->IsModified());
    // Frame 0, channel 0 of the data set.
    EXPECT_EQ(m_view->GetBuffer(), m_dataSet->GetBuffer(0, 0));
    EXPECT_EQ(m_view->GetCaptionText(), CString("Topography[0:64,4] - No func - No view"));
    // The frame adds one pixel on each side, 256 + 2 = 258. In height the caption takes 20 and the
    // edges 3, so the view starts at y = 22 and one pixel is left below it: 22 + 256 + 1 = 279.
    EXPECT_EQ(GetClientSize(m_view), CSize(258, 20 + 256 + 3));

    // A view outside a data set view has no data and no set to ask. It is a child of the main
    // frame, so TearDown does not reach it and the test destroys it itself.
    auto* bare = new CBufferView(MainFrame(), nullptr);
    EXPECT_EQ(bare->GetCaptionText(), CString("No data - No func - No view"));
    EXPECT_EQ(bare->GetDataSetView(), nullptr);
    bare->DestroyWindow();
}

TEST_F(BufferViewTest, SettersAreSilentWhenUnchangedAndElseSendTheirEvent)
{
    struct Case
    {
        const char* name;
        // Must pass the value a new view already has, or the silence checked below would fail.
        std::function<void(CBufferView*)> same;
        std::function<void(CBufferView*)> change;
        int event;
    };
    // The ZRange case gives its ends in reverse: (127, -128) counts as the default -128 to 127 and
    // must stay silent.
    const Case cases[] = {
        {"Channel", [](CBufferView* v) { v->SetChannel(0); }, [](CBufferView* v) { v->SetChannel(1); }, CBufferView::kChannelChanged},
        {"Frame", [](CBufferView* v) { v->SetFrame(0); }, [](CBufferView* v) { v->SetFrame(1); }, CBufferView::kFrameChanged},
        {"ViewTyp", [](CBufferView* v) { v->SetViewKind(0xFFFF); }, [](CBufferView* v) { v->SetViewKind(0); }, CBufferView::kViewKindChanged},
        {"LineOp", [](CBufferView* v) { v->SetLineOperation(0xFFFF); }, [](CBufferView* v) { v->SetLineOperation(0); }, CBufferView::kLineOpChanged},
        {"GraphMode", [](CBufferView* v) { v->SetGraphMode(0); }, [](CBufferView* v) { v->SetGraphMode(1); }, CBufferView::kGraphModeChanged},
        {"ViewSize", [](CBufferView* v) { v->SetViewSize(256); }, [](CBufferView* v) { v->SetViewSize(128); }, CBufferView::kViewSizeChanged},
        {"ViewMode", [](CBufferView* v) { v->SetViewMode(0); }, [](CBufferView* v) { v->SetViewMode(1); }, CBufferView::kViewModeChanged},
        {"ZRange", [](CBufferView* v) { v->SetZRange(CByteRange(127, -128)); }, [](CBufferView* v) { v->SetZRange(CByteRange(20, -20)); }, CBufferView::kZRangeChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so that every one starts unmodified and a change from one
        // case cannot hide or cause an event in the next.
        auto* view = new CBufferView(m_set, nullptr);
        m_set->AddView(view, nullptr);
        CDataEventRecorder log(*view);
        c.same(view);
        EXPECT_TRUE(log.ids.empty());
        EXPECT_FALSE(view->IsModified());
        c.change(view);
        EXPECT_TRUE(Has(log.ids, c.event));
        EXPECT_TRUE(view->IsModified());
        // Emptied so that the same change made a second time, now with the value already set, must
        // leave the log empty.
        log.ids.clear();
        c.change(view);
        EXPECT_TRUE(log.ids.empty());
        view->DestroyWindow();
    }
}

TEST_F(BufferViewTest, ChannelAndFrameSelectTheBufferAgain)
{
    CDataEventRecorder log(*m_view);
    m_view->SetChannel(1);
    // GetBuffer takes the frame first and the channel second: channel 1 of frame 0 is (0, 1).
    EXPECT_EQ(m_view->GetBuffer(), m_dataSet->GetBuffer(0, 1));
    m_view->SetFrame(1);
    EXPECT_EQ(m_view->GetBuffer(), m_dataSet->GetBuffer(1, 1));
    EXPECT_TRUE(Has(log.ids, CBufferView::kBufferSelected));
    // A frame the data set does not have leaves no buffer.
    m_view->SetChannel(5);
    // A channel out of reach gives null, neither the buffer shown before nor the nearest one, and
    // the caption falls back to "No data".
    EXPECT_EQ(m_view->GetBuffer(), nullptr);
    EXPECT_EQ(m_view->GetCaptionText(), CString("No data - No func - No view"));
    // The data set's frames changing select it again.
    m_view->SetChannel(0);
    m_dataSet->RemoveFrame(1, 0);
    // The expected buffer is asked for after the removal, so the check holds whatever now stands
    // at (1, 0). What matters is that the view does not keep its old pointer.
    EXPECT_EQ(m_view->GetBuffer(), m_dataSet->GetBuffer(1, 0));
}

TEST_F(BufferViewTest, ZRangeOfOneValueIsTheFullRange)
{
    // A narrower range first; from the default, the full range expected below would prove nothing.
    m_view->SetZRange(CByteRange(-20, 20));
    m_view->SetZRange(CByteRange(5, 5));
    EXPECT_EQ(m_view->GetZRange().GetMin(), -128);
    EXPECT_EQ(m_view->GetZRange().GetMax(), 127);
}

TEST_F(BufferViewTest, ViewSizeAddsTheKindsMarginsAndFollowsPercentMode)
{
    m_view->SetViewKind(0);
    ASSERT_NE(m_view->GetView(), nullptr);
    EXPECT_EQ(GetWindowSize(m_view->GetView()), CSize(256, 256));
    EXPECT_EQ(m_view->GetView()->GetPosition(), CPoint(1, 22));
    m_view->SetGraphMode(1);
    // LineView margins for 256: 20 + 10 wide, 25 + 20 high.
    EXPECT_EQ(GetWindowSize(m_view->GetView()), CSize(286, 301));
    // The margins pass through to the outer window: 286 + 2 = 288 wide and 20 + 301 + 3 = 324
    // high.
    EXPECT_EQ(GetClientSize(m_view), CSize(288, 20 + 301 + 3));

    // Percent mode keeps what is shown: 256 of 64 points is 400 %.
    m_view->SetViewMode(1);
    EXPECT_EQ(m_view->GetViewSize(), 400);
    // Back to pixels, the conversion runs the other way: 400 % of 64 points is 256.
    m_view->SetViewMode(0);
    EXPECT_EQ(m_view->GetViewSize(), 256);
    m_view->SetGraphMode(0);
    m_view->SetViewMode(1);
    m_view->SetViewSize(50);
    // 50 % of 64 points is 32, and graph mode 0 adds no margins.
    EXPECT_EQ(GetWindowSize(m_view->GetView()), CSize(32, 32));

    m_view->HideCaption();
    // Without the caption only the one-pixel edge is left all round: 32 + 2 = 34 both ways, with
    // the view at (1, 1).
    EXPECT_EQ(GetClientSize(m_view), CSize(34, 34));
    EXPECT_EQ(m_view->GetView()->GetPosition(), CPoint(1, 1));
}

TEST_F(BufferViewTest, AViewThatGrowsLeavesNoTraceOfItsOldFrame)
{
    // Shown first at the image's own width, then with the margins of graph mode 1.
    CDataSetView* set = nullptr;
    CBufferView* view = ShowView(&set, 0, 0, 256, CByteRange(-128, 127));
    const int oldRight = GetClientSize(view).cx;
    view->SetGraphMode(1);
    PaintPending();
    // The old right edge was at oldRight - 1, and the loop below looks at oldRight - 2 to oldRight
    // + 1. The new window must be wider than that, or its own right edge would fall among these
    // pixels and be taken for a trace.
    ASSERT_GT(GetClientSize(view).cx, oldRight + 2);
    // The row between the caption and the view, where the old right edge was drawn.
    const int gap = view->GetView()->GetPosition().y - 1;
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    for (int x = oldRight - 2; x < oldRight + 2; ++x)
        EXPECT_EQ(GetWindowPixel(view, CPoint(x, gap)), face) << x;
    set->DestroyWindow();
}

TEST_F(BufferViewTest, CaptionDropsPartsThatDoNotFit)
{
    m_view->SetLineOperation(0);
    m_view->SetViewKind(0);
    EXPECT_EQ(m_view->GetCaptionText(), CString("Topography[0:64,4] - Raw - LineView"));
    // Parts are dropped from the end: the view's name goes first, then the line operation, and the
    // buffer's part is still there at 40 pixels.
    m_view->SetViewSize(180);
    EXPECT_EQ(m_view->GetCaptionText(), CString("Topography[0:64,4] - Raw"));
    m_view->SetViewSize(40);
    EXPECT_EQ(m_view->GetCaptionText(), CString("Topography[0:64,4]"));
    // A kind the factory does not know keeps the kind and shows a TopView.
    m_view->SetViewKind(7);
    // The unknown number is kept as the setting; only the window shown falls back.
    EXPECT_EQ(m_view->GetViewKind(), 7);
    ASSERT_NE(m_view->GetView(), nullptr);
    EXPECT_EQ(m_view->GetView()->GetName(), CString("TopView"));
}

TEST_F(BufferViewTest, CopySettingsTakesEverySettingAndKeepsTheDataSet)
{
    // Declared before the views so that it outlives copy, which is destroyed at the end of the
    // test.
    CDataSet other;
    auto* source = new CBufferView(m_set, nullptr);
    m_set->AddView(source, nullptr);
    source->SetFrame(1);
    source->SetChannel(1);
    source->SetZRange(CByteRange(-20, 20));
    source->SetLineOperation(0);
    source->SetViewKind(0);
    source->SetGraphMode(1);
    source->SetViewSize(100);
    // Settings are taken over in two ways, by the constructor here and by CopySettings for target;
    // the loop below expects the same result from both.
    auto* copy = new CBufferView(MainFrame(), source);
    copy->SetDataSet(&other);
    auto* target = new CBufferView(m_set, nullptr);
    m_set->AddView(target, nullptr);
    target->CopySettings(source);
    for (CBufferView* view : {copy, target}) {
        EXPECT_EQ(view->GetFrame(), 1);
        EXPECT_EQ(view->GetChannel(), 1);
        EXPECT_EQ(view->GetZRange().GetMin(), -20);
        EXPECT_EQ(view->GetLineOperation(), 0);
        EXPECT_EQ(view->GetViewKind(), 0);
        EXPECT_EQ(view->GetGraphMode(), 1);
        EXPECT_EQ(view->GetViewSize(), 100);
        // The window's size follows from view size, kind and graph mode together, so equal sizes
        // show that the copied settings were also applied.
        EXPECT_EQ(GetWindowSize(view), GetWindowSize(source));
    }
    // Settings taken over at construction do not count as a change, though they differ from the
    // defaults.
    EXPECT_FALSE(copy->IsModified());
    EXPECT_EQ(target->GetDataSet(), m_dataSet.get());
    // The copied frame and channel also select the buffer again: frame 1, channel 1.
    EXPECT_EQ(target->GetBuffer(), m_dataSet->GetBuffer(1, 1));
    copy->DestroyWindow();
}

TEST_F(BufferViewTest, DestroyingTheWindowSends1017AndThen1)
{
    // With a line operation and a view window set, there is more to take down than in a bare view.
    m_view->SetLineOperation(0);
    m_view->SetViewKind(0);
    auto log = std::make_unique<CDataEventRecorder>(*m_view);
    m_view->DestroyWindow();
    // The whole list is compared, so the order counts and no setter's event may slip in while the
    // window goes.
    EXPECT_EQ(log->ids, (std::vector<int>{CBufferView::kDestroying, 1}));
    EXPECT_EQ(m_set->GetViewCount(), 0);
    // Touches the buffer the view had selected, now that the view is gone: nothing of this may
    // reach the destroyed view.
    m_dataSet->GetBuffer(0, 0)->SetCurLine(1);
}
} // namespace

namespace
{
// The buffer view of a TopView in graph mode 1, the live settings and the settings section.
class BufferViewSettingsTest : public BufferViewTest
{
protected:
    CString IniPath() { return CString(Environment().GetWorkFolder()) + "/view.ini"; }
};

TEST_F(BufferViewSettingsTest, GraphModeOneAddsTheTopViewsMarginsAroundTheImage)
{
    m_view->SetLineOperation(0);
    m_view->SetViewKind(1);
    m_view->SetGraphMode(1);
    ASSERT_NE(m_view->GetView(), nullptr);
    // The TopView's margins for 256 are 66 wide and 45 high: 256 + 66 = 322 and 256 + 45 = 301.
    // The area inside keeps the full image size.
    EXPECT_EQ(GetWindowSize(m_view->GetView()), CSize(322, 301));
    EXPECT_EQ(GetClientSize(m_view->GetView()->GetArea()), CSize(256, 256));
    // T, the text height, is 16.
    EXPECT_EQ(GetClientSize(m_view), CSize(324, 16 + 308));
    // A size that would ask for a giant image is held to the largest side.
    m_view->SetGraphMode(0);
    m_view->SetViewMode(1);
    // 65535 % of 64 points would be about 41942 pixels. Only the image is held to kMaxImageSide;
    // the setting itself stays as given.
    m_view->SetViewSize(65535);
    EXPECT_EQ(m_view->GetViewSize(), 65535);
    EXPECT_EQ(GetWindowSize(m_view->GetView()), CSize(CBufferView::kMaxImageSide, CBufferView::kMaxImageSide));
}

TEST_F(BufferViewSettingsTest, AutomaticZRangeFollowsTheBulkOfTheSamples)
{
    struct SCase
    {
        std::vector<std::pair<int, int>> samples;   // value, count
        int low, high;
    };
    // Five samples of 810 at each end are left out as strays, while 10 of 30 count. A single value
    // is widened to a range, 10 to 8 to 12; at the ends of the byte range it can only grow
    // inwards, so 127 gives 120 to 127.
    const SCase cases[] = {
        {{{-50, 400}, {60, 400}, {-120, 5}, {120, 5}}, -50, 60},
        {{{10, 10}, {20, 20}}, 10, 20},
        {{{10, 256}}, 8, 12},
        {{{127, 256}}, 120, 127},
        {{{-128, 256}}, -128, -123},
    };
    m_view->SetLineOperation(0);
    for (const SCase& c : cases) {
        int total = 0;
        for (const auto& s : c.samples)
            total += s.second;
        m_dataSet->CreateBuffer(0, 0, static_cast<WORD>(total), 1, 0);
        // Setting frame 0 while it is already 0 does nothing, so the way over frame 1 makes the
        // view select the new buffer.
        m_view->SetFrame(1);
        m_view->SetFrame(0);
        signed char* row = m_dataSet->GetBuffer(0, 0)->GetLine(0);
        int i = 0;
        for (const auto& s : c.samples)
            for (int k = 0; k < s.second; ++k)
                row[i++] = static_cast<signed char>(s.first);
        // The samples were written straight into the line with no change announced, so the range
        // has to come from what the buffer holds at this call.
        const CByteRange range = m_view->GetAutoZRange();
        EXPECT_EQ(range.GetMin(), c.low) << c.samples.front().first;
        EXPECT_EQ(range.GetMax(), c.high) << c.samples.front().first;
    }
}

TEST_F(BufferViewSettingsTest, TheSectionIsReadWithinTheValuesLimits)
{
    // Starts from another line operation, so that the missing object below is the work of the
    // section's value 9.
    m_view->SetLineOperation(2);
    {
        CProfileSection profile(IniPath());
        profile.SetSection("V");
        // Both ends lie outside a signed byte and in the wrong order: they are held to 127 and
        // -128 and put in order.
        profile.SetValue("ZRange", "200,-300");
        profile.SetValue("LineOp", "9");
        profile.SetValue("ViewMode", "2");
        // Values out of range are no failure: the section is still accepted, unlike one with a
        // newer version.
        ASSERT_TRUE(m_view->ReadIni(&profile, "V"));
    }
    EXPECT_EQ(m_view->GetZRange().GetMin(), -128);
    EXPECT_EQ(m_view->GetZRange().GetMax(), 127);
    EXPECT_EQ(m_view->GetLineOperationObject(), nullptr);
    // "Topography[0:64,4]" has 18 characters, so the next part begins at index 18.
    EXPECT_EQ(m_view->GetCaptionText().Find(" - No func"), 18);
    // 0 to 2 is no change of unit: the size stays.
    EXPECT_EQ(m_view->GetViewMode(), 2);
    EXPECT_EQ(m_view->GetViewSize(), 256);
    EXPECT_FALSE(m_view->IsModified());
}

TEST_F(BufferViewSettingsTest, ANewerSectionIsRefusedWithNothingChanged)
{
    CProfileSection profile(IniPath());
    profile.SetSection("V");
    profile.SetValue("Version", "2");
    // A valid value beside the newer version; it must not be taken over either.
    profile.SetValue("ZRange", "-20,20");
    EXPECT_FALSE(m_view->ReadIni(&profile, "V"));
    EXPECT_EQ(m_view->GetZRange().GetMin(), -128);
    EXPECT_NE(m_view->TakeLastError().Find("[BufferView]"), -1);
    // Taking the error also clears it, so the second call finds nothing.
    EXPECT_TRUE(m_view->TakeLastError().IsEmpty());
}

TEST_F(BufferViewSettingsTest, APressActivatesUnlessTheDataSetViewIsNotSelectable)
{
    m_view->SetLineOperation(0);
    m_view->SetViewKind(1);
    m_set->ShowWindow(SW_SHOW);
    // (5, 5) lies in the caption, so this press meets the buffer view itself.
    SimulateClick(m_view, CPoint(5, 5));
    EXPECT_TRUE(m_view->IsHighlighted());
    EXPECT_EQ(CDataSetView::GetActive(), m_set);
    // Takes the highlight away, so that the one checked next can only come from the press in the
    // area, a window further in.
    m_view->Deactivate();
    SimulateClick(m_view->GetView()->GetArea(), CPoint(50, 50));
    EXPECT_TRUE(m_view->IsHighlighted());

    auto* fixed = new CDataSetView(MainFrame(), FALSE, TRUE, FALSE);
    auto* inside = new CBufferView(fixed, nullptr);
    fixed->AddView(inside, nullptr);
    fixed->ShowWindow(SW_SHOW);
    SimulateClick(inside, CPoint(5, 5));
    EXPECT_FALSE(inside->IsHighlighted());
    // A child of the main frame, which TearDown does not reach; the view inside goes with it.
    fixed->DestroyWindow();
}

TEST_F(BufferViewSettingsTest, DeactivatingEndsTheToolOfTheArea)
{
    CToolLog log;
    m_view->SetLineOperation(0);
    m_view->SetViewKind(1);
    m_view->Activate();
    // The tool writes to a log local to this test, while the area lives until TearDown, so the
    // tool must have ended before the test returns.
    m_view->GetView()->GetArea()->SetTool(new CRecordingTool(&log));
    m_view->Deactivate();
    EXPECT_EQ(m_view->GetView()->GetArea()->GetTool(), nullptr);
    EXPECT_FALSE(m_view->IsHighlighted());
}
} // namespace
