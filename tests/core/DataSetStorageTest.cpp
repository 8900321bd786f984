/*
 * Checks how a CDataSet is stored and restored: a profile text that declares channels, buffers and
 * infos, then a delimiter and the binary rows. SaveDataFile calls WriteIni before SaveBinary, and
 * LoadDataFile calls ReadIni before LoadBinary, because the rows carry no sizes and can be read
 * only into buffers the text has declared. ReadText skips the framing and feeds text and rows
 * directly. On these the tests build round trips, exact file contents, both format versions,
 * refused input with its error text, and the handling of messages during a load.
 */
#include "core/DataSet.h"

#include "core/DataBuffer.h"
#include "core/ProfileSection.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RegressionInput.h"
#include "tests/support/app/TessaroTest.h"
#include "tests/core/DataSetFixture.h"
#include "tests/core/DataTestHelpers.h"
#include "tests/core/FailingArrayNew.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

// Joins the rows in line order, which is also the order in which a buffer's samples lie in the
// file, so the result can be compared with file contents directly.
std::string Bytes(const CDataBuffer& buffer)
{
    std::string bytes;
    for (WORD l = 0; l < buffer.GetLines(); ++l)
        bytes.append(reinterpret_cast<const char*>(buffer.GetLine(l)), buffer.GetPoints());
    return bytes;
}

// Lists the infos as name=value in the order of the set. Group headers are entries too: the group
// Scan shows up as the name "-- Scan --" with the value "--------".
Names Entries(const CDataSet& set)
{
    Names entries;
    for (int i = 0; i < set.GetEntryCount(); ++i)
        entries.push_back(set.GetEntryName(i).Str() + "=" + set.GetEntryValue(i).GetString());
    return entries;
}

std::vector<int> ChannelIds(const CDataSet& set)
{
    std::vector<int> ids;
    for (int i = 0; i < set.GetChannelCount(); ++i)
        ids.push_back(set.GetChannelId(i));
    return ids;
}

// The section a buffer with default dimensions writes.
std::string DefaultBufferSection(const std::string& section, int points, int lines, const std::string& frame)
{
    // CurLine is fixed at 0, so this suits only buffers that still stand at their first line.
    // Dimension names and units are empty by default and have no keys in the section.
    return "[" + section + "]\r\nPoints=" + std::to_string(points) + "\r\nLines=" + std::to_string(lines)
           + "\r\nFrame=" + frame
           + "\r\nCurLine=0\r\nDim0Range=1\r\nDim0Min=0\r\nDim1Range=1\r\nDim1Min=0\r\nDim2Range=1\r\nDim2Min=0\r\n"
             "SaveMode=Binary\r\nSaveBits=8\r\nSaveSign=Signed\r\nSaveOrder=Intel\r\n";
}

