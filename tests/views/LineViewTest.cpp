// The line view: margins, the area's place in both graph modes, and the curve of the buffer's
// current line as pixels (black inside the Z range, red where clipped, the dotted zero line).
#include "tests/views/ViewFixture.h"

#include "tests/support/app/RecordingTools.h"

#include "core/DataSet.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "views/LineView.h"
#include "views/LineViewArea.h"
#include "views/TopView.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Builds a data set of 65 points by 4 lines and one line view whose drawing area is 256 pixels
// square. The tests write lines into the buffer and read single pixels back, so they depend on the
// exact rounding of samples to rows.
class LineViewTest : public ViewFixture
{
protected:
    static constexpr WORD kPoints = 65;   // a step of exactly 4 pixels on 256

    // The base fixture goes first because the data set and the views are built on it. The view
    // kind is checked by the cast, since the tests use m_line without testing it again.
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
    // Undoes SetUp in reverse: the window showing m_dataSet goes before the base fixture is taken
    // down.
    void TearDown() override
    {
        m_set->DestroyWindow();
        ViewFixture::TearDown();
    }

    // Line `line` of the buffer, every sample `value` but those given.
    void WriteLine(WORD line, signed char value, std::vector<std::pair<int, signed char>> except = {})
    {
        // SetLine gets a pointer without a length, so the row has to hold a full line of kPoints
        // samples.
        std::vector<signed char> row(kPoints, value);
        for (auto [index, sample] : except)
            row[static_cast<size_t>(index)] = sample;
        // The line written last also becomes the one shown; tests that never call SetCurLine rely
        // on this.
        m_buffer->SetLine(line, row.data());
    }
    // Coordinates are relative to the drawing area, not to the view around it, so they stay the
    // same in both graph modes.
    COLORREF Pixel(int x, int y) { return GetWindowPixel(m_line->GetLineArea(), CPoint(x, y)); }

    // Where the full Z range puts a sample inside it on the 256-pixel area.
    static int RowOf(int sample) { return 254 - static_cast<int>((sample + 127) * (254.0 / 255.0)); }

    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
    CLineView* m_line = nullptr;
    // Belongs to m_dataSet, so it dangles once a test removes the frame that holds it.
    CDataBuffer* m_buffer = nullptr;
};

TEST_F(LineViewTest, MarginsAndAreaPlacement)
{
    // Margins 0 and 1 are left and right, 20 + 10 = 30; margins 2 and 3 are top and bottom, 25 +
    // 20 = 45. Hence the area at (20, 25) in graph mode 1, whereas mode 0 leaves no margin.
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
    // On the full range 100 lands on row 254 - trunc(227 * 254 / 255) = 28, -50 on row 178 and 60
    // on row 68, far enough apart for the checks not to hit each other's curve.
    WriteLine(1, 100);
    WriteLine(2, -50, {{10, 60}});
    // Line 2 is now the current line and shown; line 1 is not.
    m_buffer->SetCurLine(2);
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    // Sample 10 sits at x = 40, since neighbouring samples are 4 pixels apart.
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
    // A sample is counted from the low limit less one: 0 gives 0 + 20 - 1 = 19 and row 134, while
    // 100 is held at 20, giving 39 and row 254 - trunc(247.65) = 7.
    const int top = 254 - static_cast<int>(39 * (254.0 / 40));
    // The pixel at a sample's own x shows the colour of the segment that starts there. Sample 29
    // is inside the range yet red, because its segment ends at the clipped sample 30; sample 31
    // starts a segment between two unclipped ones.
    EXPECT_EQ(Pixel(28 * 4, zero), kBlack);
    EXPECT_EQ(Pixel(29 * 4, zero), kRed);     // the segment from 29 up to 30
    EXPECT_EQ(Pixel(30 * 4, top), kRed);      // and from 30 back down
    EXPECT_EQ(Pixel(31 * 4, zero), kBlack);
}

