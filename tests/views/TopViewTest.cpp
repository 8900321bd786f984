// TopView and ShadeView: sample colours in the off-screen bitmap, the layout of a 322 x 301
// view, the colour bar, line dragging, the export drawing, full renders that meet changes
// while they pump messages, and the ShadeView's shading.
#include "tests/views/ViewFixture.h"

#include "tests/support/RowLengths.h"
#include "tests/views/PumpHook.h"

#include "core/NumericHelpers.h"
#include "core/RegistrySettings.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/VectorPath.h"
#include "platform/WinApp.h"
#include "platform/WndRef.h"
#include "views/DataView.h"
#include "views/ShadeView.h"
#include "views/TopView.h"
#include "views/ViewTypes.h"

#include <functional>
#include <random>

namespace
{
// Painted over a bitmap to tell untouched pixels from drawn ones. This works only while no palette
// entry used in these tests has the same colour.
constexpr COLORREF kSentinel = RGB(255, 0, 255);

// Tests fill m_dataSet first and then call Show(), which opens the window on that data and paints
// it once. A test that opens several windows destroys m_set itself and sets it to null before the
// next one, so that TearDown has at most one left to close.
class TopViewTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeDataSet(4, 3);
    }
    void TearDown() override
    {
        // A test may have closed the window already, hence both checks. The window has to go
        // before the base class cleans up, since it still displays the fixture's data set.
        if (m_set && m_set->GetSafeHwnd())
            m_set->DestroyWindow();
        GetApp()->DiscardMessages();
        ViewFixture::TearDown();
    }

    // A shown data-set view with one buffer view of the kind, Raw, in graph mode `graph`,
    // painted once (its first paint renders).
    void Show(WORD kind, int graph, UINT paletteLength = 8, CByteRange range = CByteRange(-100, 100))
    {
        m_view = ShowView(&m_set, kind, graph, paletteLength, range);
    }
    static void Paint() { PaintPending(); }
    // The cast is unchecked. BothPathsPaintTheSameBitmaps calls this for a ShadeView too, so it
    // relies on that view being a CTopView as well.
    CTopView* View() const { return static_cast<CTopView*>(m_view->GetView()); }
    COLORREF Entry(int index) const { return EntryOf(m_view, index); }
    void Fill(std::initializer_list<std::initializer_list<int>> rows, WORD channel = 0, WORD frame = 0)
    {
        CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame);
        WORD line = 0;
        for (const auto& row : rows) {
            int x = 0;
            for (int v : row)
                buffer->GetLine(line)[x++] = static_cast<signed char>(v);
            ++line;
        }
        buffer->SetDataChanged();
    }

    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
};

TEST_F(TopViewTest, SamplesTakeThePaletteEntryOfTheirHeight)
{
    // The samples cover both ends of the range -100..100, their neighbours, values outside it and
    // the extremes of the sample type.
    Fill({{-100, -99, 100, 101}, {-128, 127, 0, 50}, {-50, -1, 1, 99}});
    Show(CViewTypes::kTopView, 0);
    CDC* memory = View()->GetMemoryDC();
    ASSERT_NE(memory, nullptr);
    const CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    for (WORD line = 0; line < 3; ++line) {
        for (int x = 0; x < 4; ++x) {
            const int s = buffer->GetLine(line)[x];
            EXPECT_EQ(memory->GetPixel(x, 2 - line), Entry(CTopView::SampleIndex(s, -100, 100, 8))) << x << "," << line;
        }
    }
    // With 8 entries, heights inside the range share entries 0 to 5. The top of the range, 100,
    // still gives 5, while 101 is above it and jumps to the last entry, 7. Entry 6 stays unused
    // here.
    EXPECT_EQ(CTopView::SampleIndex(-100, -100, 100, 8), 0);
    EXPECT_EQ(CTopView::SampleIndex(-99, -100, 100, 8), 0);
    EXPECT_EQ(CTopView::SampleIndex(100, -100, 100, 8), 5);
    EXPECT_EQ(CTopView::SampleIndex(101, -100, 100, 8), 7);
    // The full range on 128 entries: 127 gives 125, nothing inside reaches 126 or 127.
    EXPECT_EQ(CTopView::SampleIndex(127, -128, 127, 128), 125);
    EXPECT_EQ(CTopView::SampleIndex(-127, -128, 127, 128), 0);

    // One announced line writes its row and nothing else.
    memory->FillSolidRect(0, 0, 4, 3, kSentinel);
    m_dataSet->GetBuffer(0, 0)->SetCurLine(1);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(memory->GetPixel(x, 0), kSentinel);
        EXPECT_NE(memory->GetPixel(x, 1), kSentinel);
        EXPECT_EQ(memory->GetPixel(x, 2), kSentinel);
    }
}

