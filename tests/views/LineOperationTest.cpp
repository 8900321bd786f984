// The line operations: the table of names, each operation's result on chosen lines, levelling
// of polynomial lines, clamping, and the binding to a buffer through its resizes and its end.
#include "core/DataBuffer.h"
#include "tests/core/DataEventRecorder.h"
#include "views/LineOpAverage.h"
#include "views/LineOpDerive.h"
#include "views/LineOpParabola.h"
#include "views/LineOpPlane.h"
#include "views/LineOpPolyFit4.h"
#include "views/LineOpRaw.h"
#include "views/LineOperationList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

namespace
{
using Line = std::vector<int>;

// Takes ownership of the object the factory allocates. The list is a temporary, so an operation
// has to work after the list that made it is gone.
std::unique_ptr<CLineOperation> Make(WORD index)
{
    return std::unique_ptr<CLineOperation>(CLineOperationList().Create(index));
}

// A one-line buffer holding the samples.
std::unique_ptr<CDataBuffer> BufferOf(const Line& samples, WORD lines = 1)
{
    auto buffer = std::make_unique<CDataBuffer>(static_cast<WORD>(samples.size()), lines, 0);
    for (WORD l = 0; l < lines; ++l) {
        signed char* row = buffer->GetLine(l);
        // The same samples go into each line, converted to signed char, so values outside
        // -128..127 do not survive as written.
        for (size_t i = 0; i < samples.size(); ++i)
            row[i] = static_cast<signed char>(samples[i]);
    }
    return buffer;
}

// Copies the row as ints. A null row becomes an empty line, which compares unequal to any expected
// line that has points. The row must hold at least n samples.
Line Result(const signed char* row, size_t n)
{
    return row ? Line(row, row + n) : Line();
}

// The operation is declared after the buffer and so is destroyed first, while its source still
// exists. The result is copied out before either goes, because the row Apply returns belongs to
// one of them.
Line ApplyTo(WORD index, const Line& samples)
{
    auto buffer = BufferOf(samples);
    auto operation = Make(index);
    operation->SetSource(buffer.get());
    return Result(operation->Apply(0), samples.size());
}

TEST(LineOperationListTest, NamesIndexesAndTheFactory)
{
    const CLineOperationList list;
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetName(9), CString(""));
    EXPECT_EQ(list.FindIndex("Plane"), 2);
    // Names are matched with their case, and an unknown name gives -1.
    EXPECT_EQ(list.FindIndex("plane"), -1);