// A data file as the document frames it: the profile text, "\r\n#!", the binary rows.
bool SaveDataFile(CDataSet& set, const std::string& path, std::string& error)
{
    // Starts without a file, so that nothing of an earlier save can stay in front of the rows
    // appended below.
    std::remove(path.c_str());
    {
        // The profile object ends with this block, before the stream opens the same file for
        // appending.
        CProfileSection profile{CString(path)};
        if (!set.WriteIni(&profile, "DataSet")) {
            error = set.TakeLastError().Str();
            return false;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // The length is given so that the four characters go out without the terminating null, which
    // would otherwise become the first sample.
    out.write("\r\n#!", 4);
    if (!set.SaveBinary(out)) {
        error = set.TakeLastError().Str();
        return false;
    }
    // Closing flushes the stream, so the check below also covers a write that fails only at the
    // end.
    out.close();
    return !out.fail();
}

// The text part up to the first "#!" goes through a temporary profile file; the rows are read
// from the data file right after the delimiter.
bool LoadDataFile(CDataSet& set, const std::string& path, std::string& error)
{
    // Binary mode keeps line ends untranslated, so that positions in the stream are true byte
    // counts.
    std::ifstream in(path, std::ios::binary);
    std::string text;
    bool found = false;
    for (char ch; in.get(ch);) {
        // Peeking leaves a '#' without a following '!' in the text. Once both match, the '!' is
        // consumed too and the stream stands at the first byte of the rows.
        if (ch == '#' && in.peek() == '!') {
            in.get();
            found = true;
            break;
        }
        text.push_back(ch);
    }
    if (!found) {
        error = "Bad File: Delimiter of datas not found!";
        return false;
    }
    // The tail's length is known, as for any file.
    const std::streamoff rowsStart = in.tellg();
    in.seekg(0, std::ios::end);
    // The bytes behind the delimiter: for a file ending in "#!xyz" this is 3. ReadIni can compare
    // it with the sizes that the text declares.
    const auto tailBytes = static_cast<uint64_t>(in.tellg() - rowsStart);
    in.seekg(rowsStart);
    const std::string temporary = path + ".tmp";
    WriteFileBytes(temporary, text);
    bool loaded = false;
    {
        CProfileSection profile{CString(temporary)};
        // LoadBinary runs only after the text was read without error; the stream was set back to
        // the start of the rows for it.
        loaded = set.ReadIni(&profile, "DataSet", tailBytes) && set.LoadBinary(in);
    }
    if (!loaded)
        error = set.TakeLastError().Str();
    std::remove(temporary.c_str());
    return loaded;
}

class DataSetStorageTest : public DataSetFixture
{
protected:
    // The name may contain a folder, which is not created here; the test of a failing write
    // depends on that.
    std::string Path(const char* name) { return std::string(Environment().GetWorkFolder()) + "/" + name; }

    // Reads the section "DataSet" of a profile holding the text; rows follow when given.
    BOOL ReadText(const std::string& text, const std::string* rows = nullptr)
    {
        const std::string path = Path("read.ini");
        WriteFileBytes(path, text);
        CProfileSection profile{CString(path)};
        // No tail length is passed here, unlike in LoadDataFile, so the set cannot know in advance
        // how many row bytes will follow.
        if (!Set().ReadIni(&profile, "DataSet"))
            return FALSE;
        if (!rows)
            return TRUE;
        std::istringstream in(*rows);
        return Set().LoadBinary(in);
    }

    // Gives the set old content, one small buffer in each channel, that a later read has to
    // replace completely.
    void AddThreeChannels()
    {
        for (const char* name : {"Old1", "Old2", "Old3"}) {
            Set().AddChannel(name);
            Set().CreateBuffer(Set().GetChannelCount() - 1, 0, 2, 2, 0);
        }
    }
};

// ---- Version 2 --------------------------------------------------------------------------------

TEST_F(DataSetStorageTest, WritesVersionTwoAndReadsItBackIntoASetWithOtherChannels)
{
    Set().AddChannel("ForwardScan", -1, 0);
    Set().CreateBuffer(0, 0, 3, 2, 0);
    WritePattern(*Set().GetBuffer(0, 0), 1);
    Set().AddChannel("Other");
    // The second frame never gets a buffer. The file must still record the count 2, but names a
    // section for frame 0 alone.
    Set().SetFrameCount(1, 2);
    Set().CreateBuffer(1, 0, 2, 2, 0);
    WritePattern(*Set().GetBuffer(1, 0), 2);
    Set().SelectGroup("Scan");
    Set().SetInfo("ScanRange", "10");
    Set().SetInfo("Time/Line", "0.5");

    const std::string path = Path("set.tqd");
    std::string error;
    ASSERT_TRUE(SaveDataFile(Set(), path, error)) << error;
    EXPECT_FALSE(Set().IsModified());
    // The text is compared byte for byte. The rows after the delimiter follow the channel order, 6
    // bytes for 3 by 2 and then 4 for 2 by 2. If the file cannot be read, "(none)" appears in the
    // failure message.
    EXPECT_EQ(ReadFileBytes(path).value_or("(none)"),
              "[DataSet]\r\nVersion=2\r\nGroupCount=2\r\n"
              "Gr0-Name=ForwardScan\r\nGr0-ID=0\r\nGr0-Count=1\r\n"
              "Gr1-Name=Other\r\nGr1-ID=256\r\nGr1-Count=2\r\n"
              "Gr0-Ch0=DataSet-0:0\r\nGr1-Ch0=DataSet-1:0\r\nSetInfos=DataSet-Info\r\n"
              "[DataSet-Info]\r\n-- Scan --=--------\r\nScanRange=10\r\nTime/Line=0.5\r\n"
                  + DefaultBufferSection("DataSet-0:0", 3, 2, "ForwardScan")
                  + DefaultBufferSection("DataSet-1:0", 2, 2, "Other") + "\r\n#!"
                  + Bytes(*Set().GetBuffer(0, 0)) + Bytes(*Set().GetBuffer(1, 0)));

    // Holds one channel more than the file and an info the file lacks, so leftovers of either kind
    // would show after the load.
    CDataSet back;
    for (const char* name : {"Old1", "Old2", "Old3"}) {
        back.AddChannel(name);
        back.CreateBuffer(back.GetChannelCount() - 1, 0, 2, 2, 0);
    }
    back.SelectGroup("Old");
    back.SetInfo("Stale", "1");
    ASSERT_TRUE(LoadDataFile(back, path, error)) << error;
    EXPECT_EQ(ChannelNames(back), (Names{"ForwardScan", "Other"}));
    EXPECT_EQ(ChannelIds(back), (std::vector<int>{0, 256}));
    EXPECT_EQ(back.GetFrameCount(0), 1);
    EXPECT_EQ(back.GetFrameCount(1), 2);
    EXPECT_EQ(back.GetBuffer(1, 1), nullptr);
    ASSERT_NE(back.GetBuffer(1, 0), nullptr);
    EXPECT_EQ(Bytes(*back.GetBuffer(0, 0)), Bytes(*Set().GetBuffer(0, 0)));
    EXPECT_EQ(Bytes(*back.GetBuffer(1, 0)), Bytes(*Set().GetBuffer(1, 0)));
    EXPECT_EQ(Entries(back), Entries(Set()));
    EXPECT_FALSE(back.IsModified());
}

TEST_F(DataSetStorageTest, ChannelsWithoutIdsTakeThemFromTheirNames)
{
    // Six channels are declared but five named, so the last becomes "Group5". Both scan names give
    // id 0 and Spectroscopy gives 1, while the other names count up from 256: A is 256, B is 257
    // and Group5 is 258. An id of -1 is treated like a missing one.
    ASSERT_TRUE(ReadText("[DataSet]\r\nVersion=2\r\nGroupCount=6\r\n"
                         "Gr0-Name=A\r\nGr1-Name=ForwardScan\r\nGr2-Name=Spectroscopy\r\nGr3-Name=B\r\n"
                         "Gr4-Name=BackwardScan\r\nGr2-ID=-1\r\n"));
    EXPECT_EQ(ChannelNames(Set()), (Names{"A", "ForwardScan", "Spectroscopy", "B", "BackwardScan", "Group5"}));
    EXPECT_EQ(ChannelIds(Set()), (std::vector<int>{256, 0, 1, 257, 0, 258}));
    EXPECT_EQ(Set().GetFrameCount(0), 0);
}

TEST_F(DataSetStorageTest, BadBufferSectionsAreReportedAfterTheRestIsRead)
{
    // Bad1 has no points and Bad2 lacks its line count. The good section between them is still
    // read, and the error that remains is that of the last bad one.
    EXPECT_FALSE(ReadText("[DataSet]\r\nVersion=2\r\nGroupCount=1\r\nGr0-Name=A\r\nGr0-Count=3\r\n"
                          "Gr0-Ch0=Bad1\r\nGr0-Ch1=Good\r\nGr0-Ch2=Bad2\r\n"
                          "[Bad1]\r\nPoints=0\r\nLines=2\r\n[Good]\r\nPoints=4\r\nLines=2\r\n[Bad2]\r\nPoints=4\r\n"));
    EXPECT_EQ(Set().TakeLastError(), "[Bad2] Missing key 'Lines'");
    ASSERT_NE(Set().GetBuffer(0, 1), nullptr);
    EXPECT_EQ(Set().GetBuffer(0, 1)->GetPoints(), 4);
    EXPECT_EQ(Set().GetBuffer(0, 1)->GetLines(), 2);
}

TEST_F(DataSetStorageTest, InfoNamedInTwoGroupsIsStoredOnceWithTheLastValue)
{
    Set().SelectGroup("Scan");
    Set().SetInfo("Gain", "1");
    Set().SelectGroup("Tool");
    Set().SetInfo("Gain", "2");
    const std::string path = Path("twice.tqd");
    std::string error;
    ASSERT_TRUE(SaveDataFile(Set(), path, error)) << error;

    CDataSet back;
    ASSERT_TRUE(LoadDataFile(back, path, error)) << error;
    // A name can stand only once in the stored section. The later value 2 replaces the 1 at the
    // first place, under Scan, and the header of Tool is left with nothing below it.
    EXPECT_EQ(Entries(back), (Names{"-- Scan --=--------", "Gain=2", "-- Tool --=--------"}));
}

// Infos whose names the file cannot hold as they are: none of them makes the set unsavable, an
// empty one stays, and a name with brackets reads back under its cleaned name.
TEST_F(DataSetStorageTest, EveryInfoAFileCanHoldIsSavedAndReadBack)
{
    Set().SelectGroup("Feedback");
    // This name and the next consist of nothing but blanks and line breaks, so nothing usable
    // remains of them and they are absent after the load.
    Set().SetInfo("\r", "4");
    Set().SetInfo(" \n ", "5");
    Set().SetInfo("Mapping", "");
    Set().SetInfo("[Tip] Potential", "0.5 V");
    Set().SetInfo("a]b", "x]");
    Set().AddChannel("A");
    Set().CreateBuffer(0, 0, 2, 2, 0);
    const std::string path = Path("infos.tqd");
    std::string error;
    ASSERT_TRUE(SaveDataFile(Set(), path, error)) << error;

    CDataSet back;
    ASSERT_TRUE(LoadDataFile(back, path, error)) << error;
    // A line that starts with a bracket would read as a section header, so the leading one is
    // dropped. Brackets further inside a name or in a value do no harm and stay.
    EXPECT_EQ(Entries(back), (Names{"-- Feedback --=--------", "Mapping=", "Tip] Potential=0.5 V", "a]b=x]"}));
}

// The fixtures as files: an info key of a lone CR is no key, so the file loads and saves; an
// info with an empty value survives saving and loading.
TEST_F(DataSetStorageTest, DataFilesWithOddInfosLoadSaveAndLoadAgain)
{
    const std::pair<const char*, Names> cases[] = {
        {"dataset/cr-info-key-unsavable", Names{}},
        {"dataset/empty-info-value-lost", Names{"-- Tool --=--------", "x="}},
    };
    for (const auto& [input, infos] : cases) {
        SCOPED_TRACE(input);
        const std::string path = Path("odd.tqd");
        WriteFileBytes(path, RegressionInput(input));
        CDataSet first;
        std::string error;
        ASSERT_TRUE(LoadDataFile(first, path, error)) << error;
        EXPECT_EQ(Entries(first), infos);
        // Saves over the file just loaded, so the second set reads what this code wrote and not
        // the original input.
        ASSERT_TRUE(SaveDataFile(first, path, error)) << error;
        CDataSet second;
        ASSERT_TRUE(LoadDataFile(second, path, error)) << error;
        EXPECT_EQ(Entries(second), infos);
        EXPECT_EQ(second.GetChannelCount(), first.GetChannelCount());
    }
}

// A short file may declare thousands of channels with a frame each: load, save and load again
// stay proportional to what the file declares (this one took about a minute when every key
// written or looked up walked the whole text).
TEST_F(DataSetStorageTest, AFileDeclaringThousandsOfChannelsLoadsSavesAndLoadsAgain)
{
    constexpr int kChannels = 5000;
    std::string text = "[DataSet]\r\nVersion=2\r\nGroupCount=" + std::to_string(kChannels) + "\r\n";
    // All the channels point to the one section B, so the text stays short while 5000 separate
    // buffers of 2 bytes are declared.
    for (int i = 0; i < kChannels; ++i)
        text += "Gr" + std::to_string(i) + "-Count=1\r\nGr" + std::to_string(i) + "-Ch0=B\r\n";
    text += "[B]\r\nPoints=2\r\nLines=1\r\n\r\n#!";
    for (int i = 0; i < kChannels; ++i)
        text += "ab";
    const std::string path = Path("many.tqd");
    WriteFileBytes(path, text);
    CDataSet first;
    std::string error;
    ASSERT_TRUE(LoadDataFile(first, path, error)) << error;
    ASSERT_EQ(first.GetChannelCount(), kChannels);
    ASSERT_TRUE(SaveDataFile(first, path, error)) << error;
    CDataSet second;
    ASSERT_TRUE(LoadDataFile(second, path, error)) << error;
    ASSERT_EQ(second.GetChannelCount(), kChannels);
    // Samples the channels 0, 999, 1998, 2997, 3996 and 4995 instead of comparing all of them.
    for (int i = 0; i < kChannels; i += 999) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second.GetChannelName(i), first.GetChannelName(i));
        EXPECT_EQ(second.GetFrameCount(i), first.GetFrameCount(i));
    }
    ASSERT_NE(second.GetBuffer(kChannels - 1, 0), nullptr);
    // The last channel's row comes at the end of the tail, so it is right only if all the rows
    // before it were consumed with their proper length.
    EXPECT_EQ(Bytes(*second.GetBuffer(kChannels - 1, 0)), "ab");
}

