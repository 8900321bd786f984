// Steps 7 to 9 of the operator's session, on the scan captured in step 6: a length measured on
// its TopView, the roughness of the whole image shown and stored, the view exported as points
// and the whole document window as a bitmap. The figures the program shows are checked against
// the step's own arithmetic on the samples the view shows.
#include "tests/app/OperatorSession.h"

#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/InfoEntry.h"
#include "core/Vector3.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/ImageCapture.h"
#include "platform/SystemMetrics.h"
#include "tests/support/FileBytes.h"
#include "tests/support/DrawnPicture.h"
#include "tests/support/app/AppSession.h"
#include "tests/support/app/TessaroTestApp.h"
#include "tools/ResultPanel.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/LineOperation.h"
#include "views/ToolInfoPanel.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The document the steps work on: the capture in the middle of the frame.
constexpr const char* kMeasuredTitle = "tqData3";
// The drag of the length measurement, in the image area's pixels.
const CPoint kLengthFrom(64, 64);
const CPoint kLengthTo(192, 128);
// 64 x 64 samples exported one point a line.
constexpr size_t kExportedPoints = 64 * 64;
// Readouts nearer to zero than this show as 0.
constexpr double kShownAsZero = 1e-6;

using App = AppSession;

// The titles of the panels the steps read.
constexpr const char* kToolInfo = "Tool Info Panel";
constexpr const char* kResults = "Result Panel";

CTessaroTestApp& Program()
{
    return *GetTessaroTestApp();
}

TessaroDoc* FindDocument(const CString& title)
{
    for (int i = 0; i < Program().GetDocumentCount(); ++i)
        if (Program().GetDocument(i)->GetTitle() == title)
            return Program().GetDocument(i);
    return nullptr;
}

CBufferView* ViewOfKind(CDataSetView* set, WORD kind)
{
    for (int i = 0; set && i < set->GetViewCount(); ++i)
        if (set->GetViewAt(i)->GetViewKind() == kind)
            return set->GetViewAt(i);
    return nullptr;
}

CViewArea* AreaOf(CBufferView* view)
{
    return view && view->GetView() ? view->GetView()->GetArea() : nullptr;
}

CResultPanel* ResultPanel()
{
    return dynamic_cast<CResultPanel*>(App::FindWindow(kResults));
}

// ---- The step's own arithmetic on what the view shows.

std::string Shown(const char* format, double value, const CString& unit)
{
    char text[64];
    std::snprintf(text, sizeof text, format, std::fabs(value) < kShownAsZero ? 0.0 : value);
    return text + std::string(unit.GetString());
}

std::string Fixed(double x, double y, double z)
{
    char text[128];
    std::snprintf(text, sizeof text, "%f,%f,%f", x, y, z);
    return text;
}

// The physical position under a pixel of an image area of that size: x and y from the axes (a
// scanned image's about its centre, turned back by the scan's rotation and shifted by its
// offsets), z the shown sample's height.
CVector3 PhysicalAt(CBufferView* view, CSize area, int x, int y)
{
    const CDataBuffer* buffer = view->GetBuffer();
    CLineOperation* lines = view->GetLineOperationObject();
    const double u = static_cast<double>(x) / area.cx;
    const double v = static_cast<double>(area.cy - y) / area.cy;
    double z = 0.0;
    const int line = static_cast<int>(buffer->GetLines() * v);
    const int point = static_cast<int>(buffer->GetPoints() * u);
    if (lines && u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 && line < buffer->GetLines() &&
        point < buffer->GetPoints()) {
        const signed char* row = lines->Apply(static_cast<WORD>(line));
        const int s = row ? row[point] : 0;
        z = (s + 128) * buffer->GetDimRange(2) / 254.0 + buffer->GetDimMin(2);
    }
    if (buffer->GetDimName(0) == "X*") {
        const CDataSet* data = view->GetDataSet();
        auto scan = [data](const char* key) { return std::atof(data->GetGroupInfo("Scan", key).GetString()); };
        const double angle = -scan("rotation") * 0.0174532925;
        const double dx = (x - area.cx / 2) * buffer->GetDimRange(0) / area.cx;
        const double dy = (area.cy / 2 - y) * buffer->GetDimRange(1) / area.cy;
        return CVector3(std::cos(angle) * dx + std::sin(angle) * dy + scan("xoffset"),
                        std::cos(angle) * dy - std::sin(angle) * dx + scan("yoffset"), z);
    }
    return CVector3(x * buffer->GetDimRange(0) / area.cx + buffer->GetDimMin(0),
                    (area.cy - y) * buffer->GetDimRange(1) / area.cy + buffer->GetDimMin(1), z);
}

