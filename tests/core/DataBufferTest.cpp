/*
 * Checks the value pair CByteRange and the sample buffer CDataBuffer, from construction through
 * changes, copies and reused rows to an allocation that fails. Two tables pair an action or a
 * starting state with the expected notifications, flags and samples; their tests bring a buffer to
 * a known state, attach a CDataEventRecorder last so that setup leaves no ids in it, and then act.
 * Freed rows go into a cache reached through static functions and shared between buffers, so the
 * tests that measure it empty it first and again at the end.
 */
#include "core/ByteRange.h"
#include "core/DataBuffer.h"

#include "tests/core/DataEventRecorder.h"
#include "tests/core/FailingArrayNew.h"
#include "tests/core/DataTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Ids = std::vector<int>;

// Sample (line, point) of the test pattern: distinct across a few lines, negatives included.
// ---- CByteRange ------------------------------------------------------------------------------

TEST(ByteRangeTest, SortsItsValuesAndComparesBoth)
{
    struct SCase
    {
        signed char a, b, min, max;
    };
    // A pair in falling order, an equal pair, and the two ends of signed char, where a comparison
    // done on unsigned bytes would put -128 above 127.
    for (const SCase& c : {SCase{5, -3, -3, 5}, SCase{4, 4, 4, 4}, SCase{-128, 127, -128, 127}}) {
        const CByteRange range(c.a, c.b);
        EXPECT_EQ(range.GetMin(), c.min) << int(c.a) << "," << int(c.b);
        EXPECT_EQ(range.GetMax(), c.max) << int(c.a) << "," << int(c.b);
    }

    CByteRange range(5, -3);
    EXPECT_FALSE(range != CByteRange(-3, 5));
    range.MinRef() = 9;     // no re-sorting afterwards
    EXPECT_EQ(range.GetMin(), 9);
    EXPECT_EQ(range.GetMax(), 5);
    // The range now holds 9 and 5 as written, while the constructor sorts the other one to the
    // same 5 and 9 in rising order, so they differ.
    EXPECT_TRUE(range != CByteRange(5, 9));
    range.MaxRef() = 10;
    EXPECT_TRUE(range != CByteRange(9, 5));
}

// ---- Construction ----------------------------------------------------------------------------

TEST(DataBufferTest, NewBufferIsFilledUnmodifiedAndWithoutData)
{
    CDataBuffer buffer(4, 3, 7);
    EXPECT_EQ(buffer.GetPoints(), 4);
    EXPECT_EQ(buffer.GetLines(), 3);
    EXPECT_EQ(buffer.GetCurLine(), 0);
    EXPECT_EQ(Samples(buffer), std::vector<signed char>(12, 7));
    EXPECT_FALSE(buffer.IsModified());
    // The fill value given to the constructor does not count as data, even though all 12 samples
    // (4 points by 3 lines) hold 7.
    EXPECT_FALSE(buffer.HasData());
    EXPECT_EQ(buffer.GetName(), "");
    ASSERT_EQ(buffer.GetDimCount(), 3);
    for (WORD dim = 0; dim < 3; ++dim) {
        EXPECT_EQ(buffer.GetDimName(dim), "");
        EXPECT_EQ(buffer.GetDimUnit(dim), "");
        EXPECT_EQ(buffer.GetDimMin(dim), 0.0);
        EXPECT_EQ(buffer.GetDimRange(dim), 1.0);
    }
    // Lines run from 0 to 2, so 3 is the first index past the end and gives null instead of an
    // address.
    EXPECT_EQ(buffer.GetLine(3), nullptr);
    EXPECT_NE(buffer.GetLine(2), nullptr);
}

TEST(DataBufferTest, ZeroPointBufferHasNoRowsUntilResized)
{
    // The line count stays 5 although there are no samples. GetLine must give null for the five
    // declared lines as well as for index 5 behind them, so callers cannot rely on GetLines alone.
    CDataBuffer buffer(0, 5, 1);
    CDataEventRecorder events(buffer);
    EXPECT_EQ(buffer.GetLines(), 5);
    for (WORD l = 0; l < 6; ++l)
        EXPECT_EQ(buffer.GetLine(l), nullptr) << l;
    const signed char row[1] = {3};
    buffer.SetLine(0, row);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_FALSE(buffer.IsModified());

    // Only the number of points changes here, and that is enough to allocate the rows: 2 by 5
    // gives 10 samples of the new fill.
    buffer.Resize(2, 5, 9);
    EXPECT_EQ(events.ids, Ids{CDataBuffer::kSizeChanged});
    ASSERT_NE(buffer.GetLine(4), nullptr);
    EXPECT_EQ(Samples(buffer), std::vector<signed char>(10, 9));
}