TEST_F(LineViewTest, ZeroLineIsGreyAndDottedWhenTheRangeHoldsZero)
{
    // A curve at 100 runs on row 28, well away from the zero line on row 128.
    WriteLine(3, 100);
    m_buffer->SetCurLine(3);
    // Z range -128..127: zero lies at 254 + trunc(-127 * 254 / 255).
    const int y0 = 254 - 126;
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    // The pattern is three pixels of grey and three of background, starting at x = 0.
    const COLORREF expected[] = {kGrey, kGrey, kGrey, face, face, face, kGrey};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(Pixel(x, y0), expected[x]) << x;
    // 254 / 3 = 84 is an even group and grey; 255 / 3 = 85 is odd and shows the background.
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
    // Row 128 would carry both a curve of zeros and the first grey dot of the zero line. Finding
    // the background at x = 0 shows that neither is drawn for a buffer filled with 0.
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
    // The view has to switch to the other buffer and show that buffer's own current line, the one
    // just written.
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
    // Invalidate only marks the windows for painting; the drawing under test happens when the
    // pending messages are processed.
    m_set->Invalidate(TRUE);
    App().ProcessPendingMessages();
    EXPECT_EQ(Pixel(0, RowOf(-50)), kBlack);
    EXPECT_EQ(Pixel(10 * 4, RowOf(60)), kBlack);
    // x = 1 lies in the first grey dot of the zero line, on the row computed for sample 0.
    EXPECT_EQ(Pixel(1, 254 - 126), kGrey);
    // The frame around the area, and the data-set view's face where no view is.
    EXPECT_EQ(GetWindowPixel(m_line, CPoint(19, 25 + 128)), kBlack);
    EXPECT_EQ(GetWindowPixel(m_set, CPoint(650, 300)), GetSysColor(COLOR_3DFACE));
}

TEST_F(LineViewTest, GraphModeOnePlacesTheSevenLabels)
{
    m_view->SetGraphMode(1);
    // The area's 256 pixels plus the margins: 256 + 30 across and 256 + 45 down.
    EXPECT_EQ(GetClientSize(m_line), CSize(286, 301));
    EXPECT_EQ(m_line->GetLineArea()->GetPosition(), CPoint(20, 25));
    struct SAnchor
    {
        int label;
        CPoint at;
    };
    // The area covers x 20 to 276 and y 25 to 281. Title and x name are centred on it at 20 + 128
    // = 148, the z name at 25 + 128 = 153. The minimum labels sit 4 pixels in from its corner, at
    // x = 24 and y = 277, and the maximum labels at its right edge and top.
    for (const SAnchor a : {SAnchor{CLineView::kTitle, CPoint(148, 23)}, SAnchor{CLineView::kXName, CPoint(148, 289)},
                            SAnchor{CLineView::kZName, CPoint(16, 153)}, SAnchor{CLineView::kXMin, CPoint(24, 285)},
                            SAnchor{CLineView::kXMax, CPoint(276, 285)}, SAnchor{CLineView::kZMin, CPoint(18, 277)},
                            SAnchor{CLineView::kZMax, CPoint(18, 25)}}) {
        EXPECT_EQ(m_line->GetLabel(a.label).GetAnchorPoint(), a.at) << a.label;
        EXPECT_EQ(m_line->GetLabel(a.label).GetFontSize(), a.label == CLineView::kTitle ? 16 : 13) << a.label;
        EXPECT_TRUE(m_line->GetLabel(a.label).GetStyle() & WS_VISIBLE) << a.label;
    }
    EXPECT_EQ(m_line->GetLabel(CLineView::kTitle).GetText(), CString("ForwardScan"));
    m_view->SetGraphMode(0);
    // Mode 0 gives the whole view to the area and hides the labels, which are kept rather than
    // destroyed.
    EXPECT_EQ(m_line->GetLineArea()->GetPosition(), CPoint(0, 0));
    EXPECT_EQ(GetClientSize(m_line->GetLineArea()), GetClientSize(m_line));
    for (int i = 0; i < CLineView::kLabelCount; ++i)
        EXPECT_FALSE(m_line->GetLabel(i).GetStyle() & WS_VISIBLE) << i;
}

// A view of 102 pixels over a four-point buffer: x at 0, 34, 68 and 102.
class SmallLineViewTest : public LineViewTest
{
protected:
    // Calls ViewFixture::SetUp directly: going through LineViewTest would first build the 65-point
    // data set and its view. The inherited TearDown still fits, as it needs only m_set.
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet(4, 4);
        m_set = NewDataSetView();
        m_set->SetDataSet(m_dataSet.get());
        // Three steps of 34 pixels put the last point at x = 102, one past the last column, so the
        // curve reaches the right edge.
        m_view = AddLineView(m_set, 102);
        m_line = dynamic_cast<CLineView*>(m_view->GetView());
        ASSERT_NE(m_line, nullptr);
        m_buffer = m_dataSet->GetBuffer(0, 0);
    }
    // The row must have four samples, as SetLine receives no length.
    void Write(std::vector<signed char> row) { m_buffer->SetLine(0, row.data()); }
};