// 100 bytes declaring a 65535 x 65535 buffer with a 3-byte tail: refused before its rows are
// allocated.
TEST_F(DataSetStorageTest, ABufferLargerThanTheTailIsRefusedBeforeItsRowsAreAllocated)
{
    const std::string path = Path("huge.tqd");
    WriteFileBytes(path, RegressionInput("dataset/huge-buffer-tiny-tail"));
    const size_t before = ArrayBytesAllocated();
    std::string error;
    EXPECT_FALSE(LoadDataFile(Set(), path, error));
    EXPECT_EQ(error, "Error while loading datas!");
    // The declared rows would take about 4 GiB, so staying below 1 MiB shows that the size was
    // checked first.
    EXPECT_LT(ArrayBytesAllocated() - before, size_t(1) << 20);

    // From a stream of unknown length the rows are allocated as they arrive: the first row and
    // the load's block of rows, then the end of the bytes.
    const std::string bytes = RegressionInput("dataset/huge-buffer-tiny-tail");
    const size_t delimiter = bytes.find("#!");
    const std::string tail = bytes.substr(delimiter + 2);
    const size_t streamed = ArrayBytesAllocated();
    // ReadText gives no tail length, so the declared size cannot be refused up front. The load has
    // to fail when the stream runs out, having allocated less than 2 MiB.
    EXPECT_FALSE(ReadText(bytes.substr(0, delimiter), &tail));
    EXPECT_EQ(Set().TakeLastError(), "Error while loading datas!");
    EXPECT_LT(ArrayBytesAllocated() - streamed, size_t(2) << 20);

    // A tail that holds the rows is read as before.
    WriteFileBytes(path, "[DataSet]\r\nVersion=2\r\nGroupCount=1\r\nGr0-Count=1\r\nGr0-Ch0=B\r\n"
                         "[B]\r\nPoints=3\r\nLines=1\r\n#!xyz");
    EXPECT_TRUE(LoadDataFile(Set(), path, error)) << error;
    EXPECT_EQ(Bytes(*Set().GetBuffer(0, 0)), "xyz");
}