TEST_F(TopViewTest, GraphModeOnePlacesLabelsBarAndMarkerAroundTheArea)
{
    MakeDataSet(64, 16);
    Fill({{0}});
    Show(CViewTypes::kTopView, 1, 128, CByteRange(-20, 20));
    CTopView* view = View();
    // The area is 256 pixels square, and the margins checked below make up the rest: 20 + 256 + 46
    // = 322 across and 25 + 256 + 20 = 301 down.
    ASSERT_EQ(GetWindowSize(view), CSize(322, 301));
    EXPECT_EQ(view->GetMargin(CTopView::kLeft), 20);
    EXPECT_EQ(view->GetMargin(CTopView::kRight), 46);
    EXPECT_EQ(view->GetMargin(CTopView::kTop), 25);
    EXPECT_EQ(view->GetMargin(CTopView::kBottom), 20);
    EXPECT_EQ(view->GetArea()->GetPosition(), CPoint(20, 25));
    EXPECT_EQ(GetWindowSize(&view->GetLineMarker()), CSize(9, 9));
    // Labels centred on the area anchor at its middle: x = 20 + 128 = 148 for the title and the X
    // name, y = 25 + 128 = 153 for the Y name and the Z span.
    EXPECT_EQ(view->GetLabel(CTopView::kTitle).GetAnchorPoint(), CPoint(148, 23));
    EXPECT_EQ(view->GetLabel(CTopView::kXName).GetAnchorPoint(), CPoint(148, 289));
    EXPECT_EQ(view->GetLabel(CTopView::kYName).GetAnchorPoint(), CPoint(16, 153));
    EXPECT_EQ(view->GetLabel(CTopView::kXMin).GetAnchorPoint(), CPoint(24, 285));
    EXPECT_EQ(view->GetLabel(CTopView::kXMax).GetAnchorPoint(), CPoint(276, 285));
    EXPECT_EQ(view->GetLabel(CTopView::kYMin).GetAnchorPoint(), CPoint(18, 277));
    EXPECT_EQ(view->GetLabel(CTopView::kYMax).GetAnchorPoint(), CPoint(18, 25));
    EXPECT_EQ(view->GetLabel(CTopView::kZSpan).GetAnchorPoint(), CPoint(307, 153));
    EXPECT_EQ(view->GetLabel(CTopView::kTitle).GetFontSize(), 16);
    EXPECT_EQ(view->GetLabel(CTopView::kZSpan).GetFontSize(), 13);
    EXPECT_EQ(view->GetLabel(CTopView::kTitle).GetText(), CString("ForwardScan"));

    // The bar from row 133 to 173 in rounded colours, the hatch above and below.
    view->UpdateWindow();
    // The bar is 11 pixels wide and centred in the right margin: 276 + 35 / 2 - 1 = 292 with
    // integer division. Pixels are read at bx + 3 = 295, inside the bar.
    const int bx = 322 - 46 + (46 - 11) / 2 - 1;
    for (int y = 133; y <= 173; ++y) {
        const int i = 283 - y;
        // Turns a row back into a height. Row 133 gives i = 150, 150 * 255 / 258 = 148.3, cut to
        // 148, so v = 20. Row 173 gives i = 110 and v = -20. Rows 132 and 174 come out at 21 and
        // -21, just outside the range, which is why the bar ends there.
        const int v = static_cast<int>(i * (255.0 / 258)) - 128;
        EXPECT_EQ(GetWindowPixel(view, CPoint(bx + 3, y)), Entry(CTopView::BarIndex(v, -20, 20, 128))) << y;
    }
    // Row 132 is the first one above the bar. It matches a row 32 higher because both belong to
    // the repeating hatch; the next check does the same below the bar.
    EXPECT_EQ(GetWindowPixel(view, CPoint(bx + 3, 132)), GetWindowPixel(view, CPoint(bx + 3, 100)));
    EXPECT_EQ(GetWindowPixel(view, CPoint(bx + 3, 174)), GetWindowPixel(view, CPoint(bx + 3, 206)));

    // Image only: the area is the whole view.
    m_view->SetGraphMode(0);
    EXPECT_EQ(GetWindowSize(view->GetArea()), GetWindowSize(view));
    EXPECT_EQ(view->GetArea()->GetPosition(), CPoint(0, 0));
}

