// The line view: margins, the area's place in both graph modes, and the curve of the buffer's
// current line as pixels (black inside the Z range, red where clipped, the dotted zero line).
#include "tests/views/ViewFixture.h"

#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "views/LineView.h"
#include "views/LineViewArea.h"
#include "views/ViewTypes.h"

#include <vector>

namespace
{
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

class LineViewTest : public ViewFixture
{
protected:
    static constexpr WORD kPoints = 65;   // a step of exactly 4 pixels on 256

    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet(kPoints, 4);
        m_set = NewDataSetView();
        m_set->SetDataSet(m_dataSet.get());
        m_view = AddLineView(m_set, 256);
        m_line = dynamic_cast<CLineView*>(m_view->GetView());
        ASSERT_NE(m_line, nullptr);
        m_buffer = m_dataSet->GetBuffer(0, 0);
    }
    void TearDown() override
    {
        m_set->DestroyWindow();
        ViewFixture::TearDown();
    }

    // Line `line` of the buffer, every sample `value` but those given.
    void WriteLine(WORD line, signed char value, std::vector<std::pair<int, signed char>> except = {})
    {
        std::vector<signed char> row(kPoints, value);
        for (auto [index, sample] : except)
            row[static_cast<size_t>(index)] = sample;
        m_buffer->SetLine(line, row.data());
    }
    COLORREF Pixel(int x, int y) { return GetWindowPixel(m_line->GetLineArea(), CPoint(x, y)); }

    // Where the full Z range puts a sample inside it on the 256-pixel area.
    static int RowOf(int sample) { return 254 - static_cast<int>((sample + 127) * (254.0 / 255.0)); }

    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
    CLineView* m_line = nullptr;
    CDataBuffer* m_buffer = nullptr;
};

TEST_F(LineViewTest, MarginsAndAreaPlacement)
{
    EXPECT_EQ(m_line->GetMarginSize(256), CSize(30, 45));
    EXPECT_EQ(m_line->GetMargin(0), 20);
    EXPECT_EQ(m_line->GetMargin(1), 10);
    EXPECT_EQ(m_line->GetMargin(2), 25);
    EXPECT_EQ(m_line->GetMargin(3), 20);
    EXPECT_EQ(m_line->GetName(), CString("LineView"));
    EXPECT_EQ(m_line->GetKind(), 0);
    CLineViewArea* area = m_line->GetLineArea();
    EXPECT_EQ(area->GetPosition(), CPoint(0, 0));
    EXPECT_EQ(GetClientSize(area), CSize(256, 256));
    EXPECT_TRUE(area->SupportsTool(2));
    EXPECT_FALSE(area->SupportsTool(3));
    m_view->SetGraphMode(1);
    EXPECT_EQ(area->GetPosition(), CPoint(20, 25));
    EXPECT_EQ(GetClientSize(area), CSize(256, 256));
    // The frame's bottom line runs under the area, overshooting by L/5.
    EXPECT_EQ(GetWindowPixel(m_line, CPoint(20 - 1 - 4, 25 + 256)), kBlack);
}

TEST_F(LineViewTest, CurrentLineIsDrawnInsideTheZRangeInBlack)
{
    WriteLine(1, 100);
    WriteLine(2, -50, {{10, 60}});
    // Line 2 is now the current line and shown; line 1 is not.
    m_buffer->SetCurLine(2);
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    EXPECT_EQ(Pixel(10 * 4, RowOf(60)), kBlack);
    EXPECT_EQ(Pixel(20 * 4, RowOf(-50)), kBlack);
    EXPECT_NE(Pixel(0, RowOf(100)), kBlack);
    m_buffer->SetCurLine(1);
    EXPECT_EQ(Pixel(0, RowOf(100)), kBlack);
    EXPECT_NE(Pixel(0, RowOf(-50)), kBlack);
    EXPECT_NE(Pixel(10 * 4, RowOf(60)), kBlack);
}

