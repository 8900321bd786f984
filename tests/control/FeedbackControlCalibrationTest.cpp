/*
 * Drives the reference frequency search of the feedback block and checks its states, fired events
 * and found frequencies. The first test calls FindPeak and FindFlank directly on short hand-made
 * lines. The others start the search with Trigger and then play the device's part: job 120 is
 * reported as sent, samples are written into the sweep data, and the job is reported as done. That
 * order matters, because the block evaluates the line when the done notice arrives.
 */
#include "tests/control/FeedbackControlFixture.h"

#include "core/DataBuffer.h"
#include "core/DataSet.h"

#include <cmath>
#include <vector>

class FeedbackControlCalibrationTest : public FeedbackControlFixture
{
protected:
    // A sweep buffer of the given samples over 1000 .. 1000 + (n - 1) * 10 Hz.
    static std::unique_ptr<CDataBuffer> Line(const std::vector<int>& samples)
    {
        // The axis covers n - 1 intervals, so neighbouring points lie 10 Hz apart and index 3
        // reads as 1030 Hz. A single sample gives a range of 0, which is the case that could lead
        // to a division by zero.
        auto buffer = std::make_unique<CDataBuffer>(static_cast<WORD>(samples.size()), 1, 0);
        buffer->SetDimMin(0, 1000.0);
        buffer->SetDimRange(0, (static_cast<double>(samples.size()) - 1) * 10.0);
        if (signed char* line = buffer->GetLine(0)) {
            for (size_t i = 0; i < samples.size(); ++i)
                line[i] = static_cast<signed char>(samples[i]);
        }
        return buffer;
    }

    // Writes the amplitude line of the block's sweep data set.
    void SweepLine(const std::vector<int>& samples)
    {
        // Writes into the block's own buffer, resized to the sample count. A failed assertion here
        // leaves only this helper, not the calling test.
        CDataBuffer* buffer = block->GetSweepData()->GetBuffer(0, 0);
        ASSERT_NE(buffer, nullptr);
        buffer->Resize(static_cast<WORD>(samples.size()), 1, 0);
        signed char* line = buffer->GetLine(0);
        for (size_t i = 0; i < samples.size(); ++i)
            line[i] = static_cast<signed char>(samples[i]);
    }

    // Runs one sweep job of the search as the link would.
    void RunSweep(const std::vector<int>& samples)
    {
        // The samples go in between the two notices: after the sweep has started and before the
        // done notice makes the block read them. Tests that check the state in between make the
        // three calls themselves.
        JobSent(120);
        SweepLine(samples);
        JobDone(120);
    }
};

TEST_F(FeedbackControlCalibrationTest, PeakAndFlankOnShortLines)
{
    struct Case
    {
        std::vector<int> samples;
        double reduce;
        bool upper;
        bool peak;
        int peakIndex;
        bool flank;
        int flankIndex;
        double flankFrequency;
    };
    // The flank search walks from the peak towards the chosen side until a sample is at or below
    // the threshold. In 70, 85, 100, 81, 80, 60 the threshold is 80, so the upper side passes 81
    // and stops at index 4, while the lower side passes 85 and stops at index 0.
    const Case cases[] = {
        // A tie: the first wins.
        {{0, 50, 50, 10}, 20.0, true, true, 1, true, 3, 1030.0},
        // Nothing above -128: no peak.
        {{-128, -128, -128}, 20.0, true, false, 0, false, 0, 0.0},
        // Reduce 0: the flank is the peak.
        {{10, 100, 90}, 0.0, true, true, 1, true, 1, 1010.0},
        // Reduce 20 with peak 100: threshold 80, the first at or below it on either side.
        {{70, 85, 100, 81, 80, 60}, 20.0, true, true, 2, true, 4, 1040.0},
        {{70, 85, 100, 81, 80, 60}, 20.0, false, true, 2, true, 0, 1000.0},
        // No flank below the peak.
        {{90, 95, 100, 10}, 20.0, false, true, 2, false, 0, 0.0},
        // One point: its frequency is the minimum, never a division by 0.
        {{42}, 20.0, true, true, 0, false, 0, 0.0},
        {{42}, 0.0, true, true, 0, true, 0, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples.size() << " points, reduce " << c.reduce << " upper " << c.upper);
        Set(FC::ParamFrqPeakReduce, c.reduce);
        SetBool(FC::ParamFrqPeakUpperSide, c.upper);
        auto buffer = Line(c.samples);
        WORD index = 0;
        double frequency = -1.0;
        double amplitude = -1.0;
        // FindPeak fills index, and FindFlank below takes the same variable as its starting point
        // and overwrites it with the flank. The peak index must therefore be checked between the
        // two calls.
        ASSERT_EQ(block->FindPeak(buffer.get(), 0, &index, &frequency, &amplitude), c.peak ? TRUE : FALSE);
        if (!c.peak)
            continue;
        EXPECT_EQ(index, c.peakIndex);
        EXPECT_TRUE(std::isfinite(frequency));
        EXPECT_EQ(block->FindFlank(buffer.get(), 0, &index, &frequency, &amplitude), c.flank ? TRUE : FALSE);
        if (c.flank) {
            EXPECT_EQ(index, c.flankIndex);
            EXPECT_DOUBLE_EQ(frequency, c.flankFrequency);
        }
    }
    WORD index = 0;
    double frequency = 0.0;
    double amplitude = 0.0;
    EXPECT_FALSE(block->FindPeak(nullptr, 0, &index, &frequency, &amplitude));
    auto buffer = Line({1, 2});
    EXPECT_FALSE(block->FindPeak(buffer.get(), 1, &index, &frequency, &amplitude));
    index = 5;
    EXPECT_FALSE(block->FindFlank(buffer.get(), 0, &index, &frequency, &amplitude));
}

