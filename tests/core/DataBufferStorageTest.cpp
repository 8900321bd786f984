#include "core/DataBuffer.h"
#include "core/ProfileSection.h"

#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/core/FailingArrayNew.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/app/TessaroTest.h"
#include "tests/core/DataTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
using Ids = std::vector<int>;

std::string Bytes(const std::vector<signed char>& samples)
{
    return std::string(samples.begin(), samples.end());
}

// An output target that takes `limit` bytes and then refuses every further byte.
class CLimitedStreamBuf : public std::streambuf
{
public:
    explicit CLimitedStreamBuf(size_t limit) : m_limit(limit) {}
    std::string bytes;

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        if (bytes.size() >= m_limit)
            return traits_type::eof();
        bytes.push_back(traits_type::to_char_type(ch));
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const size_t take = std::min(static_cast<size_t>(n), m_limit - bytes.size());
        bytes.append(s, take);
        return static_cast<std::streamsize>(take);
    }

private:
    size_t m_limit;
};

class DataBufferStorageTest : public TessaroTest
{
protected:
    std::string Path(const char* name) { return std::string(Environment().GetWorkFolder()) + "/" + name; }

    // A profile file holding the text, and a section on it.
    std::unique_ptr<CProfileSection> Profile(const std::string& text)
    {
        const std::string path = Path("buffer.ini");
        WriteFileBytes(path, text);
        return std::make_unique<CProfileSection>(CString(path));
    }
};

// ---- The section -------------------------------------------------------------------------------

TEST_F(DataBufferStorageTest, SectionHoldsItsKeysInOrderAndReadsBack)
{
    GermanLocale german;     // numbers never follow the user's locale
    const std::string path = Path("golden.tqd");
    CDataBuffer buffer(256, 128, 0);
    buffer.SetName("ForwardScan");
    buffer.SetCurLine(127);
    buffer.SetDimName(0, "X");
    buffer.SetDimUnit(0, "nm");
    buffer.SetDimRange(0, 0.5);
    buffer.SetDimMin(0, 1e-07);
    buffer.SetDimName(1, "Y");
    buffer.SetDimUnit(1, "nm");
    buffer.SetDimRange(1, 250.0);
    buffer.SetDimMin(1, -125.0);
    buffer.SetDimName(2, "Z");
    buffer.SetDimRange(2, 12.5);
    buffer.SetDimMin(2, -6.25);
    {
        CProfileSection profile{CString(path)};
        EXPECT_TRUE(buffer.WriteIni(&profile, "DataSet-0:0"));
    }
    EXPECT_EQ(ReadFileBytes(path).value_or("(none)"),
              "[DataSet-0:0]\r\n"
              "Points=256\r\nLines=128\r\nFrame=ForwardScan\r\nCurLine=127\r\n"
              "Dim0Name=X\r\nDim0Unit=nm\r\nDim0Range=0.5\r\nDim0Min=1e-07\r\n"
              "Dim1Name=Y\r\nDim1Unit=nm\r\nDim1Range=250\r\nDim1Min=-125\r\n"
              "Dim2Name=Z\r\nDim2Range=12.5\r\nDim2Min=-6.25\r\n"
              "SaveMode=Binary\r\nSaveBits=8\r\nSaveSign=Signed\r\nSaveOrder=Intel\r\n");

    CDataBuffer back(2, 2, 0);
    back.SetDimUnit(2, "old");
    CProfileSection profile{CString(path)};
    ASSERT_TRUE(back.ReadIni(&profile, "DataSet-0:0"));
    EXPECT_EQ(back.GetPoints(), 256);
    EXPECT_EQ(back.GetLines(), 128);
    EXPECT_EQ(back.GetName(), "ForwardScan");
    for (WORD dim = 0; dim < 3; ++dim) {
        EXPECT_EQ(back.GetDimName(dim), buffer.GetDimName(dim)) << dim;
        EXPECT_EQ(back.GetDimUnit(dim), buffer.GetDimUnit(dim)) << dim;
        EXPECT_EQ(back.GetDimRange(dim), buffer.GetDimRange(dim)) << dim;
        EXPECT_EQ(back.GetDimMin(dim), buffer.GetDimMin(dim)) << dim;
    }
}