TEST_F(TopViewTest, TheLineMarkerSitsBesideItsLineByTheFloatingBandHeight)
{
    MakeDataSet(64, 48);
    Fill({{0}});
    Show(CViewTypes::kTopView, 1);
    m_dataSet->GetBuffer(0, 0)->SetCurLine(47);
    // 256 / 48 per line, in floating point: the band of line 47 is at the top.
    EXPECT_EQ(View()->GetLineMarker().GetPosition().y, 281 - 4 - static_cast<int>(256.0 / 48 * 47.5) - 1);
    EXPECT_EQ(View()->GetLineMarker().GetPosition().y, 23);
}

TEST_F(TopViewTest, DraggingTheMarkerMovesTheLineOfEveryBufferOfTheChannel)
{
    m_dataSet = std::make_unique<CDataSet>();
    // The third argument decides which channels move together here: A and B share 7 and follow the
    // drag, while C has 8 and must keep its line.
    m_dataSet->AddChannel("A", -1, 7);
    m_dataSet->AddChannel("B", -1, 7);
    m_dataSet->AddChannel("C", -1, 8);
    for (int channel = 0; channel < 3; ++channel) {
        m_dataSet->SetFrameCount(channel, 2);
        // The second frame of B has 4 lines where the others have 16, so most lines of the drag do
        // not exist in it.
        for (int frame = 0; frame < 2; ++frame)
            m_dataSet->CreateBuffer(channel, frame, 16, channel == 1 && frame == 1 ? 4 : 16, 0);
    }
    Fill({{1, 2}});
    // The flags are reset after the buffers are made and filled, so that a flag set later can only
    // come from the drag. One buffer is then marked as modified to show that dragging does not
    // clear the flag either.
    for (int channel = 0; channel < 3; ++channel)
        for (int frame = 0; frame < 2; ++frame)
            m_dataSet->GetBuffer(channel, frame)->SetModified(FALSE);
    m_dataSet->GetBuffer(0, 1)->SetModified(TRUE);
    Show(CViewTypes::kTopView, 1);
    CTopView* view = View();

    // The recorder listens to a buffer of channel B and is in place before the drag starts, so it
    // proves that the line change is announced beyond channel A too.
    CDataEventRecorder events(*m_dataSet->GetBuffer(1, 0));
    // The button goes down on the marker, but the view takes the capture. The moves below are
    // therefore sent to the view, in its own coordinates.
    SimulateMouse(&view->GetLineMarker(), WM_LBUTTONDOWN, CPoint(2, 2));
    ASSERT_TRUE(view->IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), view);
    struct SCase
    {
        int y;
        int line;   // -1: nothing changes
    };
    // A line is 256 / 16 = 16 rows high and the area ends at 281, so the line is (281 - y) / 16:
    // 153 gives 8 and 26 gives 15. For 290 the division -9 / 16 yields 0, still a line. For 25 it
    // yields 16 and for 300 it yields -1, neither of which exists, so the last line stays.
    const SCase cases[] = {{153, 8}, {26, 15}, {290, 0}, {25, -1}, {300, -1}};
    int expected = 8;
    for (const SCase& c : cases) {
        SimulateMouse(view, WM_MOUSEMOVE, CPoint(100, c.y), MK_LBUTTON);
        if (c.line >= 0)
            expected = c.line;
        for (int channel : {0, 1})
            for (int frame : {0, 1}) {
                if (!(channel == 1 && frame == 1)) {
                    EXPECT_EQ(m_dataSet->GetBuffer(channel, frame)->GetCurLine(), expected) << c.y << " " << channel;
                }
            }
    }
    EXPECT_EQ(m_dataSet->GetBuffer(2, 0)->GetCurLine(), 0);
    // The shorter buffer never took a line it does not have.
    EXPECT_LT(m_dataSet->GetBuffer(1, 1)->GetCurLine(), 4);
    EXPECT_FALSE(m_dataSet->GetBuffer(0, 0)->IsModified());
    EXPECT_TRUE(m_dataSet->GetBuffer(0, 1)->IsModified());
    EXPECT_NE(std::find(events.ids.begin(), events.ids.end(), CDataBuffer::kLineChanged), events.ids.end());

    // A lost capture ends the drag: later moves with the button down do nothing.
    view->SendMessage(WM_CANCELMODE);
    EXPECT_FALSE(view->IsDragging());
    SimulateMouse(view, WM_MOUSEMOVE, CPoint(100, 153), MK_LBUTTON);
    EXPECT_EQ(m_dataSet->GetBuffer(0, 0)->GetCurLine(), 0);
}