// ---- Changes and their notifications ----------------------------------------------------------

struct SChangeCase
{
    const char* name;
    std::function<void(CDataBuffer&)> change;
    // The ids in the order they are sent; an empty list demands that the change stays silent.
    Ids events;
    bool modified;     // afterwards; the buffer starts unmodified
    bool hasData;      // afterwards; the buffer starts holding data
    bool samplesKept;
    WORD curLine;      // afterwards; the buffer starts at line 2
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SChangeCase& c, std::ostream* os) { *os << c.name; }

const signed char kRow[4] = {-128, -1, 0, 127};

const SChangeCase kChangeCases[] = {
    {"ResizeToSameSizeDoesNothing", [](CDataBuffer& b) { b.Resize(4, 3, 9); }, {}, false, true, true, 2},
    {"ResizeRefillsAndStartsOver", [](CDataBuffer& b) { b.Resize(5, 3, 9); }, {1006}, true, false, false, 0},
    {"SetLinePastTheEndDoesNothing", [](CDataBuffer& b) { b.SetLine(3, kRow); }, {}, false, true, true, 2},
    {"SetLineWritesTheRow", [](CDataBuffer& b) { b.SetLine(1, kRow); }, {1008}, true, true, false, 1},
    {"SetCurLineTakesAnyLine", [](CDataBuffer& b) { b.SetCurLine(500); }, {1008}, true, true, true, 500},
    {"SetDataChanged", [](CDataBuffer& b) { b.SetDataChanged(); }, {1007}, true, true, true, 2},
    {"FillLeavesNoData", [](CDataBuffer& b) { b.Fill(0x80); }, {1007}, true, false, false, 2},
    {"SetName", [](CDataBuffer& b) { b.SetName("Z"); }, {1001}, true, true, true, 2},
    {"SetSameName", [](CDataBuffer& b) { b.SetName("Old"); }, {}, false, true, true, 2},
    {"SetDimName", [](CDataBuffer& b) { b.SetDimName(2, "Height"); }, {1002}, true, true, true, 2},
    {"SetDimNameOfMissingDim", [](CDataBuffer& b) { b.SetDimName(3, "W"); }, {}, false, true, true, 2},
    {"SetDimUnit", [](CDataBuffer& b) { b.SetDimUnit(0, "nm"); }, {1003}, true, true, true, 2},
    {"SetDimUnitUnchanged", [](CDataBuffer& b) { b.SetDimUnit(0, ""); }, {}, false, true, true, 2},
    {"SetDimMin", [](CDataBuffer& b) { b.SetDimMin(1, 2.5); }, {1004}, true, true, true, 2},
    {"SetDimMinUnchanged", [](CDataBuffer& b) { b.SetDimMin(0, 0.0); }, {}, false, true, true, 2},
    {"SetDimRange", [](CDataBuffer& b) { b.SetDimRange(0, 0.5); }, {1005}, true, true, true, 2},
    {"SetDimRangeOfMissingDim", [](CDataBuffer& b) { b.SetDimRange(7, 0.5); }, {}, false, true, true, 2},
};

class DataBufferChangeTest : public testing::TestWithParam<SChangeCase>
{
};

