// The data-set view: rectangles from the default font, the wrapping layout, caption text,
// views added and removed, and what its destruction leaves behind.
#include "tests/views/ViewFixture.h"

#include "core/ProfileSection.h"
#include "platform/Dc.h"
#include "platform/ProfileStore.h"
#include "platform/SystemMetrics.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "views/DataView.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <string>

namespace
{
// Adds nothing to ViewFixture and only gives these tests their name. Each test destroys the
// data-set views it creates before it returns.
class DataSetViewTest : public ViewFixture
{
};

TEST_F(DataSetViewTest, RectanglesFollowTheBorderAndTheTextHeight)
{
    CDataSetView* view = NewDataSetView();
    // 100 by 100 outside, a one-pixel border, a caption of text height 16 + 4.
    EXPECT_EQ(GetClientSize(view), CSize(98, 98));
    // The border shifts the origin to 1, and the caption's height of 20 ends it at 21. The view
    // area begins two pixels below that, at 23.
    EXPECT_EQ(view->GetCaptionRect(), CRect(1, 1, 97, 21));
    EXPECT_EQ(view->GetViewArea(), CRect(1, 23, 97, 98));
    // Without a caption the area takes over its place and starts at the border again.
    view->HideCaption();
    EXPECT_EQ(view->GetViewArea(), CRect(1, 1, 97, 97));

    // This one has no border, so its client area is as large as the window and its rectangles
    // start at 0.
    auto* plain = new CDataSetView(MainFrame(), FALSE, FALSE, FALSE);
    EXPECT_EQ(GetClientSize(plain), CSize(100, 100));
    // The height is 100 - 20 - 1 = 79. Starting two pixels below the caption, at 22, the bottom
    // comes to 101.
    EXPECT_EQ(plain->GetViewArea(), CRect(0, 22, 100, 100 - 20 - 1 + 22));
    plain->DestroyWindow();
    view->DestroyWindow();
}

TEST_F(DataSetViewTest, ViewsWrapWhenTheirLeftEdgePassesTheAreaWidth)
{
    CDataSetView* set = NewDataSetView();
    // An area 100 wide: client 102, outer 104.
    set->Resize(104, 300);
    // The positions below are worked out for this width, so another one ends the test here.
    ASSERT_EQ(set->GetViewArea().Width(), 100);
    CBufferView* views[3];
    for (auto& view : views)
        view = AddLineView(set, 58);
    // 58 pixels of image, one pixel of frame on each side; caption 20 high.
    ASSERT_EQ(GetWindowSize(views[0]), CSize(60, 20 + 58 + 3));
    EXPECT_EQ(views[0]->GetPosition(), CPoint(3, 25));
    // The second starts at 65, inside the width, and reaches past the area's right edge.
    EXPECT_EQ(views[1]->GetPosition(), CPoint(65, 25));
    // The third would start at 65 + 60 + 2 = 127, past the width of 100. It goes to the left edge
    // again, below the row's height of 81 and a gap of 2, at y = 108.
    EXPECT_EQ(views[2]->GetPosition(), CPoint(3, 25 + 81 + 2));

    // A view growing lays the others out again; removing one closes the gap.
    views[0]->SetViewSize(28);
    // The first view is now 28 + 2 = 30 wide, so the second starts at 3 + 30 + 2 = 35.
    EXPECT_EQ(views[1]->GetPosition(), CPoint(35, 25));
    // The third would start at 35 + 60 + 2 = 97. That is still within 100, so it returns to the
    // first row.
    EXPECT_EQ(views[2]->GetPosition(), CPoint(97, 25));
    // The result is the index the view had.
    EXPECT_EQ(set->RemoveView(views[1]), 1);
    EXPECT_EQ(views[2]->GetPosition(), CPoint(35, 25));
    // A removed view no longer belongs to the set's list, so the test destroys its window itself.
    views[1]->DestroyWindow();
    set->DestroyWindow();
}

TEST_F(DataSetViewTest, CaptionCountsChannelsAndViews)
{
    MakeDataSet();
    CDataSetView* set = NewDataSetView();
    EXPECT_EQ(set->GetCaptionText(), CString("No datas"));
    set->SetDataSet(m_dataSet.get());
    AddLineView(set, 32);
    AddLineView(set, 32);
    // Added after the set took the data set and the views, so the text must reflect the present
    // state. The data set came with two channels, this is the third.
    m_dataSet->AddChannel("ForwardSpec", -1, 1);
    EXPECT_EQ(set->GetCaptionText(), CString("Datatypes[3], Views[2]"));
    set->SetDataSet(nullptr);
    // Without a data set the text does not count the two views that are still there.
    EXPECT_EQ(set->GetCaptionText(), CString("No datas"));
    set->DestroyWindow();
}

TEST_F(DataSetViewTest, AddAndRemoveKeepTheCurrentViewAndTellListeners)
{
    MakeDataSet();
    CDataSetView* set = NewDataSetView();
    set->SetDataSet(m_dataSet.get());
    // Attached after SetDataSet, so the counts at the end cover only what follows.
    CDataEventRecorder log(*set);
    CBufferView* first = AddLineView(set, 32);
    CBufferView* second = AddLineView(set, 32);
    auto* inserted = new CBufferView(set, nullptr);
    // Inserted before the second view, hence at index 1. The new view becomes the current one and
    // takes over the set's data set, although it was built without one.
    set->AddView(inserted, second);
    EXPECT_EQ(set->GetCurrentView(), inserted);
    EXPECT_EQ(inserted->GetDataSet(), m_dataSet.get());
    EXPECT_EQ(set->GetViewAt(1), inserted);
    EXPECT_TRUE(set->IsModified());

    // A `before` that is not held inserts nothing.
    auto* stray = new CBufferView(set, nullptr);
    // The cast only provides a pointer that is not null and equals none of the held views.
    set->AddView(stray, reinterpret_cast<CBufferView*>(set));
    EXPECT_EQ(set->GetViewCount(), 3);
    // -1 means that the view was not held. The set did not take it, so the test destroys it.
    EXPECT_EQ(set->RemoveView(stray), -1);
    stray->DestroyWindow();

    // The current view leaves: the one now at its index follows it.
    EXPECT_EQ(set->RemoveView(inserted), 1);
    // After index 1 leaves, the list is first, second, and the second now stands at that index.
    EXPECT_EQ(set->GetCurrentView(), second);
    inserted->DestroyWindow();
    // A view whose window goes takes itself out.
    second->DestroyWindow();
    first->DestroyWindow();
    EXPECT_EQ(set->GetViewCount(), 0);
    EXPECT_EQ(set->GetCurrentView(), nullptr);
    // Three views added and three removed. The refused insertion and the refused removal of the
    // stray view send nothing, nor does destroying the inserted view once it is out.
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), int(CDataSetView::kViewsChanged)), 6);
    // Only the last removal leaves no view to be current.
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), int(CDataSetView::kCurrentViewChanged)), 1);
    set->DestroyWindow();
}

