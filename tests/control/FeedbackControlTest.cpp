/*
 * Drives the feedback block over a link that the test controls and checks its encodings, job
 * queue, regulation, sensor and phase calibration, saved parameters and shutdown. A test sets a
 * mode or parameter or triggers a command; the block answers with queued jobs, notices and events,
 * which the fixture records. JobSent, JobDone, ValueReply and Deliver then play the part of the
 * electronics and move the block to its next step. Clear stands directly before the step under
 * test, so that what is recorded comes from that step alone. Tests that call DestroyEngine must
 * not use the block afterwards.
 */
#include "tests/control/FeedbackControlFixture.h"

#include "core/DataSet.h"
#include "core/ProfileSection.h"
#include "tests/control/FakeFxBlock.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
bool Contains(const std::vector<int>& list, int id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}
} // namespace

class FeedbackControlTest : public FeedbackControlFixture
{
};

// ---------------------------------------------------------------------------------------------
// Encodings

TEST_F(FeedbackControlTest, EncodesParametersIntoDeviceValuesAndRealisesThemBack)
{
    // A row holds the value asked for, the device word it must give and the value read back, which
    // is recomputed from that word and so differs slightly from the request.
    struct Case
    {
        long mode;
        int id;
        double value;
        int device;
        int word;
        double realised;
    };
    // A frequency word is f * 2^30 / 6000000, rounded: 170000 Hz gives 30422685. A phase word is p
    // * 4095 / 360: 90 degrees give 1023.75, so 1024, which reads back as 90.022. The gain of 20
    // and the feedback mode of 5 are limited to 16 and 2.
    const Case cases[] = {
        {3, FC::ParamRefFrq, 170000.0, FC::DevRefFrq, 30422685, 169999.9999254942},
        {3, FC::ParamSweepStartFrq, 130000.0, FC::DevSweepStart, 23264406, 129999.99895691872},
        {3, FC::ParamSweepStepFrq, 1.0, FC::DevSweepStep, 14331, 80.08070290088654},
        {3, FC::ParamRefPhase, 90.0, FC::DevRefPhase, 1024, 90.02197802197803},
        {3, FC::ParamIGain, 20.0, FC::DevIGain, 16, 16.0},
        {3, FC::ParamFeedbackMode, 5.0, FC::DevZero, 1, 2.0},
        {2, FC::ParamRefFrq, 150000.0, FC::DevRefFrq, 26843546, 150000.00223517418},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The mode comes before Clear because a mode change itself sends notices, which would hide
        // whether the parameter sent its own.
        SetMode(c.mode);
        Clear();
        if (c.id == FC::ParamIGain || c.id == FC::ParamFeedbackMode)
            SetLong(c.id, static_cast<long>(c.value));
        else
            Set(c.id, c.value);
        EXPECT_EQ(Dev(c.device), c.word);
        EXPECT_DOUBLE_EQ(Get(c.id), c.realised);
        EXPECT_TRUE(Contains(notices, c.id));
        if (c.id == FC::ParamFeedbackMode) {
            EXPECT_EQ(Dev(FC::DevHold), 1);
        }
        if (c.id == FC::ParamSweepStepFrq) {
            // A step of 1 Hz over 80000 Hz would need 80001 points. The count stops at 1000, and
            // the step becomes 80000 / 999, about 80.08 Hz.
            EXPECT_EQ(Dev(FC::DevSweepCount), 1000);
        }
        if (c.mode == 2) {
            EXPECT_EQ(Dev(FC::DevDriveAmp), 0) << "mode 2 drives nothing";
        }
    }
    // The defaults both ways, and the step a limited count leaves.
    block->LoadDefaults();
    EXPECT_EQ(Dev(FC::DevSweepStart), 23264406);
    // 100 Hz gives 17895.7, rounded to 17896, which stands for 100.0017 Hz. The end of the sweep
    // moves along with it.
    EXPECT_EQ(Dev(FC::DevSweepStep), 17896);
    EXPECT_EQ(Dev(FC::DevSweepCount), 801);
    EXPECT_EQ(Get(FC::ParamSweepStartFrq), 129999.99895691872);
    EXPECT_EQ(Get(FC::ParamSweepEndFrq), 210001.353174448);
    EXPECT_EQ(Get(FC::ParamSweepStepFrq), 100.00169277191162);
    SetMode(3);
    // The drive amplitude that mode 2 holds at 0 comes back in mode 3, at about 5 % of the full
    // word 4095.
    EXPECT_EQ(Dev(FC::DevDriveAmp), 205);
}