TEST_F(TopViewTest, ExportDrawsEverythingAtTheOffsetInTheViewsPalette)
{
    MakeDataSet(4, 4);
    // The four lines are equal, so the colour at a point depends on x alone. With 4 points on 256
    // pixels a sample is 64 wide: pixel 10 lies in the -90 column and pixel 128 starts the column
    // of 10.
    Fill({{-90, -40, 10, 60}, {-90, -40, 10, 60}, {-90, -40, 10, 60}, {-90, -40, 10, 60}});
    Show(CViewTypes::kTopView, 1);
    CTopView* view = View();
    CClientDC screen(view);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    // The bitmap is made compatible with the screen DC because a fresh memory DC holds a
    // monochrome bitmap, and one made from that would have no colours.
    bitmap.CreateCompatibleBitmap(&screen, 400, 400);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 400, 400, kSentinel);
    view->Draw(&memory, 30, 40, FALSE);
    const CPoint area = view->GetArea()->GetPosition();
    const int ah = GetWindowSize(view->GetArea()).cy;
    // The area's centre as it shows live.
    view->GetArea()->UpdateWindow();
    EXPECT_EQ(memory.GetPixel(30 + area.x + 128, 40 + area.y + 128), GetWindowPixel(view->GetArea(), CPoint(128, 128)));
    // The same pixel in terms of the palette: the offset passed to Draw() plus the area's position
    // plus 10 falls on the first sample, -90.
    EXPECT_EQ(memory.GetPixel(30 + area.x + 10, 40 + area.y + 10), Entry(CTopView::SampleIndex(-90, -100, 100, 8)));
    // The frame's bottom line.
    EXPECT_EQ(memory.GetPixel(30 + area.x + 100, 40 + 25 + ah), RGB(0, 0, 0));
    // The point lies left of and above the offset (30, 40), so the drawing must not have reached
    // it.
    EXPECT_EQ(memory.GetPixel(10, 10), kSentinel);
    // Locals are destroyed in reverse order, so the bitmap goes before the DC. It has to be
    // deselected first, because GDI does not delete a bitmap that is still selected into a DC.
    memory.SelectObject(old);
}