// Follows a whole search from mode 2: switch to mode 3, coarse sweep, fine sweep around the peak,
// new reference frequency, then mode and sweep range put back.
TEST_F(FeedbackControlCalibrationTest, FullSearchInStaticModeSweepsTwiceAndRestores)
{
    ASSERT_EQ(block->GetOperatingMode(), 2);
    Set(FC::ParamFrqPeakReduce, 20.0);
    block->Trigger(7);
    EXPECT_EQ(CalState(), CFrqCalState::PrepareCoarseSweep);
    EXPECT_EQ(block->GetOperatingMode(), 3) << "the sweeps run in dynamic mode";
    // The fake system block logs each id it is asked to set, so a lone 15 proves that the search
    // changed the mode and nothing else there.
    EXPECT_EQ(system->sets, std::vector<int>{15});
    auto queue = link->QueueTexts();
    ASSERT_GE(queue.size(), 2u);
    EXPECT_EQ(queue.back(), "C120:");
    EXPECT_EQ(queue.front(), "W92=-32765");
    // A reference to the live search state, so the later checks see its current values without
    // fetching it again.
    const CFrqCalState& cal = *block->GetFrqCalibration();
    EXPECT_NEAR(cal.curStart, 130000.0, 0.01);
    EXPECT_NEAR(cal.curEnd, 210000.0, 2.0);

    // Coarse: 801 points, peak at index 390 (169000 Hz).
    std::vector<int> coarse(801, -100);
    // 801 points over 80000 Hz are 100 Hz apart, so index 390 is 130000 + 39000 = 169000 Hz.
    coarse[390] = 100;
    Clear();
    JobSent(120);
    EXPECT_EQ(CalState(), CFrqCalState::WaitEndOfCoarseSweep);
    SweepLine(coarse);
    JobDone(120);
    EXPECT_EQ(CalState(), CFrqCalState::PrepareFineSweep);
    EXPECT_NEAR(cal.peakFrequency, 169000.0, 1.0);
    EXPECT_NEAR(cal.curStart, cal.peakFrequency - 1500.0, 1e-9);
    EXPECT_EQ(Dev(FC::DevSweepCount), 301);
    block->GetSweepData()->SelectGroup("Bodeplot");
    EXPECT_GT(block->GetSweepData()->GetInfo("FrqPeak").GetLength(), 0);

    // Fine: peak at 150, flank at 160.
    std::vector<int> fine(301, 0);
    // With a reduction of 20 the threshold is 80: the 90s at 151 to 159 stay above it and index
    // 160 meets it. The test does not set ParamFrqPeakUpperSide and so relies on the upper side
    // being the initial choice; the lower side would stop at index 149, whose sample is 0.
    fine[150] = 100;
    for (int i = 151; i < 160; ++i)
        fine[static_cast<size_t>(i)] = 90;
    fine[160] = 80;
    JobSent(120);
    EXPECT_EQ(CalState(), CFrqCalState::WaitEndOfFineSweep);
    // The axis is read while the fine sweep is running, before SweepLine resizes the buffer and
    // the end of the search restores the range.
    const double fineStart = block->GetSweepData()->GetBuffer(0, 0)->GetDimMin(0);
    const double fineSpan = block->GetSweepData()->GetBuffer(0, 0)->GetDimRange(0);
    SweepLine(fine);
    JobDone(120);
    EXPECT_EQ(CalState(), CFrqCalState::Idle);
    const double flank = fineStart + 160 * fineSpan / 300;
    EXPECT_NEAR(Get(FC::ParamRefFrq), flank, 0.006);
    // Recorded since the Clear before the first job was sent, so both sweeps are included. Events
    // 7 and 8 bracket each sweep, with 11 inside the coarse one and 12 inside the fine one; 15 and
    // 17 close the successful search.
    EXPECT_EQ(events, (std::vector<int>{7, 11, 8, 7, 12, 8, 15, 17}));
    EXPECT_FALSE(block->IsFrqCalibrationPending());
    EXPECT_EQ(block->GetOperatingMode(), 2) << "restored";
    EXPECT_NEAR(Get(FC::ParamSweepStartFrq), 130000.0, 0.01);
    EXPECT_NEAR(Get(FC::ParamSweepEndFrq), 210000.0, 2.0);
}