TEST_F(FeedbackControlTest, LimitedSweepCountRecomputesTheStepBeforeItsWord)
{
    SetMode(3);
    Set(FC::ParamSweepStepFrq, 1.0);
    EXPECT_EQ(Dev(FC::DevSweepCount), 1000);
    // 1000 points have 999 intervals between them. The word has to come from this widened step;
    // the 1 Hz asked for would encode as 179.
    const double step = 80000.0 / 999;
    EXPECT_EQ(Dev(FC::DevSweepStep), static_cast<int>(std::lround(step * 1073741824.0 / 6000000.0)));
}

class FeedbackControlDynamicStartTest : public FeedbackControlFixture
{
protected:
    // Mode 3 is set from start-up on, so that the first push already belongs to the dynamic mode.
    long InitialMode() const override { return 3; }
};

TEST_F(FeedbackControlDynamicStartTest, AllDirtyPushGivesTheQueue)
{
    // The first push after start-up, with the regulation counter still at 0; the gains and the
    // running loop are the panel's defaults for the DFM head (one loop gain drives both).
    link->RequestResend();
    // Texts show the kind of job, the code and the data. Frequency words go out as four decimal
    // bytes, high byte first: 30422685 is 0x01D0369D and appears as 1,208,54,157.
    const std::vector<std::string> expected = {
        "W113=205", "W92=-32765", "R136",   "W92=32765", "W74=0",    "W95=1",
        "W96=0",    "W63=13",     "W64=13", "W62=0",     "W61=0",    "W125=1024",
        "C117:1,208,54,157",      "C121:1,98,252,150",   "C122:0,0,69,232",
        "W123=801", "C128:",
    };
    EXPECT_EQ(link->QueueTexts(), expected);
    // The two writes to 92 and the reading of 136 between them are given ten seconds.
    for (size_t i : {1u, 2u, 3u}) {
        EXPECT_EQ(link->Queue()[i].timeoutMs, 10000) << i;
    }
    // Where each was asked to go.
    for (const auto& call : link->Calls()) {
        // Jobs placed at the head push earlier ones back, so the list reads in reverse of the
        // order of placing: 113 went to place 0 after 74 did, and of the two writes to place 1 the
        // one with -32765 came last. The reading then went to place 2, directly behind it.
        if (call.code == 74 || call.code == 113) {
            EXPECT_EQ(call.position, 0) << int(call.code);
        }
        if (call.code == 92) {
            EXPECT_EQ(call.position, 1);
        }
        if (call.code == 136) {
            EXPECT_EQ(call.position, 2);
        }
    }
}

TEST_F(FeedbackControlTest, WhileLoadingNothingIsWrittenAndTheFlagsWaitForTheResend)
{
    SetMode(3);
    net->SetLoading(TRUE);
    Clear();
    Set(FC::ParamRefFrq, 160000.0);
    SetLong(FC::ParamIGain, 4);
    EXPECT_TRUE(link->Queue().empty());
    // The block still takes the value and announces it while loading; it is the sending alone that
    // is held back.
    EXPECT_TRUE(Contains(notices, FC::ParamRefFrq));
    net->SetLoading(FALSE);
    // Writing one gain after loading also brings out the earlier changes, the other gain as 63 and
    // the frequency as 117. Whoever changes the dirty flags must keep them set while loading.
    SetLong(FC::ParamPGain, 3);
    const auto queue = link->QueueTexts();
    EXPECT_TRUE(std::find(queue.begin(), queue.end(), "W63=4") != queue.end());
    EXPECT_TRUE(std::find(queue.begin(), queue.end(), "W64=3") != queue.end());
    EXPECT_TRUE(std::find_if(queue.begin(), queue.end(), [](const std::string& s) { return s.rfind("C117:", 0) == 0; }) !=
                queue.end());
    // The resend request writes everything and starts a sensor calibration.
    Clear();
    link->RequestResend();
    const auto resent = link->QueueTexts();
    EXPECT_EQ(resent.size(), 16u) << "13 values, the measurement and the sensor calibration";
    EXPECT_EQ(resent.back(), "C128:");
    EXPECT_TRUE(block->IsFrqCalibrationPending());
}

// ---------------------------------------------------------------------------------------------
// Regulation

TEST_F(FeedbackControlTest, WhilePendingAMeasurementOnlyStoresTheAmplitude)
{
    SetMode(3);
    // The precondition of this test: after the change to mode 3 a frequency search is still due,
    // and until then a reading must not move the drive.
    ASSERT_TRUE(block->IsFrqCalibrationPending());
    const double drive = block->GetDriveFraction();
    Clear();
    ValueReply(136, "3000");
    EXPECT_EQ(block->GetSensorAmplitude(), 3000);
    EXPECT_EQ(block->GetDriveFraction(), drive);
    EXPECT_TRUE(link->Queue().empty());
}

