// Exports of a small data set byte for byte: the set-view and view formats, their filters and
// remembered choices, bitmaps against the views' own drawing, and every failure's text.
#include "tests/views/ViewFixture.h"

#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "platform/AtomicFile.h"
#include "platform/Bitmap.h"
#include "platform/Dc.h"
#include "platform/GdiObject.h"
#include "platform/SystemMetrics.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileDialogResponder.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/SaveCases.h"
#include "tools/SetView8BitFormat.h"
#include "tools/SetViewFilter.h"
#include "tools/ViewFilter.h"
#include "views/LineOperationList.h"
#include "views/ViewTypes.h"

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// "Topography", 3 points by 2 lines; a TopView ("Raw") and a LineView ("Average").
class ExportTest : public ViewFixture
{
protected:
    // The order matters: the samples are in place before a view exists, the set has its data
    // before AddView fills it, and the top view goes in before the line view. Window exports write
    // their blocks in that order, so swapping the last two calls would change the expected bytes.
    void SetUp() override
    {
        ViewFixture::SetUp();
        MakeData(3, 2);
        // The first row takes both ends and the middle of the signed char range. A height is
        // minimum + (s + 128) * range / 254, so with minimum 0 and range 1 the sample -128 gives
        // 0, 0 gives 128 / 254 = 0.503937, and 127 gives 255 / 254 = 1.003937, just above the
        // range.
        const int rows[2][3] = {{-128, 0, 127}, {1, 2, 3}};
        for (WORD line = 0; line < 2; ++line)
            for (int x = 0; x < 3; ++x)
                Buffer()->GetLine(line)[x] = static_cast<signed char>(rows[line][x]);
        Buffer()->SetCurLine(1);
        m_set = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
        m_set->Resize(300, 200);
        m_set->SetDataSet(m_dataSet.get());
        m_top = AddView(CLineOperationList::kRaw, CViewTypes::kTopView);
        m_line = AddView(CLineOperationList::kAverage, CViewTypes::kLineView);
    }
    void TearDown() override
    {
        // The fault is set through a static call and so outlives the test object. A test left
        // early by a failed ASSERT skips its own reset, and later tests would then fail to save.
        CAtomicFile::SetFault(std::nullopt);
        // m_set is still null when SetUp stopped before creating it, and it has no window when a
        // test has already destroyed it. The window goes while m_dataSet, which its views show,
        // still exists.
        if (m_set && m_set->GetSafeHwnd())
            m_set->DestroyWindow();
        GetApp()->DiscardMessages();
        ViewFixture::TearDown();
    }

    // Replacing m_dataSet frees the former data set. A test that calls this again therefore
    // destroys m_set first, so that no view is left showing freed data.
    void MakeData(WORD points, WORD lines)
    {
        m_dataSet = std::make_unique<CDataSet>();
        m_dataSet->AddChannel("Topography", -1, 0);
        m_dataSet->SetFrameCount(0, 1);
        m_dataSet->CreateBuffer(0, 0, points, lines, 0);
        CDataBuffer* buffer = Buffer();
        buffer->SetName("Topography");
        const char* names[3] = {"X", "Y", "Z"};
        // With these ranges the sample positions are whole numbers: 3 points over 2 um lie at 0, 1
        // and 2, and 2 lines over 1 um lie at 0 and 1.
        const double ranges[3] = {2, 1, 1};
        for (WORD dim = 0; dim < 3; ++dim) {
            buffer->SetDimName(dim, names[dim]);
            buffer->SetDimUnit(dim, "um");
            buffer->SetDimMin(dim, 0);
            buffer->SetDimRange(dim, ranges[dim]);
        }
    }

    // The view joins whatever m_set is at the time of the call, so a test that builds its own set
    // must assign m_set first. m_top and m_line are assigned in SetUp alone and still name the
    // first set's views after such a change.
    CBufferView* AddView(WORD operation, WORD kind)
    {
        auto* view = new CBufferView(m_set, nullptr);
        m_set->AddView(view, nullptr);
        view->SetLineOperation(operation);
        view->SetViewSize(32);
        view->SetViewKind(kind);
        return view;
    }

    CDataBuffer* Buffer() const { return m_dataSet->GetBuffer(0, 0); }