TEST_F(DataBufferStorageTest, TextsNeverHoldTheDataDelimiter)
{
    const std::string path = Path("texts.tqd");
    CDataBuffer buffer(1, 1, 0);
    buffer.SetName("A#!B#!!");
    buffer.SetDimName(0, "#!");
    buffer.SetDimUnit(2, "m#!");
    {
        CProfileSection profile{CString(path)};
        EXPECT_TRUE(buffer.WriteIni(&profile, "B"));
    }
    const std::string text = ReadFileBytes(path).value_or("");
    EXPECT_EQ(text.find("#!"), std::string::npos) << text;
    EXPECT_NE(text.find("Frame=A# !B# !!\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Dim0Name=# !\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Dim2Unit=m# !\r\n"), std::string::npos) << text;
    EXPECT_EQ(buffer.GetName(), "A#!B#!!");     // only the stored text changes
}

TEST_F(DataBufferStorageTest, WriteIniReportsAProfileThatCannotBeWritten)
{
    CDataBuffer buffer(2, 2, 0);
    CProfileSection profile(CString(Path("missing/folder.tqd")));
    EXPECT_FALSE(buffer.WriteIni(&profile, "Sec"));
    EXPECT_EQ(buffer.TakeLastError(), "[Sec] Error while writing!");
    EXPECT_EQ(buffer.TakeLastError(), "");
}

struct SRefusalCase
{
    const char* name;
    const char* keys;       // the section's lines after its header
    const char* error;
    WORD storedCurLine;     // what a following load leaves as the current line
    uint64_t budget = CDataBuffer::kMaxSamplesPerRead;
};

void PrintTo(const SRefusalCase& c, std::ostream* os) { *os << c.name; }

const SRefusalCase kRefusalCases[] = {
    {"NewerVersion", "Version=2\r\nPoints=4\r\nLines=3\r\nCurLine=7\r\n",
     "Sorry. The file version 2 for [DataBuffer]\nis not supproted by this version.\n"
     "Try www.veltrion.example to load an update.",
     0},
    {"PointsEmpty", "Points=\r\nLines=3\r\nCurLine=7\r\n", "[Buf] Missing key 'Points'", 0},
    {"LinesMissing", "Points=4\r\nCurLine=7\r\n", "[Buf] Missing key 'Lines'", 0},
    {"PointsZero", "Points=0\r\nLines=3\r\nCurLine=7\r\n", "[Buf] Key 'Points' or 'Lines' is zero!", 7},
    {"LinesNotANumber", "Points=4\r\nLines=abc\r\nCurLine=7\r\n", "[Buf] Key 'Points' or 'Lines' is zero!", 7},
    {"Points65536", "Points=65536\r\nLines=3\r\nCurLine=7\r\n", "[Buf] Key 'Points' or 'Lines' is out of range!", 7},
    {"Lines65537", "Points=4\r\nLines=65537\r\nCurLine=7\r\n", "[Buf] Key 'Points' or 'Lines' is out of range!", 7},
    {"PointsNegative", "Points=-1\r\nLines=3\r\nCurLine=7\r\n", "[Buf] Key 'Points' or 'Lines' is out of range!", 7},
    {"OverTheSampleBudget", "Points=20\r\nLines=10\r\nCurLine=7\r\n",
     "[Buf] Key 'Points' or 'Lines' is out of range!", 7, 199},
};

class DataBufferRefusalTest : public DataBufferStorageTest, public testing::WithParamInterface<SRefusalCase>
{
};

TEST_P(DataBufferRefusalTest, RefusesWithItsTextAndChangesNothing)
{
    const SRefusalCase& c = GetParam();
    auto profile = Profile(std::string("[Buf]\r\n") + c.keys + "Frame=New\r\nDim0Name=N\r\n");

    CDataBuffer buffer(4, 3, 0);
    FillPattern(buffer);
    buffer.SetName("Old");
    buffer.SetDimName(0, "X");
    const std::vector<signed char> before = Samples(buffer);
    buffer.SetModified(FALSE);

    CDataEventRecorder events(buffer);
    EXPECT_FALSE(buffer.ReadIni(profile.get(), "Buf", c.budget));
    EXPECT_EQ(buffer.TakeLastError(), c.error);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_EQ(buffer.GetPoints(), 4);
    EXPECT_EQ(buffer.GetLines(), 3);
    EXPECT_EQ(Samples(buffer), before);
    EXPECT_EQ(buffer.GetName(), "Old");
    EXPECT_EQ(buffer.GetDimName(0), "X");
    EXPECT_FALSE(buffer.IsModified());

    // The section's "CurLine" is kept once the reader got that far.
    std::istringstream rows(std::string(12, '\0'));
    ASSERT_TRUE(buffer.LoadBinary(rows));
    EXPECT_EQ(buffer.GetCurLine(), c.storedCurLine);
}