TEST_F(SmallLineViewTest, ClippedSegmentsAreRedAndTheZeroLineIsDotted)
{
    // With 102 pixels the scale is 100 / 255: 40 lands on row 100 - trunc(167 * 100 / 255) = 35
    // and 127 on row 1. 127 counts as clipped even on the full range, so the curve turns red from
    // x = 34, where the segment towards it starts.
    Write({40, 40, 127, 127});
    for (int x = 0; x <= 33; ++x)
        EXPECT_EQ(Pixel(x, 35), kBlack) << x;
    EXPECT_EQ(Pixel(34, 35), kRed);
    EXPECT_EQ(Pixel(70, 1), kRed);
    EXPECT_EQ(Pixel(101, 1), kRed);
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    // The curve stays on rows 1 to 35, so row 51 shows the zero line alone over its full width.
    for (int x = 0; x <= 101; ++x)
        EXPECT_EQ(Pixel(x, 51), (x / 3) % 2 == 0 ? kGrey : face) << x;

    m_view->SetZRange(CByteRange(10, 50));
    // The four samples lie inside 10..50 and zero lies outside, so neither red nor grey may appear
    // anywhere in the area.
    Write({12, 48, 30, 13});
    EXPECT_EQ(Pixel(5, 51), face);
    const CSize size = GetClientSize(m_line->GetLineArea());
    int black = 0;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF c = Pixel(x, y);
            EXPECT_TRUE(c == face || c == kBlack) << x << "," << y;
            black += c == kBlack;
        }
    // The curve crosses the 102 columns from edge to edge and leaves at least one black pixel in
    // each.
    EXPECT_GT(black, 100);
}

TEST_F(LineViewTest, LabelsAndPointerPositionsFollowTheValueRange)
{
    // Maps the sample range to -1 V..1 V; the labels have to follow these changes without a call
    // to the view.
    m_buffer->SetDimMin(2, -1.0);
    m_buffer->SetDimRange(2, 2.0);
    m_buffer->SetDimUnit(2, "V");
    EXPECT_EQ(m_line->GetLabel(CLineView::kZMin).GetText(), CString("-1V"));
    EXPECT_EQ(m_line->GetLabel(CLineView::kZMax).GetText(), CString("1V"));
    m_view->SetZRange(CByteRange(-100, 100));
    EXPECT_EQ(m_line->GetLabel(CLineView::kZMin).GetText(), CString("-0.78V"));
    EXPECT_EQ(m_line->GetLabel(CLineView::kZMax).GetText(), CString("0.787V"));

    CLineViewArea* area = m_line->GetLineArea();
    // -100 is 28 steps above -128, and a step is 2 / 255 V: 28 * 2 / 255 - 1 is about -0.780, the
    // value on the low label.
    const double zlow = 28 * 2.0 * (1 / 255.0) - 1;
    // Rows count downwards, so row 256 is the low end of the Z range and row 0 the high end. The z
    // comes from the pointer's height, not from the curve.
    EXPECT_DOUBLE_EQ(area->PixelToXYZ(0, 256).z, zlow);
    EXPECT_DOUBLE_EQ(area->PixelToXYZ(0, 0).z, zlow + 200 * 2.0 * 0.003937007874015748);

    // Without "Scan" infos: plain coordinates, and the data set is left alone.
    m_buffer->SetDimMin(0, 2.0);
    m_buffer->SetDimRange(0, 8.0);
    m_buffer->SetDimRange(1, 4.0);
    m_buffer->SetCurLine(1);
    // Clearing the flag and noting the group count lets the checks below show that looking for
    // scan infos neither adds a group nor marks the data set modified.
    m_dataSet->SetModified(FALSE);
    const int groups = m_dataSet->GetGroupCount();
    const CVector3 plain = area->PixelToXYZ(64, 10);
    // 64 pixels of 256 over a range of 8 is 2, plus the minimum of 2 gives 4. The y comes from the
    // current line: 1 of 4 lines over a range of 4 is 1.
    EXPECT_DOUBLE_EQ(plain.x, 64 * 8.0 / 256 + 2.0);
    EXPECT_DOUBLE_EQ(plain.y, 1 * 4.0 / 4);
    EXPECT_EQ(m_dataSet->GetGroupCount(), groups);
    EXPECT_FALSE(m_dataSet->IsModified());

    // A scanned image ("x*" in any case): about the scan centre, turned back by the rotation.
    m_buffer->SetDimName(0, "x*");
    m_buffer->SetCurLine(2);
    m_dataSet->SelectGroup("Scan");
    m_dataSet->SetInfo("Rotation", "90\xB0");
    m_dataSet->SetInfo("XOffset", "1.5um");
    m_dataSet->SetInfo("yoffset", "0.25");
    const CVector3 scanned = area->PixelToXYZ(128 + 64, 10);
    EXPECT_NEAR(scanned.x, 1.5, 1e-8);     // the degree factor is not quite pi/180
    EXPECT_NEAR(scanned.y, 8.0 / 4 + 0.25, 1e-8);

    // Nothing to divide by: the origin.
    area->CBaseWnd::SetClientSize(0, 0);
    EXPECT_EQ(area->PixelToXYZ(1, 1), CVector3(0, 0, 0));
    // The size is restored first, so that the next check fails to divide only for want of lines.
    area->CBaseWnd::SetClientSize(256, 256);
    m_buffer->Resize(kPoints, 0, 0);
    EXPECT_EQ(area->PixelToXYZ(1, 1), CVector3(0, 0, 0));
}

