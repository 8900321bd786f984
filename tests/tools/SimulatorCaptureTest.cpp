// The data tools on a scan of the simulator, captured into a document: both roughness figures
// against a plain two-pass reference, every export format's size and header, and the cut-out
// and line-level tools opening their documents.
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "core/EventSubscription.h"
#include "core/PanelManager.h"
#include "platform/Folders.h"
#include "tests/support/FileBytes.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "platform/InputSimulation.h"
#include "tools/CutOut.h"
#include "tools/AreaRoughnessTool.h"
#include "tools/CutOutAreaTool.h"
#include "tools/LineLevelTool.h"
#include "tools/LineMarker.h"
#include "tools/LineRoughnessTool.h"
#include "tools/ResultPanel.h"
#include "tools/Roughness.h"
#include "tools/SetView8BitFormat.h"
#include "tools/SetViewBitmapFormat.h"
#include "tools/SetViewPlotFormat.h"
#include "tools/View8BitFormat.h"
#include "tools/ViewBitmapFormat.h"
#include "tools/ViewPlotFormat.h"
#include "tools/ViewXyzFormat.h"
#include "tools/ViewZValuesFormat.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/LineOperationList.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The limit for waiting on a scan or a capture, 600000 ms or ten minutes.
constexpr int kLongRunMs = 600000;

// The statistics as a textbook writes them: the heights of the rows, their mean, then every
// deviation from it.
RoughnessStats PlainStats(const CDataBuffer& buffer, const std::vector<const signed char*>& rows, int first, int end)
{
    // Works from the dimension values alone and calls neither RoughnessHeight nor an operation, so
    // an error in the tools' own scaling cannot hide in the reference. Sample -128 lies range /
    // 510 below the minimum, and each step adds range / 254. The points run from first up to but
    // not including end, and there must be at least one height.
    const double min = buffer.GetDimMin(2);
    const double range = buffer.GetDimRange(2);
    std::vector<double> heights;
    for (const signed char* row : rows)
        for (int x = first; x < end; ++x)
            heights.push_back((row[x] + 128) * range / 254.0 + min - range / 510.0);
    double sum = 0.0;
    for (double z : heights)
        sum += z;
    RoughnessStats stats;
    stats.mean = sum / static_cast<double>(heights.size());
    double absSum = 0.0;
    double squareSum = 0.0;
    for (double z : heights) {
        absSum += std::fabs(z - stats.mean);
        squareSum += (z - stats.mean) * (z - stats.mean);
    }
    // The extremes are taken from the heights and not from the samples, so they stay right for a
    // dimension with a negative range.
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    stats.meanAbsDev = absSum / static_cast<double>(heights.size());
    stats.rms = std::sqrt(squareSum / static_cast<double>(heights.size()));
    stats.peak = *high - stats.mean;
    stats.valley = *low - stats.mean;
    stats.peakToValley = *high - *low;
    return stats;
}

// A tolerance is needed because the reference adds up heights in its own way, which rounds
// differently from the measured function.
void ExpectSameStats(const RoughnessStats& actual, const RoughnessStats& expected)
{
    constexpr double kTol = 1e-9;
    EXPECT_NEAR(actual.mean, expected.mean, kTol);
    EXPECT_NEAR(actual.meanAbsDev, expected.meanAbsDev, kTol);
    EXPECT_NEAR(actual.rms, expected.rms, kTol);
    EXPECT_NEAR(actual.peak, expected.peak, kTol);
    EXPECT_NEAR(actual.valley, expected.valley, kTol);
    EXPECT_NEAR(actual.peakToValley, expected.peakToValley, kTol);
}