TEST_F(TopViewTest, AFullRenderMeetingChangesInItsFirstPumpEndsWithTheRightImage)
{
    // One change made in the middle of a render. destroysView marks the case in which the view
    // dies on the way, so that no end event can be expected and m_view must not be used
    // afterwards.
    struct SCase
    {
        const char* name;
        std::function<void()> change;
        bool destroysView;
    };
    // The lambdas capture the fixture and not a view, so they act on the m_view and m_set that are
    // current when they run. That matters because the loop opens a new window for each case.
    const std::vector<SCase> cases = {
        {"z range", [this] { m_view->SetZRange(CByteRange(-10, 10)); }, false},
        {"palette", [this] {
             CColorPalette p;
             p.SetLength(16);
             p.SetMode(CColorPalette::kModeColor);
             m_set->SetPalette(p);
         }, false},
        {"resize", [this] { m_view->SetViewSize(100); }, false},
        {"buffer gone", [this] { m_dataSet->CreateBuffer(0, 0, 256, 256, 0); }, false},
        {"scan line", [this] { m_dataSet->GetBuffer(0, 0)->SetCurLine(3); }, false},
        {"view gone", [this] { m_view->DestroyWindow(); }, true},
        {"quit", [] { PostQuitMessage(0); }, false},
    };
    for (const SCase& c : cases) {
        MakeDataSet(256, 256);
        CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
        // The samples run diagonally through all 256 heights, so a shifted or half-finished image
        // shows up as wrong colours.
        for (WORD line = 0; line < 256; ++line)
            for (int x = 0; x < 256; ++x)
                buffer->GetLine(line)[x] = static_cast<signed char>((x + line) % 256 - 128);
        buffer->SetDataChanged();
        Show(CViewTypes::kTopView, 0);
        // The view sends no event 1: the recorder is taken off only while the view is there.
        SDrawEvents events;
        // A guarded reference: it tests false once the view's window is gone, which decides below
        // whether the listener can still be removed.
        CWndRef<CTopView> shown(View());
        View()->AddListener(CEventListener(&events, &SDrawEvents::OnEvent));
        CPumpHook hook;
        ASSERT_TRUE(hook.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainFrame(), 0));
        hook.action = c.change;
        // The message is queued before the render starts. SetDataChanged() then renders at once
        // and pumps messages on the way, which delivers this one and runs the change in
        // mid-render. Posted afterwards, it would meet a finished image.
        hook.PostMessage(WM_USER);
        buffer->SetDataChanged();
        GetApp()->DiscardMessages();
        Paint();
        if (shown)
            shown->RemoveListener(CEventListener(&events, &SDrawEvents::OnEvent));
        const std::vector<int>& ids = events.ids;
        // A single begin shows that a change during the render is taken up by the running one and
        // does not announce a second, nested render.
        const int begun = static_cast<int>(std::count(ids.begin(), ids.end(), CDataView::kDrawingBegun));
        const int ended = static_cast<int>(std::count(ids.begin(), ids.end(), CDataView::kDrawingEnded));
        EXPECT_EQ(begun, 1) << c.name;
        EXPECT_EQ(ended, c.destroysView ? 0 : 1) << c.name;
        if (!c.destroysView) {
            CTopView* view = View();
            ASSERT_NE(view, nullptr) << c.name;
            EXPECT_FALSE(view->IsBusy()) << c.name;
            // The buffer is fetched again from the view, because the "buffer gone" case has
            // replaced the one held in the outer variable. Range and palette are read back for the
            // same reason: some cases change them.
            CDataBuffer* shown = view->GetBuffer();
            // A buffer without data has no image to compare. After "quit" the pixels are not
            // checked either, just the events and the busy state above.
            if (shown && shown->HasData() && std::string(c.name) != "quit") {
                const CByteRange range = m_view->GetZRange();
                const int n = static_cast<int>(m_view->GetPalette()->GetLength());
                // The steps sample the image sparsely but include its first and last line, since 5
                // * 51 = 255.
                for (WORD line = 0; line < 256; line += 51)
                    for (int x = 0; x < 256; x += 37)
                        EXPECT_EQ(view->GetMemoryDC()->GetPixel(x, 255 - line),
                                  Entry(CTopView::SampleIndex(shown->GetLine(line)[x], range.GetMin(), range.GetMax(), n)))
                            << c.name << " " << x << "," << line;
            }
        }
        hook.DestroyWindow();
        m_set->DestroyWindow();
        // Set to null so that neither the next case nor TearDown touches the destroyed window. The
        // queue is emptied next, so that nothing left by this case reaches the following one.
        m_set = nullptr;
        GetApp()->DiscardMessages();
    }
}