class FeedbackRegulationTest : public FeedbackControlTest
{
protected:
    void SetUp() override
    {
        FeedbackControlTest::SetUp();
        SetMode(3);
        // A peak found ends the pending state and starts the regulation.
        block->FireEvent(FC::EventCalRefFrqPeakFound);
        ASSERT_FALSE(block->IsFrqCalibrationPending());
        ASSERT_EQ(block->GetRegulationState(), FC::Regulating);
        // Drops the jobs and notices that the start of the regulation caused, so the tests see
        // those of their own steps.
        Clear();
    }
};

TEST_F(FeedbackRegulationTest, SixDrivePushesThenFinishingThenTheSetPoint)
{
    Set(FC::ParamDynamicAmp, 2.0);
    // A new amplitude sets the counter to 6, the number of drive corrections still to come.
    ASSERT_EQ(block->GetRegulationCounter(), 6);
    for (int push = 1; push <= 6; ++push) {
        Clear();
        // Each reading counts down by one, from 5 after the first to 0 after the sixth, and queues
        // the next round: new drive, then 92, then another reading.
        ValueReply(136, std::to_string(6000 + push));
        EXPECT_EQ(block->GetRegulationCounter(), 6 - push);
        EXPECT_EQ(block->GetRegulationState(), FC::Regulating);
        const auto queue = link->QueueTexts();
        ASSERT_GE(queue.size(), 3u);
        EXPECT_EQ(queue[0].substr(0, 5), "W113=");
        EXPECT_EQ(queue[1], "W92=-32765");
        EXPECT_EQ(queue[2], "R136");
    }
    Clear();
    ValueReply(136, "6543");
    // With the counter at 0 the seventh reading sends the last drive. Its round ends with 92 set
    // to 32765, the value that the rounds before do not have in fourth place checked here.
    EXPECT_EQ(block->GetRegulationState(), FC::RegulationFinishing);
    auto queue = link->QueueTexts();
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue[0].substr(0, 5), "W113=");
    EXPECT_EQ(queue[1], "W92=-32765");
    EXPECT_EQ(queue[2], "R136");
    EXPECT_EQ(queue[3], "W92=32765");

    Clear();
    ValueReply(136, "6000");
    EXPECT_EQ(block->GetRegulationState(), FC::RegulationNone);
    // The eighth reading closes the regulation and sets the set point from its own amplitude: half
    // of 6000, not of the 6543 before it. No further reading is queued.
    EXPECT_EQ(Dev(FC::DevSetPoint), 3000) << "50 % of the last amplitude";
    queue = link->QueueTexts();
    EXPECT_EQ(queue, std::vector<std::string>{"W74=3000"});
}

TEST_F(FeedbackRegulationTest, ZeroAmplitudeScalesAsAThousandthAndStaysFinite)
{
    Set(FC::ParamDynamicAmp, 2.0);
    ValueReply(136, "0");
    // Dividing by an amplitude of 0 would give no finite drive. The fraction is limited to 1.0,
    // which is the word 4095.
    EXPECT_EQ(block->GetDriveFraction(), 1.0);
    EXPECT_EQ(Dev(FC::DevDriveAmp), 4095);
    for (int id = 1; id <= 24; ++id) {
        // The sweep data is a pointer and has no number to check.
        if (id != FC::ParamSweepData) {
            EXPECT_TRUE(std::isfinite(Get(id))) << id;
        }
    }
    // Finishing with an amplitude of 0 keeps the amplitude fraction.
    for (int i = 0; i < 7; ++i)
        ValueReply(136, "0");
    // The reply above and the seven here make eight: six corrections, the finishing one and the
    // one that ends the regulation.
    ASSERT_EQ(block->GetRegulationState(), FC::RegulationNone);
    EXPECT_EQ(Get(FC::ParamSetPointAmp), 50.0);
    EXPECT_TRUE(std::isfinite(Get(FC::ParamSetPoint)));
}

