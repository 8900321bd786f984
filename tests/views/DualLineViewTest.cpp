// The dual line view: its partner buffer, the two curves over each other with their remembered
// lines, and the line operation always pointed back at the own buffer.
#include "tests/views/ViewFixture.h"

#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "views/DualLineView.h"
#include "views/LineOperation.h"
#include "views/LineViewArea.h"
#include "views/ViewTypes.h"

#include <vector>

namespace
{
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kDarkRed = RGB(128, 0, 0);
constexpr COLORREF kDarkGrey = RGB(64, 64, 64);
// Point i lies at x = 4 * i, so the checks below address point 19 as 19 * 4 = 76.
constexpr WORD kPoints = 65;     // 4 pixels a step on 256

// Holds one data set of three channels and the view last made by Show. The helpers Write and Pixel
// work on that data set and that view, so Show has to run before Pixel.
class DualLineViewTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // A and B share the channel id 0, each with two frames; C has an id of its own.
        m_dataSet = std::make_unique<CDataSet>();
        m_dataSet->AddChannel("A", -1, 0);
        m_dataSet->AddChannel("B", -1, 0);
        m_dataSet->AddChannel("C", -1, 256);
        for (int channel = 0; channel < 3; ++channel) {
            m_dataSet->SetFrameCount(channel, 2);
            for (int frame = 0; frame < 2; ++frame)
                m_dataSet->CreateBuffer(channel, frame, kPoints, 8, 0);
        }
        m_set = NewDataSetView();
        m_set->SetDataSet(m_dataSet.get());
    }
    void TearDown() override
    {
        // The window goes while the data set it was given as a plain pointer is still alive.
        m_set->DestroyWindow();
        ViewFixture::TearDown();
    }
    // The two setters are used crosswise: SetFrame takes the data set's channel and SetChannel
    // takes the frame. Show(0, 1) therefore looks at buffer (0, 1). The cast yields null for a
    // view of another type, which is why the tests assert on the result. Each call overwrites
    // m_view and m_dual.
    CDualLineView* Show(WORD channel, WORD frame)
    {
        m_view = AddLineView(m_set, 256, CViewTypes::kDualLineView);
        m_view->SetFrame(channel);
        m_view->SetChannel(frame);
        m_dual = dynamic_cast<CDualLineView*>(m_view->GetView());
        return m_dual;
    }
    // Sends one line of equal samples, with single points replaced by the pairs in except.
    void Write(int channel, int frame, WORD line, signed char value, std::vector<std::pair<int, signed char>> except = {})
    {
        // The length comes from the buffer itself, because SetLine gets only a pointer and the
        // partner may have fewer points than kPoints.
        std::vector<signed char> row(m_dataSet->GetBuffer(channel, frame)->GetPoints(), value);
        for (auto [index, sample] : except)
            row[static_cast<size_t>(index)] = sample;
        m_dataSet->GetBuffer(channel, frame)->SetLine(line, row.data());
    }
    COLORREF Pixel(int x, int y) { return GetWindowPixel(m_dual->GetLineArea(), CPoint(x, y)); }
    // Sample to pixel row, with high samples at the top: -127 gives row 254 and 127 gives row 1.
    // For 60 it is 187 * 254 / 255 = 186.27, cut to 186, hence row 68.
    static int RowOf(int sample) { return 254 - static_cast<int>((sample + 127) * (254.0 / 255.0)); }
    static constexpr int kZeroRow = 254 - 126;

    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
    CDualLineView* m_dual = nullptr;
};

TEST_F(DualLineViewTest, ThePartnerIsTheOtherChannelOfTheIdInTheSameFrame)
{
    ASSERT_NE(Show(0, 1), nullptr);
    EXPECT_EQ(m_dual->GetName(), CString("DualLineView"));
    EXPECT_EQ(m_dual->GetPartner(), m_dataSet->GetBuffer(1, 1));
    EXPECT_EQ(m_dual->GetLabel(CLineView::kTitle).GetText(), CString("A + B"));
    // The own channel is now B, so partner and title swap; the own name comes first.
    m_view->SetFrame(1);
    EXPECT_EQ(m_dual->GetPartner(), m_dataSet->GetBuffer(0, 1));
    EXPECT_EQ(m_dual->GetLabel(CLineView::kTitle).GetText(), CString("B + A"));
    // No other channel has C's id 256, so there is no partner and the title is the own name alone.
    m_view->SetFrame(2);
    EXPECT_EQ(m_dual->GetPartner(), nullptr);
    EXPECT_EQ(m_dual->GetLabel(CLineView::kTitle).GetText(), CString("C"));
    m_dataSet->SetFrameCount(1, 1);     // B loses frame 1
    // Back on A in frame 1: the id still matches B, but B has no buffer in that frame.
    m_view->SetFrame(0);
    EXPECT_EQ(m_dual->GetPartner(), nullptr);
    EXPECT_EQ(m_dual->GetLabel(CLineView::kTitle).GetText(), CString("A"));
    EXPECT_TRUE(m_dual->GetLineArea()->SupportsTool(2));
    EXPECT_FALSE(m_dual->GetLineArea()->SupportsTool(3));
}