// Reads four bytes with the lowest first: 36 00 00 00 in hexadecimal gives 54. The step through
// unsigned char matters, since a plain char may be signed and a byte from 80 upwards would then
// fill the higher bits with ones. The caller makes sure that at + 4 does not pass the end.
uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// A bitmap file of the window's client area: 54 header bytes, 32 bits per pixel.
void ExpectBitmapOf(CWnd* window, const std::string& path)
{
    const std::optional<std::string> bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    const CSize client = GetClientSize(window);
    // Four bytes per pixel make each row a multiple of four bytes long, so the rows need no
    // padding and the size is simply width * height * 4.
    const uint32_t pixels = static_cast<uint32_t>(client.cx * client.cy * 4);
    // This has to hold before the header is read: it guarantees that the offsets below lie within
    // the file.
    ASSERT_EQ(bytes->size(), 54u + pixels) << path;
    EXPECT_EQ(bytes->substr(0, 2), "BM");
    // The fields checked are the start of the pixels, the width, the height, the bits per pixel
    // and the size of the image. A positive height means that the rows are stored from the bottom
    // up.
    EXPECT_EQ(Le32(*bytes, 10), 54u);
    EXPECT_EQ(Le32(*bytes, 18), static_cast<uint32_t>(client.cx));
    EXPECT_EQ(Le32(*bytes, 22), static_cast<uint32_t>(client.cy));
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[28]), 32);
    EXPECT_EQ(Le32(*bytes, 34), pixels);
}

// Counts occurrences that do not overlap, since the search goes on behind each hit. The part must
// not be empty, or the position would not advance.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Runs a scan on the simulator, turns it into a document and offers access to the panels. The ids
// of the scan's events are collected in m_events, which the waiting code polls through Saw.
class SimulatorCaptureTest : public CSimulatorFixture
{
public:
    void OnScanEvent(CEventInfo* info) { m_events.push_back(info->GetId()); }

protected:
    // Closes the documents the test opened, the last one first, before the base class takes the
    // application down.
    void TearDown() override
    {
        while (App().GetDocumentCount() > 0) {
            TessaroDoc* document = App().GetDocument(App().GetDocumentCount() - 1);
            // An unmodified document closes without asking whether to save it, a question nobody
            // would answer in a test.
            document->SetModifiedFlag(FALSE);
            // Without a frame to destroy, the document count would not fall and the loop would not
            // end.
            if (!document->GetView() || !document->GetView()->GetParent())
                break;
            document->GetView()->GetParent()->DestroyWindow();
        }
        CSimulatorFixture::TearDown();
    }

    // Looks at everything recorded since the fixture was made, so an id stays seen once it has
    // arrived.
    bool Saw(int id) const { return std::find(m_events.begin(), m_events.end(), id) != m_events.end(); }

    // One frame up, captured into a new document: its view.
    TessaroView* ScanAndCapture()
    {
        StartReady();
        // A failed ASSERT inside StartReady leaves just that function, so the failure has to be
        // looked up here before the scan is used.
        if (HasFatalFailure())
            return nullptr;
        CEventSubscription events;
        // The subscription comes before the start command, so the end of the frame cannot pass
        // unnoticed.
        events.Subscribe(scan, CFxBlock::EventChannel(), {CTipScan::EventFrameFinished},
                         CEventListener(this, &SimulatorCaptureTest::OnScanEvent));
        scan->Trigger(CTipScan::CmdStartFrameUp);
        // EXPECT is used because ASSERT needs a function that returns void. The wait also asks for
        // idle, so that work started by the event is done before the capture.
        EXPECT_TRUE(RunUntil([this] { return Saw(CTipScan::EventFrameFinished) && Idle(); }, kLongRunMs));
        // The count before the capture is also the index of the new document, as documents are
        // added at the end.
        const int documents = App().GetDocumentCount();
        scan->Trigger(CTipScan::CmdCaptureDataSet);
        EXPECT_TRUE(RunUntil([&] { return App().GetDocumentCount() == documents + 1 && Idle(); }, kLongRunMs));
        // A failed EXPECT does not stop the function, so the count is checked again before it is
        // used as an index.
        if (App().GetDocumentCount() != documents + 1)
            return nullptr;
        return App().GetDocument(documents)->GetView();
    }

    // Gives the first view of the kind, or null if the set has none.
    static CBufferView* ViewOfKind(CDataSetView* set, WORD kind)
    {
        for (int i = 0; i < set->GetViewCount(); ++i)
            if (set->GetViewAt(i)->GetViewKind() == kind)
                return set->GetViewAt(i);
        return nullptr;
    }

