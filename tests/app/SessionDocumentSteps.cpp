// The operator's session, steps 10 to 13: the capture saved as a data file, the palette changed
// to black and white and the workspace saved, the file closed and opened again from the recent
// files, and the page printed to a PDF file.
#include "tests/app/OperatorSession.h"

#include "app/MainFrame.h"
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "app/TessaroView.h"
#include "app/resources/CommandIds.h"
#include "control/FxBlock.h"
#include "core/BaseWnd.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"
#include "panels/ScanPanel.h"
#include "platform/Dc.h"
#include "platform/Document.h"
#include "platform/Folders.h"
#include "platform/Font.h"
#include "platform/Menu.h"
#include "platform/ModalLoop.h"
#include "platform/Printer.h"
#include "platform/RecentFileList.h"
#include "tests/control/TipScanDataSetCompare.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PrintDialogResponder.h"
#include "tests/support/app/AppSession.h"
#include "views/BufferView.h"
#include "views/ColorPalette.h"
#include "views/ColorPaletteDlg.h"
#include "views/DataSetView.h"
#include "views/DataView.h"
#include "views/LineOperationList.h"
#include "views/ViewArea.h"
#include "views/ViewTypes.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The application palette's length and the hue it starts with.
constexpr int kPaletteEntries = 256;
constexpr int kStartHue = 30;
// A4 portrait at the printer's 600 dpi, in device pixels, and the PDF page's check resolution.
constexpr int kPageWidth600 = 4958;
constexpr int kPageHeight600 = 7017;
constexpr int kCheckDpi = 100;
// The resolution the samples of the printed picture are looked at: the PDF renderer smooths an
// image it draws at fewer than four pixels per image pixel, which a 64-sample image printed at
// 2.5 inches is at 100 dpi, for some view sizes; at twice that every sample is drawn as it is.
constexpr int kSampleDpi = 2 * kCheckDpi;
// Longest waits in simulated time.
constexpr int kRenderMs = 5000;

using Session = AppSession;

TessaroApp& App()
{
    return *GetTessaroApp();
}

CMainFrame* Frame()
{
    return App().GetMainFrame();
}

// The menu command whose item reads the text (up to its key), as the operator chooses it.
void MenuCommand(UINT id, const char* text)
{
    CMenu* menu = Frame()->GetMenu();
    ASSERT_NE(menu, nullptr);
    const CString item = menu->GetMenuString(id);
    const int tab = item.Find('\t');
    EXPECT_EQ(tab < 0 ? item : item.Left(tab), text) << "menu item " << id;
    Session::Command(id);
}

TessaroDoc* FindDocument(const CString& title)
{
    for (int i = 0; i < App().GetDocumentCount(); ++i) {
        if (App().GetDocument(i)->GetTitle() == title)
            return App().GetDocument(i);
    }
    return nullptr;
}

CMDIChildWnd* FrameOf(CDocument* doc)
{
    return doc->GetFrames().empty() ? nullptr : doc->GetFrames().front();
}

// The operator clicks the document's window: it becomes the active one.
void Activate(TessaroDoc* doc)
{
    ASSERT_NE(FrameOf(doc), nullptr);
    Frame()->MDIActivate(FrameOf(doc));
    Session::RunFor(20);
    ASSERT_EQ(Frame()->MDIGetActive(), FrameOf(doc));
}

CScanPanel* ScanPanel()
{
    CPanelManager* panels = App().GetFxPanels();
    return panels ? dynamic_cast<CScanPanel*>(panels->FindPanel(CFxBlock::kTipScan)) : nullptr;
}

CBufferView* TopViewOf(CDataSetView* view)
{
    for (int i = 0; view && i < view->GetViewCount(); ++i) {
        if (view->GetViewAt(i)->GetViewKind() == CViewTypes::kTopView)
            return view->GetViewAt(i);
    }
    return nullptr;
}

CDataSetView* DataSetViewOf(TessaroDoc* doc)
{
    return doc && doc->GetView() ? doc->GetView()->GetDataSetView() : nullptr;
}

// What the image views show of a sample: the palette entry of a sample under the Z range, and
// the entry's colour in the black-and-white ramp (blue first, red last, greys between).
int SampleEntry(int sample, CByteRange range, int entries)
{
    const int low = range.GetMin();
    const int high = range.GetMax();
    if (sample < low + 1)
        return 0;
    if (sample > high)
        return entries - 1;
    return static_cast<int>((sample - (low + 1)) / (static_cast<double>(high - low) / (entries - 2)));
}