TEST_F(FeedbackControlTest, ValueRepliesAreReadWithinTheirLength)
{
    SetMode(3);
    Clear();
    // Eight hexadecimal digits are read and what follows is ignored: 01D0369D is 30422685, or
    // 169999.99993 Hz.
    ValueReply(117, "01D0369Dxyz");
    EXPECT_EQ(Get(FC::ParamRefFrq), 169999.9999254942);
    EXPECT_EQ(notices, std::vector<int>{FC::ParamRefFrq});
    for (const char* bad : {"01D0369", "01D0369G", ""}) {
        // Set anew for each bad reply to a value that none of them could produce, so an unchanged
        // frequency shows that the reply was dropped. Seven digits, a character that is no
        // hexadecimal digit and an empty text are tried.
        Set(FC::ParamRefFrq, 100000.0);
        ValueReply(117, bad);
        EXPECT_NEAR(Get(FC::ParamRefFrq), 100000.0, 0.01) << bad;
    }
    ValueReply(126, "512");
    EXPECT_EQ(Get(FC::ParamRefPhase), 512 * 360.0 / 4095);
    // Nine decimal digits are too many, and the old phase stays. An empty reply, in contrast to
    // the frequency, is read as 0.
    ValueReply(126, "123456789");
    EXPECT_EQ(Get(FC::ParamRefPhase), 512 * 360.0 / 4095);
    ValueReply(126, "");
    EXPECT_EQ(Get(FC::ParamRefPhase), 0.0);
    ValueReply(136, "12");
    EXPECT_EQ(block->GetSensorAmplitude(), 12);
    EXPECT_TRUE(block->IsSensorAmplitudeValid());
    ValueReply(136, "123456789");
    EXPECT_EQ(block->GetSensorAmplitude(), 12);
    // 120: the current sweep frequency, event 14 only outside Idle.
    ValueReply(120, "01D0369D");
    EXPECT_EQ(block->GetFrqCalibration()->currentFrequency, 169999.9999254942);
    EXPECT_FALSE(Contains(events, FC::EventCalRefFrqCurFrq));
}

// ---------------------------------------------------------------------------------------------
// Set points and polarity

TEST_F(FeedbackControlTest, SetPointGoesToTheSetPointOfTheMode)
{
    // The row is the parameter in which the mode keeps its own set point; ParamSetPoint has to
    // lead to it for writing, reading and the unit.
    struct Case
    {
        long mode;
        int row;
        double value;
        double tolerance;  // the step of the set point word
    };
    for (const Case& c : {Case{0, FC::ParamSetPointDC, 3.0, 0.01}, Case{2, FC::ParamSetPointForce, 20.0, 0.05},
                          Case{3, FC::ParamSetPointAmp, 30.0, 0.0}, Case{4, FC::ParamSetPointAmp, 40.0, 0.0},
                          Case{5, FC::ParamSetPointForce, 10.0, 0.05}, Case{6, FC::ParamSetPointPhase, 30.0, 0.01}}) {
        SCOPED_TRACE(c.mode);
        SetMode(c.mode);
        Set(FC::ParamSetPoint, c.value);
        EXPECT_NEAR(Get(c.row), c.value, c.tolerance);
        EXPECT_EQ(Get(FC::ParamSetPoint), Get(c.row));
        CString unit;
        CString rowUnit;
        EXPECT_EQ(block->GetUnit(unit, FC::ParamSetPoint, 0), block->GetUnit(rowUnit, c.row, 0));
    }
    SetMode(3);
    Set(FC::ParamSetPointAmp, 10.0);
    // 10 lies below the lowest amplitude set point, so 15 is stored.
    EXPECT_EQ(Get(FC::ParamSetPointAmp), 15.0);
    Set(FC::ParamSetPoint, 50.0);
    Clear();
    Set(FC::ParamSetPoint, 70.0);
    EXPECT_EQ(Get(FC::ParamSetPointAmp), 70.0);
    // A single assignment gives these five notices, in this order and once each. The full
    // comparison would also show a doubled one.
    EXPECT_EQ(notices, (std::vector<int>{3, 5, 4, 6, 7}));
}

TEST_F(FeedbackControlTest, PolarityFollowsModeCheckAndSigns)
{
    struct Case
    {
        long mode;
        int ctrlInPol;
        int check;
        double aout;
        double setPoint;
        int bit0;
    };
    // Bit 0 starts as the calibration's input polarity. In modes 0 and 1 one sign can flip it:
    // with check 0 a negative set point, with check 1 a negative output. Check 2, tried in mode 1,
    // flips it for a positive output. The row for mode 2 with check 1 and a negative output stays
    // 0, so the check does not act there. With polarity 1 and a negative set point in mode 0 the
    // two cancel out.
    const Case cases[] = {
        {1, 0, 0, 1.0, 1.0, 0},  {1, 0, 0, 1.0, -1.0, 1}, {1, 0, 1, -1.0, 1.0, 1}, {1, 0, 2, 1.0, 1.0, 1},
        {1, 0, 2, -1.0, 1.0, 0}, {2, 0, 1, -1.0, 20.0, 0}, {3, 1, 0, 1.0, 50.0, 1}, {0, 0, 0, 1.0, 1.0, 0},
        {0, 1, 0, 1.0, 1.0, 1},  {0, 1, 0, 1.0, -1.0, 0}, {0, 0, 1, -1.0, 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.ctrlInPol << " " << c.check << " " << c.aout << " "
                                        << c.setPoint);
        calibration->SetCtrlInPol(c.ctrlInPol);
        calibration->SetSetPointCheck(c.check);
        SetMode(c.mode);
        SetAOut0(c.aout);
        Set(FC::ParamSetPoint, c.setPoint);
        EXPECT_EQ(Dev(FC::DevPolMask) & 1, c.bit0);
    }
    calibration->SetZAxisPol(1);
    // The Z axis has bit 1 to itself, so it is masked out separately from the input polarity.
    EXPECT_EQ(Dev(FC::DevPolMask) & 2, 2);
}