// Command 8 goes straight to the fine sweep. Since -128 is the lowest sample value, a line full of
// it has no peak: event 16 takes the place of 15, the reference frequency stays exactly as it was
// and the calibration remains pending.
TEST_F(FeedbackControlCalibrationTest, FlatLineGivesPeakNotFoundAndCleanUp)
{
    SetMode(3);
    const double refFrq = Get(FC::ParamRefFrq);
    block->Trigger(8);
    EXPECT_EQ(CalState(), CFrqCalState::PrepareFineSweep);
    Clear();
    RunSweep(std::vector<int>(301, -128));
    EXPECT_EQ(events, (std::vector<int>{7, 12, 8, 16, 17}));
    EXPECT_EQ(Get(FC::ParamRefFrq), refFrq);
    EXPECT_TRUE(block->IsFrqCalibrationPending());
    EXPECT_EQ(CalState(), CFrqCalState::Idle);
}

// An abort before the job goes out is reported at once, but the queued job is still sent. That
// notice brings the search back to Idle while the sweep itself goes on, so a new command 7 is
// refused until the job is done.
TEST_F(FeedbackControlCalibrationTest, AbortWhileTheCoarseJobWaits)
{
    SetMode(3);
    block->Trigger(7);
    Clear();
    block->Trigger(9);
    EXPECT_EQ(events, std::vector<int>{FC::EventCalRefFrqAborted});
    EXPECT_EQ(CalState(), CFrqCalState::Aborted);
    JobSent(120);
    EXPECT_EQ(events, (std::vector<int>{13, 7, 17}));
    EXPECT_EQ(CalState(), CFrqCalState::Idle);
    EXPECT_TRUE(block->IsSweepRunning());
    // A sweep that runs refuses the commands.
    block->Trigger(7);
    EXPECT_EQ(CalState(), CFrqCalState::Idle);
    JobDone(120);
}

// A further sweep job during a wait state means that the awaited data can no longer be relied on.
// The block asks the link to abort and holds abortRequested until the done notice arrives; command
// 9 then takes it from Aborted to Idle.
TEST_F(FeedbackControlCalibrationTest, SecondSweepInAWaitStateAbortsTheRunningOne)
{
    SetMode(3);
    block->Trigger(7);
    JobSent(120);
    ASSERT_EQ(CalState(), CFrqCalState::WaitEndOfCoarseSweep);
    Clear();
    JobSent(120);  // another sweep job goes out
    EXPECT_EQ(CalState(), CFrqCalState::PrepareAbort);
    EXPECT_TRUE(block->GetFrqCalibration()->abortRequested);
    EXPECT_EQ(linkLog.back(), "Abort");
    JobDone(120);
    EXPECT_EQ(CalState(), CFrqCalState::Aborted);
    EXPECT_FALSE(block->GetFrqCalibration()->abortRequested);
    block->Trigger(9);
    EXPECT_EQ(CalState(), CFrqCalState::Idle);
    EXPECT_EQ(events, (std::vector<int>{7, 8, 13, 17}));
}

TEST_F(FeedbackControlCalibrationTest, UnknownStateStepsBackToIdle)
{
    // A broken state number steps back to Idle.
    block->GetFrqCalibration()->state = 42;
    block->Trigger(9);
    EXPECT_EQ(CalState(), CFrqCalState::Idle);
}