TEST_F(DataSetViewTest, CopyLayoutTakesSizeAndSettingsButNotTheData)
{
    MakeDataSet();
    // Declared before the views, so it outlives the copy that refers to it.
    CDataSet own;
    CDataSetView* source = NewDataSetView();
    source->SetDataSet(m_dataSet.get());
    source->Resize(300, 350);
    AddLineView(source, 64)->SetChannel(1);
    AddLineView(source, 32)->SetFrame(1);
    CDataSetView* copy = NewDataSetView();
    copy->SetDataSet(&own);
    copy->CopyLayout(source);
    // The copy's outer size is the source's client size. With the one-pixel border, a source of
    // 300 x 350 gives a copy of 298 x 348.
    EXPECT_EQ(GetWindowSize(copy), GetClientSize(source));
    ASSERT_EQ(copy->GetViewCount(), 2);
    EXPECT_EQ(copy->GetViewAt(0)->GetChannel(), 1);
    EXPECT_EQ(copy->GetViewAt(1)->GetFrame(), 1);
    EXPECT_EQ(copy->GetViewAt(1)->GetViewSize(), 32);
    // The views are rebuilt on the copy's own data set; the source's is not carried over.
    EXPECT_EQ(copy->GetViewAt(0)->GetDataSet(), &own);
    EXPECT_TRUE(copy->IsModified());
    copy->DestroyWindow();
    source->DestroyWindow();
}