INSTANTIATE_TEST_SUITE_P(Sections, DataBufferRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataBufferStorageTest, SectionWithinTheBudgetIsRead)
{
    auto profile = Profile("[Buf]\r\nPoints=20\r\nLines=10\r\n");
    CDataBuffer buffer(2, 2, 0);
    EXPECT_TRUE(buffer.ReadIni(profile.get(), "Buf", 200));
    EXPECT_EQ(buffer.GetPoints(), 20);
    EXPECT_EQ(buffer.GetName(), "Unknown");
    EXPECT_EQ(buffer.GetDimName(2), "Noname");
    EXPECT_EQ(buffer.GetDimRange(2), 1.0);
}

TEST_F(DataBufferStorageTest, SectionTooLargeForMemoryIsRefusedWithTheBufferUnchanged)
{
    // The rows come in blocks of 209 rows of 5000: the second of the three is refused.
    auto profile = Profile("[Buf]\r\nPoints=5000\r\nLines=500\r\n");
    CDataBuffer buffer(4, 3, 0);
    FillPattern(buffer);
    const std::vector<signed char> before = Samples(buffer);
    {
        CFailingArrayNew failing(1, 5000);
        EXPECT_FALSE(buffer.ReadIni(profile.get(), "Buf"));
    }
    EXPECT_EQ(buffer.TakeLastError(), "[Buf] Not enough memory for the samples!");
    EXPECT_EQ(buffer.GetPoints(), 4);
    EXPECT_EQ(Samples(buffer), before);
}

// ---- The rows ----------------------------------------------------------------------------------

TEST_F(DataBufferStorageTest, SamplesAreSavedAsTwosComplementBytesRowByRow)
{
    CDataBuffer buffer(4, 2, 0);
    const signed char rows[2][4] = {{-128, -1, 0, 127}, {1, 2, 3, -2}};
    buffer.SetLine(0, rows[0]);
    buffer.SetLine(1, rows[1]);
    std::ostringstream out;
    EXPECT_TRUE(buffer.SaveBinary(out));
    EXPECT_EQ(out.str(), std::string("\x80\xff\x00\x7f\x01\x02\x03\xfe", 8));
    EXPECT_FALSE(buffer.IsModified());
}

TEST_F(DataBufferStorageTest, StreamThatFailsGivesTheSaveError)
{
    CDataBuffer buffer(64, 4, 0);
    FillPattern(buffer);
    buffer.SetModified(TRUE);
    CLimitedStreamBuf target(100);
    std::ostream out(&target);
    EXPECT_FALSE(buffer.SaveBinary(out));
    EXPECT_EQ(buffer.TakeLastError(), "Error while saving datas!");
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(target.bytes, Bytes(Samples(buffer)).substr(0, 100));
}

struct SLoadCase
{
    const char* name;
    size_t bytes;          // of a 4 x 3 buffer's 12
    bool loads;
    WORD curLine;          // afterwards; the buffer stands at line 2 before
    size_t rowsLoaded;     // whole rows equal to the stream
};

void PrintTo(const SLoadCase& c, std::ostream* os) { *os << c.name; }

const SLoadCase kLoadCases[] = {
    {"ExactLength", 12, true, 99, 3},
    {"LongerStream", 13, true, 99, 3},
    {"OneByteShortInTheLastRow", 11, false, 1, 2},
    {"EndsAfterTheFirstRow", 4, false, 0, 1},
    {"EmptyStream", 0, false, 2, 0},
};

class DataBufferLoadTest : public DataBufferStorageTest, public testing::WithParamInterface<SLoadCase>
{
};

