// Cutting an area into a new document: the sample rectangle from the corner samples, the new
// document's raw samples, channel name and info groups, and the window fitted either way.
#include "core/BaseWnd.h"
#include "tests/tools/DocumentToolFixture.h"
#include "tools/CutOut.h"

#include <cstring>

namespace
{
TEST(CutOutSamplesTest, RectangleFromTheCornerSamples)
{
    struct Case
    {
        CPoint s1, s2;
        // With square set, the height decides. Corners (8, 40) and (12, 8) span 4 points and 32
        // lines, so the right edge moves from 12 to 40.
        BOOL square;
        bool made;
        CRect samples;
    } const cases[] = {
        // Pixels (8, 8) .. (24, 40) of a 64-pixel image: points 8 .. 23 of lines 24 .. 55.
        {{8, 56}, {24, 24}, FALSE, true, {8, 24, 24, 56}},
        // Square: the point count follows the line count, either way.
        {{8, 16}, {24, 8}, TRUE, true, {8, 8, 16, 16}},
        {{8, 40}, {12, 8}, TRUE, true, {8, 8, 40, 40}},
        {{0, 64}, {64, 0}, FALSE, true, {0, 0, 64, 64}},
        {{0, 2}, {2, 0}, FALSE, true, {0, 0, 2, 2}},
        // One row or column, or nothing, makes no cut.
        {{8, 25}, {24, 24}, FALSE, false, {}},
        {{8, 56}, {9, 24}, FALSE, false, {}},
        {{8, 56}, {8, 56}, FALSE, false, {}},
        {{24, 24}, {8, 56}, FALSE, false, {}},
    };
    for (const Case& c : cases) {
        // Starts with values that no case expects, so a call that reports success without filling
        // the rectangle shows up. What a refused cut leaves in it is not checked.
        CRect samples(-1, -1, -1, -1);
        EXPECT_EQ(CutOutSamples(c.s1, c.s2, c.square, &samples), c.made ? TRUE : FALSE) << c.s1.y << " " << c.s2.x;
        if (c.made) {
            EXPECT_EQ(samples, c.samples) << c.s1.y << " " << c.s2.x;
        }
    }
}

class CutOutTest : public DocumentToolFixture
{
};

TEST_F(CutOutTest, NewDocumentHoldsTheRawSamplesAndTheInfoGroups)
{
    // A plane levelling on the source changes what is shown; the samples compared below must still
    // be the raw ones.
    m_source->SetLineOperation(CLineOperationList::kPlane);
    CDocumentView* view = nullptr;
    CDataBuffer* cut = CutOutToNewDocument(m_source, CRect(8, 24, 24, 56), &view);
    ASSERT_NE(cut, nullptr);
    TessaroView* document = NewDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(view, document);
    const CDataSet* data = document->GetDocument()->GetDataSet();
    ASSERT_EQ(data->GetChannelCount(), 1);
    EXPECT_EQ(data->GetChannelName(0), "Topography");
    // The returned buffer is the one in the new document's data set, not a separate copy.
    EXPECT_EQ(data->GetBuffer(0, 0), cut);
    ASSERT_EQ(cut->GetPoints(), 16);
    ASSERT_EQ(cut->GetLines(), 32);
    for (WORD y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(cut->GetLine(y)[x], SampleP(8 + x, 24 + y)) << y << " " << x;
    // 16 points spanning 1.6 and 32 lines spanning 3.2 leave a step of 0.1 per sample in both
    // directions.
    EXPECT_DOUBLE_EQ(cut->GetDimRange(0), 1.6);
    EXPECT_DOUBLE_EQ(cut->GetDimRange(1), 3.2);
    ASSERT_EQ(data->GetGroupCount(), 2);
    EXPECT_EQ(data->GetGroupName(0), "Scan");
    EXPECT_EQ(data->GetGroupName(1), "Sample");
    EXPECT_EQ(data->GetGroupInfo("Sample", "Name").GetString(), CString("grating"));
}

// Runs once for each window the frame can be fitted to: the cut-out's own view, or the source's
// view.
TEST_F(CutOutTest, ShownWithTheSourceSettingsAndTheWindowFitted)
{
    for (BOOL fitToSource : {FALSE, TRUE}) {
        CDocumentView* view = nullptr;
        ASSERT_NE(CutOutToNewDocument(m_source, CRect(8, 24, 24, 56), &view), nullptr);
        CBufferView* shown = ShowCutOut(view, m_source, fitToSource);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(view->GetDataSetView()->GetViewCount(), 1);
        EXPECT_EQ(shown->GetViewKind(), CViewTypes::kTopView);
        EXPECT_EQ(shown->GetFrame(), 0);
        EXPECT_EQ(shown->GetChannel(), 0);
        // The view size is 64 although the cut has only 16 by 32 samples.
        EXPECT_EQ(shown->GetViewSize(), 64);
        ASSERT_NE(shown->GetBuffer(), nullptr);
        // The data-set view around the fitted buffer view's outer size + (8, 27), the frame
        // around that + (4, 6).
        CDataSetView* set = view->GetDataSetView();
        // What the set view's window adds around its client area, needed to get from the client
        // size to the outer size.
        const CSize border = GetWindowSize(set) - GetClientSize(set);
        const CSize fitted = GetWindowSize(fitToSource ? static_cast<CWnd*>(m_source) : shown);
        CWnd* frame = dynamic_cast<TessaroView*>(view)->GetParent();
        // Built from the inside out: the fitted view, its margin and the set view's border make
        // the frame's client area, to which AdjustWindowRectEx adds the frame's own border for its
        // styles, without a menu.
        CRect expected(0, 0, fitted.cx + 8 + border.cx, fitted.cy + 27 + border.cy);
        AdjustWindowRectEx(&expected, frame->GetStyle(), FALSE, frame->GetExStyle());
        EXPECT_EQ(GetWindowSize(frame), CSize(expected.Width() + 4, expected.Height() + 6)) << fitToSource;
    }
}

TEST_F(CutOutTest, NothingOutsideTheBuffer)
{
    CDocumentView* view = nullptr;
    EXPECT_EQ(CutOutToNewDocument(m_source, CRect(70, 70, 90, 90), &view), nullptr);
    // The new document's view is handed back even though no samples were cut.
    EXPECT_NE(view, nullptr);
    // view still holds the pointer from the call above, so the null check after this one proves
    // that the call clears it.
    EXPECT_EQ(CutOutToNewDocument(nullptr, CRect(0, 0, 8, 8), &view), nullptr);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(ShowCutOut(nullptr, m_source, TRUE), nullptr);
}
} // namespace