TEST_F(DataSetViewTest, DestructionLeavesNoListenerBehind)
{
    MakeDataSet();
    // The list is shared by all data-set views, so the test compares with a starting count and
    // does not expect zero.
    const int before = CDataSetView::GetViewListCount();
    CDataSetView* set = NewDataSetView();
    EXPECT_EQ(CDataSetView::GetViewListCount(), before + 1);
    set->SetDataSet(m_dataSet.get());
    AddLineView(set, 64);
    AddLineView(set, 64)->SetChannel(1);
    // The recorder outlives the window, so that it still receives what is sent during destruction.
    auto log = std::make_unique<CDataEventRecorder>(*set);
    set->DestroyWindow();
    EXPECT_EQ(CDataSetView::GetViewListCount(), before);
    // Event 1 is the last thing a listener hears from a view that goes.
    EXPECT_EQ(log->ids.back(), 1);
    // Under the address sanitizer, any listener left on the data set or a buffer is a freed
    // object called here.
    m_dataSet->GetBuffer(0, 0)->SetCurLine(2);
    m_dataSet->AddChannel("ForwardSpec", -1, 1);
    m_dataSet.reset();
}

TEST_F(DataSetViewTest, ADataSetGoingAwayDetachesItsViews)
{
    MakeDataSet();
    CDataSetView* set = NewDataSetView();
    set->SetDataSet(m_dataSet.get());
    CBufferView* view = AddLineView(set, 64);
    // The view must hold a buffer first, or finding none afterwards would prove nothing.
    ASSERT_NE(view->GetBuffer(), nullptr);
    // Nobody tells the views beforehand; the set and its buffer view must both let go because of
    // the destruction itself.
    m_dataSet.reset();
    EXPECT_EQ(set->GetDataSet(), nullptr);
    EXPECT_EQ(view->GetDataSet(), nullptr);
    EXPECT_EQ(view->GetBuffer(), nullptr);
    EXPECT_EQ(set->GetCaptionText(), CString("No datas"));
    set->DestroyWindow();
}
} // namespace

namespace
{
// Fixture for layouts: each test starts with a data set and has a settings file of its own in the
// work folder.
class DataSetViewLayoutTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet(64, 4);
    }
    // The path is the same at each call, so what one CProfileSection wrote can be read by the next
    // one in the test.
    CString IniPath() { return CString(Environment().GetWorkFolder()) + "/layout.ini"; }
};

TEST_F(DataSetViewLayoutTest, SetViewRoundTripRebuildsEveryViewInAFreshOne)
{
    CDataSetView* source = NewDataSetView();
    source->SetDataSet(m_dataSet.get());
    CBufferView* top = AddLineView(source, 128, CViewTypes::kTopView);
    // The two views differ in kind, size, line operation and range, so a setting lost or given to
    // the wrong view shows up.
    top->SetLineOperation(2);
    top->SetZRange(CByteRange(-20, 20));
    CBufferView* shade = AddLineView(source, 100, CViewTypes::kShadeView);
    shade->SetLineOperation(5);
    shade->SetZRange(CByteRange(-100, 50));
    shade->SetGraphMode(1);
    source->Resize(500, 300);
    {
        // The writer's scope ends before the file is opened again for reading.
        CProfileSection profile(IniPath());
        ASSERT_TRUE(source->WriteIni(&profile, "SetView"));
        profile.SetSection("SetView");
        // Each view has a section of its own, and the key in the layout's section holds its name.
        EXPECT_EQ(profile.GetValue("View0"), "SetView-View0");
        EXPECT_EQ(profile.GetValue("View1"), "SetView-View1");
        // The default comes back, so no version key is written at all; an empty value would look
        // different.
        EXPECT_EQ(profile.GetValue("Version", "none"), "none");
    }
    // Writing the layout counts as saving and clears the modified flag.
    EXPECT_FALSE(source->IsModified());

    CDataSetView* copy = NewDataSetView();
    copy->SetDataSet(m_dataSet.get());
    {
        CProfileSection profile(IniPath());
        ASSERT_TRUE(copy->ReadIni(&profile, "SetView"));
    }
    EXPECT_EQ(GetWindowSize(copy), CSize(500, 300));
    ASSERT_EQ(copy->GetViewCount(), 2);
    for (int i = 0; i < 2; ++i) {
        CBufferView* a = source->GetViewAt(i);
        CBufferView* b = copy->GetViewAt(i);
        EXPECT_EQ(b->GetViewKind(), a->GetViewKind());
        EXPECT_EQ(b->GetLineOperation(), a->GetLineOperation());
        EXPECT_EQ(b->GetZRange().GetMin(), a->GetZRange().GetMin());
        EXPECT_EQ(b->GetZRange().GetMax(), a->GetZRange().GetMax());
        EXPECT_EQ(b->GetViewSize(), a->GetViewSize());
        EXPECT_EQ(b->GetGraphMode(), a->GetGraphMode());
        EXPECT_EQ(GetWindowSize(b), GetWindowSize(a));
    }
    // Sizes and views were changed by the reading, yet the result equals the file, so it is not
    // modified.
    EXPECT_FALSE(copy->IsModified());
    source->DestroyWindow();
    copy->DestroyWindow();
}