// ---- Version 1 --------------------------------------------------------------------------------

TEST_F(DataSetStorageTest, VersionOneSwapsTheCountsAndNamesChannelsAfterTheirFirstBuffer)
{
    // The literals join to five bytes: two for B0 and three for B1.
    const std::string rows = "ab" "cde";
    ASSERT_TRUE(ReadText("[DataSet]\r\nChannelCount=2\r\nFrameCount=1\r\nCh0-Fr0=B0\r\nCh1-Fr0=B1\r\n"
                         "[B0]\r\nPoints=2\r\nLines=1\r\nFrame=ForwardScan\r\n"
                         "[B1]\r\nPoints=3\r\nLines=1\r\nFrame=Other\r\n",
                         &rows));
    // Without a Version key the section counts as version 1, where ChannelCount holds the frames
    // and FrameCount the channels. The counts 2 and 1 therefore make one channel with two frames.
    ASSERT_EQ(Set().GetChannelCount(), 1);
    EXPECT_EQ(Set().GetFrameCount(0), 2);
    EXPECT_EQ(Set().GetChannelName(0), "ForwardScan");
    EXPECT_EQ(Set().GetChannelId(0), 0);
    ASSERT_NE(Set().GetBuffer(0, 1), nullptr);
    EXPECT_EQ(Bytes(*Set().GetBuffer(0, 0)), "ab");
    EXPECT_EQ(Bytes(*Set().GetBuffer(0, 1)), "cde");
    // The section of this buffer says "Other", but the buffer takes the name of its channel, which
    // comes from the first frame.
    EXPECT_EQ(Set().GetBuffer(0, 1)->GetName(), "ForwardScan");
    EXPECT_FALSE(Set().IsModified());
}