TEST_P(DataBufferChangeTest, NotifiesAndSetsFlags)
{
    const SChangeCase& c = GetParam();
    CDataBuffer buffer(4, 3, 0);
    FillPattern(buffer);
    buffer.SetName("Old");
    buffer.SetCurLine(2);
    // Comes after the other setup calls because naming the buffer and choosing a line set the
    // modified flag themselves.
    buffer.SetModified(FALSE);
    const std::vector<signed char> before = Samples(buffer);

    CDataEventRecorder events(buffer);
    c.change(buffer);
    EXPECT_EQ(events.ids, c.events);
    // Comparing with FALSE turns the BOOL into a bool, so any nonzero value counts as true.
    EXPECT_EQ(buffer.IsModified() != FALSE, c.modified);
    EXPECT_EQ(buffer.HasData() != FALSE, c.hasData);
    EXPECT_EQ(Samples(buffer) == before, c.samplesKept);
    EXPECT_EQ(buffer.GetCurLine(), c.curLine);
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Changes, DataBufferChangeTest, testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataBufferTest, WrittenValuesAreWhatTheGettersGive)
{
    CDataBuffer buffer(4, 3, 0);
    buffer.SetLine(1, kRow);
    EXPECT_EQ(std::vector<signed char>(buffer.GetLine(1), buffer.GetLine(1) + 4),
              std::vector<signed char>(kRow, kRow + 4));
    // The byte 0x80 reads back as -128, since samples are signed.
    buffer.Fill(0x80);
    EXPECT_EQ(Samples(buffer), std::vector<signed char>(12, -128));
    EXPECT_FALSE(buffer.HasData());
    // Choosing a line is enough to make HasData true again, although the samples still hold the
    // fill.
    buffer.SetCurLine(0);
    EXPECT_TRUE(buffer.HasData());

    buffer.SetDimName(1, "Y");
    buffer.SetDimUnit(1, "nm");
    buffer.SetDimMin(1, -2.5);
    buffer.SetDimRange(1, 7.0);
    EXPECT_EQ(buffer.GetDimName(1), "Y");
    EXPECT_EQ(buffer.GetDimUnit(1), "nm");
    EXPECT_EQ(buffer.GetDimMin(1), -2.5);
    EXPECT_EQ(buffer.GetDimRange(1), 7.0);
    // Dimensions are 0 to 2. Asking for 3 gives the same defaults as a new buffer: empty texts,
    // minimum 0 and range 1.
    EXPECT_EQ(buffer.GetDimName(3), "");
    EXPECT_EQ(buffer.GetDimUnit(3), "");
    EXPECT_EQ(buffer.GetDimMin(3), 0.0);
    EXPECT_EQ(buffer.GetDimRange(3), 1.0);

    // SetModified returns the state it replaces: true after the changes above, then false because
    // the first call cleared it.
    EXPECT_TRUE(buffer.SetModified(FALSE));
    EXPECT_FALSE(buffer.SetModified(TRUE));
}

// ---- CopyFrom -----------------------------------------------------------------------------

struct SCopyCase
{
    const char* name;
    // The target's size before the copy. The source is 5 by 3 in each case, so 5 and 3 here mean
    // that no resize is needed.
    WORD targetPoints, targetLines;
    bool sourceHasData;
    BOOL withData;
    const char* targetName;
    Ids events;
    bool samplesFromSource;   // else: see zeroFilled
    bool zeroFilled;          // else: the target's own samples kept
    bool hasData;
};

void PrintTo(const SCopyCase& c, std::ostream* os) { *os << c.name; }

// The labels are announced first (1002 to 1005), then the name (1001) and the size (1006) if they
// differ, then 1008 once for each of the 3 copied lines. A source without data, or withData FALSE,
// sends no 1008: the samples become zero if the size changes and otherwise stay as they were.
const SCopyCase kCopyCases[] = {
    {"DataIntoOtherSize", 2, 2, true, TRUE, "Other", {1002, 1003, 1004, 1005, 1001, 1006, 1008, 1008, 1008}, true,
     false, true},
    {"DataIntoSameSizeAndName", 5, 3, true, TRUE, "Source", {1002, 1003, 1004, 1005, 1008, 1008, 1008}, true, false,
     true},
    {"FillOnlyIntoOtherSize", 2, 2, false, TRUE, "Source", {1002, 1003, 1004, 1005, 1006}, false, true, false},
    {"FillOnlyIntoSameSize", 5, 3, false, TRUE, "Source", {1002, 1003, 1004, 1005}, false, false, false},
    {"WithoutDataIntoOtherSize", 2, 2, true, FALSE, "Source", {1002, 1003, 1004, 1005, 1006}, false, true, false},
};

class DataBufferCopyTest : public testing::TestWithParam<SCopyCase>
{
};