TEST_F(DataSetViewLayoutTest, ViewCountDecidesWhatIsKeptAndSizesAreLimited)
{
    CDataSetView* view = NewDataSetView();
    for (int i = 0; i < 3; ++i)
        AddLineView(view, 64);
    // The last view is remembered because a smaller count removes views from the front: with a
    // count of 1, this one stays.
    CBufferView* last = view->GetViewAt(2);
    {
        CProfileSection profile(IniPath());
        profile.SetSection("L");
        profile.SetValue("ViewCount", "1");
        profile.SetValue("View0", "L-View0");
        // Neither value can be used as it is. The width ends at 0 and the height at the largest
        // outer side.
        profile.SetValue("ViewWidth", "-100");
        profile.SetValue("ViewHeight", "40000");
        profile.SetSection("L-View0");
        // The ends are given in reverse order; reading sorts them, so the minimum is -20.
        profile.SetValue("ZRange", "20,-20");
        ASSERT_TRUE(view->ReadIni(&profile, "L"));
    }
    ASSERT_EQ(view->GetViewCount(), 1);
    EXPECT_EQ(view->GetViewAt(0), last);
    EXPECT_EQ(last->GetZRange().GetMin(), -20);
    EXPECT_EQ(GetWindowSize(view), CSize(0, CDataSetView::kMaxOuterSide));
    {
        CProfileSection profile(IniPath());
        profile.SetSection("L");
        // A count of zero is a valid order to remove all views, unlike the empty value further
        // down.
        profile.SetValue("ViewCount", "0");
        ASSERT_TRUE(view->ReadIni(&profile, "L"));
    }
    EXPECT_EQ(view->GetViewCount(), 0);
    {
        CProfileSection profile(IniPath());
        profile.SetSection("L");
        // An empty value counts as no count at all, so the two default views are added to the none
        // that are left: a line view and a top view.
        profile.SetValue("ViewCount", "");
        ASSERT_TRUE(view->ReadIni(&profile, "L"));
    }
    ASSERT_EQ(view->GetViewCount(), 2);
    EXPECT_EQ(view->GetViewAt(0)->GetViewKind(), CViewTypes::kLineView);
    EXPECT_EQ(view->GetViewAt(1)->GetViewKind(), CViewTypes::kTopView);
    EXPECT_EQ(view->GetViewAt(1)->GetLineOperation(), 2);
    // A newer version changes nothing.
    const CSize before = GetWindowSize(view);
    {
        CProfileSection profile(IniPath());
        profile.SetSection("L");
        // The version is checked first, so neither the count of 0 nor the width of 100 below takes
        // effect.
        profile.SetValue("Version", "2");
        profile.SetValue("ViewCount", "0");
        profile.SetValue("ViewWidth", "100");
        EXPECT_FALSE(view->ReadIni(&profile, "L"));
    }
    EXPECT_EQ(view->GetViewCount(), 2);
    EXPECT_EQ(GetWindowSize(view), before);
    EXPECT_NE(view->TakeLastError().Find("[DataSetView]"), -1);
    view->DestroyWindow();
}