TEST_F(TopViewTest, AFullRenderShowsTheWholeBitmapAtItsFirstProgressAndAtItsEnd)
{
    // More lines than the area has rows, fewer points than its columns.
    MakeDataSet(200, 300);
    CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    // Fills the buffer without announcing it. The sign mirrors all heights around 0, so an image
    // left from the first fill differs clearly from the second.
    auto fill = [buffer](int sign) {
        for (WORD line = 0; line < 300; ++line)
            for (int x = 0; x < 200; ++x)
                buffer->GetLine(line)[x] = static_cast<signed char>(sign * ((x * 3 + line * 5) % 200 - 100));
    };
    fill(1);
    buffer->SetDataChanged();
    Show(CViewTypes::kTopView, 0);
    CViewArea* area = View()->GetArea();
    const CSize size = GetClientSize(area);
    ASSERT_GT(size.cx, 0);
    // Counts across all three comparisons below, so at most five failures are reported in total
    // and not one for each wrong pixel.
    int mismatches = 0;
    // The area shows the off-screen bitmap stretched whole, nearest pixel.
    auto expectAreaShowsBitmap = [&](const char* when) {
        CDC* memory = View()->GetMemoryDC();
        // A fatal check inside the lambda returns from the lambda only; the test itself goes on.
        ASSERT_NE(memory, nullptr);
        for (int y = 0; y < size.cy; y += 7)
            for (int x = 0; x < size.cx; x += 11) {
                // Maps the centre of a target pixel to the bitmap in whole numbers; doubling
                // avoids the half. For an area 256 wide, x = 11 gives 23 * 200 / 512 = 8.
                const int sx = (2 * x + 1) * 200 / (2 * size.cx);
                const int sy = (2 * y + 1) * 300 / (2 * size.cy);
                if (GetWindowPixel(area, CPoint(x, y)) != memory->GetPixel(sx, sy) && mismatches++ < 5)
                    ADD_FAILURE() << when << ": area " << x << "," << y;
            }
    };
    expectAreaShowsBitmap("shown");

    // New data clears the area; the render's first showing, after line 0, is of all of it.
    fill(-1);
    bool checked = false;
    CPumpHook hook;
    ASSERT_TRUE(hook.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainFrame(), 0));
    // Runs inside SetDataChanged() below, at the render's first pump, and compares the area with
    // the bitmap as it is at that moment, partly rendered.
    hook.action = [&] {
        expectAreaShowsBitmap("first progress");
        checked = true;
    };
    hook.PostMessage(WM_USER);
    buffer->SetDataChanged();
    // Without this check the test would pass even if the render pumped no messages and the
    // comparison in the hook had not run.
    EXPECT_TRUE(checked);
    expectAreaShowsBitmap("rendered");
    hook.DestroyWindow();
}