    // Saves with the view filter's format of that index; the file's bytes, or "<failed: text>".
    static std::string SaveView(CBufferView* view, int index, const char* path = "out")
    {
        CViewFilter filter;
        filter.SetFile(path);
        SelectFormat(filter, index);
        std::unique_ptr<CFileFormat> format(filter.CreateFormat(view));
        // Overwriting is allowed, so several saves in one test can share the default path.
        // TakeLastError also clears the text, so it is read once, here.
        if (!format->Save(path, TRUE))
            return "<failed: " + std::string(format->TakeLastError().GetString()) + ">";
        // A save that reports success without leaving a file yields a marker text, which fails the
        // caller's comparison instead of passing for an empty file.
        return ReadFileBytes(path).value_or("<missing>");
    }
    std::string SaveSet(int index, const char* path = "out") const
    {
        CSetViewFilter filter;
        SelectFormat(filter, index);
        std::unique_ptr<CFileFormat> format(filter.CreateFormat(m_set));
        if (!format->Save(path, TRUE))
            return "<failed: " + std::string(format->TakeLastError().GetString()) + ">";
        return ReadFileBytes(path).value_or("<missing>");
    }
    // Through the dialog, as the operator picks a format.
    static void SelectFormat(CFileFilter& filter, int index)
    {
        CFileDialogResponder files;
        // The filter's file may be a bare folder such as "./", so a letter is added to make it a
        // file name. The dialog's choice counts from 1 and the format index from 0, hence index +
        // 1. The saves write to their own path and not to this name.
        files.Choose(filter.GetFile() + "x", index + 1);
        // A failed ASSERT leaves this function only; the caller goes on with whatever format the
        // filter has. A pick is also remembered in the settings, so a filter created later starts
        // with it.
        ASSERT_TRUE(filter.ChooseFile(nullptr, FALSE));
        ASSERT_EQ(filter.GetFormatIndex(), index);
    }

    // The line count is the one field that differs between the views: 2 for the image, 1 for the
    // line. The channel is the name of the third dimension, and the frame is the buffer's own
    // name.
    static std::string Header(const char* lines)
    {
        return std::string("#Channel: Z\r\n#Frame  : Topography\r\n#Lines  : ") + lines +
               "\r\n#Points : 3\r\n#XRange : 2um\r\n#YRange : 1um\r\n#ZRange : 1um\r\n";
    }
    // One height per text line, with an empty line after each row of samples. The second row's
    // samples 1, 2, 3 give 129, 130 and 131 over 254: 0.507874, 0.511811, 0.515748.
    static std::string TopBlock()
    {
        return Header("2") + "0.000000\r\n0.503937\r\n1.003937\r\n\r\n0.507874\r\n0.511811\r\n0.515748\r\n\r\n";
    }
    // The line view writes position and height in pairs. Its samples -1, 0, 1 give 127, 128 and
    // 129 over 254, that is 0.5, 0.503937 and 0.507874.
    static std::string LineBlock()
    {
        return Header("1") + "0.000000 0.500000\r\n1.000000 0.503937\r\n2.000000 0.507874\r\n\r\n";
    }

    CDataSetView* m_set = nullptr;
    CBufferView* m_top = nullptr;
    CBufferView* m_line = nullptr;
};

// The top view's six samples, then the line view's three, each stored as sample + 128: -128
// becomes 00, 127 becomes ff, and the line's -1 becomes 7f. The length is given because the first
// byte is zero, at which a plain C string would end.
const std::string kSet8Bit("\x00\x80\xff\x81\x82\x83\x7f\x80\x81", 9);

TEST_F(ExportTest, SetViewFormatsByteForByte)
{
    // Saved twice because the bytes are shifted samples: an export that shifted the buffer in
    // place would give other bytes the second time. The two sample checks below look for the same
    // damage directly.
    EXPECT_EQ(SaveSet(CSetViewFilter::kData8Bit), kSet8Bit);
    EXPECT_EQ(SaveSet(CSetViewFilter::kData8Bit), kSet8Bit);
    EXPECT_EQ(Buffer()->GetLine(0)[0], -128);
    EXPECT_EQ(Buffer()->GetLine(1)[2], 3);

    const std::string plot = SaveSet(CSetViewFilter::kPlot);
    EXPECT_EQ(plot, "#Views: 2\r\n#\r\n" + TopBlock() + "\r\n" + LineBlock() + "\r\n");
    // 14 bytes for the opening lines, 170 for the image block, 165 for the line block and 2 for
    // the line end after each block make 353. The count guards against a slip in the helpers that
    // build the expected text.
    EXPECT_EQ(plot.size(), 353u);
}