struct SRoughness
{
    double mean = 0.0, meanAbsDev = 0.0, rms = 0.0, peak = 0.0, valley = 0.0, peakToValley = 0.0;
};

// The heights of every shown row, all points, taken about their mean; the roughness heights
// lie a 510th of the value range below the general conversion of a sample.
SRoughness RoughnessOfAll(CBufferView* view)
{
    const CDataBuffer* buffer = view->GetBuffer();
    CLineOperation* lines = view->GetLineOperationObject();
    const double range = buffer->GetDimRange(2);
    const double min = buffer->GetDimMin(2);
    std::vector<double> heights;
    for (WORD line = 0; line < buffer->GetLines(); ++line)
        if (const signed char* row = lines->Apply(line))
            for (int point = 0; point < buffer->GetPoints(); ++point)
                heights.push_back((row[point] + 128) * range / 254.0 + min - range / 510.0);
    SRoughness r;
    if (heights.empty())
        return r;
    const double n = static_cast<double>(heights.size());
    double sum = 0.0;
    for (double z : heights)
        sum += z;
    r.mean = sum / n;
    double sumAbs = 0.0;
    double sumSquares = 0.0;
    for (double z : heights) {
        sumAbs += std::fabs(z - r.mean);
        sumSquares += (z - r.mean) * (z - r.mean);
    }
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    r.meanAbsDev = sumAbs / n;
    r.rms = std::sqrt(sumSquares / n);
    r.peak = *high - r.mean;
    r.valley = *low - r.mean;
    r.peakToValley = *high - *low;
    return r;
}

TessaroDoc* MeasuredDocument(SOperatorSession& session)
{
    TessaroDoc* document = FindDocument(kMeasuredTitle);
    if (document)
        session.measuredTitle = document->GetTitle();
    return document;
}

CBufferView* MeasuredTopView(SOperatorSession& session)
{
    TessaroDoc* document = MeasuredDocument(session);
    return document && document->GetView() ? ViewOfKind(document->GetView()->GetDataSetView(), CViewTypes::kTopView)
                                           : nullptr;
}
} // namespace

void SessionStepMeasure(SOperatorSession& session)
{
    TessaroDoc* document = MeasuredDocument(session);
    ASSERT_NE(document, nullptr) << "no document " << kMeasuredTitle;
    CBufferView* top = MeasuredTopView(session);
    ASSERT_NE(top, nullptr) << "no TopView in " << kMeasuredTitle;
    CViewArea* area = AreaOf(top);
    ASSERT_NE(area, nullptr);
    CDataSet* data = document->GetDataSet();
    const CDataBuffer* buffer = top->GetBuffer();
    ASSERT_NE(buffer, nullptr);

    // A click on the image makes it the active view.
    const CSize size = GetClientSize(area);
    ASSERT_TRUE(App::ClickAt(area, CPoint(size.cx / 2, size.cy / 2)));
    ASSERT_EQ(CDataSetView::GetActive(), top->GetDataSetView());
    ASSERT_EQ(top->GetDataSetView()->GetCurrentView(), top);

    const BOOL modified = document->IsModified();
    const UINT measureLength = App::MenuEntry("&Tools", "Measure &Length").id;
    EXPECT_EQ(measureLength, Cmd::MeasureLength);
    ASSERT_TRUE(App::Command(measureLength));
    EXPECT_TRUE(App::MenuEntry("&Tools", "Measure &Length").checked);

    ASSERT_TRUE(App::Press(area, kLengthFrom));
    ASSERT_TRUE(App::Move(area, kLengthTo));
    ASSERT_TRUE(App::Release(area, kLengthTo));
    const CVector3 from = PhysicalAt(top, size, kLengthFrom.x, kLengthFrom.y);
    const CVector3 to = PhysicalAt(top, size, kLengthTo.x, kLengthTo.y);
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const double deltaZ = std::fabs(to.z - from.z);
    const CString lengthText = App::Text(kToolInfo, CToolInfoPanel::IDC_INFO1);
    const CString deltaZText = App::Text(kToolInfo, CToolInfoPanel::IDC_INFO2);
    EXPECT_EQ(App::Text(kToolInfo, CToolInfoPanel::IDC_INFO1_LABEL), "Length:");
    EXPECT_EQ(lengthText.GetString(), Shown("%.3g", length, buffer->GetDimUnit(0)));
    EXPECT_EQ(App::Text(kToolInfo, CToolInfoPanel::IDC_INFO2_LABEL), "DeltaZ:");
    EXPECT_EQ(deltaZText.GetString(), Shown("%.3g", deltaZ, buffer->GetDimUnit(2)));

    // The readout goes into the data set while the tool runs, as its first group.
    ASSERT_GT(data->GetGroupCount(), 0);
    EXPECT_EQ(data->GetGroupName(0), "Tool");
    EXPECT_STREQ(data->GetGroupInfo("Tool", "Length").GetString(), lengthText.GetString());
    EXPECT_STREQ(data->GetGroupInfo("Tool", "DeltaZ").GetString(), deltaZText.GetString());

    ASSERT_TRUE(App::ClickAt(area, kLengthTo, MK_RBUTTON));
    EXPECT_EQ(area->GetTool(), nullptr);
    EXPECT_EQ(data->FindGroup("Tool"), -1);
    EXPECT_FALSE(App::MenuEntry("&Tools", "Measure &Length").checked);
    EXPECT_EQ(App::CommandState(Cmd::MeasureLength).GetCheck(), 0);
    EXPECT_EQ(document->IsModified(), modified);
}