TEST_F(DataSetStorageTest, VersionOneRowsAreFrameMajorAndReplaceEveryChannel)
{
    AddThreeChannels();
    // In a key such as Ch1-Fr0 the first number is the frame and the second the channel. The rows
    // follow frame by frame: "AA" and "bb" fill frame 0 of both channels, then "CC" and "dd" fill
    // frame 1.
    const std::string rows = "AA" "bb" "CC" "dd";
    ASSERT_TRUE(ReadText("[DataSet]\r\nVersion=1\r\nChannelCount=2\r\nFrameCount=2\r\n"
                         "Ch0-Fr0=S00\r\nCh0-Fr1=S01\r\nCh1-Fr0=S10\r\nCh1-Fr1=S11\r\n"
                         "[S00]\r\nPoints=2\r\nLines=1\r\nFrame=ForwardScan\r\n"
                         "[S01]\r\nPoints=2\r\nLines=1\r\nFrame=Spectroscopy\r\n"
                         "[S10]\r\nPoints=2\r\nLines=1\r\nFrame=x\r\n"
                         "[S11]\r\nPoints=2\r\nLines=1\r\nFrame=y\r\n",
                         &rows));
    EXPECT_EQ(ChannelNames(Set()), (Names{"ForwardScan", "Spectroscopy"}));
    EXPECT_EQ(ChannelIds(Set()), (std::vector<int>{0, 1}));
    EXPECT_EQ(Bytes(*Set().GetBuffer(0, 0)), "AA");
    EXPECT_EQ(Bytes(*Set().GetBuffer(1, 0)), "bb");
    EXPECT_EQ(Bytes(*Set().GetBuffer(0, 1)), "CC");
    EXPECT_EQ(Bytes(*Set().GetBuffer(1, 1)), "dd");
}

// An old info list without headers that names a group's header itself after an old name made
// that header: the group keeps one header, and every entry and header survives a save.
TEST_F(DataSetStorageTest, VersionOneInfosWithTheirOwnHeaderOfAnOldGroupSurviveASave)
{
    // The old name scansize becomes ScanRange and opens the group Scan. The header that follows
    // differs from that one only in case, so it must not be added again, and Bias simply stays in
    // the list after Gain.
    const std::string typed = "[DataSet]\r\nChannelCount=1\r\nFrameCount=1\r\nCh0-Fr0=B\r\nSetInfos=I\r\n"
                              "[B]\r\nPoints=1\r\nLines=1\r\n"
                              "[I]\r\nscansize=5\r\nGain=2\r\n-- SCAN --=--------\r\nBias=1\r\n-- Own --=x\r\n"
                              "Tip=3\r\n\r\n#!z";
    // An empty list means that the entries are not compared with fixed values; the checks for
    // repeated headers and for an equal second load still apply.
    const std::pair<std::string, Names> cases[] = {
        {typed, Names{"-- Scan --=--------", "ScanRange=5", "Gain=2", "Bias=1", "-- Own --=x", "Tip=3"}},
        {RegressionInput("dataset/v1-group-header-lost"), Names{}},
    };
    for (const auto& [bytes, infos] : cases) {
        SCOPED_TRACE(infos.empty() ? "v1-group-header-lost" : "typed");
        const std::string path = Path("v1.tqd");
        WriteFileBytes(path, bytes);
        CDataSet first;
        std::string error;
        ASSERT_TRUE(LoadDataFile(first, path, error)) << error;
        if (!infos.empty()) {
            EXPECT_EQ(Entries(first), infos);
        }
        Names headers;
        for (const std::string& entry : Entries(first)) {
            if (entry.rfind("-- ", 0) == 0)
                headers.push_back(entry);
        }
        // A set drops duplicates, so equal sizes mean that no header occurs twice.
        EXPECT_EQ(std::set<std::string>(headers.begin(), headers.end()).size(), headers.size());
        ASSERT_TRUE(SaveDataFile(first, path, error)) << error;
        CDataSet second;
        ASSERT_TRUE(LoadDataFile(second, path, error)) << error;
        EXPECT_EQ(Entries(second), Entries(first));
    }
}

// Version 1 gives up at the first missing key, unlike version 2, which reads on past bad sections.
// Ch0-Fr0 has already made its buffer, Ch0-Fr1 is missing, and the channel still bears its default
// name because the read ended early.
TEST_F(DataSetStorageTest, MissingVersionOneKeyStopsTheReadAtOnce)
{
    EXPECT_FALSE(ReadText("[DataSet]\r\nChannelCount=2\r\nFrameCount=2\r\nCh0-Fr0=S\r\nCh1-Fr0=S\r\nCh1-Fr1=S\r\n"
                          "[S]\r\nPoints=2\r\nLines=1\r\nFrame=ForwardScan\r\n"));
    EXPECT_EQ(Set().TakeLastError(), "[DataSet] Missing value or key of 'Ch0-Fr1!");
    EXPECT_NE(Set().GetBuffer(0, 0), nullptr);
    EXPECT_EQ(Set().GetBuffer(0, 1), nullptr);
    EXPECT_EQ(Set().GetChannelName(0), "Group");
}