    // Gives null if the panel is missing or of another class, which the callers check before they
    // use it.
    static CResultPanel* Results()
    {
        return dynamic_cast<CResultPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kResultPanel));
    }
    static CToolInfoPanel* ToolInfo()
    {
        return dynamic_cast<CToolInfoPanel*>(App().GetViewPanels()->FindPanel(CPanelManager::kToolInfoPanel));
    }
    // The Result panel lists the six statistics, named prefix + "a" ... "m", as the reference.
    static void ExpectShownStats(const std::string& prefix, const RoughnessStats& s, const CString& unit)
    {
        CResultPanel* results = Results();
        ASSERT_NE(results, nullptr);
        const std::vector<CResultEntry>& rows = results->GetRows();
        // One row comes before the six figures; it is counted here but not compared, which is why
        // the loop reads rows[i + 1].
        ASSERT_EQ(rows.size(), 7u);
        // The order is that of the rows in the panel and differs from the order of the struct. It
        // has to match the suffixes below letter by letter: a is the mean absolute deviation, q
        // the rms, y peak to valley, p the peak, v the valley and m the mean.
        const double values[] = {s.meanAbsDev, s.rms, s.peakToValley, s.peak, s.valley, s.mean};
        const char suffixes[] = "aqypvm";
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(std::string(rows[i + 1].name.GetString()), prefix + suffixes[i]);
            // The panel holds text, so the reference goes through the same formatter with three
            // significant digits, and the strings are compared.
            EXPECT_EQ(std::string(rows[i + 1].value.GetString()),
                      CToolInfoPanel::FormatValue("%.3g%s", values[i], unit).GetString())
                << prefix << suffixes[i];
        }
    }

    std::vector<int> m_events;
};