TEST_F(TopViewTest, ShadingPushesSteepStepsToThePalettesEnds)
{
    // Maps a sample to its height colour. Samples start at -128, so the index is the sample + 128.
    std::array<COLORREF, 256> lut{};
    for (int s = -128; s <= 127; ++s)
        lut[static_cast<size_t>(s + 128)] = PALETTEINDEX(static_cast<WORD>(CTopView::SampleIndex(s, -128, 127, 128)));
    struct SCase
    {
        signed char from, to;
        COLORREF expected;
    };
    // The rule is v = (to - from) * gain + to, here with a gain of 5: 0 to 10 gives 50 + 10 = 60,
    // and 30 to 0 gives -150 + 0. A v beyond the range picks the palette's first or last entry,
    // otherwise the sample keeps its height colour, as the flat pair does with v = 5.
    const SCase cases[] = {
        {0, 10, lut[10 + 128]},           // v = 60: still the height colour
        {0, 30, PALETTEINDEX(127)},       // v = 180: the last entry
        {30, 0, PALETTEINDEX(0)},         // v = -150: the first
        {5, 5, lut[5 + 128]},             // flat
    };
    for (const SCase& c : cases) {
        const signed char row[2] = {c.from, c.to};
        COLORREF out[2];
        CShadeView::ShadeRow(row, 2, lut.data(), -128, 127, 128, 5, out);
        EXPECT_EQ(out[0], lut[c.from + 128]) << int(c.from);
        EXPECT_EQ(out[1], c.expected) << int(c.from) << "->" << int(c.to);
    }
    // The first column is never forced: a row starting steep keeps its height colour.
    const signed char steep[1] = {127};
    COLORREF one[1];
    // There is no left neighbour to form a step with. With a gain of 100, any assumed neighbour
    // such as 0 would push v far out of the range.
    CShadeView::ShadeRow(steep, 1, lut.data(), -128, 127, 128, 100, one);
    EXPECT_EQ(one[0], lut[255]);
}

TEST_F(TopViewTest, DeltaGainOutsideItsRangeGivesFiveAndTheBarIsTheTopViews)
{
    // 0 and 101 lie just outside the accepted range and fall back to 5; 1 and 100 are its ends and
    // are kept.
    for (int stored : {0, 101, 1, 100}) {
        CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
        // Stored before Show() creates the view, so that the new view can pick the value up.
        settings.SetInt(CShadeView::kSettingsSection, CShadeView::kDeltaGainKey, stored);
        MakeDataSet(64, 16);
        Fill({{0, 20, 40}});
        Show(CViewTypes::kShadeView, 1, 128, CByteRange(-20, 20));
        auto* shade = dynamic_cast<CShadeView*>(m_view->GetView());
        ASSERT_NE(shade, nullptr);
        EXPECT_EQ(shade->GetDeltaGain(), stored == 0 || stored == 101 ? 5 : stored);
        m_set->DestroyWindow();
        m_set = nullptr;
    }
    // The same bar as a TopView's.
    MakeDataSet(64, 16);
    Fill({{0}});
    Show(CViewTypes::kShadeView, 1, 128, CByteRange(-20, 20));
    std::vector<COLORREF> shadeBar;
    m_view->GetView()->UpdateWindow();
    // Column 295 runs through the bar in this layout, and the rows cover the hatch above and below
    // it as well.
    for (int y = 20; y < 290; ++y)
        shadeBar.push_back(GetWindowPixel(m_view->GetView(), CPoint(295, y)));
    // Changing the kind keeps window, data and range, so just the drawing can differ. The view
    // object may be a new one, hence GetView() is called afresh below.
    m_view->SetViewKind(CViewTypes::kTopView);
    Paint();
    m_view->GetView()->UpdateWindow();
    for (int y = 20; y < 290; ++y)
        EXPECT_EQ(GetWindowPixel(m_view->GetView(), CPoint(295, y)), shadeBar[static_cast<size_t>(y - 20)]) << y;
}

// Random samples, a third of them the end values -128, -127 and 127.
std::vector<signed char> RandomSamples(std::mt19937& random, size_t n)
{
    // The distribution yields int because the standard does not allow character types here; the
    // result is cast when stored.
    std::uniform_int_distribution<int> any(-128, 127);
    std::uniform_int_distribution<int> pick(0, 8);
    std::vector<signed char> samples(n);
    for (signed char& s : samples) {
        const int ends[] = {-128, -127, 127};
        // Nine equally likely picks, of which 0, 1 and 2 select an end value: 3 / 9 is the third
        // named above.
        const int k = pick(random);
        s = static_cast<signed char>(k < 3 ? ends[k] : any(random));
    }
    return samples;
}