TEST_F(FeedbackControlTest, Ch0CorrClipsTheActiveFractionButNotTheSetPointWord)
{
    // DC mode 0 on "LeverSig" (0 .. 8): a = 0.6 and f = 0.5 exceed 1 by subtracting.
    SetMode(0);
    calibration->SetCh0Corr(2);
    EXPECT_EQ(Dev(FC::DevInputCorr), 2);
    SetAOut0(6.0);
    Set(FC::ParamSetPoint, 4.0);
    // 4.0 is half of the range up to 8, and half of the 15-bit range is 16384. The correction must
    // not leak into this word.
    EXPECT_EQ(Dev(FC::DevSetPoint), 16384) << "the mode's own fraction";
    // Every cycle announces the set point anew while the correction acts.
    Clear();
    // The gain has nothing to do with the set point; a new value merely starts a cycle. It differs
    // each time, so that it is a real change.
    SetLong(FC::ParamIGain, 9);
    EXPECT_TRUE(Contains(notices, FC::ParamSetPoint));
    calibration->SetCh0Corr(1);
    SetAOut0(-6.0);
    Clear();
    SetLong(FC::ParamIGain, 7);
    EXPECT_TRUE(Contains(notices, FC::ParamSetPoint));
    calibration->SetCh0Corr(0);
    Clear();
    SetLong(FC::ParamIGain, 6);
    // The counter-check: with the correction off, the same kind of cycle leaves the set point
    // unannounced.
    EXPECT_FALSE(Contains(notices, FC::ParamSetPoint));
}