// A section without "ViewCount" adds the two defaults to what is there, each time it is read,
// but no further than a layout's most: a file naming it for every entry of a long list stops.
TEST_F(DataSetViewLayoutTest, DefaultViewsAddedAgainAndAgainStopAtTheLayoutsMost)
{
    CDataSetView* view = NewDataSetView();
    // Three places are left free: the first read takes two, the second only the last one, the
    // third finds none.
    for (int i = 0; i < CDataSetView::kMaxLayoutViews - 3; ++i)
        AddLineView(view, 8);
    {
        CProfileSection profile(IniPath());
        profile.SetSection("L");
        // Any key but the view count will do; it is the missing count that asks for the defaults.
        profile.SetValue("ViewWidth", "200");
        ASSERT_TRUE(view->ReadIni(&profile, "L"));
        EXPECT_EQ(view->GetViewCount(), CDataSetView::kMaxLayoutViews - 1);
        ASSERT_TRUE(view->ReadIni(&profile, "L"));
        EXPECT_EQ(view->GetViewCount(), CDataSetView::kMaxLayoutViews);
        ASSERT_TRUE(view->ReadIni(&profile, "L"));
    }
    ASSERT_EQ(view->GetViewCount(), CDataSetView::kMaxLayoutViews);
    // The one added by the second read is the first default, a line view.
    EXPECT_EQ(view->GetViewAt(CDataSetView::kMaxLayoutViews - 1)->GetViewKind(), CViewTypes::kLineView);
    EXPECT_EQ(view->GetViewAt(CDataSetView::kMaxLayoutViews - 2)->GetViewKind(), CViewTypes::kTopView);
    view->DestroyWindow();
}

// A layout section as a file holds it: the section "L" with its keys, then a view section "V"
// that every "View" key names.
std::string LayoutText(const char* width, const char* height, int declared, int keys, const char* viewSize)
{
    // The declared count and the number of keys are separate, so that a text can promise more
    // views than it names.
    std::string text = std::string("[L]\r\nViewWidth=") + width + "\r\nViewHeight=" + height + "\r\nViewCount="
                       + std::to_string(declared) + "\r\n";
    for (int i = 0; i < keys; ++i)
        text += "View" + std::to_string(i) + "=V\r\n";
    return text + "[V]\r\nViewTyp=0\r\nLineOp=0\r\nViewSize=" + viewSize + "\r\n";
}