TEST_F(TopViewTest, BothPathsShadeEveryRowByTheRule)
{
    std::array<COLORREF, 256> lut{};
    for (int s = -128; s <= 127; ++s)
        lut[static_cast<size_t>(s + 128)] = PALETTEINDEX(static_cast<WORD>(CTopView::SampleIndex(s, -60, 90, 40)));
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(61);
    for (const int length : RowLengths({4096})) {
        const auto n = static_cast<size_t>(length);
        const std::vector<signed char> row = RandomSamples(random, n);
        for (int gain : {1, 5, 100}) {
            std::vector<COLORREF> wide(n), baseline(n), expected(n);
            CShadeView::ShadeRow(row.data(), static_cast<int>(n), lut.data(), -60, 90, 40, gain, wide.data());
            // The switch stays on for later calls until it is turned back, so it encloses just
            // this one call and no check that could leave the test stands in between.
            VectorPath::ForceBaseline(true);
            CShadeView::ShadeRow(row.data(), static_cast<int>(n), lut.data(), -60, 90, 40, gain, baseline.data());
            VectorPath::ForceBaseline(false);
            expected[0] = lut[static_cast<size_t>(row[0] + 128)];
            for (size_t x = 1; x < n; ++x) {
                // The rule written out as reference. It needs more than 8 bits: a step from 127 to
                // -128 with gain 100 gives -255 * 100 - 128 = -25628.
                const int v = (row[x] - row[x - 1]) * gain + row[x];
                // The two limits are not alike: v = -60, the range's minimum, already takes the
                // first entry, while v = 90, its maximum, still keeps the height colour. 39 is the
                // last of 40 entries.
                expected[x] = v < -59 ? PALETTEINDEX(0) : v > 90 ? PALETTEINDEX(39) : lut[static_cast<size_t>(row[x] + 128)];
            }
            EXPECT_EQ(wide, expected) << n << " points, gain " << gain;
            EXPECT_EQ(baseline, expected) << n << " points, gain " << gain;
        }
    }
}

TEST_F(TopViewTest, BothPathsPaintTheSameBitmaps)
{
    std::mt19937 random(7);
    for (WORD points : {1, 7, 33, 70}) {
        MakeDataSet(points, 3);
        CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
        for (WORD line = 0; line < 3; ++line) {
            const std::vector<signed char> row = RandomSamples(random, points);
            std::copy(row.begin(), row.end(), buffer->GetLine(line));
        }
        buffer->SetDataChanged();
        for (WORD kind : {CViewTypes::kTopView, CViewTypes::kShadeView}) {
            SCOPED_TRACE(::testing::Message() << points << " points, kind " << kind);
            // The range -90..110 leaves samples beyond both ends, so the cut-off colours are
            // painted too. Show() renders with the path in normal use.
            Show(kind, 0, 64, CByteRange(-90, 110));
            CDC* memory = View()->GetMemoryDC();
            ASSERT_NE(memory, nullptr);
            const auto pixels = [&] {
                std::vector<COLORREF> all;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < points; ++x)
                        all.push_back(memory->GetPixel(x, y));
                return all;
            };
            const std::vector<COLORREF> wide = pixels();
            VectorPath::ForceBaseline(true);
            // Wipes the first image, so that pixels the second render fails to write show up as
            // the sentinel and cannot pass as equal.
            memory->FillSolidRect(0, 0, points, 3, kSentinel);
            View()->RenderAll();
            const std::vector<COLORREF> baseline = pixels();
            VectorPath::ForceBaseline(false);
            EXPECT_EQ(wide, baseline);
            if (kind == CViewTypes::kTopView) {
                for (WORD line = 0; line < 3; ++line)
                    for (int x = 0; x < points; ++x)
                        EXPECT_EQ(wide[static_cast<size_t>((2 - line) * points + x)],
                                  Entry(CTopView::SampleIndex(buffer->GetLine(line)[x], -90, 110, 64)));
            }
            m_set->DestroyWindow();
            m_set = nullptr;
        }
    }
}
} // namespace
