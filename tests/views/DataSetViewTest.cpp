// The data-set view: rectangles from the default font, the wrapping layout, caption text,
// views added and removed, and what its destruction leaves behind.
#include "tests/views/ViewFixture.h"

#include "views/DataView.h"

#include <algorithm>

namespace
{
class DataSetViewTest : public ViewFixture
{
};

TEST_F(DataSetViewTest, RectanglesFollowTheBorderAndTheTextHeight)
{
    CDataSetView* view = NewDataSetView();
    // 100 by 100 outside, a one-pixel border, a caption of text height 16 + 4.
    EXPECT_EQ(GetClientSize(view), CSize(98, 98));
    EXPECT_EQ(view->GetCaptionRect(), CRect(1, 1, 97, 21));
    EXPECT_EQ(view->GetViewArea(), CRect(1, 23, 97, 98));
    view->HideCaption();
    EXPECT_EQ(view->GetViewArea(), CRect(1, 1, 97, 97));

    auto* plain = new CDataSetView(MainFrame(), FALSE, FALSE, FALSE);
    EXPECT_EQ(GetClientSize(plain), CSize(100, 100));
    EXPECT_EQ(plain->GetViewArea(), CRect(0, 22, 100, 100 - 20 - 1 + 22));
    plain->DestroyWindow();
    view->DestroyWindow();
}

TEST_F(DataSetViewTest, ViewsWrapWhenTheirLeftEdgePassesTheAreaWidth)
{
    CDataSetView* set = NewDataSetView();
    // An area 100 wide: client 102, outer 104.
    set->Resize(104, 300);
    ASSERT_EQ(set->GetViewArea().Width(), 100);
    CBufferView* views[3];
    for (auto& view : views)
        view = AddLineView(set, 58);
    // 58 pixels of image, one pixel of frame on each side; caption 20 high.
    ASSERT_EQ(GetWindowSize(views[0]), CSize(60, 20 + 58 + 3));
    EXPECT_EQ(views[0]->GetPosition(), CPoint(3, 25));
    // The second starts at 65, inside the width, and reaches past the area's right edge.
    EXPECT_EQ(views[1]->GetPosition(), CPoint(65, 25));
    EXPECT_EQ(views[2]->GetPosition(), CPoint(3, 25 + 81 + 2));

    // A view growing lays the others out again; removing one closes the gap.
    views[0]->SetViewSize(28);
    EXPECT_EQ(views[1]->GetPosition(), CPoint(35, 25));
    EXPECT_EQ(views[2]->GetPosition(), CPoint(97, 25));
    EXPECT_EQ(set->RemoveView(views[1]), 1);
    EXPECT_EQ(views[2]->GetPosition(), CPoint(35, 25));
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
    m_dataSet->AddChannel("ForwardSpec", -1, 1);
    EXPECT_EQ(set->GetCaptionText(), CString("Datatypes[3], Views[2]"));
    set->SetDataSet(nullptr);
    EXPECT_EQ(set->GetCaptionText(), CString("No datas"));
    set->DestroyWindow();
}

TEST_F(DataSetViewTest, AddAndRemoveKeepTheCurrentViewAndTellListeners)
{
    MakeDataSet();
    CDataSetView* set = NewDataSetView();
    set->SetDataSet(m_dataSet.get());
    CDataEventRecorder log(*set);
    CBufferView* first = AddLineView(set, 32);
    CBufferView* second = AddLineView(set, 32);
    auto* inserted = new CBufferView(set, nullptr);
    set->AddView(inserted, second);
    EXPECT_EQ(set->GetCurrentView(), inserted);
    EXPECT_EQ(inserted->GetDataSet(), m_dataSet.get());
    EXPECT_EQ(set->GetViewAt(1), inserted);
    EXPECT_TRUE(set->IsModified());

    // A `before` that is not held inserts nothing.
    auto* stray = new CBufferView(set, nullptr);
    set->AddView(stray, reinterpret_cast<CBufferView*>(set));
    EXPECT_EQ(set->GetViewCount(), 3);
    EXPECT_EQ(set->RemoveView(stray), -1);
    stray->DestroyWindow();

    // The current view leaves: the one now at its index follows it.
    EXPECT_EQ(set->RemoveView(inserted), 1);
    EXPECT_EQ(set->GetCurrentView(), second);
    inserted->DestroyWindow();
    // A view whose window goes takes itself out.
    second->DestroyWindow();
    first->DestroyWindow();
    EXPECT_EQ(set->GetViewCount(), 0);
    EXPECT_EQ(set->GetCurrentView(), nullptr);
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), int(CDataSetView::kViewsChanged)), 6);
    // Only the last removal leaves no view to be current.
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), int(CDataSetView::kCurrentViewChanged)), 1);
    set->DestroyWindow();
}

TEST_F(DataSetViewTest, CopyLayoutTakesSizeAndSettingsButNotTheData)
{
    MakeDataSet();
    CDataSet own;
    CDataSetView* source = NewDataSetView();
    source->SetDataSet(m_dataSet.get());
    source->Resize(300, 350);
    AddLineView(source, 64)->SetChannel(1);
    AddLineView(source, 32)->SetFrame(1);
    CDataSetView* copy = NewDataSetView();
    copy->SetDataSet(&own);
    copy->CopyLayout(source);
    EXPECT_EQ(GetWindowSize(copy), GetClientSize(source));
    ASSERT_EQ(copy->GetViewCount(), 2);
    EXPECT_EQ(copy->GetViewAt(0)->GetChannel(), 1);
    EXPECT_EQ(copy->GetViewAt(1)->GetFrame(), 1);
    EXPECT_EQ(copy->GetViewAt(1)->GetViewSize(), 32);
    EXPECT_EQ(copy->GetViewAt(0)->GetDataSet(), &own);
    EXPECT_TRUE(copy->IsModified());
    copy->DestroyWindow();
    source->DestroyWindow();
}

TEST_F(DataSetViewTest, DestructionLeavesNoListenerBehind)
{
    MakeDataSet();
    const int before = CDataSetView::GetViewListCount();
    CDataSetView* set = NewDataSetView();
    EXPECT_EQ(CDataSetView::GetViewListCount(), before + 1);
    set->SetDataSet(m_dataSet.get());
    AddLineView(set, 64);
    AddLineView(set, 64)->SetChannel(1);
    auto log = std::make_unique<CDataEventRecorder>(*set);
    set->DestroyWindow();
    EXPECT_EQ(CDataSetView::GetViewListCount(), before);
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
    ASSERT_NE(view->GetBuffer(), nullptr);
    m_dataSet.reset();
    EXPECT_EQ(set->GetDataSet(), nullptr);
    EXPECT_EQ(view->GetDataSet(), nullptr);
    EXPECT_EQ(view->GetBuffer(), nullptr);
    EXPECT_EQ(set->GetCaptionText(), CString("No datas"));
    set->DestroyWindow();
}
} // namespace