TEST_F(SimulatorCaptureTest, TheCapturedScanIsMeasuredExportedCutAndLevelled)
{
    TessaroView* captured = ScanAndCapture();
    ASSERT_NE(captured, nullptr);
    CDataSetView* set = captured->GetDataSetView();
    CBufferView* top = ViewOfKind(set, CViewTypes::kTopView);
    CBufferView* line = ViewOfKind(set, CViewTypes::kLineView);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(line, nullptr);
    CDataBuffer* image = top->GetBuffer();
    ASSERT_NE(image, nullptr);
    const int points = image->GetPoints();
    const int lines = image->GetLines();
    ASSERT_EQ(points, 64);
    ASSERT_EQ(lines, 64);

    // Roughness of the whole image and of one row, as the view shows them ("Raw").
    CLineOperation* shown = top->GetLineOperationObject();
    ASSERT_NE(shown, nullptr);
    // The pointers lead straight into the image and remain of use only while its buffer stays as
    // it is. They can stand in for the view's rows because the view shows them raw.
    std::vector<const signed char*> rows;
    for (WORD y = 0; y < lines; ++y)
        rows.push_back(image->GetLine(y));
    RoughnessStats whole;
    // The top edge is the exclusive end of the lines, so lines goes in its place and 0 is the
    // bottom.
    ASSERT_TRUE(CalcAreaRoughness(image, shown, CRect(0, lines, points, 0), TRUE, &whole));
    ExpectSameStats(whole, PlainStats(*image, rows, 0, points));
    // A flat scan would give zeros for both the result and the reference and prove nothing.
    EXPECT_GT(whole.peakToValley, 0.0);
    RoughnessStats row;
    // The last point is inclusive here, hence points - 1, while PlainStats takes the exclusive
    // end.
    ASSERT_TRUE(CalcLineRoughness(image, shown, 20, 0, points - 1, TRUE, &row));
    ExpectSameStats(row, PlainStats(*image, {image->GetLine(20)}, 0, points));

    // The roughness tools show the same figures: the area tool of the whole image as it starts,
    // the line tool of the profile across the middle.
    CViewArea* area = top->GetView()->GetArea();
    area->SetTool(new CAreaRoughnessTool);
    // No mouse input is needed: setting the tool is enough to have the whole image measured and
    // listed.
    ExpectShownStats("S", PlainStats(*image, rows, 0, points), image->GetDimUnit(2));
    area->SetTool(new CLineRoughnessTool);
    CToolInfoPanel* toolInfo = ToolInfo();
    ASSERT_NE(toolInfo, nullptr);
    ASSERT_NE(toolInfo->GetSectionView(), nullptr);
    // The line tool measures the profile it has sampled, so the reference is worked out from that
    // profile and not from a row of the image.
    const CDataBuffer* profile = toolInfo->GetSectionView()->GetBuffer();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetPoints(), points);
    ExpectShownStats("R", PlainStats(*profile, {profile->GetLine(0)}, 0, profile->GetPoints()),
                     image->GetDimUnit(2));
    area->EndTool();

    // Every format: the size and the header it must have.
    struct Export
    {
        // The save step writes the file under the given path, and the check step gets the bytes
        // read back. The lambdas hold the local variables by reference, so the table must not
        // outlive this test.
        const char* file;
        std::function<BOOL(const CString&)> save;
        std::function<void(const std::string&)> check;
    } const exports[] = {
        {"view.dat", [&](const CString& p) { return CView8BitFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             // One byte per sample and no header, 4096 bytes for 64 x 64.
             ASSERT_EQ(bytes.size(), static_cast<size_t>(points * lines));
             // Flipping the top bit turns the file's 0 to 255 back into -128 to 127: byte 0 is
             // sample -128 and byte 128 is sample 0.
             EXPECT_EQ(static_cast<signed char>(bytes[0] ^ 0x80), image->GetLine(0)[0]);
         }},
        {"view.plt", [&](const CString& p) { return CViewPlotFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             EXPECT_EQ(bytes.rfind("#Channel: ", 0), 0u);
             EXPECT_NE(bytes.find("\r\n#Lines  : 64\r\n#Points : 64\r\n#XRange : "), std::string::npos);
             // Seven line ends in the header, one after each sample and one more for each line: 7
             // + 4096 + 64 = 4167.
             EXPECT_EQ(CountOf(bytes, "\r\n"), static_cast<size_t>(7 + points * lines + lines));
         }},
        {"view.csv", [&](const CString& p) { return CViewZValuesFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             EXPECT_EQ(CountOf(bytes, "\r\n"), static_cast<size_t>(lines));
             // Commas stand between values and not after the last one, so a line of 64 values has
             // 63, and the file has 4032.
             EXPECT_EQ(CountOf(bytes, ","), static_cast<size_t>((points - 1) * lines));
         }},
        {"xyz.csv", [&](const CString& p) { return CViewXyzFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             // The first sample is the origin of both axes. Each sample then has a line of its
             // own, 4096 in total.
             EXPECT_EQ(bytes.rfind("0.000000,0.000000,", 0), 0u);
             EXPECT_EQ(CountOf(bytes, "\r\n"), static_cast<size_t>(points * lines));
         }},
        {"view.bmp", [&](const CString& p) { return CViewBitmapFormat(top).Save(p, TRUE); },
         [&](const std::string&) { ExpectBitmapOf(top, "view.bmp"); }},
        {"set.dat", [&](const CString& p) { return CSetView8BitFormat(set).Save(p, TRUE); },
         [&](const std::string& bytes) { EXPECT_EQ(bytes.size(), static_cast<size_t>(points * lines + points)); }},
        {"set.plt", [&](const CString& p) { return CSetViewPlotFormat(set).Save(p, TRUE); },
         [&](const std::string& bytes) {
             EXPECT_EQ(bytes.rfind("#Views: 2\r\n#\r\n#Channel: ", 0), 0u);
             // The line view is the one with a single line, so this header text occurs once; the
             // image's own header says 64.
             EXPECT_EQ(CountOf(bytes, "#Lines  : 1\r\n"), 1u);
         }},
        {"set.bmp", [&](const CString& p) { return CSetViewBitmapFormat(set).Save(p, TRUE); },
         [&](const std::string&) { ExpectBitmapOf(set, "set.bmp"); }},
    };
    for (const Export& e : exports) {
        // The file is written under its absolute path and read back by its bare name, so both have
        // to lead to the same folder.
        ASSERT_TRUE(e.save(GetAbsolutePath(e.file))) << e.file;
        const std::optional<std::string> bytes = ReadFileBytes(e.file);
        ASSERT_TRUE(bytes.has_value()) << e.file;
        e.check(*bytes);
    }

    // The cut-out tool: the raw samples under a rectangle drawn on the image, in a document of
    // its own.
    const CSize size = GetClientSize(area);
    const int documents = App().GetDocumentCount();
    // The corners sit at 1/8 and 3/8 across and at 1/8 and 5/8 down. Width and height differ, so a
    // mix-up of points and lines would show in the size of the cut.
    const CPoint from(size.cx / 8, size.cy / 8);
    const CPoint to(size.cx * 3 / 8, size.cy * 5 / 8);
    area->SetTool(new CCutOutAreaTool);
    SimulateMouse(area, WM_LBUTTONDOWN, from);
    // The move carries the button flag, as a real drag would, so that the tool sees the rectangle
    // being drawn.
    SimulateMouse(area, WM_MOUSEMOVE, to, MK_LBUTTON);
    SimulateMouse(area, WM_LBUTTONUP, to);
    // The double click lies outside the rectangle, at 7/8 of both sides, and makes the tool open
    // the new document.
    SimulateDoubleClick(area, CPoint(size.cx * 7 / 8, size.cy * 7 / 8));
    ASSERT_EQ(App().GetDocumentCount(), documents + 1);
    CRect samples;
    // The expected samples come from the same two pixels through the area's own mapping, so the
    // test holds for any window size. This rectangle has its first line at the top, the other way
    // round from the one the roughness functions take.
    ASSERT_TRUE(CutOutSamples(area->PixelToSample(from.x, from.y), area->PixelToSample(to.x, to.y), FALSE, &samples));
    const CDataBuffer* cut = App().GetDocument(documents)->GetDataSet()->GetBuffer(0, 0);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->GetPoints(), samples.Width());
    ASSERT_EQ(cut->GetLines(), samples.Height());
    for (WORD y = 0; y < cut->GetLines(); ++y)
        ASSERT_EQ(std::memcmp(cut->GetLine(y), image->GetLine(static_cast<WORD>(samples.top + y)) + samples.left,
                              cut->GetPoints()),
                  0)
            << y;

    // The line-level tool on a vertical line through the middle: every line takes the straight
    // profile between the line's ends.
    auto* level = new CLineLevelTool;
    area->SetTool(level);
    // The marker is placed directly instead of being drawn. It starts at the client height, one
    // past the last pixel row, and ends at pixel 1, so the line spans the full height of the
    // image.
    level->GetMarker()->SetStart(size.cx / 2, size.cy);
    level->GetMarker()->SetEnd(size.cx / 2, 1);
    level->GetMarker()->Show();
    SimulateDoubleClick(area, CPoint(size.cx * 7 / 8, size.cy * 7 / 8));
    // Two more than before the cut-out, because the document of the cut-out is still open.
    ASSERT_EQ(App().GetDocumentCount(), documents + 2);
    const CDataBuffer* levelled = App().GetDocument(documents + 1)->GetDataSet()->GetBuffer(0, 0);
    ASSERT_NE(levelled, nullptr);
    // The column the marker runs through, by the same mapping the tool's pixels go through.
    const int x = area->PixelToSample(size.cx / 2, 1).x;
    // The ends of the profile are taken from the image before levelling: the first and the last
    // line in the marker's column.
    const int z0 = image->GetLine(0)[x];
    const int z1 = image->GetLine(static_cast<WORD>(lines - 1))[x];
    // Each line's target is the profile at the step that reached it (63 steps for 64 lines),
    // whole samples below it: within one sample and one step's rise.
    const double tolerance = 1.0 + std::abs(z1 - z0) / (lines - 2.0);
    for (WORD y = 0; y < lines; ++y) {
        const double expected = z0 + (z1 - z0) * static_cast<double>(y) / (lines - 1);
        EXPECT_NEAR(levelled->GetLine(y)[x], expected, tolerance) << y;
    }
}
} // namespace