TEST_F(ExportTest, ViewFormatsByteForByte)
{
    struct Case
    {
        bool top;
        int format;
        std::string bytes;
    } const cases[] = {
        {true, CViewFilter::kZValues, "0.000000,0.503937,1.003937\r\n0.507874,0.511811,0.515748\r\n"},
        {false, CViewFilter::kZValues, "0.5,0.503937008,0.507874016\r\n"},
        {true, CViewFilter::kXyz,
         "0.000000,0.000000,0.000000\r\n1.000000,0.000000,0.503937\r\n2.000000,0.000000,1.003937\r\n"
         "0.000000,1.000000,0.507874\r\n1.000000,1.000000,0.511811\r\n2.000000,1.000000,0.515748\r\n"},
        {false, CViewFilter::kXyz, "0.000000,0.500000\r\n1.000000,0.503937\r\n2.000000,0.507874\r\n"},
        {true, CViewFilter::kPlot, TopBlock()},
        {false, CViewFilter::kPlot, LineBlock()},
        {true, CViewFilter::kData8Bit, std::string("\x00\x80\xff\x81\x82\x83", 6)},
        {false, CViewFilter::kData8Bit, std::string("\x7f\x80\x81", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveView(c.top ? m_top : m_line, c.format), c.bytes) << "format " << c.format;
    // Stays in force to the end of the test, so the plot of the whole window below is checked
    // under it too. A decimal comma would be fatal in the Z values, where the comma separates the
    // numbers.
    GermanLocale german;
    for (const Case& c : cases)
        EXPECT_EQ(SaveView(c.top ? m_top : m_line, c.format), c.bytes) << "German, format " << c.format;
    EXPECT_EQ(SaveSet(CSetViewFilter::kPlot), "#Views: 2\r\n#\r\n" + TopBlock() + "\r\n" + LineBlock() + "\r\n");
}

// A line of every sample on a 1000 nm offset: each sample writes its own number, and each
// number reads back within half a sample step of its height.
TEST_F(ExportTest, LineZValuesKeepEverySampleOnAnOffset)
{
    // The old window goes before MakeData frees the data it shows. From here on the test uses the
    // view it adds itself, not m_top or m_line.
    m_set->DestroyWindow();
    m_set = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
    MakeData(256, 1);
    Buffer()->SetDimUnit(2, "nm");
    Buffer()->SetDimMin(2, 1000);
    Buffer()->SetDimRange(2, 5);
    // Runs through all 256 values of a signed char, so point x holds sample x - 128 and its
    // expected height is 1000 + x * step.
    for (int x = 0; x < 256; ++x)
        Buffer()->GetLine(0)[x] = static_cast<signed char>(x - 128);
    m_set->SetDataSet(m_dataSet.get());
    CBufferView* line = AddView(CLineOperationList::kRaw, CViewTypes::kLineView);

    const std::string text = SaveView(line, CViewFilter::kZValues);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<double> values;
    // The final line end is kept out of the scan. The last number has no comma after it, so its
    // end is set to the start of the line end, and at then moves past the limit and ends the loop.
    for (size_t at = 0; at < text.size() - 2;) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size() - 2;
        values.push_back(std::stod(text.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(values.size(), 256u);
    // The range spans 254 steps while the samples have 255 steps between them, so the last point
    // lies at 1000 + 255 * 5 / 254 = 1005.0197, above the nominal 1005.
    const double step = 5.0 / 254.0;
    for (int x = 0; x < 256; ++x) {
        EXPECT_NEAR(values[x], 1000 + x * step, step / 2) << "sample " << x;
        if (x > 0) {
            // Strictly rising values prove that no two neighbouring samples were rounded to the
            // same number, which the tolerance alone would not show at its limit.
            EXPECT_LT(values[x - 1], values[x]) << "sample " << x;
        }
    }
}

// With one point or line the spacing, range / (count - 1), would divide by zero; the position must
// come out as the minimum, 0. The samples are not filled here, and the height 0.503937 is that of
// sample 0.
TEST_F(ExportTest, SinglePointAndLineSitAtTheMinimum)
{
    m_set->DestroyWindow();
    m_set = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
    MakeData(1, 1);
    m_set->SetDataSet(m_dataSet.get());
    CBufferView* top = AddView(CLineOperationList::kRaw, CViewTypes::kTopView);
    CBufferView* line = AddView(CLineOperationList::kRaw, CViewTypes::kLineView);
    EXPECT_EQ(SaveView(top, CViewFilter::kXyz), "0.000000,0.000000,0.503937\r\n");
    EXPECT_EQ(SaveView(line, CViewFilter::kXyz), "0.000000,0.503937\r\n");
}

// The bitmap file's header fields and pixels (32 bits, bottom row first).
struct BmpFile
{
    explicit BmpFile(const std::string& bytes) : bytes(bytes) {}
    uint32_t U32(size_t at) const
    {
        // Each byte passes through unsigned char first. A plain char of 0x80 or more may be
        // negative, and widening it would set all the higher bits of the result.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    }
    // Reads four bytes and keeps the lower two, so the two bytes after the field must exist as
    // well.
    uint32_t U16(size_t at) const { return U32(at) & 0xFFFF; }
    COLORREF Pixel(int x, int y, int width, int height) const
    {
        // The pixels start after 54 header bytes, and the bottom row comes first. In an image 4
        // wide and 3 high, pixel (1, 0) is at 54 + ((3 - 1 - 0) * 4 + 1) * 4 = 90. Rows need no
        // padding at 4 bytes a pixel, and the bytes run blue, green, red.
        const size_t at = 54 + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
        return RGB(static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
                   static_cast<unsigned char>(bytes[at]));
    }
    std::string bytes;
};

// The bitmap equals the window's own drawing into a memory context of its client size.
template <class View>
void ExpectBitmapOf(View* view, const std::string& bytes)
{
    CRect client;
    view->GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    const BmpFile bmp(bytes);
    const uint32_t image = static_cast<uint32_t>(w * h * 4);
    // Must be an ASSERT: Pixel does no range check, so a shorter file would be read past its end
    // in the comparison below.
    ASSERT_EQ(bytes.size(), 54u + image);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(bmp.U32(2), 54u + image);
    EXPECT_EQ(bmp.U32(10), 54u);
    EXPECT_EQ(bmp.U32(18), static_cast<uint32_t>(w));
    EXPECT_EQ(bmp.U32(22), static_cast<uint32_t>(h));
    EXPECT_EQ(bmp.U16(26), 1u);
    EXPECT_EQ(bmp.U16(28), 32u);
    EXPECT_EQ(bmp.U32(30), 0u);
    EXPECT_EQ(bmp.U32(34), image);

    CClientDC screen(view);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, w, h);
    memory.SelectObject(&bitmap);
    const CRect all(0, 0, w, h);
    // The ground is painted in the dialog face colour before drawing, so that places the view
    // leaves unpainted have a defined colour to compare with the file.
    memory.FillRect(&all, GetSysColorBrush(COLOR_3DFACE));
    memory.SelectStockObject(NULL_PEN);
    memory.SelectPalette(view->GetPalette()->GetPalette(), FALSE);
    memory.RealizePalette();
    view->DrawTo(&memory, 0, 0, FALSE);
    // Differences are counted and checked once, so a wrong picture gives one failure instead of
    // one for each pixel.
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += bmp.Pixel(x, y, w, h) != memory.GetPixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

TEST_F(ExportTest, BitmapsAreTheViewsDrawing)
{
    // Pending window messages are handled first, so that they do not change the windows between
    // the export and the drawing it is compared with.
    App().ProcessPendingMessages();
    const std::string set = SaveSet(CSetViewFilter::kBitmap, "set.bmp");
    ExpectBitmapOf(m_set, set);
    // Outside the buffer views: the dialog face.
    CRect client;
    m_set->GetClientRect(&client);
    // ExpectBitmapOf compares the file with the view's own drawing, so a wrong colour in both
    // would pass. This compares one pixel near the lower right corner with a fixed colour.
    EXPECT_EQ(BmpFile(set).Pixel(client.Width() - 3, client.Height() - 3, client.Width(), client.Height()),
              RGB(192, 192, 192));
    ExpectBitmapOf(m_top, SaveView(m_top, CViewFilter::kBitmap, "top.bmp"));
}

TEST_F(ExportTest, FilterTextsDialogAndRememberedChoice)
{
    {
        CSetViewFilter filter;
        static constexpr char kText[] = "Windows Bitmap (*.bmp)\0*.bmp\0Datafile 8Bit (*.dat)\0*.dat\0"
                                        "Plotfile ASCII (*.plt)\0*.plt\0\0";
        // The text holds zero characters between its parts, so its length is passed explicitly.
        // sizeof - 1 drops the terminator the compiler adds and keeps the two zeros written at the
        // end.
        EXPECT_EQ(filter.GetFilterText(), std::string(kText, sizeof kText - 1));
        CFileDialogResponder files;
        // The name has no extension, so the filter must add the one of the chosen format: choice 3
        // is index 2, the plot file, and gives "dir/out.plt".
        files.Choose("dir/out", 3);
        ::mkdir("dir", 0777);
        ASSERT_TRUE(filter.ChooseFile(nullptr, FALSE));
        const SFileDialogRequest& first = files.GetRequests()[0];
        EXPECT_EQ(first.fileName, "./*.*");
        EXPECT_EQ(first.filterIndex, 0);
        EXPECT_EQ(first.defaultExt, "dat");
        EXPECT_FALSE(first.open);
        EXPECT_EQ(filter.GetFormatIndex(), 2);
        EXPECT_EQ(filter.GetFile(), "dir/out.plt");

        // A cancelled dialog must leave both the format and the file of the earlier choice as they
        // were.
        files.Cancel();
        EXPECT_FALSE(filter.ChooseFile(nullptr, FALSE));
        EXPECT_EQ(filter.GetFormatIndex(), 2);
        EXPECT_EQ(filter.GetFile(), "dir/out.plt");
    }
    // A new filter object must find the choice made by the one before it, which is gone by now,
    // and offer it in its dialog.
    CSetViewFilter again;
    EXPECT_EQ(again.GetFormatIndex(), 2);
    EXPECT_EQ(again.GetFile(), "dir/out.plt");
    CFileDialogResponder files;
    files.Cancel();
    EXPECT_FALSE(again.ChooseFile(nullptr, FALSE));
    EXPECT_EQ(files.GetRequests()[0].fileName, "dir/out.plt");
    EXPECT_EQ(files.GetRequests()[0].filterIndex, 2);

    CViewFilter view;
    // The view filter remembers separately: the window filter's "dir/out.plt" does not show up
    // here.
    EXPECT_EQ(view.GetFile(), "./");
    EXPECT_EQ(view.GetFormatCount(), 5);
    view.SetFile("x");
    // Creating a format without a view is no error in itself; the refusal comes from Save, as
    // FailuresAndTheirTexts checks.
    EXPECT_EQ(std::unique_ptr<CFileFormat>(view.CreateFormat(nullptr))->TakeLastError(), "");
}

TEST_F(ExportTest, StoredFormatOutsideTheListBecomesTheFirst)
{
    CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    // 3 is the first index past the window filter's three formats, -1 lies below the list and 99
    // far above it.
    for (int stored : {3, -1, 99}) {
        settings.SetInt(CFileFilter::kRegistrySection, "SetViewFilter_LastFilter", stored);
        CSetViewFilter filter;
        EXPECT_EQ(filter.GetFormatIndex(), 0) << stored;
        std::unique_ptr<CFileFormat> format(filter.CreateFormat(m_set));
        EXPECT_NE(format, nullptr);
    }
    // The limit belongs to each filter: 4 is past the end for the window filter but is the last of
    // the view filter's five formats, so it is kept.
    settings.SetInt(CFileFilter::kRegistrySection, "ViewFilter_LastFilter", 4);
    EXPECT_EQ(CViewFilter().GetFormatIndex(), 4);
}

TEST_F(ExportTest, FailuresAndTheirTexts)
{
    // An existing file without overwrite, a missing folder: untouched, nothing written.
    WriteFileBytes("old.dat", "old");
    CSetView8BitFormat format(m_set);
    EXPECT_FALSE(format.Save("old.dat", FALSE));
    EXPECT_EQ(format.TakeLastError(), "File access error: old.dat\nFile exists - old.dat");
    // Taking the text clears it, so a second call gives nothing and an old failure cannot be
    // mistaken for a new one.
    EXPECT_EQ(format.TakeLastError(), "");
    EXPECT_EQ(ReadFileBytes("old.dat").value_or(""), "old");
    EXPECT_FALSE(format.Save("missing/x.dat", TRUE));
    EXPECT_EQ(format.TakeLastError(), "File access error: missing/x.dat\nFolder not found - missing/x.dat");
    // A pipe must be turned down before it is opened: opening it for writing would normally wait
    // for a reader, and the test would hang.
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    EXPECT_FALSE(format.Save("fifo", TRUE));
    EXPECT_EQ(format.TakeLastError(), "File access error: fifo\nNot an ordinary file - fifo");
    ::unlink("fifo");
    EXPECT_FALSE(format.Load("old.dat"));
    EXPECT_EQ(format.TakeLastError(), "Loading is not supported!");

    // A full disk that fails only when the file is put in place, as data this small shows it:
    // the format's text, then why and the file; the old file stays. The format the dialog
    // remembers cannot reach the settings either, which is told once.
    CMessageBoxResponder boxes;
    CAtomicFile::SetFault(CAtomicFile::SFault{CAtomicFile::kSync});
    const char* const setErrors[] = {"Writeerror while saveing Bitmap.", "Writeerror while saveing Datafile.",
                                     "Writeerror while saveing plotfile."};
    for (int i = 0; i < CSetViewFilter::kFormatCount; ++i)
        EXPECT_EQ(SaveSet(i, "old.dat"), std::string("<failed: ") + setErrors[i] + "\nDisk full - old.dat>") << i;
    const char* const viewErrors[] = {"Writeerror while saveing Bitmap.", "Writeerror while saveing plotfile.",
                                      "Writeerror while saveing Datafile.", "Writeerror while saveing plotfile.",
                                      "Writeerror while saveing file."};
    for (int i = 0; i < CViewFilter::kFormatCount; ++i)
        EXPECT_EQ(SaveView(m_top, i, "old.dat"), std::string("<failed: ") + viewErrors[i] + "\nDisk full - old.dat>")
            << i;
    CAtomicFile::SetFault(std::nullopt);
    EXPECT_EQ(ReadFileBytes("old.dat").value_or(""), "old");
    // The pipe was unlinked above so that this list is exact. Any other entry would be a leftover
    // of one of the failed saves.
    EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"old.dat"});
    // Three window saves and five view saves ran under the fault, each picking its format through
    // the dialog, yet a single box is recorded.
    ASSERT_EQ(boxes.GetRecords().size(), 1u);
    EXPECT_TRUE(boxes.GetRecords()[0].text.Str().starts_with("Disk full - ")) << boxes.GetRecords()[0].text.Str();
    EXPECT_TRUE(boxes.GetRecords()[0].text.Str().ends_with("/registry.ini")) << boxes.GetRecords()[0].text.Str();

    // Missing views and data.
    const char* const noSet[] = {"No DataSet selected.", "No DataSetView selected.", "No DataSet selected."};
    for (int i = 0; i < CSetViewFilter::kFormatCount; ++i) {
        CSetViewFilter filter;
        SelectFormat(filter, i);
        std::unique_ptr<CFileFormat> none(filter.CreateFormat(nullptr));
        EXPECT_FALSE(none->Save("n", TRUE));
        EXPECT_EQ(none->TakeLastError(), noSet[i]);
    }
    for (int i = 0; i < CViewFilter::kFormatCount; ++i) {
        CViewFilter filter;
        SelectFormat(filter, i);
        std::unique_ptr<CFileFormat> none(filter.CreateFormat(nullptr));
        EXPECT_FALSE(none->Save("n", TRUE));
        EXPECT_EQ(none->TakeLastError(), "No View selected.");
    }
    m_line->SetLineOperation(99);   // no operation
    // Starts at 1 because format 0 is the bitmap, which pictures the window and does not depend on
    // the line operation's data.
    for (int i = 1; i < CViewFilter::kFormatCount; ++i)
        EXPECT_EQ(SaveView(m_line, i), "<failed: No datas in buffer!>") << i;
    EXPECT_EQ(SaveSet(CSetViewFilter::kData8Bit), "<failed: No datas in buffer!>");

    // A data-set view without buffer views: FALSE, no text.
    auto* empty = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
    for (int i = 1; i < CSetViewFilter::kFormatCount; ++i) {
        CSetViewFilter filter;
        SelectFormat(filter, i);
        std::unique_ptr<CFileFormat> f(filter.CreateFormat(empty));
        EXPECT_FALSE(f->Save("empty", TRUE));
        EXPECT_EQ(f->TakeLastError(), "");
    }
    empty->DestroyWindow();
}

// A window export whose second view has nothing to export fails without touching the older
// file: the first view's rows never take its place, and nothing is left beside it.
TEST_F(ExportTest, AWindowExportFailingAtItsSecondViewKeepsTheOlderFile)
{
    m_line->SetLineOperation(99);   // no operation: nothing to export
    // The top view still has its data and comes first, so its rows are ready when the line view
    // fails. The bitmap is left out, as it does not export the views' rows.
    for (const int format : {CSetViewFilter::kData8Bit, CSetViewFilter::kPlot}) {
        SCOPED_TRACE(format);
        WriteFileBytes("out", "an older file");
        EXPECT_EQ(SaveSet(format), "<failed: No datas in buffer!>");
        EXPECT_EQ(ReadFileBytes("out"), std::string("an older file"));
        EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"out"});
        // A new file is not made either.
        EXPECT_EQ(SaveSet(format, "new"), "<failed: No datas in buffer!>");
        EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"out"});
    }
}