COLORREF BlackAndWhite(int entry, int entries)
{
    if (entry == 0)
        return RGB(0, 0, 255);
    if (entry == entries - 1)
        return RGB(255, 0, 0);
    const int grey = 255 * entry / entries;
    return RGB(grey, grey, grey);
}

COLORREF SampleColour(const CBufferView* view, int point, int line)
{
    const CDataBuffer* buffer = view->GetBuffer();
    const int sample = buffer->GetLine(static_cast<WORD>(line))[point];
    return BlackAndWhite(SampleEntry(sample, view->GetZRange(), kPaletteEntries), kPaletteEntries);
}

// Samples spread over the image: corners, thirds and the middle.
std::vector<CPoint> ChosenSamples(int points, int lines)
{
    std::vector<CPoint> samples;
    for (const int j : {0, lines / 3, lines / 2, 2 * lines / 3, lines - 1})
        for (const int i : {0, points / 3, points / 2, 2 * points / 3, points - 1})
            samples.push_back(CPoint(i, j));
    return samples;
}

// The centre of a sample's cell on the image area (line 0 is the bottom row).
CPoint CellCentre(CWnd* area, int points, int lines, CPoint sample)
{
    const CSize size = GetClientSize(area);
    return CPoint((2 * sample.x + 1) * size.cx / (2 * points), (2 * (lines - 1 - sample.y) + 1) * size.cy / (2 * lines));
}

// The TopView shows its samples raw in the black-and-white colours of the palette.
void ExpectTopViewInBlackAndWhite(CBufferView* view, const char* where)
{
    SCOPED_TRACE(where);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetLineOperation(), CLineOperationList::kRaw);
    ASSERT_TRUE(Session::RunUntil([view] { return !view->IsBusy(); }, kRenderMs, "the TopView's render"));
    Session::RunFor(50);     // the area's paint
    const CDataBuffer* buffer = view->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_GT(buffer->GetPoints(), 0);
    CWnd* area = view->GetView()->GetArea();
    ASSERT_NE(area, nullptr);
    std::vector<COLORREF> seen;
    for (const CPoint sample : ChosenSamples(buffer->GetPoints(), buffer->GetLines())) {
        const COLORREF wanted = SampleColour(view, sample.x, sample.y);
        EXPECT_EQ(Session::Pixel(area, CellCentre(area, buffer->GetPoints(), buffer->GetLines(), sample)), wanted)
            << "sample " << sample.x << "," << sample.y;
        seen.push_back(wanted);
    }
    // Samples of a scanned surface, not one level.
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen.front()), static_cast<std::ptrdiff_t>(seen.size()));
}

// What the data-set view's layout holds, view by view.
struct SViewSettings
{
    WORD kind, frame, channel, lineOp, viewSize;
    int graphMode;
    signed char zMin, zMax;
    bool operator==(const SViewSettings&) const = default;
};

std::vector<SViewSettings> LayoutOf(CDataSetView* view)
{
    std::vector<SViewSettings> layout;
    for (int i = 0; i < view->GetViewCount(); ++i) {
        const CBufferView* b = view->GetViewAt(i);
        layout.push_back({b->GetViewKind(), b->GetFrame(), b->GetChannel(), b->GetLineOperation(), b->GetViewSize(),
                          b->GetGraphMode(), b->GetZRange().GetMin(), b->GetZRange().GetMax()});
    }
    return layout;
}

size_t SampleBytes(const CDataSet& dataSet)
{
    size_t bytes = 0;
    for (int c = 0; c < dataSet.GetChannelCount(); ++c)
        for (int f = 0; f < dataSet.GetFrameCount(c); ++f)
            if (const CDataBuffer* buffer = dataSet.GetBuffer(c, f))
                bytes += size_t(buffer->GetPoints()) * buffer->GetLines();
    return bytes;
}