void SessionStepRoughness(SOperatorSession& session)
{
    TessaroDoc* document = MeasuredDocument(session);
    ASSERT_NE(document, nullptr);
    CBufferView* top = MeasuredTopView(session);
    ASSERT_NE(top, nullptr);
    CViewArea* area = AreaOf(top);
    ASSERT_NE(area, nullptr);
    const CDataBuffer* buffer = top->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    CResultPanel* results = ResultPanel();
    ASSERT_NE(results, nullptr);

    ASSERT_TRUE(App::Command(App::MenuEntry("&Tools", "Calc Area &Roughness").id));
    EXPECT_TRUE(results->IsWindowVisible());
    EXPECT_EQ(App::Text(kResults, CResultPanel::IDC_FRAME), "Area Roughness");

    // The whole image: its lateral extent and its heights about their mean.
    const CSize size = GetClientSize(area);
    const CVector3 topLeft = PhysicalAt(top, size, 0, 0);
    const CVector3 bottomLeft = PhysicalAt(top, size, 0, size.cy);
    const CVector3 bottomRight = PhysicalAt(top, size, size.cx, size.cy);
    const double width = std::hypot(bottomRight.x - bottomLeft.x, bottomRight.y - bottomLeft.y);
    const double height = std::hypot(topLeft.x - bottomLeft.x, topLeft.y - bottomLeft.y);
    const SRoughness r = RoughnessOfAll(top);
    const CString unit = buffer->GetDimUnit(2);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Area", Shown("%.5g", width * height, buffer->GetDimUnit(0)) + "^2"},
        {"Sa", Shown("%.3g", r.meanAbsDev, unit)},
        {"Sq", Shown("%.3g", r.rms, unit)},
        {"Sy", Shown("%.3g", r.peakToValley, unit)},
        {"Sp", Shown("%.3g", r.peak, unit)},
        {"Sv", Shown("%.3g", r.valley, unit)},
        {"Sm", Shown("%.3g", r.mean, unit)},
    };
    // Names padded to the longest, "Area", so that the values line up.
    std::vector<CString> lines;
    for (const auto& [name, value] : expected)
        lines.emplace_back(name + std::string(4 - name.size(), ' ') + " = " + value);
    EXPECT_EQ(App::ListLines(kResults, CResultPanel::IDC_LIST), lines);

    // Both panels open in the same place; the operator moves the Tool Info panel aside to read
    // the figures.
    if (CWnd* info = App::FindWindow(kToolInfo)) {
        CRect shown;
        results->GetWindowRect(&shown);
        CRect rect;
        info->GetWindowRect(&rect);
        constexpr int kGap = 8;
        const int left = shown.left - kGap - rect.Width();
        info->MoveWindow(left >= 0 ? left : shown.right + kGap, shown.top, rect.Width(), rect.Height());
        App::RunFor(10);
    }
    SessionShot(session, "08-roughness");

    // Store: the rows become the measured data set's first group.
    CDataSet* data = document->GetDataSet();
    ASSERT_TRUE(App::Click(kResults, CResultPanel::IDC_STORE));
    ASSERT_GT(data->GetGroupCount(), 0);
    EXPECT_EQ(data->GetGroupName(0), "Area Roughness");
    const int header = data->FindGroupHeader("Area Roughness");
    ASSERT_GE(header, 0);
    // The whole group, up to the next group's header: the seven rows and nothing else.
    std::vector<std::pair<std::string, std::string>> stored;
    for (int i = header + 1; i < data->GetEntryCount() && !data->GetEntry(i)->IsGroupHeader(); ++i)
        stored.emplace_back(data->GetEntryName(i).GetString(), data->GetEntryValue(i).GetString());
    EXPECT_EQ(stored, expected);

    ASSERT_TRUE(App::ClickAt(area, CPoint(size.cx / 2, size.cy / 2), MK_RBUTTON));
    EXPECT_EQ(area->GetTool(), nullptr);
    EXPECT_EQ(App::Text(kResults, CResultPanel::IDC_FRAME), "Result");
    EXPECT_FALSE(results->IsWindowVisible());
}