TEST_P(DataBufferCopyTest, TakesLabelsSizeAndData)
{
    const SCopyCase& c = GetParam();
    CDataBuffer source(5, 3, 0);
    source.SetName("Source");
    FillPattern(source, 1);
    if (c.sourceHasData)
        source.SetDataChanged();
    source.SetDimName(0, "X");
    source.SetDimUnit(1, "nm");
    source.SetDimMin(2, -4.0);
    source.SetDimRange(2, 8.0);

    CDataBuffer target(c.targetPoints, c.targetLines, 0);
    target.SetName(c.targetName);
    // The second argument differs from the source's, so that copied samples can be told from
    // samples the target kept.
    FillPattern(target, 2);
    // Choosing a line also makes the target count as holding data. The cases that expect hasData
    // false therefore show that the copy takes that state away, even where it leaves the samples
    // alone.
    target.SetCurLine(1);
    target.SetModified(FALSE);
    const std::vector<signed char> targetBefore = Samples(target);

    CDataEventRecorder events(target);
    target.CopyFrom(&source, c.withData);

    EXPECT_EQ(events.ids, c.events);
    EXPECT_EQ(target.GetPoints(), 5);
    EXPECT_EQ(target.GetLines(), 3);
    EXPECT_EQ(target.GetName(), "Source");
    EXPECT_EQ(target.GetDimName(0), "X");
    EXPECT_EQ(target.GetDimUnit(1), "nm");
    EXPECT_EQ(target.GetDimMin(2), -4.0);
    EXPECT_EQ(target.GetDimRange(2), 8.0);
    if (c.samplesFromSource) {
        EXPECT_EQ(Samples(target), Samples(source));
        // The rows are written one after another, which leaves the current line at the last of the
        // three.
        EXPECT_EQ(target.GetCurLine(), 2);
    }
    else if (c.zeroFilled) {
        EXPECT_EQ(Samples(target), std::vector<signed char>(15, 0));
    }
    else {
        EXPECT_EQ(Samples(target), targetBefore);
    }
    EXPECT_EQ(target.HasData() != FALSE, c.hasData);
    EXPECT_TRUE(target.IsModified());
}

INSTANTIATE_TEST_SUITE_P(Copies, DataBufferCopyTest, testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataBufferTest, CopyFromNullOnlyMarksModifiedAndFromItselfKeepsEverything)
{
    CDataBuffer buffer(4, 3, 0);
    FillPattern(buffer);
    buffer.SetName("Self");
    buffer.SetDimRange(0, 3.0);
    buffer.SetDataChanged();
    buffer.SetModified(FALSE);
    const std::vector<signed char> before = Samples(buffer);

    CDataEventRecorder events(buffer);
    // Without a source nothing is copied or announced, but the modified flag is set all the same.
    buffer.CopyFrom(nullptr, TRUE);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_TRUE(buffer.IsModified());

    buffer.CopyFrom(&buffer, TRUE);
    // The four label ids are sent even though no label differs, while the equal name and size stay
    // silent.
    EXPECT_EQ(events.ids, (Ids{1002, 1003, 1004, 1005, 1008, 1008, 1008}));
    EXPECT_EQ(Samples(buffer), before);
    EXPECT_EQ(buffer.GetName(), "Self");
    EXPECT_EQ(buffer.GetDimRange(0), 3.0);
}

// ---- Reused rows -------------------------------------------------------------------------------

std::vector<const signed char*> RowAddresses(const CDataBuffer& buffer)
{
    // The addresses are kept for comparison after the buffer is gone; they must not be read
    // through then.
    std::vector<const signed char*> rows;
    for (WORD line = 0; line < buffer.GetLines(); ++line)
        rows.push_back(buffer.GetLine(line));
    return rows;
}

// Rows given up by one buffer come back to the next of that row size; they hold the fill asked
// for, whichever way the buffer got them.
TEST(DataBufferTest, RecycledRowsComeBackFilledAsAsked)
{
    // The first way leaves all 40 rows to the destructor; the second gives them up in a resize, so
    // that the destructor has just two short rows left.
    const std::function<void(CDataBuffer&)> resizes[] = {
        [](CDataBuffer&) {},
        [](CDataBuffer& b) { b.Resize(2, 2, 9); },
    };
    for (const BYTE fill : {BYTE(0), BYTE(0x80), BYTE(0x7F)}) {
        for (size_t way = 0; way < std::size(resizes); ++way) {
            SCOPED_TRACE(testing::Message() << "fill " << int(fill) << ", way " << way);
            CDataBuffer::FreeCachedRows();
            std::vector<const signed char*> freed;
            {
                CDataBuffer used(300, 40, 0x55);
                FillPattern(used, 7);
                freed = RowAddresses(used);
                resizes[way](used);
            }
            CDataBuffer buffer(300, 40, fill);
            EXPECT_EQ(Samples(buffer), std::vector<signed char>(300 * 40, static_cast<signed char>(fill)));
            if (CDataBuffer::kRowCacheEnabled) {
                // The new buffer takes the same rows in the same order and leaves the cache empty,
                // so the 2-point rows of the second way must not be counted there either.
                EXPECT_EQ(RowAddresses(buffer), freed);
                EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), 0u);
            }
            buffer.Resize(300, 20, fill);
            // Growing back from 20 to 40 lines needs more rows, and all of them must show the new
            // fill. For 0x7F the sum is 0x80, which is -128 as a sample.
            buffer.Resize(300, 40, static_cast<BYTE>(fill + 1));
            EXPECT_EQ(Samples(buffer), std::vector<signed char>(300 * 40, static_cast<signed char>(fill + 1)));
        }
    }
    CDataBuffer::FreeCachedRows();
}