TEST_F(LineViewTest, OwnerEventsRedrawAndNoDataClearsTheArea)
{
    WriteLine(0, -50, {{8, 100}});
    ASSERT_EQ(Pixel(8 * 4, RowOf(100)), kBlack);
    // The mean is -3100 / 65, truncated to -47, so the peak of 100 becomes 147, is clamped to 127
    // and leaves row 28 for row 1.
    m_view->SetLineOperation(1);     // "Average": the curve moves
    EXPECT_NE(Pixel(8 * 4, RowOf(100)), kBlack);
    m_view->SetLineOperation(0);
    m_view->SetGraphMode(1);
    m_view->SetZRange(CByteRange(-60, 60));
    EXPECT_EQ(m_line->GetLabel(CLineView::kXName).GetText(), m_buffer->GetDimName(0));
    EXPECT_EQ(GetWindowPixel(m_line, CPoint(19, 25 + 128)), kBlack);

    // The view has to drop its buffer, clear the old curve and change its title, although the
    // buffer itself still exists in m_dataSet.
    m_view->SetDataSet(nullptr);     // no buffer any more
    EXPECT_EQ(m_line->GetLabel(CLineView::kTitle).GetText(), CString("No data"));
    EXPECT_EQ(m_line->GetBuffer(), nullptr);
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    EXPECT_EQ(Pixel(0, RowOf(-50)), face);
}

TEST_F(LineViewTest, ABufferGoneLeavesTheViewWorking)
{
    WriteLine(0, -50);
    // m_buffer dangles from here on, so the rest of the test goes through the views only. Each
    // setter below would normally redraw from the buffer and has to cope with having none.
    m_dataSet->SetFrameCount(0, 0);     // the shown buffer is deleted
    EXPECT_EQ(m_line->GetBuffer(), nullptr);
    m_view->SetZRange(CByteRange(-60, 60));
    m_view->SetGraphMode(1);
    m_view->SetLineOperation(2);
    EXPECT_EQ(m_line->GetLineArea()->PixelToXYZ(3, 3), CVector3(0, 0, 0));
}

TEST_F(LineViewTest, PrintsFrameCurveAndLabelsAtTheOffset)
{
    m_view->SetGraphMode(1);
    WriteLine(0, -50);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    // In GDI a bitmap made compatible with a fresh memory DC is monochrome, so the checks below
    // can tell only black from white.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&memory, 400, 400));
    CBitmap* old = memory.SelectObject(&bitmap);
    const CRect all(0, 0, 400, 400);
    memory.FillSolidRect(&all, RGB(255, 255, 255));
    m_line->Draw(&memory, 25, 15, FALSE);
    const int T = 25, ah = 256;
    // The frame's bottom line, the curve and the title at the offset; no fill.
    EXPECT_EQ(memory.GetPixel(25 + 20 + 10, 15 + T + ah), kBlack);
    EXPECT_EQ(memory.GetPixel(25 + 20, 15 + T + RowOf(-50)), kBlack);
    // This point is row 100 of the area, between the title and the zero line on row 128, and the
    // curve runs on row 178. It stays white because drawing does not paint a background.
    EXPECT_EQ(memory.GetPixel(25 + 100, 15 + T + 100), RGB(255, 255, 255));
    int ink = 0;
    for (int y = 0; y < T; ++y)
        for (int x = 25; x < 25 + 286; ++x)
            ink += memory.GetPixel(x, 15 + y) != RGB(255, 255, 255);
    EXPECT_GT(ink, 20);     // the title's text
    // Nothing may be drawn outside the view's 286 by 301 pixels at offset (25, 15).
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (x < 25 || y < 15 || x >= 25 + 286 || y >= 15 + 301) {
                ASSERT_EQ(memory.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
            }
        }
    }
    // GDI does not delete a bitmap that is still selected into a DC, and this one is destroyed
    // before the DC.
    memory.SelectObject(old);
}