// The names in the folder that begin and end as given.
std::vector<std::string> FilesLike(const CString& folder, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.GetString())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// The keys of one section of a profile text, as "key=value" lines.
std::vector<std::string> SectionLines(const std::string& text, const std::string& section)
{
    std::vector<std::string> lines;
    size_t at = text.find("[" + section + "]\r\n");
    if (at == std::string::npos)
        return lines;
    at = text.find("\r\n", at) + 2;
    while (at < text.size() && text[at] != '[') {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The words of the PDF's page with their boxes (points), in reading order.
struct SPdfWord
{
    double xMin = 0, xMax = 0;
    std::string text;
};

std::vector<SPdfWord> PdfWords(const CString& pdf)
{
    std::vector<SPdfWord> words;
    const std::string boxes = RunTool("pdftotext -bbox " + ShellQuoted(pdf) + " -");
    for (size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
        SPdfWord word;
        const size_t xMin = boxes.find("xMin=\"", at);
        const size_t xMax = boxes.find("xMax=\"", at);
        const size_t open = boxes.find('>', at);
        const size_t close = boxes.find("</word>", at);
        if (xMin == std::string::npos || xMax == std::string::npos || open == std::string::npos || close == std::string::npos)
            break;
        // Locale-free: the session also runs under locales with a decimal comma.
        std::from_chars(boxes.data() + xMin + 6, boxes.data() + boxes.size(), word.xMin);
        std::from_chars(boxes.data() + xMax + 6, boxes.data() + boxes.size(), word.xMax);
        word.text = boxes.substr(open + 1, close - open - 1);
        words.push_back(word);
    }
    return words;
}
} // namespace

void SessionStepSave(SOperatorSession& session)
{
    // The capture the measuring steps worked on ("tqData3").
    const CString captured = session.measuredTitle.IsEmpty() ? CString("tqData3") : session.measuredTitle;
    TessaroDoc* capture = FindDocument(captured);
    ASSERT_NE(capture, nullptr) << "no document " << captured.GetString();
    Activate(capture);
    const CString path = session.out + "/scan1.tqd";
    ::unlink(path.GetString());
    ASSERT_TRUE(Session::AnswerFileDialog(path, TessaroDoc::kFilter, [] { MenuCommand(Cmd::FileSaveAs, "Save &As..."); }));
    const auto bytes = ReadFileBytes(path.Str());
    ASSERT_TRUE(bytes.has_value()) << path.GetString();
    EXPECT_EQ(bytes->rfind("[DataSet]\r\nVersion=2\r\n", 0), 0u);
    const size_t delimiter = bytes->find("\r\n#!");
    ASSERT_NE(delimiter, std::string::npos);
    const size_t samples = SampleBytes(*capture->GetDataSet());
    EXPECT_GT(samples, 0u);
    EXPECT_EQ(bytes->size() - (delimiter + 4), samples);
    EXPECT_NE(bytes->substr(0, delimiter).find("Area Roughness"), std::string::npos);

    EXPECT_EQ(capture->GetTitle(), "scan1.tqd");
    EXPECT_EQ(FrameOf(capture)->GetWindowText(), "scan1.tqd");
    EXPECT_EQ(Frame()->GetWindowText(), "Veltrion Tessaro DFM - scan1.tqd");
    EXPECT_FALSE(capture->IsModified());
    CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    EXPECT_EQ(settings.GetString("Directories", "FileSavePath", ""), session.out + "/");
    ASSERT_GE(App().GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ(App().GetRecentFileList()->GetPath(0), path);
    session.scanFile = path;
}

void SessionStepPaletteAndWorkspace(SOperatorSession& session)
{
    TessaroDoc* scanDoc = FindDocument("scan1.tqd");
    ASSERT_NE(scanDoc, nullptr);
    const CString dialog = "Color Palette";
    const std::vector<CString> shown = Session::RunDialogs(
        {[&](CWnd*, CModalLoop&) {
            EXPECT_EQ(Session::Text(dialog, CColorPaletteDlg::IDC_COLOR), "C&olor");
            EXPECT_EQ(Session::Check(dialog, CColorPaletteDlg::IDC_COLOR), BST_CHECKED);
            EXPECT_EQ(Session::Text(dialog, CColorPaletteDlg::IDC_HUE), CString(std::to_string(kStartHue).c_str()) + "\xB0");
            EXPECT_EQ(Session::Text(dialog, CColorPaletteDlg::IDC_BW), "&Black && White");
            Session::Click(dialog, CColorPaletteDlg::IDC_BW);
            EXPECT_EQ(Session::Check(dialog, CColorPaletteDlg::IDC_BW), BST_CHECKED);
            EXPECT_EQ(Session::Text(dialog, IDOK), "&OK");
            Session::Click(dialog, IDOK);
        }},
        [] { MenuCommand(Cmd::ColorPalette, "Color &Palette..."); });
    ASSERT_EQ(shown, std::vector<CString>{dialog});
    ASSERT_EQ(App().GetColorPalette()->GetMode(), CColorPalette::kModeBW);
    ASSERT_NE(ScanPanel(), nullptr);
    ExpectTopViewInBlackAndWhite(TopViewOf(ScanPanel()->GetDataSetView()), "the Scan panel");
    ExpectTopViewInBlackAndWhite(TopViewOf(DataSetViewOf(scanDoc)), "scan1.tqd");
    for (int i = 0; i < App().GetDocumentCount(); ++i)
        EXPECT_TRUE(App().GetDocument(i)->IsModified()) << App().GetDocument(i)->GetTitle().GetString();
    SessionShot(session, "11-palette");

    const CString workspace = session.out + "/session.tqw";
    ::unlink(workspace.GetString());
    ASSERT_TRUE(Session::AnswerFileDialog(workspace, "Tessaro Workspace (*.tqw)",
                                          [] { MenuCommand(Cmd::WorkspaceSaveAs, "Save &as..."); }));
    const auto text = ReadFileBytes(workspace.Str());
    ASSERT_TRUE(text.has_value()) << workspace.GetString();
    EXPECT_EQ(text->rfind("[Workspace]\r\nFxPanels=FxPanels\r\nViewPanels=ViewPanels\r\nViewColors=ViewColors\r\n", 0), 0u)
        << text->substr(0, 200);
    const std::vector<std::string> colours = SectionLines(*text, "ViewColors");
    for (const std::string line : {"PalMode=B&W", "PalLength=256", "PalColor=30"})
        EXPECT_TRUE(Holds(colours, line)) << line;
    EXPECT_EQ(Session::Pane(2), "session.tqw");
    session.workspaceFile = workspace;
}

void SessionStepReopen(SOperatorSession& session)
{
    TessaroDoc* scanDoc = FindDocument("scan1.tqd");
    ASSERT_NE(scanDoc, nullptr);
    CDataSetView* before = DataSetViewOf(scanDoc);
    ASSERT_NE(before, nullptr);
    CDataSet saved;
    saved.CopyFrom(scanDoc->GetDataSet(), TRUE, TRUE);
    const std::vector<SViewSettings> layout = LayoutOf(before);
    const CSize outer = GetWindowSize(before);
    const int documents = App().GetDocumentCount();
    const auto file = ReadFileBytes(session.scanFile.Str());
    ASSERT_TRUE(file.has_value());
    Activate(scanDoc);
    const auto boxes = Session::AnswerBoxes({IDNO}, [] { MenuCommand(Cmd::FileClose, "&Close"); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Save changes to scan1.tqd?");
    ASSERT_EQ(FindDocument("scan1.tqd"), nullptr);
    ASSERT_EQ(App().GetDocumentCount(), documents - 1);
    // No: the file stays as saved.
    EXPECT_TRUE(ReadFileBytes(session.scanFile.Str()) == file);

    ASSERT_EQ(App().GetRecentFileList()->GetPath(0), session.scanFile);
    // By the keyboard: Alt+F opens "&File" with its first item active, the file's number
    // chooses it.
    Frame()->SetActiveWindow();
    ASSERT_TRUE(Session::Key('F', FALT));
    ASSERT_EQ(Frame()->GetShownMenuPopup(), static_cast<int>(CMainFrame::kFilePopup));
    EXPECT_EQ(Frame()->GetActiveMenuItemText(), "&Open...\tCtrl+O");
    const CString recent = Frame()->GetMenu()->GetMenuString(Cmd::FileRecent);
    EXPECT_EQ(recent.Left(3), "&1 ");
    EXPECT_NE(recent.Find("scan1.tqd"), -1) << recent.GetString();
    SessionShot(session, "12-file-menu");
    ASSERT_TRUE(Session::Key('1'));
    EXPECT_EQ(Frame()->GetShownMenuPopup(), -1);
    Session::RunFor(20);
    TessaroDoc* reopened = FindDocument("scan1.tqd");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetPathName(), session.scanFile);
    Session::RunFor(200);
    ExpectSameDataSet(*reopened->GetDataSet(), saved, true);
    CDataSetView* view = DataSetViewOf(reopened);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(LayoutOf(view) == layout);
    EXPECT_EQ(GetWindowSize(view), outer);
    ExpectTopViewInBlackAndWhite(TopViewOf(view), "the reopened scan1.tqd");
    EXPECT_TRUE(FilesLike(GetTempFolder(), "tqd_", ".tmp").empty());
    EXPECT_FALSE(reopened->IsModified());
    session.scanDocument = reopened;
    SessionShot(session, "12-reopen");
}

void SessionStepPrintToPdf(SOperatorSession& session)
{
    TessaroDoc* doc = FindDocument("scan1.tqd");
    ASSERT_NE(doc, nullptr);
    Activate(doc);
    const CString pdf = session.out + "/scan1.pdf";
    ::unlink(pdf.GetString());
    {
        CPrintDialogResponder printer(pdf);
        MenuCommand(Cmd::FilePrint, "&Print...");
        ASSERT_EQ(printer.GetAsked(), std::vector<EPrintDialog>{EPrintDialog::Print});
    }
    ASSERT_TRUE(ReadFileBytes(pdf.Str()).has_value()) << pdf.GetString();
    SessionShot(session, "13-print");
    const std::string file = ShellQuoted(pdf);

    const std::string info = RunTool("pdfinfo " + file);
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(info.substr(info.find_first_not_of(' ', pages + 6), 2), "1\n") << info;
    const std::string text = RunTool("pdftotext " + file + " -");
    EXPECT_NE(text.find("Tessaro DFM data"), std::string::npos) << text;
    // The text tool shows any gap as one blank: "File:" and the path, with the gap of the two
    // blanks between them.
    EXPECT_NE(text.find("File: " + session.scanFile.Str()), std::string::npos) << text;
    const std::vector<SPdfWord> words = PdfWords(pdf);
    const auto label = std::find_if(words.begin(), words.end(), [](const SPdfWord& w) { return w.text == "File:"; });
    ASSERT_NE(label, words.end());
    ASSERT_NE(label + 1, words.end());
    EXPECT_EQ(label[1].text, session.scanFile.Str());
    // Blanks of the 9-point text font (a blank is 0.278 of the size in Liberation Sans).
    const double blank = 0.278 * 9.0;
    const double gap = label[1].xMin - label[0].xMax;
    EXPECT_GT(gap, 1.5 * blank);
    EXPECT_LT(gap, 2.5 * blank);

    // The TopView's image: its samples in the black-and-white colours, one pixel each.
    CDataSetView* view = DataSetViewOf(doc);
    ASSERT_NE(view, nullptr);
    CBufferView* top = TopViewOf(view);
    ASSERT_NE(top, nullptr);
    const CDataBuffer* buffer = top->GetBuffer();
    const int points = buffer->GetPoints();
    const int lines = buffer->GetLines();
    int images = 0;
    for (const SRenderedPage& image : ExtractPdfImages(pdf)) {
        if (image.width != points || image.height != lines)
            continue;
        ++images;
        for (int j = 0; j < lines; ++j)
            for (int i = 0; i < points; ++i)
                ASSERT_EQ(image.At(i, lines - 1 - j), SampleColour(top, i, j)) << "sample " << i << "," << j;
    }
    EXPECT_EQ(images, 1);

    // The page at 100 dpi: where the printing rules put the title and the picture.
    SRenderedPage page;
    ASSERT_TRUE(RenderPdfPage(pdf, kCheckDpi, &page));
    const auto toPage = [](double twips) { return twips * kCheckDpi / kTwipsPerInch; };
    // The printer's width in pixels, a tenth of it taken as twips.
    const int x = kPageWidth600 / 10;
    const int titleX = static_cast<int>(std::lround(toPage(x)));
    bool inkLeft = false, inkAt = false;
    for (int y = 0; y < 12; ++y) {
        for (int px = 0; px < titleX; ++px)
            inkLeft |= page.At(px, y) != kWhite;
        for (int px = titleX; px < titleX + 4; ++px)
            inkAt |= page.At(px, y) != kWhite;
    }
    EXPECT_FALSE(inkLeft);
    EXPECT_TRUE(inkAt);

    // The two lines of text above the picture, each 4/3 of its height.
    CDC measure;
    ASSERT_TRUE(measure.CreateRasterPageDC(GetAppPrinter(), kPrinterDpi));
    measure.SetMapMode(MM_TWIPS);
    CFont title, body;
    title.CreateFont(280, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
    body.CreateFont(180, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_SWISS, "Arial");
    int y = -30;
    measure.SelectObject(&title);
    y -= 4 * measure.GetTextExtent("Tessaro DFM data").cy / 3;
    measure.SelectObject(&body);
    y -= 4 * measure.GetTextExtent("File:  " + session.scanFile).cy / 3;
    // The scale: a 640th of the page's width, held to 80 % of its width and height.
    const CSize client = GetClientSize(view);
    const double width = std::floor(kPageWidth600 * kTwipsPerInch / kPrinterDpi);
    const double height = std::floor(kPageHeight600 * kTwipsPerInch / kPrinterDpi);
    double scale = width / 640.0;
    if (client.cx * scale > 0.8 * width)
        scale = 0.8 * width / client.cx;
    if (client.cy * scale > 0.8 * height)
        scale = 0.8 * height / client.cy;
    // The picture's origin in printer pixels, and printer pixels per pixel of the view.
    const auto toDevice = [](int twips) {
        const double device = twips * static_cast<double>(kPrinterDpi) / kTwipsPerInch;
        return static_cast<int>(device < 0 ? -std::floor(-device + 0.5) : std::floor(device + 0.5));
    };
    const CPoint origin(toDevice(x), -toDevice(y));
    const double f = scale * kPrinterDpi / kTwipsPerInch;
    const double perPixel = std::min(std::trunc(client.cx * f) / client.cx, std::trunc(client.cy * f) / client.cy);
    // A point of the view's client area on the page checked at that resolution.
    const auto onPageAt = [&](int dpi, double vx, double vy) {
        return CPoint(static_cast<int>((origin.x + vx * perPixel) * dpi / kPrinterDpi),
                      static_cast<int>((origin.y + vy * perPixel) * dpi / kPrinterDpi));
    };
    const auto onPage = [&](double vx, double vy) { return onPageAt(kCheckDpi, vx, vy); };
    const CRect picture(onPage(0, 0), onPage(client.cx, client.cy));
    ASSERT_LT(picture.right, page.width);
    ASSERT_LT(picture.bottom, page.height);
    // The TopView's samples where its image area lies in the picture.
    CWnd* area = top->GetView()->GetArea();
    CPoint areaOrigin(0, 0);
    area->ClientToScreen(&areaOrigin);
    view->ScreenToClient(&areaOrigin);
    SRenderedPage fine;
    ASSERT_TRUE(RenderPdfPage(pdf, kSampleDpi, &fine));
    for (const CPoint sample : ChosenSamples(points, lines)) {
        const CSize size = GetClientSize(area);
        const CPoint at = onPageAt(kSampleDpi, areaOrigin.x + (sample.x + 0.5) * size.cx / points,
                                   areaOrigin.y + (lines - 1 - sample.y + 0.5) * size.cy / lines);
        EXPECT_EQ(fine.At(at.x, at.y), SampleColour(top, sample.x, sample.y)) << "sample " << sample.x << "," << sample.y;
    }
    // The picture fills its rectangle; beside it the page is white (a hairline on its edge may
    // take the page's next pixel).
    for (const int py : {picture.top + picture.Height() / 4, picture.top + picture.Height() / 2,
                         picture.bottom - picture.Height() / 4}) {
        EXPECT_NE(page.At(picture.left + 3, py), kWhite) << py;
        EXPECT_NE(page.At(picture.right - 4, py), kWhite) << py;
        for (int px = 0; px < picture.left - 2; ++px)
            ASSERT_EQ(page.At(px, py), kWhite) << px << "," << py;
        for (int px = picture.right + 2; px < page.width; ++px)
            ASSERT_EQ(page.At(px, py), kWhite) << px << "," << py;
    }
    for (int px = 0; px < page.width; ++px)
        ASSERT_EQ(page.At(px, page.height - 2), kWhite) << px;
    EXPECT_FALSE(doc->IsModified());
}