TEST_F(ExportTest, LargeImageOnAFullDisk)
{
    m_set->DestroyWindow();
    m_set = new CDataSetView(ShownHost(), TRUE, TRUE, FALSE);
    // At one byte a sample the image is 1048576 bytes, far beyond the 100000 the disk takes: 97
    // rows make 99328 bytes, and the 98th no longer fits.
    MakeData(1024, 1024);
    m_set->SetDataSet(m_dataSet.get());
    CBufferView* top = AddView(CLineOperationList::kRaw, CViewTypes::kTopView);
    // The disk is full after 100000 bytes: the writer stops at that row and nothing is left.
    CAtomicFile::SetFault(CAtomicFile::SFault{CAtomicFile::kWrite, 100000});
    EXPECT_EQ(SaveView(top, CViewFilter::kData8Bit, "full"), "<failed: Writeerror while saveing Datafile.\nDisk full - full>");
    EXPECT_EQ(SaveView(top, CViewFilter::kXyz, "full"), "<failed: Writeerror while saveing file.\nDisk full - full>");
    EXPECT_EQ(SaveSet(CSetViewFilter::kPlot, "full"), "<failed: Writeerror while saveing plotfile.\nDisk full - full>");
    CAtomicFile::SetFault(std::nullopt);
    EXPECT_TRUE(FolderEntries(".").empty());
    // With the fault gone the same export succeeds in full, so the failures above came from the
    // disk and not from the size of the image.
    EXPECT_EQ(SaveView(top, CViewFilter::kData8Bit, "big.dat").size(), 1024u * 1024u);
}

// The lab's shared files, exported over as an ordinary user: each keeps who may read and write
// it, as every save does.
TEST_F(ExportTest, SharedFilesKeepWhoMayReadAndWriteThem)
{
    SSaveCasesWriter writer;
    // A new format object for each save keeps the error text of one case out of the next. The text
    // is taken after Save, which sets it.
    writer.save = [this](const std::string& path) {
        CSetView8BitFormat format(m_set);
        SSaveOutcome outcome;
        outcome.saved = format.Save(CString(path), TRUE) != FALSE;
        outcome.message = format.TakeLastError().Str();
        return outcome;
    };
    writer.checkBytes = [](const std::string&, const std::string& after) { EXPECT_EQ(after, kSet8Bit); };
    writer.fileName = "window.dat";
    RunSaveCases(writer);
}
} // namespace