TEST_F(DataSetViewLayoutTest, LayoutsFromFilesAreLimitedInViewsAndSizes)
{
    struct SCase
    {
        const char* what;
        const char* width;
        const char* height;
        // What "ViewCount" says, against the number of "View" keys really written.
        int declared;
        int keys;
        const char* viewSize;
        int views;
        // Whether reading must tell the user that the count was cut.
        bool message;
        CSize outer;
        int imageSide;
    };
    // Both limit cases end here. The stored width is 7 more and the stored height 4 less than the
    // outer size: 407 x 296 gives 400 x 300, and 4103 x 4092 gives 4096 x 4096.
    const CSize limit(CDataSetView::kMaxOuterSide, CDataSetView::kMaxOuterSide);
    const SCase cases[] = {
        {"as many views as may be read", "407", "296", 64, 64, "32", 64, false, CSize(400, 300), 32},
        {"one view more than may be read", "407", "296", 65, 65, "32", 64, true, CSize(400, 300), 32},
        {"a thousand views", "407", "296", 1000, 1000, "32", 64, true, CSize(400, 300), 32},
        {"every view a 16-bit count can declare", "407", "296", 65535, 65535, "32", 64, true, CSize(400, 300), 32},
        // Keys missing past the third: only three are made, the count is still told.
        {"a count far beyond the keys", "407", "296", 1000, 3, "32", 3, true, CSize(400, 300), 32},
        {"the largest window and image", "4103", "4092", 1, 1, "4096", 1, false, limit, 4096},
        {"sizes beyond the limits", "8192", "8192", 1, 1, "65535", 1, false, limit, 4096},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Written as plain bytes, so the file can hold counts and sizes that a view would not
        // write itself.
        WriteFileBytes(IniPath().Str(), LayoutText(c.width, c.height, c.declared, c.keys, c.viewSize));
        CDataSetView* view = NewDataSetView();
        view->SetDataSet(m_dataSet.get());
        // In place before the read, so that a message box opened by it is recorded.
        CMessageBoxResponder messages;
        {
            CProfileSection profile(IniPath());
            // A layout that had to be cut still counts as read.
            EXPECT_TRUE(view->ReadIni(&profile, "L"));
        }
        EXPECT_EQ(view->GetViewCount(), c.views);
        EXPECT_EQ(GetWindowSize(view), c.outer);
        for (int i = 0; i < view->GetViewCount(); ++i) {
            EXPECT_EQ(view->GetViewAt(i)->GetViewKind(), CViewTypes::kLineView) << i;
            EXPECT_EQ(view->GetViewAt(i)->GetImageSize(), CSize(c.imageSide, c.imageSide)) << i;
        }
        EXPECT_FALSE(view->IsModified());
        // Fatal on a mismatch, because the first record is accessed next.
        ASSERT_EQ(messages.GetCount(), c.message ? 1 : 0);
        if (c.message) {
            const CString& text = messages.GetRecords()[0].text;
            // The message must name both the declared count and the limit of 64.
            EXPECT_NE(text.Find(std::to_string(c.declared).c_str()), -1) << text.Str();
            EXPECT_NE(text.Find("64"), -1) << text.Str();
        }
        view->DestroyWindow();
        // The next case writes to the same path directly, so nothing the profile store holds from
        // this one may remain.
        CProfileStore::DiscardAll();
    }
}

TEST_F(DataSetViewLayoutTest, ViewsReadFromALayoutStandWhereAddingThemOneByOnePutsThem)
{
    // Views of two sizes, so that rows of different heights wrap at different places.
    std::string text = "[L]\r\nViewWidth=307\r\nViewHeight=196\r\nViewCount=9\r\n";
    // Views 0, 3 and 6 are the big ones; the loop that adds them one by one uses the same rule.
    for (int i = 0; i < 9; ++i)
        text += "View" + std::to_string(i) + (i % 3 == 0 ? "=Big\r\n" : "=Small\r\n");
    text += "[Big]\r\nViewTyp=0\r\nViewSize=90\r\n[Small]\r\nViewTyp=0\r\nViewSize=40\r\n";
    WriteFileBytes(IniPath().Str(), text);
    CDataSetView* read = NewDataSetView();
    {
        CProfileSection profile(IniPath());
        ASSERT_TRUE(read->ReadIni(&profile, "L"));
    }
    CDataSetView* added = NewDataSetView();
    // The stored 307 x 196 stands for this outer size, whose area is 296 wide. The left edges run
    // 3, 97, 141, 185, 279; the next would be 323, so the sixth view begins a new row.
    added->Resize(300, 200);
    for (int i = 0; i < 9; ++i)
        AddLineView(added, i % 3 == 0 ? 90 : 40);
    ASSERT_EQ(read->GetViewCount(), 9);
    // Positions can only be compared if both windows wrap at the same width.
    ASSERT_EQ(GetWindowSize(read), GetWindowSize(added));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(read->GetViewAt(i)->GetPosition(), added->GetViewAt(i)->GetPosition()) << i;
        // Reading must also leave the views shown, not just placed.
        EXPECT_NE(read->GetViewAt(i)->GetStyle() & WS_VISIBLE, 0u) << i;
    }
    // A row of its own for the seventh: the wrapping was reached.
    EXPECT_GT(read->GetViewAt(6)->GetPosition().y, read->GetViewAt(0)->GetPosition().y);
    read->DestroyWindow();
    added->DestroyWindow();
}

