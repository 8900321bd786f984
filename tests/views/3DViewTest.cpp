// The 3DView: its settings, the floor and strokes in the off-screen bitmap, the axes and colour
// bar, the export drawing, its events, what a full render shows while its lines arrive, and full
// renders that meet changes while they pump.
#include "tests/views/ViewFixture.h"

#include "tests/views/PumpHook.h"

#include "core/RegistrySettings.h"
#include "platform/Dc.h"
#include "platform/ImageCapture.h"
#include "platform/InputSimulation.h"
#include "platform/SystemMetrics.h"
#include "platform/WinApp.h"
#include "platform/WndRef.h"
#include "tests/support/FileBytes.h"
#include "views/3DView.h"
#include "views/3DViewArea.h"
#include "views/DataView.h"
#include "views/LineOperation.h"
#include "views/ViewTypes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
constexpr COLORREF kBlack = RGB(0, 0, 0);

class ThreeDViewTest : public ViewFixture
{
protected:
    void TearDown() override
    {
        if (m_set && m_set->GetSafeHwnd())
            m_set->DestroyWindow();
        GetApp()->DiscardMessages();
        ViewFixture::TearDown();
    }

    // A shown data-set view with one 3DView of a 256-pixel image, Raw, painted once.
    void Show(int graph, UINT paletteLength = 64, CByteRange range = CByteRange(-100, 100), WORD size = 256)
    {
        m_view = ShowView(&m_set, CViewTypes::k3DView, graph, paletteLength, range, size);
    }
    static void Paint() { PaintPending(); }
    C3DView* View() const { return dynamic_cast<C3DView*>(m_view->GetView()); }
    COLORREF Entry(int index) const { return EntryOf(m_view, index); }
    COLORREF Plot(int x, int y) { return View()->GetMemoryDC()->GetPixel(x, y); }
    COLORREF Area(int x, int y) { return GetWindowPixel(View()->GetArea(), CPoint(x, y)); }
    // Every sample of the buffer, line by line.
    void Fill(const std::function<int(int x, int line)>& sample, WORD channel = 0, WORD frame = 0)
    {
        CDataBuffer* buffer = m_dataSet->GetBuffer(channel, frame);
        for (WORD line = 0; line < buffer->GetLines(); ++line)
            for (int x = 0; x < buffer->GetPoints(); ++x)
                buffer->GetLine(line)[x] = static_cast<signed char>(sample(x, line));
        buffer->SetDataChanged();
    }
    static CRegistrySettings Settings() { return CRegistrySettings(CAppServices::kCompany, CAppServices::kProduct); }
    // The area as it shows, and the off-screen plot.
    SRgbImage AreaImage() { return GetWindowImage(View()->GetArea()); }
    SRgbImage PlotImage() { return GetBitmapRgb(*View()->GetOffscreenBitmap()); }
    // The area's pixels that the axes cover: black where the plot (a B&W palette, never black)
    // is not.
    std::vector<bool> AxisPixels()
    {
        const SRgbImage area = AreaImage();
        std::vector<bool> axis(area.pixels.size());
        for (size_t i = 0; i < axis.size(); ++i)
            axis[i] = area.pixels[i] == kBlack;
        return axis;
    }
    // Shown as Show does, the lines passing through a line operation that lets a test look
    // at the area before each line is drawn, that is, at what the pump after the line before
    // it showed.
    void ShowWatched(WORD size)
    {
        m_view = ShowView(&m_set, CViewTypes::k3DView, 1, 64, CByteRange(-100, 100), size, [this](CDataSetView* set) {
            auto* view = new CWatchedBufferView(set);
            view->lines.SetSource(m_dataSet->GetBuffer(0, 0));
            return view;
        });
    }
    // A full render of new data with look called before each line is drawn (back to front,
    // none drawn yet at the first), with the line drawn last. Returns how often the area
    // painted meanwhile.
    ULONG RenderWatched(const std::function<void(int drawn)>& look)
    {
        CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
        CViewArea* area = View()->GetArea();
        auto& lines = static_cast<CWatchedBufferView*>(m_view)->lines;
        const ULONG paintsBefore = GetPaintCount(area);
        int calls = 0;
        lines.look = [&](WORD line) {
            ++calls;
            look(line + 1);
        };
        buffer->SetDataChanged();
        lines.look = nullptr;
        EXPECT_EQ(calls, buffer->GetLines());
        return GetPaintCount(area) - paintsBefore;
    }
    // The finished picture is what a full repaint of the area shows: the plot, with the axes
    // over it.
    void ExpectFinishedPlot(const std::vector<bool>& axis)
    {
        const SRgbImage shown = AreaImage();
        const SRgbImage plot = PlotImage();
        View()->GetArea()->Invalidate(TRUE);
        View()->GetArea()->UpdateWindow();
        EXPECT_EQ(AreaImage(), shown);
        ASSERT_EQ(shown.pixels.size(), axis.size());
        int wrong = 0;
        for (size_t i = 0; i < axis.size(); ++i)
            wrong += shown.pixels[i] != (axis[i] ? kBlack : plot.pixels[i]);
        EXPECT_EQ(wrong, 0);
    }