TEST_F(DualLineViewTest, PartnerGreyBelowTheOwnCurveEachWithItsLastLine)
{
    ASSERT_NE(Show(0, 0), nullptr);
    // The sample 127 at point 20 is an end value, which makes the curve there count as clipped.
    Write(0, 0, 3, -50, {{20, 127}});
    EXPECT_EQ(m_dual->GetOwnLine(), 3);
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    Write(1, 0, 5, 60, {{40, -127}});
    EXPECT_EQ(m_dual->GetPartnerLine(), 5);
    // Both curves, each from its own line: the partner grey, dark red where clipped.
    EXPECT_EQ(Pixel(0, RowOf(60)), kGrey);
    // Point 39 is still at 60, but the segment from it to the clipped point 40 already has the
    // clip colour. The same holds for point 19 of the own curve below.
    EXPECT_EQ(Pixel(39 * 4, RowOf(60)), kDarkRed);
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    EXPECT_EQ(Pixel(19 * 4, RowOf(-50)), kRed);
    // Line 4 of the own buffer arrives: the partner keeps line 5.
    Write(0, 0, 4, 10);
    EXPECT_EQ(Pixel(0, RowOf(10)), kBlack);
    EXPECT_EQ(Pixel(0, RowOf(60)), kGrey);
    // The own curve's former line must be gone, not just drawn over by the new one.
    EXPECT_NE(Pixel(0, RowOf(-50)), kBlack);
    // The zero line is dark grey, under both curves.
    EXPECT_EQ(Pixel(96, kZeroRow), kDarkGrey);
}

TEST_F(DualLineViewTest, OwnCurveOnTopAndAShorterPartnerEndsAtItsLastPoint)
{
    // The 33 points keep the own curve's step of 4 pixels instead of being stretched to the full
    // width.
    m_dataSet->CreateBuffer(1, 0, 33, 8, 0);     // half the points: it ends at x 128
    ASSERT_NE(Show(0, 0), nullptr);
    Write(1, 0, 0, 30);
    // Drawn at the same height as the partner, so the pixel's colour tells which curve is on top.
    Write(0, 0, 0, 30);
    EXPECT_EQ(Pixel(60, RowOf(30)), kBlack);     // the own curve covers the partner's
    // Moving the own curve away shows that the partner was drawn underneath.
    Write(0, 0, 0, -30);
    EXPECT_EQ(Pixel(60, RowOf(30)), kGrey);
    EXPECT_EQ(Pixel(127, RowOf(30)), kGrey);
    EXPECT_NE(Pixel(140, RowOf(30)), kGrey);
}

TEST_F(DualLineViewTest, ADimensionChangeBlanksBothCurvesButNotTheZeroLine)
{
    ASSERT_NE(Show(0, 0), nullptr);
    Write(1, 0, 0, 60);
    Write(0, 0, 0, -50);
    // Only the own buffer changes, yet the partner's curve has to go too.
    m_dataSet->GetBuffer(0, 0)->SetDimName(0, "X*");
    EXPECT_FALSE(m_dual->IsOwnShown());
    EXPECT_FALSE(m_dual->IsPartnerShown());
    // The cleared background is a system colour that depends on the user's settings, so it is
    // asked for and not written as a constant.
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    EXPECT_EQ(Pixel(0, RowOf(60)), face);
    EXPECT_EQ(Pixel(0, RowOf(-50)), face);
    EXPECT_EQ(Pixel(0, kZeroRow), kDarkGrey);
}

TEST_F(DualLineViewTest, TheLineOperationReadsTheOwnBufferAfterEveryDrawing)
{
    for (WORD op : {WORD(0), WORD(1)}) {
        ASSERT_NE(Show(0, 0), nullptr);
        m_view->SetLineOperation(op);
        for (WORD line = 0; line < 8; ++line)
            Write(0, 0, line, static_cast<signed char>(10 + line));
        m_dataSet->GetBuffer(0, 0)->SetDimName(1, "Y");     // own curve blanked
        // The value -90 is far outside the own samples 10 to 17, so a range taken from the partner
        // would show in the comparison below.
        Write(1, 0, 2, -90);                                 // only the partner draws
        EXPECT_EQ(m_view->GetLineOperationObject()->GetSource(), m_dataSet->GetBuffer(0, 0)) << op;
        // A plain line view with the same operation gives the expected range; it has no partner
        // that could disturb it.
        auto* single = AddLineView(m_set, 256, CViewTypes::kLineView);
        single->SetLineOperation(op);
        EXPECT_EQ(m_view->GetAutoZRange().GetMin(), single->GetAutoZRange().GetMin()) << op;
        EXPECT_EQ(m_view->GetAutoZRange().GetMax(), single->GetAutoZRange().GetMax()) << op;
        m_set->RemoveView(single);
        single->DestroyWindow();
        // Each round removes its view, as Show adds a new one for the next operation.
        m_set->RemoveView(m_view);
        m_view->DestroyWindow();
    }
}

TEST_F(DualLineViewTest, APartnerShrunkBelowItsLineDrawsNothing)
{
    ASSERT_NE(Show(0, 0), nullptr);
    Write(1, 0, 6, 60);
    ASSERT_EQ(m_dual->GetPartnerLine(), 6);
    m_dataSet->GetBuffer(1, 0)->Resize(kPoints, 3, 0);
    // A new own line makes the view draw again, now with the partner's stale line number.
    Write(0, 0, 0, -50);
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    EXPECT_NE(Pixel(0, RowOf(60)), kGrey);
    // Row 128 holds the dark grey zero line; plain grey there would be a partner curve drawn from
    // zeros.
    EXPECT_NE(Pixel(0, RowOf(0)), kGrey);
}
} // namespace