TEST_F(LineViewTest, TakesTheGeometricToolsOnly)
{
    CLineViewArea* area = m_line->GetLineArea();
    // Types 0 to 2 are accepted and the rest up to 11 refused.
    for (int type = 0; type < 12; ++type)
        EXPECT_EQ(area->SupportsTool(type), type <= 2) << type;
}

TEST_F(LineViewTest, ARunningToolGetsThePointerAtEveryRedraw)
{
    CToolLog log;
    auto* readout = new CRecordingReadoutPanel(&log);
    m_buffer->SetDimUnit(0, "um");
    m_buffer->SetDimUnit(1, "nm");
    m_buffer->SetDimUnit(2, "V");
    CLineViewArea* area = m_line->GetLineArea();
    area->SetTool(new CRecordingTool(&log));
    // Setting a tool at once announces the three units and switches the three coordinates on. The
    // search leaves the order of the entries open.
    for (const char* line : {"x unit um", "y unit nm", "z unit V", "x on", "y on", "z on"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    // Gives the area a pointer position to remember; the redraw further down comes without any
    // mouse message.
    SimulateMouse(area, WM_MOUSEMOVE, CPoint(64, 100));
    // Drops the entries from setting the tool and moving the mouse, so that the count covers the
    // redraw alone.
    log.clear();
    WriteLine(1, 20);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("tool readout")), 1);
    const CVector3 expected = area->PixelToXYZ(64, 100);
    EXPECT_EQ(readout->last, expected);
    // The tool and the panel write to the local log, so both are taken down before it goes out of
    // scope.
    area->SetTool(nullptr);
    readout->DestroyWindow();
}

TEST_F(LineViewTest, FollowsTheLineChosenOnATopViewOfTheChannel)
{
    for (WORD line = 0; line < 4; ++line)
        WriteLine(line, static_cast<signed char>(-60 + 40 * line));
    // Writing the lines marks the buffer as modified; with the flag cleared, the last check can
    // show that choosing a line does not count as a change of the data.
    m_buffer->SetModified(FALSE);
    auto* image = new CBufferView(m_set, nullptr);
    m_set->AddView(image, nullptr);
    image->SetLineOperation(0);
    image->SetGraphMode(1);
    image->SetViewKind(CViewTypes::kTopView);
    auto* top = dynamic_cast<CTopView*>(image->GetView());
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(Pixel(0, RowOf(60)), kBlack);     // line 3, the last written
    // The drag starts on the marker, but the move and the release go to the top view, in that
    // view's coordinates.
    SimulateMouse(&top->GetLineMarker(), WM_LBUTTONDOWN, CPoint(2, 2));
    ASSERT_TRUE(top->IsDragging());
    // The area's lowest band is line 0.
    const CPoint at = top->GetArea()->GetPosition();
    const CSize size = GetClientSize(top->GetArea());
    // Two rows above the area's bottom edge is well inside the lowest of its four bands.
    SimulateMouse(top, WM_MOUSEMOVE, CPoint(at.x + 10, at.y + size.cy - 2), MK_LBUTTON);
    SimulateMouse(top, WM_LBUTTONUP, CPoint(at.x + 10, at.y + size.cy - 2));
    // The two views share only the buffer: the drag sets its current line, and the line view
    // redraws from that.
    EXPECT_EQ(m_buffer->GetCurLine(), 0);
    EXPECT_EQ(Pixel(0, RowOf(-60)), kBlack);
    EXPECT_NE(Pixel(0, RowOf(60)), kBlack);
    EXPECT_FALSE(m_buffer->IsModified());
}

TEST_F(LineViewTest, FactoryKnowsTheKindsByName)
{
    const CViewTypes types;
    EXPECT_EQ(types.GetCount(), 5);
    EXPECT_EQ(types.GetName(5), CString());
    EXPECT_EQ(types.FindIndex("3DView"), 2);
    EXPECT_EQ(types.FindIndex("topview"), -1);
    // An index past the table gives null here, unlike the line operations, whose factory falls
    // back to the raw one.
    EXPECT_EQ(types.CreateView(7, m_view), nullptr);
}
} // namespace