    // Raw lines, looked at first.
    struct SWatchedLines : CLineOperation
    {
        std::function<void(WORD)> look;
        const signed char* Apply(WORD line) override
        {
            if (look)
                look(line);
            return CLineOperation::Apply(line);
        }
        void Compute(const signed char* in, signed char* out, int n) override { std::copy_n(in, n, out); }
    };
    class CWatchedBufferView : public CBufferView
    {
    public:
        explicit CWatchedBufferView(CWnd* parent) : CBufferView(parent, nullptr) {}
        CLineOperation* GetLineOperationObject() const override { return &lines; }
        mutable SWatchedLines lines;
    };

    CDataSetView* m_set = nullptr;
    CBufferView* m_view = nullptr;
};

TEST_F(ThreeDViewTest, SettingsComeFromTheRegistryWithTheirFallbacks)
{
    MakeDataSet(64, 2);
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> keys;
        double z, x, y, xy;
    };
    const SCase cases[] = {
        {{}, 0.11, 0.16, 0.28, 0.64},
        {{{"YScale", "0"}}, 0.11, 0.16, 0.29, 0.64},
        {{{"XScale", "60"}, {"YScale", "50"}}, 0.11, 0.60, 0.39, 0.64},
        {{{"ZScale", "100"}}, 0.11, 0.16, 0.28, 0.64},
        {{{"XYPoint", "abc"}}, 0.11, 0.16, 0.28, 0.64},
    };
    const std::filesystem::path registry =
        std::filesystem::path(Environment().GetConfigHome().GetString()) / "Veltrion" / "Tessaro DFM" / "registry.ini";
    for (const SCase& c : cases) {
        std::filesystem::remove(registry);
        for (const auto& [key, value] : c.keys)
            Settings().SetString(C3DView::kSection, key, value);
        const std::string before = ReadFileBytes(registry.string()).value_or("");
        Show(1);
        C3DView* view = View();
        ASSERT_NE(view, nullptr);
        EXPECT_DOUBLE_EQ(view->GetZScale(), c.z);
        EXPECT_DOUBLE_EQ(view->GetXScale(), c.x);
        EXPECT_NEAR(view->GetYScale(), c.y, 1e-12);
        EXPECT_DOUBLE_EQ(view->GetXYPoint(), c.xy);
        EXPECT_EQ(ReadFileBytes(registry.string()).value_or(""), before);
        m_set->DestroyWindow();
        m_set = nullptr;
    }
    Show(1);
    const C3DView::SProjection p = View()->GetProjection();
    EXPECT_EQ(GetClientSize(View()->GetArea()), CSize(256, 256));
    EXPECT_EQ(p.zh, 28);
    EXPECT_EQ(p.xs, 40);
    EXPECT_EQ(p.ys, 71);
    EXPECT_EQ(p.xp, 163);
    EXPECT_EQ(View()->GetProjectedSize(256), 711);
    EXPECT_EQ(View()->GetMarginSize(256), CSize(66, 45));
    EXPECT_EQ(View()->GetName(), CString("3DView"));
    EXPECT_FALSE(View()->GetArea()->SupportsTool(0));
    EXPECT_EQ(View()->GetArea()->PixelToXYZ(10, 10), CVector3(0, 0, 0));
    m_set->DestroyWindow();
    m_set = nullptr;

    // A front edge of 99 % projects beyond 16 bits: held at the largest.
    Settings().SetString(C3DView::kSection, "XYPoint", "99");
    Show(1);
    EXPECT_EQ(View()->GetProjectedSize(328), 32767);
}