// Records the ids of the events it receives, in order. The listener refers to the log itself, so a
// log must live as long as it is attached.
class CActivationLog
{
public:
    void OnEvent(CEventInfo* info) { events.push_back(info->GetId()); }
    std::vector<int> events;
};

TEST_F(DataSetViewLayoutTest, ActivationSwitchesBetweenSelectableViewsOnly)
{
    CDataSetView* a = NewDataSetView();
    CDataSetView* b = NewDataSetView();
    auto* c = new CDataSetView(MainFrame(), FALSE, TRUE, FALSE);
    CActivationLog logA, logB;
    a->AddListener(CEventListener(&logA, &CActivationLog::OnEvent));
    b->AddListener(CEventListener(&logB, &CActivationLog::OnEvent));
    a->Activate();
    b->Activate();
    // This view cannot be selected, so its activation leaves the second one active and
    // highlighted.
    c->Activate();
    EXPECT_EQ(CDataSetView::GetActive(), b);
    EXPECT_FALSE(a->IsHighlighted());
    EXPECT_TRUE(b->IsHighlighted());
    // Losing the activation to another view does not count as a further activation.
    EXPECT_EQ(std::count(logA.events.begin(), logA.events.end(), CDataSetView::kActivated), 1);
    EXPECT_EQ(std::count(logB.events.begin(), logB.events.end(), CDataSetView::kActivated), 1);
    // The active view going away hands over; never to a destroyed one, event 1 last.
    b->DestroyWindow();
    EXPECT_NE(CDataSetView::GetActive(), b);
    // This log stays attached through the destruction, which is how the last event gets into it.
    EXPECT_EQ(logB.events.back(), 1);
    // Detached first, so the destruction below is not recorded here.
    a->RemoveListener(CEventListener(&logA, &CActivationLog::OnEvent));
    a->DestroyWindow();
    c->DestroyWindow();
    EXPECT_EQ(CDataSetView::GetActive(), nullptr);
}

TEST_F(DataSetViewLayoutTest, DrawToPaintsTheCaptionsIntoAMemoryBitmap)
{
    CDataSetView* view = NewDataSetView();
    view->SetDataSet(m_dataSet.get());
    CBufferView* inner = AddLineView(view, 64);
    view->Resize(200, 150);
    const CSize size = GetWindowSize(view);
    CClientDC screen(MainFrame());
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    // Made to match the screen: a new memory context holds a one-colour bitmap, and a bitmap
    // matching that would lose the caption colours.
    bitmap.CreateCompatibleBitmap(&screen, 300, 250);
    CBitmap* old = memory.SelectObject(&bitmap);
    const COLORREF white = RGB(255, 255, 255);
    // Any pixel that is still white afterwards was not drawn on.
    memory.FillSolidRect(0, 0, 300, 250, white);
    // Both passes paint over the same bitmap, so the second must replace the caption colour of the
    // first.
    for (BOOL highlighted : {FALSE, TRUE}) {
        if (highlighted)
            view->Activate();
        view->DrawTo(&memory, 30, 20, FALSE);
        const CRect caption = view->GetCaptionRect();
        // Own caption by the highlight; the buffer views' caption always highlighted.
        EXPECT_EQ(memory.GetPixel(30 + caption.right - 3, 20 + caption.top + 3),
                  GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION));
        const CPoint at = inner->GetPosition();
        EXPECT_EQ(memory.GetPixel(30 + at.x + inner->GetCaptionRect().right - 3, 20 + at.y + 4), GetSysColor(COLOR_HIGHLIGHT));
    }
    const CSize client = GetClientSize(view);
    EXPECT_EQ(memory.GetPixel(29, 20), white);
    // The corner just outside the client size. A window of 200 x 150 has a client of 198 x 148, so
    // this is (228, 168); drawing the full outer size would colour it.
    EXPECT_EQ(memory.GetPixel(30 + client.cx, 20 + client.cy), white);
    EXPECT_EQ(memory.GetPixel(30, 19), white);
    (void)size;
    // A bitmap must not be deleted while selected, and this one is destroyed before the context.
    memory.SelectObject(old);
    view->DestroyWindow();
}
} // namespace