TEST(DataBufferTest, RecycledRowsKeepTheirSize)
{
    if (!CDataBuffer::kRowCacheEnabled)
        GTEST_SKIP() << "freed rows are not kept in this build";
    CDataBuffer::FreeCachedRows();
    std::vector<const signed char*> freed;
    {
        CDataBuffer used(1000, 8, 0);
        freed = RowAddresses(used);
    }
    EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), 8000u);

    // Other row sizes, larger and smaller, get rows of their own.
    for (const WORD points : {WORD(1024), WORD(999)}) {
        SCOPED_TRACE(points);
        CDataBuffer other(points, 8, 0);
        const size_t before = CDataBuffer::GetCachedRowBytes();
        // The cache still owns the freed rows, so the allocator cannot hand out the same addresses
        // by chance.
        for (const signed char* row : RowAddresses(other))
            EXPECT_EQ(std::count(freed.begin(), freed.end(), row), 0);
        other.Resize(1000, 4, 0);
        // Four cached rows of 1000 bytes go out and eight rows of the other size come in. In the
        // first pass that is 8000 - 4000 + 8192 = 12192.
        EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), before - 4000 + points * 8u);
        for (const signed char* row : RowAddresses(other))
            EXPECT_EQ(std::count(freed.begin(), freed.end(), row), 1);
        other.Resize(points, 8, 0);
        EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), before);
    }
    CDataBuffer::FreeCachedRows();
    EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), 0u);
}

TEST(DataBufferTest, RowCacheHoldsNoMoreThanItsCap)
{
    CDataBuffer::FreeCachedRows();
    const size_t cap = CDataBuffer::kRowCacheBytes;
    {
        // 16 MiB each: five exceed the cap.
        std::vector<std::unique_ptr<CDataBuffer>> buffers;
        // The buffers live side by side, so none can reuse the rows of another, and 80 MiB is
        // released together when the vector goes.
        for (int i = 0; i < 5; ++i)
            buffers.push_back(std::make_unique<CDataBuffer>(16384, 1024, 0));
    }
    EXPECT_LE(CDataBuffer::GetCachedRowBytes(), cap);
    if (CDataBuffer::kRowCacheEnabled) {
        EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), cap);
    }

    // The newest row size makes room for itself.
    std::vector<const signed char*> freed;
    {
        // These 8 MiB arrive at a cache already filled to the cap, so older rows of the other size
        // have to leave for them.
        CDataBuffer other(8192, 1024, 0);
        freed = RowAddresses(other);
    }
    EXPECT_LE(CDataBuffer::GetCachedRowBytes(), cap);
    CDataBuffer again(8192, 1024, 1);
    if (CDataBuffer::kRowCacheEnabled) {
        EXPECT_EQ(RowAddresses(again), freed);
        EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), cap - 8u * 1024 * 1024);
    }
    EXPECT_EQ(again.GetLine(1023)[8191], 1);
    CDataBuffer::FreeCachedRows();
    EXPECT_EQ(CDataBuffer::GetCachedRowBytes(), 0u);
}

// ---- Allocation failure -----------------------------------------------------------------------

TEST(DataBufferTest, FailedResizeLeavesTheBufferAsItWas)
{
    CDataBuffer buffer(4, 3, 0);
    FillPattern(buffer);
    buffer.SetCurLine(2);
    buffer.SetModified(FALSE);
    const std::vector<signed char> before = Samples(buffer);
    // An unchanged address shows that the row itself was kept, not replaced by one with equal
    // samples.
    const signed char* row0 = buffer.GetLine(0);

    CDataEventRecorder events(buffer);
    {
        // Two rows come, the third does not: the two are given back (the leak check sees it).
        CFailingArrayNew failing(2, 1000);
        EXPECT_THROW(buffer.Resize(1000, 3, 5), std::bad_alloc);
        // One refusal means that the resize gave up at the first row it could not get.
        EXPECT_EQ(failing.GetRefused(), 1);
    }
    EXPECT_TRUE(events.ids.empty());
    EXPECT_EQ(buffer.GetPoints(), 4);
    EXPECT_EQ(buffer.GetLines(), 3);
    EXPECT_EQ(buffer.GetLine(0), row0);
    EXPECT_EQ(Samples(buffer), before);
    EXPECT_EQ(buffer.GetCurLine(), 2);
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_TRUE(buffer.HasData());
}
} // namespace
