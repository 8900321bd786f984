// The data tools on a scan of the simulator, captured into a document: both roughness figures
// against a plain two-pass reference, every export format's size and header, and the cut-out
// and the levelled copy opened as documents.
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "control/FxBlock.h"
#include "control/TipScan.h"
#include "core/BaseWnd.h"
#include "core/DataSet.h"
#include "core/EventSubscription.h"
#include "platform/Folders.h"
#include "tests/support/FileBytes.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/SimulatorFixture.h"
#include "tools/CutOut.h"
#include "tools/LineLevel.h"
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
#include "views/LineOperationList.h"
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
constexpr int kLongRunMs = 600000;

// The statistics as a textbook writes them: the heights of the rows, their mean, then every
// deviation from it.
RoughnessStats PlainStats(const CDataBuffer& buffer, const std::vector<const signed char*>& rows, int first, int end)
{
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
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    stats.meanAbsDev = absSum / static_cast<double>(heights.size());
    stats.rms = std::sqrt(squareSum / static_cast<double>(heights.size()));
    stats.peak = *high - stats.mean;
    stats.valley = *low - stats.mean;
    stats.peakToValley = *high - *low;
    return stats;
}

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
    const uint32_t pixels = static_cast<uint32_t>(client.cx * client.cy * 4);
    ASSERT_EQ(bytes->size(), 54u + pixels) << path;
    EXPECT_EQ(bytes->substr(0, 2), "BM");
    EXPECT_EQ(Le32(*bytes, 10), 54u);
    EXPECT_EQ(Le32(*bytes, 18), static_cast<uint32_t>(client.cx));
    EXPECT_EQ(Le32(*bytes, 22), static_cast<uint32_t>(client.cy));
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[28]), 32);
    EXPECT_EQ(Le32(*bytes, 34), pixels);
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class SimulatorCaptureTest : public CSimulatorFixture
{
public:
    void OnScanEvent(CEventInfo* info) { m_events.push_back(info->GetId()); }

protected:
    void TearDown() override
    {
        while (App().GetDocumentCount() > 0) {
            TessaroDoc* document = App().GetDocument(App().GetDocumentCount() - 1);
            document->SetModifiedFlag(FALSE);
            if (!document->GetView() || !document->GetView()->GetParent())
                break;
            document->GetView()->GetParent()->DestroyWindow();
        }
        CSimulatorFixture::TearDown();
    }

    bool Saw(int id) const { return std::find(m_events.begin(), m_events.end(), id) != m_events.end(); }

    // One frame up, captured into a new document: its view.
    TessaroView* ScanAndCapture()
    {
        StartReady();
        if (HasFatalFailure())
            return nullptr;
        CEventSubscription events;
        events.Subscribe(scan, CFxBlock::EventChannel(), {CTipScan::EventFrameFinished},
                         CEventListener(this, &SimulatorCaptureTest::OnScanEvent));
        scan->Trigger(CTipScan::CmdStartFrameUp);
        EXPECT_TRUE(RunUntil([this] { return Saw(CTipScan::EventFrameFinished) && Idle(); }, kLongRunMs));
        const int documents = App().GetDocumentCount();
        scan->Trigger(CTipScan::CmdCaptureDataSet);
        EXPECT_TRUE(RunUntil([&] { return App().GetDocumentCount() == documents + 1 && Idle(); }, kLongRunMs));
        if (App().GetDocumentCount() != documents + 1)
            return nullptr;
        return App().GetDocument(documents)->GetView();
    }

    static CBufferView* ViewOfKind(CDataSetView* set, WORD kind)
    {
        for (int i = 0; i < set->GetViewCount(); ++i)
            if (set->GetViewAt(i)->GetViewKind() == kind)
                return set->GetViewAt(i);
        return nullptr;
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
    std::vector<const signed char*> rows;
    for (WORD y = 0; y < lines; ++y)
        rows.push_back(image->GetLine(y));
    RoughnessStats area;
    ASSERT_TRUE(CalcAreaRoughness(image, shown, CRect(0, lines, points, 0), TRUE, &area));
    ExpectSameStats(area, PlainStats(*image, rows, 0, points));
    EXPECT_GT(area.peakToValley, 0.0);
    RoughnessStats row;
    ASSERT_TRUE(CalcLineRoughness(image, shown, 20, 0, points - 1, TRUE, &row));
    ExpectSameStats(row, PlainStats(*image, {image->GetLine(20)}, 0, points));

    // Every format: the size and the header it must have.
    struct Export
    {
        const char* file;
        std::function<BOOL(const CString&)> save;
        std::function<void(const std::string&)> check;
    } const exports[] = {
        {"view.dat", [&](const CString& p) { return CView8BitFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             ASSERT_EQ(bytes.size(), static_cast<size_t>(points * lines));
             EXPECT_EQ(static_cast<signed char>(bytes[0] ^ 0x80), image->GetLine(0)[0]);
         }},
        {"view.plt", [&](const CString& p) { return CViewPlotFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             EXPECT_EQ(bytes.rfind("#Channel: ", 0), 0u);
             EXPECT_NE(bytes.find("\r\n#Lines  : 64\r\n#Points : 64\r\n#XRange : "), std::string::npos);
             EXPECT_EQ(CountOf(bytes, "\r\n"), static_cast<size_t>(7 + points * lines + lines));
         }},
        {"view.csv", [&](const CString& p) { return CViewZValuesFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
             EXPECT_EQ(CountOf(bytes, "\r\n"), static_cast<size_t>(lines));
             EXPECT_EQ(CountOf(bytes, ","), static_cast<size_t>((points - 1) * lines));
         }},
        {"xyz.csv", [&](const CString& p) { return CViewXyzFormat(top).Save(p, TRUE); },
         [&](const std::string& bytes) {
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
             EXPECT_EQ(CountOf(bytes, "#Lines  : 1\r\n"), 1u);
         }},
        {"set.bmp", [&](const CString& p) { return CSetViewBitmapFormat(set).Save(p, TRUE); },
         [&](const std::string&) { ExpectBitmapOf(set, "set.bmp"); }},
    };
    for (const Export& e : exports) {
        ASSERT_TRUE(e.save(GetAbsolutePath(e.file))) << e.file;
        const std::optional<std::string> bytes = ReadFileBytes(e.file);
        ASSERT_TRUE(bytes.has_value()) << e.file;
        e.check(*bytes);
    }

    // The cut-out: the raw samples of a corner in a document of its own.
    const int documents = App().GetDocumentCount();
    CDocumentView* cutView = nullptr;
    CDataBuffer* cut = CutOutToNewDocument(top, CRect(8, 24, 24, 56), &cutView);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(ShowCutOut(cutView, top, FALSE), nullptr);
    EXPECT_EQ(App().GetDocumentCount(), documents + 1);
    for (WORD y = 0; y < 32; ++y)
        ASSERT_EQ(std::memcmp(cut->GetLine(y), image->GetLine(static_cast<WORD>(24 + y)) + 8, 16), 0) << y;

    // The levelled copy: every line crossed by a vertical line through the middle takes the
    // straight profile between its ends.
    CDocumentView* levelView = nullptr;
    CDataBuffer* levelled = CutOutToNewDocument(top, CRect(0, 0, points, lines), &levelView);
    ASSERT_NE(levelled, nullptr);
    LevelLines(levelled, shown, 32, 0, 32, lines - 1);
    EXPECT_EQ(App().GetDocumentCount(), documents + 2);
    const int z0 = image->GetLine(0)[32];
    const int z1 = image->GetLine(static_cast<WORD>(lines - 1))[32];
    // Each line's target is the profile at the step that reached it (63 steps for 64 lines),
    // whole samples below it: within one sample and one step's rise.
    const double tolerance = 1.0 + std::abs(z1 - z0) / (lines - 2.0);
    for (WORD y = 0; y < lines; ++y) {
        const double expected = z0 + (z1 - z0) * static_cast<double>(y) / (lines - 1);
        EXPECT_NEAR(levelled->GetLine(y)[32], expected, tolerance) << y;
    }
}
} // namespace