struct SInfoCase
{
    const char* name;
    // Written into the Version key; it also decides which main keys the test puts in front of the
    // infos.
    const char* version;
    const char* keys;
    Names entries;
};

void PrintTo(const SInfoCase& c, std::ostream* os) { *os << c.name; }

// In version 1 old names match in any case, are renamed and open their group, while a key of no
// known group stays in the group that is open. If none is open, it opens Tool: Gain comes under
// Tool, ScanRange then opens Scan, and modx remains there unchanged. Version 2 renames nothing,
// and a list that has headers is taken over as it stands.
const SInfoCase kInfoCases[] = {
    {"OldNamesRenamedAndGrouped", "1",
     "scansize=5\r\noffsetx=1\r\nOFFSETY=2\r\noffsetz=3\r\nslopex=4\r\nSlopeY=5\r\nscantime=6\r\n"
     "GapVoltage=0.1\r\nModFreq=7\r\nPointsAbortX=8\r\nOther=z\r\n",
     {"-- Scan --=--------", "ScanRange=5", "XOffset=1", "YOffset=2", "ZOffset=3", "XSlope=4", "YSlope=5",
      "Time/Line=6", "-- Feedback --=--------", "GapVoltage=0.1", "-- Spec --=--------", "ModFreq=7",
      "PointsAbortX=8", "Other=z"}},
    {"FirstOtherKeyOpensTool", "1", "Gain=1\r\nScanRange=2\r\nmodx=3\r\n",
     {"-- Tool --=--------", "Gain=1", "-- Scan --=--------", "ScanRange=2", "modx=3"}},
    {"VersionTwoWithoutHeadersKeepsOldNames", "2", "scansize=1\r\nGain=2\r\n",
     {"-- Tool --=--------", "scansize=1", "Gain=2"}},
    {"HeadersAreTakenAsTheyStand", "2", "-- Scan --=--------\r\nscansize=1\r\n-- X --=--------\r\nGapVoltage=2\r\n",
     {"-- Scan --=--------", "scansize=1", "-- X --=--------", "GapVoltage=2"}},
};

// Uses WithParamInterface because the fixture already derives from the GoogleTest base class;
// TestWithParam would bring in a second one.
class DataSetInfoReadTest : public DataSetStorageTest, public testing::WithParamInterface<SInfoCase>
{
};