    struct Case
    {
        WORD index;
        const char* name;
        const std::type_info& type;
    };
    // Indexes 6 and 9 lie past the six entries: the factory still returns an object there, a raw
    // operation with an empty name, rather than null.
    const Case cases[] = {
        {0, "Raw", typeid(CLineOpRaw)},           {1, "Average", typeid(CLineOpAverage)},
        {2, "Plane", typeid(CLineOpPlane)},       {3, "Derive", typeid(CLineOpDerive)},
        {4, "Parabola", typeid(CLineOpParabola)}, {5, "PolyFit4", typeid(CLineOpPolyFit4)},
        {6, "", typeid(CLineOpRaw)},              {9, "", typeid(CLineOpRaw)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto operation = Make(c.index);
        ASSERT_NE(operation, nullptr);
        // typeid applied to a reference to a polymorphic object gives the class actually made;
        // applied to the pointer it would give only the pointer's static type.
        const CLineOperation& made = *operation;
        EXPECT_EQ(typeid(made), c.type);
        EXPECT_EQ(operation->GetName(), CString(c.name));
        EXPECT_EQ(operation->GetSource(), nullptr);
        // The rows past the table have no name that could lead back to their index.
        if (c.index < list.GetCount()) {
            EXPECT_EQ(list.FindIndex(c.name), c.index);
        }
    }
}

TEST(LineOperationTest, ChosenLinesGiveTheirResults)
{
    using L = CLineOperationList;
    // The samples -128, -127 and 127 count as saturated: the levelling operations pass them
    // through unchanged, so this line has to come back as it went in.
    const Line saturated = {-128, 127, -127, 127, -128, -127, 127, -128};
    struct Case
    {
        const char* what;
        WORD index;
        Line in;
        Line out;
    };
    // Average, first case: 157 / 4 truncates to 39, so 10 becomes -29, while 127 enters the mean
    // but stays 127. Clamped high: the mean is -234 / 4, truncated to -58, and 126 + 58 = 184
    // becomes 127. The clamped plane is symmetric, so its fit is flat at -600 / 7, about -85.7,
    // and 120 ends at 127. Derive gives the next sample minus this one modulo 256, so -100 - 100 =
    // -200 becomes 56, and the last point repeats the difference before it. Lines too short for a
    // fit give zeros, even the plane of 30, -40, 50.
    const Case cases[] = {
        {"mean truncated toward zero", L::kAverage, {10, 20, 127, 0}, {-29, -19, 127, -39}},
        {"negative mean truncated toward zero", L::kAverage, {-10, -20, -127, 0}, {29, 19, -127, 39}},
        {"average of one point", L::kAverage, {5}, {0}},
        {"average clamped high", L::kAverage, {126, -120, -120, -120}, {127, -62, -62, -62}},
        {"average clamped low", L::kAverage, {-126, 120, 120, 120}, {-128, 62, 62, 62}},
        {"plane clamped, saturated ones counted", L::kPlane, {-120, -120, -120, 120, -120, -120, -120},
         {-35, -35, -35, 127, -35, -35, -35}},
        {"differences wrap", L::kDerive, {0, 100, -100, 5}, {100, 56, 105, 105}},
        {"difference of one point", L::kDerive, {42}, {0}},
        {"differences of saturated samples", L::kDerive, {127, -128, 127}, {1, -1, -1}},
        {"plane of zeros", L::kPlane, Line(8, 0), Line(8, 0)},
        {"parabola of zeros", L::kParabola, Line(8, 0), Line(8, 0)},
        {"polyfit of zeros", L::kPolyFit4, Line(8, 0), Line(8, 0)},
        {"raw of saturated", L::kRaw, saturated, saturated},
        {"average of saturated", L::kAverage, saturated, saturated},
        {"plane of saturated", L::kPlane, saturated, saturated},
        {"parabola of saturated", L::kParabola, saturated, saturated},
        {"polyfit of saturated", L::kPolyFit4, saturated, saturated},
        {"plane of two points", L::kPlane, {30, -40}, {0, 0}},
        {"parabola of two points", L::kParabola, {30, -40}, {0, 0}},
        {"polyfit of two points", L::kPolyFit4, {30, -40}, {0, 0}},
        {"plane of three points", L::kPlane, {30, -40, 50}, {0, 0, 0}},
        // Singular on four points: zeros rather than a useless fit.
        {"polyfit of four points", L::kPolyFit4, {10, 20, 30, 40}, {0, 0, 0, 0}},
        {"plane of four points", L::kPlane, {10, 20, 30, 40}, {0, 0, 0, 0}},
        {"parabola of four points on a parabola", L::kParabola, {0, 1, 4, 9}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ApplyTo(c.index, c.in), c.out);
    }
}

// 16 points of a polynomial within the sample range, rounded to samples.
Line Sampled(double (*p)(double))
{
    Line line;
    // Rounding to the nearest integer puts each sample at most half a unit off the polynomial,
    // which is why the levelled line is allowed a remainder of 1.
    for (int x = 0; x < 16; ++x)
        line.push_back(static_cast<int>(std::lround(p(x))));
    return line;
}

TEST(LineOperationTest, FitsOfEnoughDegreeLevelPolynomialsToZeros)
{
    using L = CLineOperationList;
    struct Case
    {
        const char* what;
        double (*p)(double);
        // The operations whose degree is at least that of the polynomial, so that their fit can
        // follow it.
        std::vector<WORD> levelling;
    };
    // Over x = 0..15 the three curves stay between -90 and 50, clear of the saturated values that
    // would be passed through unlevelled.
    const Case cases[] = {
        {"ramp", [](double x) { return 7.3 * x - 60.0; }, {L::kPlane, L::kParabola, L::kPolyFit4}},
        {"parabola", [](double x) { return 1.7 * (x - 6.2) * (x - 6.2) - 90.0; }, {L::kParabola, L::kPolyFit4}},
        {"quartic", [](double x) { return 0.012 * (x - 2) * (x - 7) * (x - 11) * (x - 15) + 10.0; }, {L::kPolyFit4}},
    };
    for (const Case& c : cases) {
        const Line in = Sampled(c.p);
        for (WORD index : c.levelling) {
            SCOPED_TRACE(::testing::Message() << c.what << " by " << L().GetName(index).GetString());
            const Line out = ApplyTo(index, in);
            // A null result arrives here as an empty line, and the loop below would then pass
            // without checking a point.
            ASSERT_EQ(out.size(), in.size());
            for (int r : out)
                EXPECT_LE(std::abs(r), 1);
        }
    }
    // A line the fit cannot follow keeps a residual: the levelling is the fit's, not a blank.
    const Line quartic = Sampled(cases[2].p);
    int left = 0;
    for (int r : ApplyTo(L::kPlane, quartic))
        left = std::max(left, std::abs(r));
    EXPECT_GT(left, 5);
}

TEST(LineOperationTest, MissingLinesAndBuffersGiveNull)
{
    // Two lines make 0 and 1 valid and 2 the first index past the end.
    auto buffer = BufferOf({1, 2, 3, 4, 5, 6}, 2);
    for (WORD index = 0; index < CLineOperationList().GetCount(); ++index) {
        SCOPED_TRACE(index);
        auto operation = Make(index);
        // No source has been set yet.
        EXPECT_EQ(operation->Apply(0), nullptr);
        operation->SetSource(buffer.get());
        ASSERT_NE(operation->Apply(1), nullptr);
        // Not the previous result, which belongs to another line.
        EXPECT_EQ(operation->Apply(2), nullptr);
        operation->SetSource(nullptr);
        EXPECT_EQ(operation->Apply(0), nullptr);
    }
}

TEST(LineOperationTest, TheBindingFollowsTheBufferAndEndsWithEither)
{
    for (WORD index = 0; index < CLineOperationList().GetCount(); ++index) {
        SCOPED_TRACE(index);
        // A destroyed buffer leaves the operation unbound; "Raw", which does not listen, is
        // unbound by its owner.
        auto buffer = BufferOf({1, 2, 3, 4, 5, 6});
        auto operation = Make(index);
        operation->SetSource(buffer.get());
        if (index == CLineOperationList::kRaw) {
            EXPECT_EQ(buffer->GetListenerCount(), 0);
            operation->SetSource(nullptr);
        }
        // The operation still points at this buffer unless it is the raw one. It has to drop the
        // pointer when the buffer announces its end, or the two calls below would reach freed
        // memory.
        buffer.reset();
        EXPECT_EQ(operation->GetSource(), nullptr);
        EXPECT_EQ(operation->Apply(0), nullptr);

        // Rebinding and deleting the operation first leave no listener behind.
        auto first = BufferOf({1, 2, 3, 4, 5, 6});
        auto second = BufferOf({1, 2, 3, 4, 5, 6});
        operation->SetSource(first.get());
        // Moving to another buffer must take the listener off the first one, which would otherwise
        // keep notifying an operation that no longer uses it.
        operation->SetSource(second.get());
        EXPECT_EQ(first->GetListenerCount(), 0);
        // The operation goes before the second buffer, so its destructor has to unregister; a
        // listener left there would be called on a deleted object.
        operation.reset();
        EXPECT_EQ(second->GetListenerCount(), 0);
    }
}

TEST(LineOperationTest, AResizeToMorePointsGivesAFullLineEvenToAnEarlierListener)
{
    for (WORD index = 0; index < CLineOperationList().GetCount(); ++index) {
        SCOPED_TRACE(index);
        auto buffer = BufferOf({1, 2, 3, 4, 5, 6});
        auto operation = Make(index);
        // Heard before the operation's own listener renews its line.
        CDataEventRecorder early(*buffer);
        Line seen;
        // Calls Apply in the middle of the notification, when the buffer already has its new size
        // but the operation may not have heard of it yet.
        early.action = [&](CEventInfo* info) {
            if (info->GetId() == CDataBuffer::kSizeChanged)
                seen = Result(operation->Apply(0), buffer->GetPoints());
        };
        operation->SetSource(buffer.get());
        // Produces a six-point result before the resize, so that a stale line of the old length
        // exists to be caught.
        operation->Apply(0);
        buffer->Resize(300, 2, 0);
        // Reading 300 samples from a line still sized for six would run past its end. The raw
        // operation passes the samples through, so its zeros also show that the old 1 to 6 are
        // gone from the buffer.
        EXPECT_EQ(seen, Line(300, 0));
        EXPECT_EQ(Result(operation->Apply(1), 300), Line(300, 0));
    }
}
} // namespace
