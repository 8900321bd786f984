/*
 * Checks how CSignal scales between fractions and values, and when it tells its listeners about a
 * change. A recorder attached to a signal logs each notification, so a test can count the events
 * after a group of calls and see which signal sent them. The recorder listens through its own
 * address and must be alive whenever the signal notifies.
 */
#include "control/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Records every notification it hears.
struct SRecorder
{
    // Copies the id and parameter out of the event, so the log does not depend on how long info
    // lives.
    void OnEvent(CEventInfo* info) { events.push_back({info->GetId(), info->GetParam()}); }
    CEventListener Listener() { return CEventListener(this, &SRecorder::OnEvent); }

    struct SEvent
    {
        int id;
        intptr_t param;
    };
    std::vector<SEvent> events;
};

CSignal XAxis()
{
    return CSignal(0, "ScanAxis0", "X-Axis", "um", 50.0, 0.0);
}

TEST(SignalTest, DefaultSignal)
{
    const CSignal signal;
    EXPECT_EQ(signal.GetId(), -1);
    EXPECT_EQ(signal.GetName(), "");
    EXPECT_EQ(signal.GetDisplayName(), "");
    EXPECT_EQ(signal.GetUnit(), "");
    EXPECT_EQ(signal.GetFullScaleValue(), 1.0);
    EXPECT_EQ(signal.GetZeroValue(), 0.0);
}

TEST(SignalTest, ConversionsBetweenFractionAndValue)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The rule behind the table is value = zero + fraction * (fullScale - zero). For the falling
    // scale, 10 + 0.25 * (-10 - 10) = 5. Each row is checked in both directions.
    const struct
    {
        double fullScale, zero;
        double fraction, value;   // FromFraction (fraction) == value and ToFraction (value) == fraction
    } cases[] = {
        {1.0, 0.0, 0.3, 0.3},       // the default signal is the identity
        {1.0, 0.0, -7.0, -7.0},
        {50.0, 0.0, 0.5, 25.0},
        {50.0, 0.0, 0.2, 10.0},
        {50.0, 0.0, 1.5, 75.0},     // not clamped
        {50.0, 0.0, -0.2, -10.0},
        {-10.0, 10.0, 0.25, 5.0},   // falling scale
        {-10.0, 10.0, 1.0, -10.0},
    };
    for (const auto& c : cases) {
        const CSignal signal(1, "n", "d", "u", c.fullScale, c.zero);
        EXPECT_DOUBLE_EQ(signal.FromFraction(c.fraction), c.value) << c.fullScale << " " << c.zero << " " << c.fraction;
        EXPECT_DOUBLE_EQ(signal.ToFraction(c.value), c.fraction) << c.fullScale << " " << c.zero << " " << c.value;
    }

    // F == Z: every fraction gives the zero value; back it divides by zero without a word.
    const CSignal flat(1, "n", "d", "u", 3.0, 3.0);
    for (double f : {-1.0, 0.0, 0.5, 2.0})
        EXPECT_EQ(flat.FromFraction(f), 3.0) << f;
    // The span is 0, so the sign of value - zero decides: (4 - 3) / 0 is +infinity, (2 - 3) / 0 is
    // -infinity and 0 / 0 is NaN. NaN equals nothing, itself included, hence isnan.
    EXPECT_EQ(flat.ToFraction(4.0), kInf);
    EXPECT_EQ(flat.ToFraction(2.0), -kInf);
    EXPECT_TRUE(std::isnan(flat.ToFraction(3.0)));
}

TEST(SignalTest, EverySetterNotifiesOnceAlsoWithTheSameValueButSetIdNever)
{
    CSignal signal = XAxis();
    SRecorder recorder;
    signal.AddListener(recorder.Listener());

    // These are the values XAxis() already set, so a setter that skipped unchanged values would
    // leave the log short of five.
    signal.SetName("ScanAxis0");
    signal.SetDisplayName("X-Axis");
    signal.SetUnit("um");
    signal.SetFullScaleValue(50.0);
    signal.SetZeroValue(0.0);
    ASSERT_EQ(recorder.events.size(), 5u);
    for (const auto& e : recorder.events) {
        EXPECT_EQ(e.id, CSignal::kChanged);
        // The parameter carries the sender's address, which lets one listener tell several signals
        // apart.
        EXPECT_EQ(e.param, reinterpret_cast<intptr_t>(&signal));
    }

    recorder.events.clear();
    signal.SetId(7);
    EXPECT_EQ(signal.GetId(), 7);
    EXPECT_TRUE(recorder.events.empty());

    signal.SetName("A");
    signal.SetDisplayName("B");
    signal.SetUnit("V");
    signal.SetFullScaleValue(2.0);
    signal.SetZeroValue(-2.0);
    EXPECT_EQ(recorder.events.size(), 5u);
    EXPECT_EQ(signal.GetName(), "A");
    EXPECT_EQ(signal.GetDisplayName(), "B");
    EXPECT_EQ(signal.GetUnit(), "V");
    EXPECT_EQ(signal.GetFullScaleValue(), 2.0);
    EXPECT_EQ(signal.GetZeroValue(), -2.0);
}

TEST(SignalTest, AssignCopiesAllButAssignPropertiesKeepsIdAndName)
{
    const CSignal lever(3, "LeverDC", "LeverSig", "um", 8.0, -1.0);
    CSignal feedback(0, "Channel0", "Feedback", "V", 10.0, 0.0);
    SRecorder recorder;
    feedback.AddListener(recorder.Listener());

    // Three fields change but only one event arrives, so the copy must not go through the
    // notifying setters one by one.
    feedback.AssignProperties(lever);
    EXPECT_EQ(feedback.GetId(), 0);
    EXPECT_EQ(feedback.GetName(), "Channel0");
    EXPECT_EQ(feedback.GetDisplayName(), "LeverSig");
    EXPECT_EQ(feedback.GetUnit(), "um");
    EXPECT_EQ(feedback.GetFullScaleValue(), 8.0);
    EXPECT_EQ(feedback.GetZeroValue(), -1.0);
    EXPECT_EQ(recorder.events.size(), 1u);

    feedback = lever;   // the assignment is Assign
    // Assignment replaces id and name too, yet feedback keeps its own listener: the count rises
    // from 1 to 2.
    EXPECT_EQ(feedback.GetId(), 3);
    EXPECT_EQ(feedback.GetName(), "LeverDC");
    EXPECT_EQ(recorder.events.size(), 2u);
}

TEST(SignalTest, CopiesAreListenerFreeAndNobodyHearsADestruction)
{
    SRecorder recorder;
    // Lives on the heap so that it can be deleted while the recorder is still attached and able to
    // log an event.
    auto* original = new CSignal(XAxis());
    original->AddListener(recorder.Listener());

    CSignal copy(*original);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(copy.GetId(), 0);
    EXPECT_EQ(copy.GetDisplayName(), "X-Axis");
    EXPECT_EQ(copy.GetUnit(), "um");
    EXPECT_EQ(copy.GetFullScaleValue(), 50.0);

    copy.SetFullScaleValue(1.0);   // the copy has no listeners
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(original->GetFullScaleValue(), 50.0);

    delete original;
    EXPECT_TRUE(recorder.events.empty());
}
} // namespace