void SessionStepExport(SOperatorSession& session)
{
    TessaroDoc* document = MeasuredDocument(session);
    ASSERT_NE(document, nullptr);
    CBufferView* top = MeasuredTopView(session);
    ASSERT_NE(top, nullptr);
    CDataSetView* set = top->GetDataSetView();
    ASSERT_EQ(CDataSetView::GetActive(), set);
    ASSERT_EQ(set->GetCurrentView(), top);
    const CDataBuffer* buffer = top->GetBuffer();
    ASSERT_NE(buffer, nullptr);

    // The current view as points, one text line each.
    session.viewCsv = session.out + "/view.csv";
    ASSERT_TRUE(App::AnswerFileDialog(session.viewCsv, "(X,Y,Z)-Points", [] {
        App::Command(App::MenuEntry("&File", "Current &view as...").id);
    }));
    const std::optional<std::string> csv = ReadFileBytes(session.viewCsv.GetString());
    ASSERT_TRUE(csv.has_value()) << session.viewCsv.GetString();
    std::vector<std::string> lines;
    std::istringstream text(*csv);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), kExportedPoints);
    for (const std::string& line : lines) {
        double x = 0.0, y = 0.0, z = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &x, &y, &z), 3) << line;
        ASSERT_EQ(line, Fixed(x, y, z));
    }
    CLineOperation* operation = top->GetLineOperationObject();
    ASSERT_NE(operation, nullptr);
    auto height = [&](WORD line, int point) {
        const signed char* row = operation->Apply(line);
        return row ? buffer->GetDimMin(2) + (row[point] + 128) * buffer->GetDimRange(2) / 254.0 : 0.0;
    };
    const WORD last = static_cast<WORD>(buffer->GetLines() - 1);
    EXPECT_EQ(lines.front(), Fixed(buffer->GetDimMin(0), buffer->GetDimMin(1), height(0, 0)));
    EXPECT_EQ(lines.back(), Fixed(buffer->GetDimMin(0) + buffer->GetDimRange(0),
                                  buffer->GetDimMin(1) + buffer->GetDimRange(1), height(last, buffer->GetPoints() - 1)));

    // The whole document window as a bitmap: what the data-set view draws for export.
    session.documentBmp = session.out + "/doc.bmp";
    ASSERT_TRUE(App::AnswerFileDialog(session.documentBmp, "Windows Bitmap", [] {
        App::Command(App::MenuEntry("&File", "Current &document as...").id);
    }));
    SRgbImage saved;
    ASSERT_TRUE(ReadImageRgb(session.documentBmp.GetString(), &saved)) << session.documentBmp.GetString();
    const CSize client = GetClientSize(set);
    ASSERT_EQ(CSize(saved.width, saved.height), client);

    const SRgbImage drawn = GetDrawnPicture(set, client, GetSysColor(COLOR_3DFACE), [set](CDC& memory) {
        CPalette* previousPalette = memory.SelectPalette(set->GetPalette()->GetPalette(), FALSE);
        memory.RealizePalette();
        set->DrawTo(&memory, 0, 0, FALSE);
        memory.SelectPalette(previousPalette, FALSE);
    });
    ASSERT_EQ(CSize(drawn.width, drawn.height), client);

    // The middle of the TopView's image, of the other view, and a corner of the window.
    CRect image;
    AreaOf(top)->GetWindowRect(&image);
    set->ScreenToClient(&image);
    std::vector<CPoint> samples{image.CenterPoint(), CPoint(2, 2)};
    for (int i = 0; i < set->GetViewCount(); ++i)
        if (CViewArea* other = AreaOf(set->GetViewAt(i)); other && set->GetViewAt(i) != top) {
            CRect rect;
            other->GetWindowRect(&rect);
            set->ScreenToClient(&rect);
            samples.push_back(rect.CenterPoint());
            break;
        }
    ASSERT_EQ(samples.size(), 3u);
    for (const CPoint& at : samples)
        EXPECT_EQ(saved.At(at.x, at.y), drawn.At(at.x, at.y)) << at.x << "," << at.y;
}