TEST_F(FeedbackControlTest, ForceSetPointNeedsAPositiveSpringConstant)
{
    SetMode(2);
    Set(FC::ParamSetPointForce, 20.0);
    const int word = Dev(FC::DevSetPoint);
    EXPECT_NE(word, 0);
    // NaN needs its own row, because a condition such as k <= 0 is false for it and would let it
    // pass.
    for (double k : {0.0, -1.0, std::nan("")}) {
        calibration->SetLeverSpringConst(k);
        Set(FC::ParamSetPointForce, 40.0);
        // The word stays at the one for 20 while the parameter already shows 40, so after a bad
        // spring constant the two disagree on purpose.
        EXPECT_EQ(Dev(FC::DevSetPoint), word) << k;
        EXPECT_EQ(Get(FC::ParamSetPointForce), 40.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands, sensor calibration, peers

TEST_F(FeedbackControlTest, LoopCommandsWriteHoldAndFireWithoutANoticeForTheMode)
{
    // The loop is started first, so that the stop is a change and has something to write.
    block->Trigger(1);
    Clear();
    block->Trigger(2);
    EXPECT_EQ(link->QueueTexts(), std::vector<std::string>{"W61=1"});
    EXPECT_EQ(events, std::vector<int>{FC::EventFeedbackStopped});
    EXPECT_FALSE(Contains(notices, FC::ParamFeedbackMode));
    Clear();
    block->Trigger(1);
    EXPECT_EQ(events, std::vector<int>{FC::EventFeedbackStarted});
}

TEST_F(FeedbackControlTest, SensorCalibrationByModeAndPending)
{
    struct Case
    {
        long mode;
        bool autoCal;
        bool pending;
        std::vector<int> events;  // after the job notices of 128
        int calState;             // Idle or the state the search waits in
    };
    // Outside the dynamic mode, or without the automatic search, the calibration ends at once with
    // 3 and 6. Otherwise 3 is followed by 10, the start of a search: with the coarse sweep while
    // the search is pending, and directly with the fine one when a peak is already known.
    const Case cases[] = {
        {2, true, true, {3, 6}, CFrqCalState::Idle},
        {3, false, true, {3, 6}, CFrqCalState::Idle},
        {3, true, true, {3, 10}, CFrqCalState::PrepareCoarseSweep},
        {3, true, false, {3, 10}, CFrqCalState::PrepareFineSweep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << c.autoCal << c.pending);
        SetMode(c.mode);
        SetBool(FC::ParamAutoCalFrqPeak, c.autoCal);
        // This event ends the pending state, so the row that needs it comes last, after those that
        // expect the search to be pending.
        if (!c.pending)
            block->FireEvent(FC::EventCalRefFrqPeakFound);
        Clear();
        block->Trigger(4);
        const auto queue = link->QueueTexts();
        ASSERT_GE(queue.size(), 2u);
        EXPECT_EQ(queue[0], "W92=-32765");
        EXPECT_EQ(link->Calls().front().position, 0);
        EXPECT_EQ(link->Queue()[0].timeoutMs, 10000);
        EXPECT_EQ(queue.back(), "C128:");
        JobSent(128);
        JobDone(128);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(CalState(), c.calState);
        // The sensor calibration counts as running for as long as the search it started does.
        EXPECT_EQ(block->IsSensorCalibrating(), c.calState != CFrqCalState::Idle);
        if (c.calState != CFrqCalState::Idle) {
            // Abort the search; its end ends the sensor calibration.
            block->Trigger(9);
            JobSent(120);
            EXPECT_EQ(CalState(), CFrqCalState::Idle);
            // The block's own handler of 17 comes first (it subscribed at construction), so
            // its event 6 reaches later subscribers inside 17.
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(std::vector<int>(events.end() - 2, events.end()), (std::vector<int>{6, 17}));
            // Completes the aborted sweep job, so that no sweep is left running for the next row.
            JobDone(120);
        }
    }
}

TEST_F(FeedbackControlTest, RefusedSearchKeepsTheSensorCalibrationOpen)
{
    SetMode(3);
    // With a sweep already running the search is refused. No event 17 follows, and since that
    // event is what ends the calibration, it stays open after job 128 is done.
    block->Trigger(5);  // a Bode-plot sweep runs
    block->Trigger(4);
    Clear();
    JobDone(128);
    EXPECT_TRUE(block->IsSensorCalibrating());
    EXPECT_TRUE(events.empty());
}

TEST_F(FeedbackControlTest, SensorRepliesSetTheirFlags)
{
    block->Trigger(4);
    link->Deliver('A', "12");
    // The number in an 'A' reply is the failure. Zero or an empty text means none, takes back the
    // flag of an earlier failure and fires nothing.
    EXPECT_EQ(events, std::vector<int>{FC::EventCalibratingFailed});
    EXPECT_EQ(block->GetSensorFailure(), 12);
    Clear();
    link->Deliver('A', "0");
    EXPECT_FALSE(block->IsSensorFailed());
    EXPECT_TRUE(events.empty());
    link->Deliver('A', "");
    EXPECT_FALSE(block->IsSensorFailed());
    // A 'P' reply reports success by its kind alone; its payload is empty.
    link->Deliver('P', "");
    EXPECT_TRUE(block->IsSensorDone());
    EXPECT_EQ(events, std::vector<int>{FC::EventCalibratingDone});
}

TEST_F(FeedbackControlTest, ModeChangesFromMeassureSystem)
{
    SetMode(2);
    // Clears the pending state, so that the flag seen after the next mode change was set by that
    // change.
    block->FireEvent(FC::EventCalRefFrqPeakFound);
    ASSERT_FALSE(block->IsFrqCalibrationPending());
    Clear();
    SetMode(3);
    EXPECT_TRUE(block->IsFrqCalibrationPending());
    EXPECT_EQ(link->QueueTexts().back(), "C128:");
    block->FireEvent(FC::EventCalRefFrqPeakFound);
    Clear();
    SetMode(4);
    // From mode 3 to mode 4 the peak found stays valid. The sensor calibration is started by both
    // changes, as the last job in the queue.
    EXPECT_FALSE(block->IsFrqCalibrationPending());
    EXPECT_EQ(link->QueueTexts().back(), "C128:");
}

TEST_F(FeedbackControlTest, NewHeadTypeRestoresAndAnnouncesEverything)
{
    Set(FC::ParamRefFrq, 150000.0);
    SetLong(FC::ParamIGain, 3);
    Clear();
    // The first 6 is the id of the head type in the system block, the second the new head type
    // itself.
    system->SetValue(6, CFxValue(6L));
    EXPECT_EQ(block->GetHeadType(), 6);
    EXPECT_NEAR(Get(FC::ParamRefFrq), 170000.0, 0.001);
    EXPECT_EQ(Get(FC::ParamIGain), 8.0);
    // All parameters are announced, also those whose value the new head does not alter, so that a
    // display can be filled from the notices alone.
    for (int id = 1; id <= 24; ++id) {
        if (id != FC::ParamSweepData) {
            EXPECT_TRUE(Contains(notices, id)) << id;
        }
    }
}

TEST_F(FeedbackControlTest, SavedSectionLoadsIntoAFreshBlockWithTheSameDeviceValues)
{
    SetMode(3);
    Set(FC::ParamRefFrq, 170000.0);
    const char* path = "feedback.tqs";
    {
        // The writing profile lives in its own scope and is flushed, so the second one reads what
        // is really in the file.
        CProfileSection profile(path);
        ASSERT_TRUE(block->SaveParams(profile, "FeedbackControl"));
        ASSERT_TRUE(profile.Flush());
    }
    CProfileSection profile(path);
    profile.SetSection("FeedbackControl");
    // Values are stored as text with few digits and their unit: 90.02198 becomes 90.022, and
    // 169999.99993 becomes 170000.
    EXPECT_EQ(profile.GetValue("RefPhase").GetString(), std::string("D[90.022]*[\xB0]"));
    EXPECT_EQ(profile.GetValue("RefFrq").GetString(), std::string("D[170000]*[Hz]"));
    EXPECT_EQ(profile.GetValue("RefAmplitude").GetString(), std::string(""));
    int keys = 0;
    for (const char* name : {"IGain", "PGain", "SetPoint", "SetPointForce", "SetPointDC", "SetPointAmp",
                             "SetPointPhase", "FeedbackMode", "RefFrq", "RefPhase", "SweepStartFrq", "SweepEndFrq",
                             "SweepStepFrq", "FrqPeakReduce", "FrqPeakUpperSide", "AutoCalFrqPeak", "AutoCalPhase",
                             "DynamicAmp", "CalRefPlotGraph", "ForceModFrq", "ForceModAmp", "ForceModCh2Signal"})
        keys += profile.GetValue(name).GetLength() > 0 ? 1 : 0;
    EXPECT_EQ(keys, 22);

    std::array<int, FC::DevCount> before{};
    // The shortened texts must still lead to the same words: 170000 encodes to 30422685 just as
    // the value before saving did. The set point word is left out of the comparison below.
    for (int i = 0; i < FC::DevCount; ++i)
        before[static_cast<size_t>(i)] = Dev(i);
    CFeedbackControl fresh(CFxBlock::kFeedbackControl, "FeedbackControl");
    net->AddBlock(&fresh);
    ASSERT_TRUE(fresh.LoadParams(profile, "FeedbackControl"));
    for (int i = 0; i < FC::DevCount; ++i) {
        if (i != FC::DevSetPoint) {
            EXPECT_EQ(fresh.GetDeviceValue(i), before[static_cast<size_t>(i)]) << i;
        }
    }
    // The net was given the address of a local object, so it has to let go of it before the
    // object's scope ends.
    net->RemoveBlock(&fresh);
}

// ---------------------------------------------------------------------------------------------
// Infos

TEST_F(FeedbackControlTest, FeedbackInfoByMode)
{
    CDataSet data;
    SetAOut0(1.0);
    SetMode(2);
    Set(FC::ParamSetPoint, 20.0);
    SetLong(FC::ParamIGain, 8);
    SetLong(FC::ParamPGain, 10);
    SetLong(FC::ParamFeedbackMode, 1);
    block->WriteFeedbackInfo(&data);
    // The group stays selected for the later checks, which read the same data set again.
    data.SelectGroup("Feedback");
    EXPECT_EQ(data.GetInfo("Tip Potential").GetString(), std::string("1V"));
    EXPECT_EQ(data.GetInfo("SetPoint").GetString(), std::string("20nN"));
    EXPECT_EQ(data.GetInfo("IGain").GetString(), std::string("8"));
    EXPECT_EQ(data.GetInfo("PGain").GetString(), std::string("10"));
    EXPECT_EQ(data.GetInfo("LoopMode").GetString(), std::string("Hold"));
    // The operating frequency belongs to the dynamic modes, so it is absent here and not just
    // empty.
    EXPECT_EQ(data.IndexOfInfo("OpFrq"), -1);

    SetMode(4);
    Set(FC::ParamDynamicAmp, 2.0);
    Set(FC::ParamRefPhase, 90.0);
    Set(FC::ParamRefFrq, 170000.0);
    block->WriteFeedbackInfo(&data);
    EXPECT_EQ(data.GetInfo("OpFrq").GetString(), std::string("170000Hz"));
    EXPECT_EQ(data.GetInfo("OpAmp").GetString(), std::string("2V"));
    EXPECT_EQ(data.GetInfo("RefPhase").GetString(), std::string("90\xB0"));

    SetMode(5);
    block->WriteFeedbackInfo(&data);
    EXPECT_EQ(data.GetInfo("DriveFrq").GetString(), std::string("50000Hz"));
    EXPECT_EQ(data.GetInfo("DriveAmp").GetString(), std::string("0.1V"));
    // The data set still holds the entries of mode 4, so writing for mode 5 has to remove them, or
    // the record would mix two modes.
    for (const char* gone : {"OpFrq", "OpAmp", "RefPhase"}) {
        EXPECT_EQ(data.IndexOfInfo(gone), -1) << gone;
    }

    // A null data set must be accepted; the test passes this line by not crashing.
    block->WriteFeedbackInfo(nullptr);
}

TEST_F(FeedbackControlTest, SweepDataIsTheValueOfId19)
{
    // Starts as an integer, so the pointer kind checked below can only come from GetValue.
    CFxValue value(0L);
    block->GetValue(value, FC::ParamSweepData);
    EXPECT_EQ(value.GetKind(), CFxValue::KindPointer);
    EXPECT_EQ(value.GetPointer(), block->GetSweepData());
    ASSERT_EQ(block->GetSweepData()->GetChannelCount(), 1);
    EXPECT_EQ(block->GetSweepData()->GetChannelName(0), CString("Frequency sweep"));
}

TEST_F(FeedbackControlTest, PhaseCalibrationAfterTheApproachOrAtOnce)
{
    std::vector<std::string> log;
    auto approach = std::make_unique<CFakeFxBlock>(CFxBlock::kTipApproach, "TipApproach", log);
    net->AddBlock(approach.get());  // the restart connects the block again, which finds it
    SetMode(4);
    Clear();
    // Status 3 in mode 4 starts the phase calibration as job 126 at the head of the queue. Its two
    // job notices give the events 18 and 19.
    approach->Notify(1008, 3);
    EXPECT_EQ(link->QueueTexts().front(), "C126:");
    EXPECT_EQ(link->Calls().back().position, 0);
    JobSent(126);
    JobDone(126);
    EXPECT_EQ(events, (std::vector<int>{18, 19}));

    // Another status, another mode, or "EnableAIn2": both events at once, nothing sent.
    Clear();
    approach->Notify(1008, 2);
    EXPECT_TRUE(link->Queue().empty());
    system->SetValue(18, CFxValue(true));
    // The command takes the same path as the approach notice: with value 18 of the system block
    // set it skips the job, yet whoever waits for 18 and 19 still gets both.
    block->Trigger(10);
    EXPECT_TRUE(link->Queue().empty());
    EXPECT_EQ(events, (std::vector<int>{18, 19}));

    // The approach block goes first: the block forgets it.
    net->RemoveBlock(approach.get());
    // The block is freed after the net has dropped it and before the engine goes, so a pointer to
    // it kept in the feedback block would show during the shutdown.
    approach.reset();
    DestroyEngine();
}

namespace
{
// Reads the calibration record when the sweep data set announces its end.
struct CRecordReader
{
    CFeedbackControl* block = nullptr;
    // The -1 means never called, so the test can tell a missing announcement from a state that was
    // read.
    int stateSeen = -1;
    void OnDataSet(CEventInfo* info)
    {
        if (info->GetId() == 1)
            stateSeen = block->GetFrqCalibration()->state;
    }
};
} // namespace

TEST_F(FeedbackControlTest, CalibrationRecordOutlivesTheSweepDataSet)
{
    CRecordReader reader{block};
    block->GetSweepData()->AddListener(CEventListener(&reader, &CRecordReader::OnDataSet));
    // The sweep data announces its end while the feedback block is being destroyed, and the reader
    // then asks that block for its calibration record. The record must therefore be freed after
    // the data set; the other order would hand out freed memory.
    DestroyEngine();
    EXPECT_EQ(reader.stateSeen, CFrqCalState::Idle);
}

TEST_F(FeedbackControlTest, ShutdownInTheApplicationsOrderCallsNoFreedListener)
{
    SetMode(4);
    // What outlives the block: the calibration with its signals, and the application.
    const auto heldWithin = [this](const void* object, size_t size) {
        // Counts the listeners whose target lies in the given stretch of memory, over the
        // calibration, the application and the input and output signals.
        int count = calibration->CountListenersWithin(object, size) + App().CountListenersWithin(object, size);
        for (CSignal* signal = calibration->GetFirstInput(); signal; signal = calibration->GetNextInput())
            count += signal->CountListenersWithin(object, size);
        for (CSignal* signal = calibration->GetFirstOutput(); signal; signal = calibration->GetNextOutput())
            count += signal->CountListenersWithin(object, size);
        return count;
    };
    // Kept as a plain address, because after the shutdown it may be compared but no longer
    // followed.
    const void* blockAt = block;
    // Shows that the block does listen beforehand; without this, the zero after the shutdown would
    // prove nothing.
    ASSERT_GT(heldWithin(blockAt, sizeof(CFeedbackControl)), 0);
    DestroyEngine();
    EXPECT_EQ(heldWithin(blockAt, sizeof(CFeedbackControl)), 0);

    // Their notices after the block's end reach no freed listener.
    CSignal input;
    calibration->GetInputSignal(input, 0);
    // A changed unit makes the update a real change, and the calibration then notifies its
    // listeners. A listener left by the block would be called here on freed memory.
    input.SetUnit("nA");
    EXPECT_TRUE(calibration->UpdateInputSignal(0, input));
    calibration->SetDefaultDynRefAmp(calibration->GetDefaultDynRefAmp() + 0.5);
}