TEST_F(ThreeDViewTest, LinesStandOnTheSlantedFloorBackToFront)
{
    MakeDataSet(64, 2);
    Fill([](int, int) { return -120; });     // below the range: entry 0, no height
    Show(1);
    ASSERT_NE(View()->GetMemoryDC(), nullptr);
    const COLORREF blue = Entry(0);
    // Line 1 (the back) starts at (93, 145); each point is a 4 x 4 square of the 4-pixel pen.
    for (int i : {0, 10, 30, 62}) {
        const int x = 93 + i * 163 / 63;
        const int y = 145 + i * 40 / 63;
        EXPECT_EQ(Plot(x, y), blue) << i;
        EXPECT_EQ(Plot(x - 2, y - 2), blue) << i;
    }
    EXPECT_EQ(Plot(93, 143), blue);
    EXPECT_EQ(Plot(93, 146), blue);
    EXPECT_EQ(Plot(93, 142), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(Plot(93, 147), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(Plot(90, 145), GetSysColor(COLOR_3DFACE));
    // Line 0 (the front) starts at (0, 216) in the front pen; each line ends with the side pen.
    EXPECT_EQ(Plot(0, 216), Entry(C3DView::kFrontPenIndex));
    EXPECT_EQ(Plot(100, 216 + 100 * 40 / 163), Entry(C3DView::kFrontPenIndex));
    EXPECT_EQ(Plot(93 + 163 - 1, 145 + 40 - 1), Entry(C3DView::kSidePenIndex));
    EXPECT_EQ(Plot(163, 256 - 1), Entry(C3DView::kSidePenIndex));
}

TEST_F(ThreeDViewTest, StrokesTakeTheirEntryAndHeightAndThePensFollowTheGraphMode)
{
    MakeDataSet(64, 2);
    Fill([](int x, int line) { return line == 1 && x == 10 ? 120 : -120; });
    Show(1, 8);
    const int x = 93 + 10 * 163 / 63;
    const int y = 145 + 10 * 40 / 63;
    const int zh = 28;
    for (int row = y - zh - 2; row <= y - 4; ++row)
        for (int column = x - 2; column <= x + 1; ++column)
            EXPECT_EQ(Plot(column, row), Entry(7)) << column << "," << row;
    EXPECT_NE(Plot(x, y - zh - 3), Entry(7));
    // With 8 entries the front and side pens' indices lie past the end: the last entry.
    EXPECT_EQ(Plot(0, 216), Entry(7));
    EXPECT_EQ(Plot(93 + 163 - 1, 145 + 40 - 1), Entry(7));
    m_set->DestroyWindow();
    m_set = nullptr;

    // Graph mode 0: the front line and the lines' ends in the face colour.
    Show(0, 64);
    EXPECT_EQ(Plot(0, 216), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(Plot(93 + 163 - 1, 145 + 40 - 1), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(Plot(x, y - zh), Entry(63));
}

TEST_F(ThreeDViewTest, AxesLieOverThePlotInTheArea)
{
    MakeDataSet(64, 2);
    Fill([](int, int) { return 0; });
    Show(1);
    // The X axis: the segment (-1, 217) to (163, 257) as the layer draws it.
    CDC scratch;
    ASSERT_TRUE(scratch.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&scratch, 256, 256);
    CBitmap* old = scratch.SelectObject(&bitmap);
    const CRect all(0, 0, 256, 256);
    scratch.FillSolidRect(&all, RGB(255, 255, 255));
    scratch.MoveTo(-1, 217);
    scratch.LineTo(163, 257);
    int axis = 0;
    for (int yy = 0; yy < 256; ++yy) {
        for (int xx = 0; xx < 256; ++xx) {
            if (scratch.GetPixel(xx, yy) == kBlack) {
                ++axis;
                EXPECT_EQ(Area(xx, yy), kBlack) << xx << "," << yy;
            }
        }
    }
    EXPECT_GT(axis, 100);
    scratch.SelectObject(old);
    for (int yy = 158; yy <= 185; ++yy)
        EXPECT_EQ(Area(255, yy), kBlack) << yy;
    m_set->DestroyWindow();
    m_set = nullptr;
    Show(0);
    for (int yy = 158; yy <= 185; ++yy)
        EXPECT_NE(Area(255, yy), kBlack) << yy;
}

TEST_F(ThreeDViewTest, ExportDrawsBarAxesLabelsAndThePlotAtTheOffset)
{
    MakeDataSet(64, 2);
    Fill([](int x, int) { return x * 3 - 96; });
    Show(1);
    C3DView* view = View();
    const CSize size = GetClientSize(view);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&memory, size.cx + 60, size.cy + 60);
    CBitmap* old = memory.SelectObject(&bitmap);
    const CRect all(0, 0, size.cx + 60, size.cy + 60);
    memory.FillSolidRect(&all, RGB(255, 255, 255));
    view->Draw(&memory, 25, 15, FALSE);
    const int L = 20, T = 25;
    // The plot as the off-screen bitmap holds it, where the axes do not cross it.
    for (const CPoint at : {CPoint(40, 200), CPoint(120, 160), CPoint(200, 150)})
        EXPECT_EQ(memory.GetPixel(25 + L + at.x, 15 + T + at.y), Plot(at.x, at.y)) << at.x << "," << at.y;
    // The Z axis at the back right corner.
    EXPECT_EQ(memory.GetPixel(25 + L + 255, 15 + T + 170), kBlack);
    // The colour bar's top row and the labels' ink, at the offset.
    const int R = view->GetMargin(C3DView::kRight);
    const int bx = size.cx - R + (R - R / 4) / 2 - 1;
    EXPECT_EQ(memory.GetPixel(25 + bx, 15 + T), kBlack);
    int ink = 0;
    for (int yy = 0; yy < T - 2; ++yy)
        for (int xx = 0; xx < size.cx; ++xx)
            ink += memory.GetPixel(25 + xx, 15 + yy) == kBlack;
    EXPECT_GT(ink, 10);
    EXPECT_EQ(memory.GetPixel(10, 5), RGB(255, 255, 255));
    memory.SelectObject(old);
}

TEST_F(ThreeDViewTest, EventsRenderRecolourAndClear)
{
    MakeDataSet(64, 8);
    Fill([](int, int) { return 10; });
    Show(1);
    m_view->SetViewKind(CViewTypes::kTopView);
    CDataEventRecorder viewEvents(*m_view);
    // A new kind renders at once: the view's 1001 and 1002 reach the buffer view's listeners.
    m_view->SetViewKind(CViewTypes::k3DView);
    EXPECT_EQ(std::count(viewEvents.ids.begin(), viewEvents.ids.end(), CBufferView::kDrawingBegun), 1);
    EXPECT_EQ(std::count(viewEvents.ids.begin(), viewEvents.ids.end(), CBufferView::kDrawingEnded), 1);
    Paint();
    C3DView* view = View();
    const int zh = 28;
    // Line 7 (the back) at (256 - 163, 145); a scan line changes only its own strokes.
    const COLORREF before = Plot(0 + 40, 216 + 40 * 40 / 163 - 20);
    CDataBuffer* buffer = m_dataSet->GetBuffer(0, 0);
    std::vector<signed char> high(64, 120);     // above the range: full height, last entry
    buffer->SetLine(7, high.data());
    EXPECT_EQ(Plot(93 + 5 * 163 / 63, 145 + 5 * 40 / 63 - zh), Entry(63));
    EXPECT_EQ(Plot(0 + 40, 216 + 40 * 40 / 163 - 20), before);
    // A new palette recolours.
    CColorPalette palette;
    palette.SetLength(64);
    palette.SetMode(CColorPalette::kModeColor);
    m_set->SetPalette(palette);
    EXPECT_EQ(Plot(93 + 5 * 163 / 63, 145 + 5 * 40 / 63 - zh), Entry(63));
    // Resized: the plot is cleared.
    buffer->Resize(32, 8, 0);
    EXPECT_EQ(Plot(93 + 5 * 163 / 63, 145 + 5 * 40 / 63 - zh), GetSysColor(COLOR_3DFACE));
    // The buffer view going away: "No data".
    m_view->SetDataSet(nullptr);
    EXPECT_EQ(view->GetLabel(C3DView::kTitle).GetText(), CString("No data"));
}

TEST_F(ThreeDViewTest, WhileLinesArriveTheAreaShowsThemAndEveryFifthTheAxesOverThem)
{
    // 64 points: a 4-pixel pen, whose squares reach over the X axis on the front line, over the
    // Y axis at every line's end and over the Z axis at the back; all heights and entries.
    MakeDataSet(64, 40);
    Fill([](int x, int line) { return (x * 7 + line * 13) % 250 - 125; });
    ShowWatched(256);
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(Entry(i), kBlack) << i;
    const std::vector<bool> axis = AxisPixels();
    ASSERT_GT(std::count(axis.begin(), axis.end(), true), 200);

    Fill([](int x, int line) { return (x * 5 + line * 29) % 250 - 125; });
    int wrong = 0;
    RenderWatched([&](int drawn) {
        const SRgbImage area = AreaImage();
        const SRgbImage plot = PlotImage();
        ASSERT_EQ(area.pixels.size(), axis.size());
        for (size_t i = 0; i < axis.size(); ++i) {
            // Every line drawn is on the area at once; its strokes may cover the axes until
            // the next fifth line puts them back.
            const COLORREF shown = area.pixels[i];
            const bool right = !axis[i]          ? shown == plot.pixels[i]
                               : drawn % 5 == 0  ? shown == kBlack
                                                 : shown == kBlack || shown == plot.pixels[i];
            if (!right && wrong++ < 5)
                ADD_FAILURE() << "after line " << drawn << ": " << i % 256 << "," << i / 256;
        }
    });
    ExpectFinishedPlot(axis);
}

TEST_F(ThreeDViewTest, ATallBufferShowsEachFloorPixelsLinesTogetherWithoutRepaints)
{
    // 1000 one-point lines on a floor 47 pixels wide and 35 deep: about six lines stand on the
    // same pixels, one stroke each in the column where they start.
    MakeDataSet(1, 1000);
    Fill([](int, int line) { return (line * 37) % 250 - 125; });
    ShowWatched(128);
    ASSERT_EQ(GetClientSize(View()->GetArea()), CSize(128, 128));
    const int back = 128 - View()->GetProjection().xp;
    const std::vector<bool> axis = AxisPixels();

    Fill([](int, int line) { return (line * 53) % 250 - 125; });
    int wrong = 0;
    const ULONG paints = RenderWatched([&](int drawn) {
        const SRgbImage area = AreaImage();
        const SRgbImage plot = PlotImage();
        const int drawing = drawn * back / 999;
        for (size_t i = 0; i < axis.size(); ++i) {
            const int x = static_cast<int>(i % 128);
            // The column of the floor pixel being drawn may wait for its last line.
            if (x == drawing)
                continue;
            if (area.pixels[i] != (axis[i] ? kBlack : plot.pixels[i]) && wrong++ < 5)
                ADD_FAILURE() << "after line " << drawn << ": " << x << "," << i / 128;
        }
    });
    // Lines clear of the axes need no repaint: the area paints for the first showing and at
    // the end.
    EXPECT_LE(paints, 2u);
    ExpectFinishedPlot(axis);
}

TEST_F(ThreeDViewTest, AFullRenderMeetingChangesInItsPumpEndsSound)
{
    struct SCase
    {
        const char* name;
        int renders;     // full passes that notify 1001 and 1002
        bool destroysView;
        bool cleared;
    };
    const SCase cases[] = {
        {"set view gone", 1, true, false},
        {"two palettes", 1, false, false},
        {"resized", 1, false, true},
    };
    for (const SCase& c : cases) {
        MakeDataSet(64, 64);
        Fill([](int x, int line) { return (x + line) % 200 - 100; });
        Show(1);
        SDrawEvents events;
        CWndRef<C3DView> shown(View());
        View()->AddListener(CEventListener(&events, &SDrawEvents::OnEvent));
        CPumpHook hook;
        ASSERT_TRUE(hook.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainFrame(), 0));
        const std::string name = c.name;
        hook.action = [&, name] {
            if (name == "set view gone") {
                m_set->DestroyWindow();
                m_set = nullptr;
            } else if (name == "two palettes") {
                for (int mode : {CColorPalette::kModeColor, CColorPalette::kModeBW}) {
                    CColorPalette palette;
                    palette.SetLength(64);
                    palette.SetMode(mode);
                    m_set->SetPalette(palette);
                }
            } else {
                m_dataSet->GetBuffer(0, 0)->Resize(32, 64, 0);
            }
        };
        hook.PostMessage(WM_USER);
        m_dataSet->GetBuffer(0, 0)->SetDataChanged();
        Paint();
        if (shown)
            shown->RemoveListener(CEventListener(&events, &SDrawEvents::OnEvent));
        const auto count = [&](int id) { return static_cast<int>(std::count(events.ids.begin(), events.ids.end(), id)); };
        EXPECT_EQ(count(CDataView::kDrawingBegun), c.renders) << c.name;
        EXPECT_EQ(count(CDataView::kDrawingEnded), c.destroysView ? 0 : c.renders) << c.name;
        if (!c.destroysView) {
            ASSERT_NE(View(), nullptr);
            EXPECT_FALSE(View()->IsBusy()) << c.name;
            if (c.cleared) {
                for (int x = 0; x < 256; x += 17)
                    EXPECT_EQ(Plot(x, 200), GetSysColor(COLOR_3DFACE)) << x;
            } else {
                // The last palette's colours: B&W again, line 0 in the front pen.
                EXPECT_EQ(Plot(0, 216), Entry(C3DView::kFrontPenIndex)) << c.name;
            }
        }
        hook.DestroyWindow();
        if (m_set)
            m_set->DestroyWindow();
        m_set = nullptr;
        GetApp()->DiscardMessages();
    }
}

TEST_F(ThreeDViewTest, DegenerateSizesDrawWithoutUndefinedArithmetic)
{
    // One point per line, an 8 x 8 area and a colour bar squeezed below one row.
    MakeDataSet(1, 3);
    Fill([](int, int line) { return line * 50 - 50; });
    Settings().SetString(C3DView::kSection, "YScale", "90");
    Settings().SetString(C3DView::kSection, "XScale", "5");
    Show(1, 64, CByteRange(-100, 100), 8);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(GetClientSize(View()->GetArea()), CSize(8, 8));
    EXPECT_NE(View()->GetMemoryDC(), nullptr);
    m_view->SetGraphMode(0);
    m_view->SetViewSize(200);
    Paint();
    EXPECT_FALSE(View()->IsBusy());
}
} // namespace