TEST_P(DataBufferLoadTest, LoadsWholeRowsAndReportsAShortStream)
{
    const SLoadCase& c = GetParam();
    std::string stream(13, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>(0x70 + i);

    for (const BOOL modifiedBefore : {FALSE, TRUE}) {
        auto profile = Profile("[Buf]\r\nPoints=4\r\nLines=3\r\nCurLine=99\r\n");
        CDataBuffer buffer(2, 2, 0);
        ASSERT_TRUE(buffer.ReadIni(profile.get(), "Buf"));
        buffer.SetCurLine(2);
        buffer.SetModified(modifiedBefore);

        CDataEventRecorder events(buffer);
        std::istringstream in(stream.substr(0, c.bytes));
        EXPECT_EQ(buffer.LoadBinary(in) != FALSE, c.loads);
        EXPECT_EQ(buffer.GetCurLine(), c.curLine);
        EXPECT_EQ(Bytes(Samples(buffer)).substr(0, c.rowsLoaded * 4), stream.substr(0, c.rowsLoaded * 4));
        if (c.loads) {
            EXPECT_EQ(events.ids, Ids{CDataBuffer::kDataChanged});
            EXPECT_FALSE(buffer.IsModified());
            EXPECT_TRUE(buffer.HasData());
            EXPECT_EQ(buffer.TakeLastError(), "");
            if (c.bytes > 12) {
                EXPECT_EQ(in.get(), 0x70 + 12);     // nothing read beyond the rows
            }
        }
        else {
            EXPECT_TRUE(events.ids.empty());
            EXPECT_EQ(buffer.IsModified(), modifiedBefore);
            EXPECT_EQ(buffer.TakeLastError(), "Error while loading datas!");
        }
        EXPECT_EQ(GetApp()->GetWaitCursorDepth(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DataBufferLoadTest, testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of every width, many of them, cut anywhere: what comes back is the stream row by row.
TEST_F(DataBufferStorageTest, RowsOfAnyWidthSurviveSaveAndLoad)
{
    struct SCase
    {
        WORD points, lines;
        size_t cut;     // bytes of the saved rows given to the load
    };
    const SCase cases[] = {
        {1000, 200, 200000}, {1000, 200, 199999}, {1000, 200, 100010}, {1000, 200, 65000},
        {40000, 3, 120000},  {40000, 3, 80001},   {1, 300, 300},       {1, 300, 17},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " x " << c.lines << " cut at " << c.cut);
        CDataBuffer source(c.points, c.lines, 0);
        FillPattern(source);
        std::ostringstream out;
        ASSERT_TRUE(source.SaveBinary(out));
        const std::string rows = out.str();
        ASSERT_EQ(rows, Bytes(Samples(source)));

        auto profile = Profile("[Buf]\r\nPoints=" + std::to_string(c.points) + "\r\nLines=" + std::to_string(c.lines)
                               + "\r\nCurLine=5\r\n");
        {
            // Freed rows of that size may come back to the target: they must not show through.
            CDataBuffer used(c.points, c.lines, 0x55);
            FillPattern(used, 3);
        }
        CDataBuffer target(2, 2, 0);
        ASSERT_TRUE(target.ReadIni(profile.get(), "Buf"));
        const bool complete = c.cut == rows.size();
        std::istringstream in(rows.substr(0, c.cut) + (complete ? "tail" : ""));
        EXPECT_EQ(target.LoadBinary(in) != FALSE, complete);
        // What the stream did not deliver keeps the fill of the resize.
        EXPECT_EQ(Bytes(Samples(target)), rows.substr(0, c.cut) + std::string(rows.size() - c.cut, '\0'));
        const size_t whole = c.cut / c.points;
        EXPECT_EQ(static_cast<size_t>(target.GetCurLine()), complete ? 5 : whole - 1);
        if (complete) {
            EXPECT_EQ(in.get(), 't');     // the next bytes are left for the next buffer
        }
    }
}

// Wherever the rows begin in the file, they are read straight into their places, and those lie
// where the copy out of the file's pages runs fast: never less than 64 bytes past the source,
// counted round the page, where the copy would be many times slower or need a copy of its own.
TEST_F(DataBufferStorageTest, RowsAreReadIntoPlacesThatCopyFastWhereverTheyBeginInTheFile)
{
    constexpr WORD kPoints = 100, kLines = 30;
    std::string rows(size_t(kPoints) * kLines, '\0');
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<char>(i % 251 + 1);
    auto profile = Profile("[Buf]\r\nPoints=100\r\nLines=30\r\n");
    // Every offset in the page, several times over, for wherever the rows' memory happens to lie.
    for (size_t before = 0; before < 3 * 4096; before += 7) {
        SCOPED_TRACE(testing::Message() << "rows after " << before << " bytes");
        CDataBuffer buffer(2, 2, 0);
        ASSERT_TRUE(buffer.ReadIni(profile.get(), "Buf"));
        std::istringstream in(std::string(before, '#') + rows);
        in.seekg(static_cast<std::streamoff>(before));
        ASSERT_TRUE(buffer.LoadBinary(in));
        ASSERT_EQ(Bytes(Samples(buffer)), rows);
        const uintptr_t distance = (reinterpret_cast<uintptr_t>(buffer.GetLine(0)) - before) & 4095;
        ASSERT_TRUE(distance == 0 || distance >= 64) << distance;
    }
}

// A window that runs an action when a posted WM_USER reaches it.
// The rows are passed on in blocks lined up with the stream's position: wherever the stream
// stands, the bytes that follow are the rows unchanged, also rows split between two blocks.
TEST_F(DataBufferStorageTest, RowsAreSavedWhereverTheStreamStands)
{
    // Prefixes about the boundaries of 64 KiB and 1 MiB; the large buffer spans several blocks.
    struct SCase
    {
        WORD points, lines;
        size_t before;
    };
    const SCase cases[] = {
        {1000, 200, 1},       {1000, 200, 1580},     {1000, 200, 65535},   {1000, 200, 65536},
        {1000, 200, 70000},   {1000, 2200, 1},       {1000, 2200, 1580},   {1000, 2200, 1048575},
        {1000, 2200, 1048576}, {1000, 2200, 1049000},
    };
    for (const auto& [points, lines, before] : cases) {
        SCOPED_TRACE(testing::Message() << points << " x " << lines << " after " << before);
        CDataBuffer buffer(points, lines, 0);
        FillPattern(buffer);
        const std::string rows = Bytes(Samples(buffer));
        const std::string prefix(before, '#');
        std::ostringstream out;
        out << prefix;
        ASSERT_TRUE(buffer.SaveBinary(out));
        EXPECT_EQ(out.str(), prefix + rows);

        const std::string path = Path("rows.bin");
        WriteFileBytes(path, prefix);
        {
            std::ofstream file(path, std::ios::binary | std::ios::app);
            file.write("\r\n#!", 4);
            ASSERT_TRUE(buffer.SaveBinary(file));
        }
        EXPECT_EQ(*ReadFileBytes(path), prefix + "\r\n#!" + rows);
    }
}

class CActionWnd : public CWnd
{
public:
    std::function<void()> action;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER && action) {
            action();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A view redrawing during the load sees the rows loaded so far and the fill beyond them.
TEST_F(DataBufferStorageTest, HandlerLookingAtTheRowsDuringTheLoadSeesLoadedRowsAndTheFill)
{
    {
        CDataBuffer used(1000, 200, 0x55);
        FillPattern(used, 3);
    }
    auto profile = Profile("[Buf]\r\nPoints=1000\r\nLines=200\r\n");
    CDataBuffer buffer(2, 2, 0);
    ASSERT_TRUE(buffer.ReadIni(profile.get(), "Buf"));
    CActionWnd window;
    ASSERT_TRUE(window.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainWindow(), 0));
    std::string seenFirst, seenLast;
    window.action = [&] {
        seenFirst.assign(reinterpret_cast<const char*>(buffer.GetLine(0)), 1000);
        seenLast.assign(reinterpret_cast<const char*>(buffer.GetLine(199)), 1000);
    };
    window.PostMessage(WM_USER);

    std::string rows(200000, '\0');
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<char>(i % 251 + 1);
    std::istringstream in(rows);
    EXPECT_TRUE(buffer.LoadBinary(in));
    EXPECT_EQ(seenFirst, rows.substr(0, 1000));
    EXPECT_EQ(seenLast, std::string(1000, '\0'));
    EXPECT_EQ(Bytes(Samples(buffer)), rows);
    window.DestroyWindow();
}

// The rows of a file's load are read into their places a block at a time: a row of the block the
// load stands in still looks unwritten to a handler, at any pump, and the load delivers it whole.
TEST_F(DataBufferStorageTest, RowsReadAheadLookUnwrittenUntilTheLoadReachesThem)
{
    struct SCase
    {
        int pump;       // the handler looks at the rows during this pump (0: after the first row)
        WORD looked;    // at this row and the one after the block's end
    };
    // 1000 points: 1048 rows to a block of 1 MiB, three blocks.
    constexpr WORD kPerBlock = 1048, kLines = 2200;
    const SCase cases[] = {{0, 1}, {0, 1047}, {10, 11}, {1047, 1048}, {1100, 1500}, {2198, 2199}};
    std::string rows(size_t(kLines) * 1000, '\0');
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<char>(i % 251 + 1);
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pump " << c.pump << ", row " << c.looked);
        auto profile = Profile("[Buf]\r\nPoints=1000\r\nLines=2200\r\n");
        CDataBuffer buffer(2, 2, 0);
        ASSERT_TRUE(buffer.ReadIni(profile.get(), "Buf"));
        std::string seen, seenNext;
        int pumps = 0;
        GetTessaroTestApp()->SetPumpHandler([&] {
            if (pumps++ != c.pump)
                return;
            seen.assign(reinterpret_cast<const char*>(buffer.GetLine(c.looked)), 1000);
            const WORD next = static_cast<WORD>(std::min(kLines - 1, (c.looked / kPerBlock + 1) * kPerBlock));
            seenNext.assign(reinterpret_cast<const char*>(buffer.GetLine(next)), 1000);
        });
        std::istringstream in(rows);
        const BOOL loaded = buffer.LoadBinary(in);
        GetTessaroTestApp()->SetPumpHandler({});
        EXPECT_TRUE(loaded);
        EXPECT_EQ(seen, std::string(1000, '\0'));
        EXPECT_EQ(seenNext, std::string(1000, '\0'));
        EXPECT_EQ(Bytes(Samples(buffer)), rows);
    }
}

// Rows made anew under the load, even at the same size, no longer hold what it read into them.
TEST_F(DataBufferStorageTest, HandlerThatResizesAwayAndBackDuringTheLoadEndsTheLoad)
{
    auto profile = Profile("[Buf]\r\nPoints=1000\r\nLines=200\r\n");
    CDataBuffer buffer(2, 2, 0);
    ASSERT_TRUE(buffer.ReadIni(profile.get(), "Buf"));
    int pumps = 0;
    GetTessaroTestApp()->SetPumpHandler([&] {
        if (pumps++ == 3) {
            buffer.Resize(10, 1, 0);
            buffer.Resize(1000, 200, 0x22);
        }
    });
    std::istringstream in(std::string(200000, '\x11'));
    const BOOL loaded = buffer.LoadBinary(in);
    GetTessaroTestApp()->SetPumpHandler({});
    EXPECT_FALSE(loaded);
    EXPECT_EQ(buffer.TakeLastError(), "Error while loading datas!");
    EXPECT_EQ(buffer.GetLine(100)[0], 0x22);
}

TEST_F(DataBufferStorageTest, HandlerThatResizesTheBufferDuringItsLoadEndsTheLoad)
{
    auto profile = Profile("[Buf]\r\nPoints=1000\r\nLines=200\r\n");
    CDataBuffer buffer(2, 2, 0);
    ASSERT_TRUE(buffer.ReadIni(profile.get(), "Buf"));
    CActionWnd window;
    ASSERT_TRUE(window.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainWindow(), 0));
    window.action = [&] { buffer.Resize(10, 1, 0); };
    window.PostMessage(WM_USER);

    std::istringstream in(std::string(200000, '\x11'));
    EXPECT_FALSE(buffer.LoadBinary(in));
    EXPECT_EQ(buffer.TakeLastError(), "Error while loading datas!");
    EXPECT_EQ(buffer.GetPoints(), 10);
    window.DestroyWindow();
}
} // namespace