TEST_P(DataSetInfoReadTest, GroupsOldListsByTheirKeys)
{
    const SInfoCase& c = GetParam();
    // A group chosen before the read must not appear among the entries or take in the first keys.
    Set().SelectGroup("Stale");
    const std::string version = c.version;
    // Version 1 needs at least one channel and frame to be readable, hence the buffer B; version 2
    // accepts a set without channels.
    const std::string main = version == "1" ? "ChannelCount=1\r\nFrameCount=1\r\nCh0-Fr0=B\r\n" : "GroupCount=0\r\n";
    ASSERT_TRUE(ReadText("[DataSet]\r\nVersion=" + version + "\r\n" + main + "SetInfos=Infos\r\n"
                         "[B]\r\nPoints=1\r\nLines=1\r\n[Infos]\r\n" + c.keys));
    EXPECT_EQ(Entries(Set()), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Lists, DataSetInfoReadTest, testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals ---------------------------------------------------------------------------------

TEST_F(DataSetStorageTest, NewerVersionIsRefusedByReadAndByLoad)
{
    const std::string message0 = "Sorry. The file version 0 for [DataSet]\nis not supproted by this version.\n"
                                 "Try www.veltrion.example to load an update.";
    std::istringstream none;
    EXPECT_FALSE(Set().LoadBinary(none));     // no section read yet
    EXPECT_EQ(Set().TakeLastError(), message0);

    const std::string rows(4, 'x');
    EXPECT_FALSE(ReadText("[DataSet]\r\nVersion=3\r\nGroupCount=1\r\n"));
    std::string message3 = message0;
    // The first '0' in the text is the version number, so replacing it gives the message for
    // version 3.
    message3.replace(message3.find('0'), 1, "3");
    EXPECT_EQ(Set().TakeLastError(), message3);
    std::istringstream in(rows);
    // The set remembers the refused version, so a load tried after the failed read is refused with
    // the same message and does not touch the rows.
    EXPECT_FALSE(Set().LoadBinary(in));
    EXPECT_EQ(Set().TakeLastError(), message3);
}

struct SCountCase
{
    const char* name;
    const char* main;     // keys of the main section
    const char* error;
};

void PrintTo(const SCountCase& c, std::ostream* os) { *os << c.name; }

// Both single counts and totals are limited: 40000 frames pass, but 30000 more make 70000 and the
// error names Gr1. In version 1 the product counts, so 300 by 300 is refused at 90000. A count of
// 65536 is reported as zero because its low 16 bits are zero, and a negative product gets the same
// message.
const SCountCase kCountCases[] = {
    {"GroupCountHuge", "Version=2\r\nGroupCount=4000000000\r\n", "[DataSet] Key 'GroupCount' is out of range!"},
    {"GroupCountNegative", "Version=2\r\nGroupCount=-1\r\n", "[DataSet] Key 'GroupCount' is out of range!"},
    {"FrameSlotsOfOneChannel", "Version=2\r\nGroupCount=2\r\nGr0-Count=70000\r\n",
     "[DataSet] Key 'Gr0-Count' is out of range!"},
    {"FrameSlotsOfAllChannels", "Version=2\r\nGroupCount=3\r\nGr0-Count=40000\r\nGr1-Count=30000\r\nGr2-Count=1\r\n",
     "[DataSet] Key 'Gr1-Count' is out of range!"},
    {"V1ChannelCountNegative", "ChannelCount=-1\r\nFrameCount=1\r\n", "[DataSet] Key 'ChannelCount' is out of range!"},
    {"V1ChannelCountHuge", "ChannelCount=70000\r\nFrameCount=1\r\n", "[DataSet] Key 'ChannelCount' is out of range!"},
    {"V1FrameCountHuge", "ChannelCount=1\r\nFrameCount=70000\r\n", "[DataSet] Key 'FrameCount' is out of range!"},
    {"V1TooManySlots", "ChannelCount=300\r\nFrameCount=300\r\n", "[DataSet] Key 'FrameCount' is out of range!"},
    {"V1Zero", "ChannelCount=0\r\nFrameCount=3\r\n", "[DataSet] Key 'ChannelCount' or 'LineCount' is zero!"},
    {"V1CutToZero", "ChannelCount=65536\r\nFrameCount=3\r\n", "[DataSet] Key 'ChannelCount' or 'LineCount' is zero!"},
    {"V1NegativeProduct", "ChannelCount=2\r\nFrameCount=-3\r\n",
     "[DataSet] Key 'ChannelCount' or 'LineCount' is zero!"},
};

class DataSetCountTest : public DataSetStorageTest, public testing::WithParamInterface<SCountCase>
{
};

TEST_P(DataSetCountTest, CountsOutOfRangeAreRefusedBeforeAnyChannel)
{
    const SCountCase& c = GetParam();
    EXPECT_FALSE(ReadText(std::string("[DataSet]\r\n") + c.main));
    EXPECT_EQ(Set().TakeLastError(), c.error);
    // The set starts empty, so a count of zero shows that the refusal came before the first
    // channel was made.
    EXPECT_EQ(Set().GetChannelCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, DataSetCountTest, testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetStorageTest, ProfileThatCannotBeWrittenFailsTheWrite)
{
    // The folder "missing" does not exist, so a file inside it cannot be created.
    const CString path(Path("missing/set.tqd").c_str());
    {
        CProfileSection profile(path);
        EXPECT_FALSE(Set().WriteIni(&profile, "DataSet"));
        EXPECT_EQ(Set().TakeLastError(), "[DataSet] Error while writing!");
    }
    Set().AddChannel("A");
    Set().CreateBuffer(0, 0, 2, 2, 0);
    Set().CreateBuffer(0, 1, 2, 2, 0);
    CProfileSection profile(path);
    EXPECT_FALSE(Set().WriteIni(&profile, "DataSet"));
    // With two buffers the message names the section of the second one, so an error in a later
    // section replaces those of the sections before it.
    EXPECT_EQ(Set().TakeLastError(), "[DataSet-0:1] Error while writing!");
}

// ---- Through the data file's framing ------------------------------------------------------------

TEST_F(DataSetStorageTest, TextsHoldingTheDelimiterOrLineBreaksKeepTheFileReadable)
{
    // Written as it is, this name would end the text part at its "#!" and split its line in two.
    // On saving, a blank goes between the two characters, and CR and LF become one blank each,
    // which gives "Ch# !  X".
    Set().AddChannel("Ch#!\r\nX");
    Set().CreateBuffer(0, 0, 4, 3, 0);
    WritePattern(*Set().GetBuffer(0, 0), 4);
    Set().SelectGroup("Scan");
    Set().SetInfo("Note", "a#!b\r\nc");
    Set().SetInfo("N#!", "1");
    const std::string path = Path("texts.tqd");
    std::string error;
    ASSERT_TRUE(SaveDataFile(Set(), path, error)) << error;

    CDataSet back;
    ASSERT_TRUE(LoadDataFile(back, path, error)) << error;
    EXPECT_EQ(back.GetChannelName(0), "Ch# !  X");
    EXPECT_EQ(back.GetBuffer(0, 0)->GetName(), "Ch# !  X");
    EXPECT_EQ(Bytes(*back.GetBuffer(0, 0)), Bytes(*Set().GetBuffer(0, 0)));
    back.SelectGroup("Scan");
    EXPECT_EQ(back.GetInfo("Note"), "a# !b  c");
    // The name of an info is cleaned in the same way as its value, so after the load it is found
    // only under the cleaned form.
    EXPECT_EQ(back.GetInfo("N# !"), "1");
}

TEST_F(DataSetStorageTest, SetComesBackSampleForSample)
{
    const char* names[] = {"ForwardScan", "BackwardScan"};
    for (int ch = 0; ch < 2; ++ch) {
        Set().AddChannel(names[ch], -1, 0);
        Set().SetFrameCount(ch, 3);
        // Frame 1 stays without a buffer, so the gap has to survive and the rows of frame 2 must
        // not slide into its place.
        for (int f : {0, 2}) {
            Set().CreateBuffer(ch, f, 64, 32, 0);
            CDataBuffer* buffer = Set().GetBuffer(ch, f);
            // Gives the patterns 0, 2, 3 and 5, a different one for each buffer, so rows that end
            // up in the wrong buffer are noticed.
            WritePattern(*buffer, ch * 3 + f);
            buffer->SetCurLine(static_cast<WORD>(10 + f));
            buffer->SetDimName(0, "X");
            buffer->SetDimUnit(0, "nm");
            // The numbers here and below reach from 3e-09 to 2e+20, with one negative fraction,
            // and are compared exactly after their way through the text.
            buffer->SetDimRange(0, 1234.5);
            buffer->SetDimMin(0, -0.125);
            buffer->SetDimName(1, "Y");
            buffer->SetDimMin(1, 2e+20);
            buffer->SetDimName(2, f == 0 ? "Topography" : "Error");
            // A single byte outside ASCII, which has to pass through the profile text unchanged.
            buffer->SetDimUnit(2, "\xB0");
            buffer->SetDimRange(2, 3e-09);
        }
    }
    Set().SelectGroup("Scan");
    Set().SetInfo("ScanRange", "10");
    Set().SelectGroup("Feedback");
    Set().SetInfo("Gain", "3.5");

    const std::string path = Path("roundtrip.tqd");
    std::string error;
    ASSERT_TRUE(SaveDataFile(Set(), path, error)) << error;

    CDataSet back;
    back.AddChannel("Stale");
    back.SetInfo("Stale", "1");
    // Empties the set before the load, whereas the version 2 round trip above leaves the old
    // content for the load to replace.
    back.Clear();
    ASSERT_TRUE(LoadDataFile(back, path, error)) << error;

    EXPECT_EQ(ChannelNames(back), ChannelNames(Set()));
    EXPECT_EQ(ChannelIds(back), ChannelIds(Set()));
    EXPECT_EQ(Entries(back), Entries(Set()));
    EXPECT_FALSE(back.IsModified());
    for (int ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(back.GetFrameCount(ch), 3);
        EXPECT_EQ(back.GetBuffer(ch, 1), nullptr);
        for (int f : {0, 2}) {
            const CDataBuffer* a = Set().GetBuffer(ch, f);
            const CDataBuffer* b = back.GetBuffer(ch, f);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(Bytes(*b), Bytes(*a)) << ch << ":" << f;
            EXPECT_EQ(b->GetName(), a->GetName());
            EXPECT_EQ(b->GetCurLine(), a->GetCurLine());
            for (WORD dim = 0; dim < 3; ++dim) {
                EXPECT_EQ(b->GetDimName(dim), a->GetDimName(dim));
                EXPECT_EQ(b->GetDimUnit(dim), a->GetDimUnit(dim));
                EXPECT_EQ(b->GetDimRange(dim), a->GetDimRange(dim));
                EXPECT_EQ(b->GetDimMin(dim), a->GetDimMin(dim));
            }
            // Loading fills the buffers without marking them as changed, yet they count as holding
            // data.
            EXPECT_FALSE(b->IsModified());
            EXPECT_TRUE(b->HasData());
        }
    }
}

// A window whose handler runs while the set loads its rows.
class CLoadingProbe : public CWnd
{
public:
    explicit CLoadingProbe(const CDataSet& set) : m_set(set) {}
    int handled = 0;
    BOOL sawLoading = FALSE;

protected:
    // Notes the loading state at the moment the message is handled. Other messages must reach the
    // base class, as creating and destroying the window depend on them.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER) {
            ++handled;
            sawLoading = m_set.IsLoading();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    // Just a reference, so the set has to outlive the probe; the test ensures this by declaring
    // the set first.
    const CDataSet& m_set;
};

TEST_F(DataSetStorageTest, MessagesAreHandledWhileTheRowsLoad)
{
    Set().AddChannel("A");
    Set().CreateBuffer(0, 0, 8, 4, 0);
    const std::string path = Path("pump.tqd");
    std::string error;
    ASSERT_TRUE(SaveDataFile(Set(), path, error)) << error;

    CDataSet back;
    CLoadingProbe probe(back);
    ASSERT_TRUE(probe.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), MainWindow(), 0));
    // A posted message waits in the queue until something fetches it. The test itself runs no
    // message loop, so a handled count of 1 shows that it was fetched during the load.
    probe.PostMessage(WM_USER);
    EXPECT_FALSE(back.IsLoading());
    ASSERT_TRUE(LoadDataFile(back, path, error)) << error;
    EXPECT_EQ(probe.handled, 1);
    EXPECT_TRUE(probe.sawLoading);
    EXPECT_FALSE(back.IsLoading());
    // Destroys the window while its object is still complete, before the probe and then the set go
    // out of scope.
    probe.DestroyWindow();
}
} // namespace