TEST_F(LineViewTest, SegmentsTouchingAClippedSampleAreRed)
{
    m_view->SetZRange(CByteRange(-20, 20));
    WriteLine(0, 0, {{30, 100}});
    m_buffer->SetCurLine(0);
    // scale 254 / 40; sample 0 at 254 - trunc(19 * 6.35); 100 clipped to the top.
    const int zero = 254 - static_cast<int>(19 * (254.0 / 40));
    const int top = 254 - static_cast<int>(39 * (254.0 / 40));
    EXPECT_EQ(Pixel(28 * 4, zero), kBlack);
    EXPECT_EQ(Pixel(29 * 4, zero), kRed);     // the segment from 29 up to 30
    EXPECT_EQ(Pixel(30 * 4, top), kRed);      // and from 30 back down
    EXPECT_EQ(Pixel(31 * 4, zero), kBlack);
}

TEST_F(LineViewTest, ZeroLineIsGreyAndDottedWhenTheRangeHoldsZero)
{
    WriteLine(3, 100);
    m_buffer->SetCurLine(3);
    // Z range -128..127: zero lies at 254 + trunc(-127 * 254 / 255).
    const int y0 = 254 - 126;
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    const COLORREF expected[] = {kGrey, kGrey, kGrey, face, face, face, kGrey};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(Pixel(x, y0), expected[x]) << x;
    EXPECT_EQ(Pixel(254, y0), kGrey);
    EXPECT_EQ(Pixel(255, y0), face);
    EXPECT_EQ(Pixel(0, RowOf(100)), kBlack);

    // A range above zero has no zero line.
    m_view->SetZRange(CByteRange(10, 50));
    EXPECT_EQ(Pixel(0, y0), face);
}

TEST_F(LineViewTest, BufferWithoutDataShowsAnEmptyArea)
{
    WriteLine(1, 100);
    m_buffer->SetCurLine(1);
    ASSERT_EQ(Pixel(0, RowOf(100)), kBlack);
    m_buffer->Fill(0);
    EXPECT_EQ(Pixel(0, RowOf(100)), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(Pixel(0, RowOf(0)), GetSysColor(COLOR_3DFACE));
}

TEST_F(LineViewTest, FollowsTheBufferItsOwnerSelects)
{
    WriteLine(0, -50);
    CDataBuffer* other = m_dataSet->GetBuffer(0, 1);
    std::vector<signed char> row(kPoints, 100);
    other->SetLine(2, row.data());
    ASSERT_EQ(Pixel(0, RowOf(-50)), kBlack);
    m_view->SetChannel(1);
    EXPECT_EQ(m_line->GetBuffer(), other);
    EXPECT_EQ(Pixel(0, RowOf(100)), kBlack);
    EXPECT_NE(Pixel(0, RowOf(-50)), kBlack);
    // Lines of the buffer no longer shown draw nothing.
    WriteLine(1, 60);
    EXPECT_NE(Pixel(0, RowOf(60)), kBlack);
}

TEST_F(LineViewTest, PaintingShowsTheSameCurve)
{
    m_set->Resize(700, 400);
    m_view->SetGraphMode(1);
    WriteLine(2, -50, {{10, 60}});
    MainFrame()->ShowWindow(SW_SHOWNA);
    m_set->Invalidate(TRUE);
    App().ProcessPendingMessages();
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    EXPECT_EQ(Pixel(10 * 4, RowOf(60)), kBlack);
    EXPECT_EQ(Pixel(1, 254 - 126), kGrey);
    // The frame around the area, and the data-set view's face where no view is.
    EXPECT_EQ(GetWindowPixel(m_line, CPoint(19, 25 + 128)), kBlack);
    EXPECT_EQ(GetWindowPixel(m_set, CPoint(650, 300)), GetSysColor(COLOR_3DFACE));
}

TEST_F(LineViewTest, FactoryKnowsTheKindsByName)
{
    const CViewTypes types;
    EXPECT_EQ(types.GetCount(), 5);
    EXPECT_EQ(types.GetName(5), CString());
    EXPECT_EQ(types.FindIndex("3DView"), 2);
    EXPECT_EQ(types.FindIndex("topview"), -1);
    EXPECT_EQ(types.CreateView(7, m_view), nullptr);
}
} // namespace
