// The FeedbackControl block on the electronics' own link and the built-in simulator, with the
// real MeassureSystem block, on the manual clock.
#include "app/TessaroApp.h"
#include "comm/DeviceCodeTable.h"
#include "comm/ST9Device.h"
#include "comm/TargetSimulator.h"
#include "control/FeedbackControl.h"
#include "control/FrqCalState.h"
#include "control/FxNet.h"
#include "control/MeassureSystem.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/ModalLoop.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// Runs the feedback block against the engine's own device link and its simulator in simulated
// time, and checks the frequency search, the drive regulation, writes queued on a busy link, and
// the modes dialog. SetUp subscribes to the block's events, starts the net and waits until the
// link is idle, so a test begins with an empty queue. RunUntil moves time on until a condition
// holds, while OnEvent records event ids, the system mode at both sweep starts and a copy of the
// fine line. The tests compare those records with the block's parameters and device words;
// clearing the events first leaves out what start-up or a mode change fired.
class FeedbackControlSimulatorTest : public CEngineFixture
{
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        feedback = dynamic_cast<CFeedbackControl*>(Block(CFxBlock::kFeedbackControl));
        system = Block(CFxBlock::kMeassureSystem);
        ASSERT_NE(feedback, nullptr);
        ASSERT_NE(system, nullptr);
        // TearDown runs over the same id range. Change both together, or a listener that points at
        // this fixture stays on the block.
        for (int event = 1; event <= 19; ++event)
            feedback->Subscribe(event, CEventListener(this, &FeedbackControlSimulatorTest::OnEvent));
        Net()->StartAll();
        // A ready net is not enough here: the link must also have sent its start-up jobs, or they
        // would mix with the first job of a test. The limit is in simulated milliseconds.
        ASSERT_TRUE(RunUntil([this] { return Net()->IsReady() && Idle(); }, 20000));
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when an assertion in SetUp has failed, so the block may
        // not have been found.
        if (feedback) {
            for (int event = 1; event <= 19; ++event)
                feedback->Unsubscribe(event, CEventListener(this, &FeedbackControlSimulatorTest::OnEvent));
        }
        CEngineFixture::TearDown();
    }

    CST9Device* Link() const { return dynamic_cast<CST9Device*>(feedback->GetDevice()); }
    // Without a link this is false, so a wait on it runs into its limit instead of going through a
    // null pointer.
    bool Idle() const { return Link() && Link()->IsIdle() && Link()->GetQueuedCount() == 0; }
    // A register of the simulated electronics.
    LONG Electronics(BYTE code) const
    {
        const auto* simulator = dynamic_cast<const CTargetSimulator*>(Link()->GetSimulatorLayer());
        // The -1 marks a missing simulator layer, so a comparison with a non-negative device word
        // fails visibly.
        return simulator ? simulator->GetModel().GetRegisters().Get(code) : -1;
    }

    // What is already posted first, then simulated time until the condition holds.
    bool RunUntil(const std::function<bool()>& condition, int ms)
    {
        App().ProcessPendingMessages();
        // The leading colons select the free function; without them this member would call itself
        // without end.
        return ::RunUntil(condition, ms);
    }

    long SystemMode()
    {
        CFxValue value(0L);
        return system->GetValue(value, CMeassureSystem::ParamSPMMode).GetLong();
    }
    double Get(int id)
    {
        CFxValue value(0.0);
        return feedback->GetValue(value, id).GetDouble();
    }

    void OnEvent(CEventInfo* info)
    {
        events.push_back(info->GetId());
        // The mode is read inside the event because the search changes it for its sweeps and puts
        // the user's mode back before it ends.
        if (info->GetId() == CFeedbackControl::EventCalRefFrqCoarseStart ||
            info->GetId() == CFeedbackControl::EventCalRefFrqFineStart)
            sweepModes.push_back(SystemMode());
        if (info->GetId() == CFeedbackControl::EventCalRefFrqPeakFound) {
            // The fine line, before the clean-up sizes the buffer for the user's sweep again.
            const CDataBuffer* amplitude = feedback->GetSweepData()->GetBuffer(0, 0);
            fineLine.assign(amplitude->GetLine(0), amplitude->GetLine(0) + amplitude->GetPoints());
            fineMin = amplitude->GetDimMin(0);
            fineRange = amplitude->GetDimRange(0);
        }
    }

    CFeedbackControl* feedback = nullptr;
    CFxBlock* system = nullptr;
    std::vector<int> events;
    std::vector<long> sweepModes;
    std::vector<signed char> fineLine;
    double fineMin = 0.0;
    double fineRange = 0.0;
};

// Tells whether the expected ids occur in this order, with other ids allowed in between. The
// search goes on one past the last hit, so a repeated id needs its own occurrence: {7, 8} does not
// satisfy {7, 8, 7}. An empty expectation is met by anything.
bool InOrder(const std::vector<int>& events, const std::vector<int>& expected)
{
    auto at = events.begin();
    for (int id : expected) {
        at = std::find(at, events.end(), id);
        if (at == events.end())
            return false;
        ++at;
    }
    return true;
}
} // namespace

TEST_F(FeedbackControlSimulatorTest, FrequencySearchFindsTheResonanceFlankAndTheDriveIsRegulated)
{
    // Mode 2 is the user's mode here. The search has to sweep in mode 3 and return to 2, which the
    // two mode checks below rely on.
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(2L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    // Kept to show that the search, which puts its own ranges into the sweep, gives the user's
    // range and step back exactly.
    const double start = Get(CFeedbackControl::ParamSweepStartFrq);
    const double end = Get(CFeedbackControl::ParamSweepEndFrq);
    const double step = Get(CFeedbackControl::ParamSweepStepFrq);
    events.clear();

    feedback->Trigger(7);
    ASSERT_TRUE(RunUntil(
        [this] { return feedback->GetFrqCalibration()->state == CFrqCalState::Idle && !feedback->IsSweepRunning(); },
        120000));
    // The pair 7 and 8 appears twice, once for the coarse and once for the fine sweep.
    EXPECT_TRUE(InOrder(events, {10, 7, 11, 8, 7, 12, 8, 15, 17}));
    EXPECT_EQ(sweepModes, (std::vector<long>{3, 3}));
    EXPECT_EQ(SystemMode(), 2);
    EXPECT_EQ(Get(CFeedbackControl::ParamSweepStartFrq), start);
    EXPECT_EQ(Get(CFeedbackControl::ParamSweepEndFrq), end);
    EXPECT_EQ(Get(CFeedbackControl::ParamSweepStepFrq), step);

    // The expected flank by the search's own rule on the stored fine line.
    ASSERT_EQ(fineLine.size(), 301u);
    const auto peak = std::max_element(fineLine.begin(), fineLine.end()) - fineLine.begin();
    // The threshold is cut to a whole number: a peak of 127 gives 101.6 and so 101. The loop below
    // then passes 102 and stops at 101.
    const int threshold = TruncateToInt(0.8 * fineLine[static_cast<size_t>(peak)]);
    auto flank = peak;
    while (flank < 301 && fineLine[static_cast<size_t>(flank)] > threshold)
        ++flank;
    // The loop also stops when the line never falls to the threshold; index 301 would lie behind
    // the last point.
    ASSERT_LT(flank, 301);
    // 301 points span 300 intervals, so index 300 falls exactly on the end of the range.
    const double frequency = fineMin + static_cast<double>(flank) * fineRange / 300;
    const int word = RoundToInt(frequency * 1073741824.0 / 6000000.0);
    EXPECT_EQ(feedback->GetDeviceValue(CFeedbackControl::DevRefFrq), word);
    // The parameter reports the frequency of the rounded word, not the one computed above. One
    // count is about 0.0056 Hz, and both sides use the same formula, so an exact comparison holds.
    EXPECT_EQ(Get(CFeedbackControl::ParamRefFrq), word * 6000000.0 / 1073741824.0);
    EXPECT_NEAR(Get(CFeedbackControl::ParamRefFrq), 169150.0, 150.0);

    // Dynamic mode: calibration, search, then the regulation to "DynamicAmp".
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(3L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    events.clear();
    feedback->Trigger(4);
    ASSERT_TRUE(RunUntil(
        [this] {
            return Idle() && !feedback->IsSensorCalibrating() &&
                   feedback->GetRegulationState() == CFeedbackControl::RegulationNone;
        },
        200000));
    EXPECT_TRUE(InOrder(events, {3, 6}));
    // Full drive is the word 4095, so this is about 53 % of it, with one count left for rounding.
    EXPECT_NEAR(feedback->GetDeviceValue(CFeedbackControl::DevDriveAmp), 2184, 1);
    EXPECT_EQ(Get(CFeedbackControl::ParamDynamicAmp), 2.0);
    EXPECT_NEAR(feedback->GetAmplitude(), 2.0, 0.002);
    EXPECT_EQ(Link()->GetQueuedCount(), 0);
}

// Started in the static mode while the link is still busy with another job: every write
// waits in the queue, and the drive the coarse sweep runs with is the dynamic mode's, not the
// static mode's zero (which would sweep a flat line and put the reference at its first point).
TEST_F(FeedbackControlSimulatorTest, FrequencySearchStartedStaticWhileTheLinkIsBusySweepsWithTheDrive)
{
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(2L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    events.clear();

    // This job only keeps the link occupied; the assertion after it makes sure that the search
    // really starts with its writes waiting.
    Link()->SendCommand(DeviceCode::kInitPlane, CStringValue(), 0, -1);
    ASSERT_FALSE(Link()->IsIdle());
    feedback->Trigger(CFeedbackControl::CmdStartCalRefFrq);
    ASSERT_TRUE(RunUntil(
        [this] { return feedback->GetFrqCalibration()->state == CFrqCalState::Idle && Idle(); }, 120000));
    EXPECT_TRUE(InOrder(events, {10, 11, 12, 15, 17}));
    EXPECT_NEAR(Get(CFeedbackControl::ParamRefFrq), 169150.0, 150.0);
    EXPECT_EQ(SystemMode(), 2);
}

// Set points and drive amplitudes go to the head of the queue. Two of them given while the
// link is busy reach the electronics with the newer one last, so the electronics hold what the
// block announced.
TEST_F(FeedbackControlSimulatorTest, HeadWritesWhileTheLinkIsBusyLeaveTheNewestValue)
{
    // One row gives the mode, the parameter with an older and a newer value, the index of the
    // block's device word and the register that receives it.
    struct SCase
    {
        long mode;
        int param;
        double first, second;
        int device;
        BYTE code;
    };
    const SCase cases[] = {
        {0, CFeedbackControl::ParamSetPoint, 0.5, 0.25, CFeedbackControl::DevSetPoint, DeviceCode::kRegSetPoint},
        {2, CFeedbackControl::ParamSetPoint, 30.0, 10.0, CFeedbackControl::DevSetPoint, DeviceCode::kRegSetPoint},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.mode);
        system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(c.mode));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
        Link()->SendCommand(DeviceCode::kInitPlane, CStringValue(), 0, -1);
        ASSERT_FALSE(Link()->IsIdle());
        feedback->SetValue(c.param, CFxValue(c.first));
        const int older = feedback->GetDeviceValue(c.device);
        feedback->SetValue(c.param, CFxValue(c.second));
        // Both values must encode to different words, or the last comparison could not tell which
        // write arrived last.
        ASSERT_NE(feedback->GetDeviceValue(c.device), older);
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
        EXPECT_EQ(Electronics(c.code), feedback->GetDeviceValue(c.device));
    }
}

TEST_F(FeedbackControlSimulatorTest, ModesDialogKeepsTheSweepRunningAndReturnsItsResult)
{
    events.clear();
    feedback->Trigger(5);
    ASSERT_TRUE(feedback->IsSweepRunning());
    bool endedWhileOpen = false;
    // The script has to be in place before the dialog opens, because ShowModesDialog returns only
    // once the script has ended the dialog. Time is moved on inside the modal loop, so the sweep
    // has to finish while the dialog is still up.
    const CModalScriptScope script([&](CWnd* dialog, CModalLoop&) {
        endedWhileOpen = RunUntil([this] { return !feedback->IsSweepRunning(); }, 20000);
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    EXPECT_EQ(feedback->ShowModesDialog(), IDOK);
    EXPECT_TRUE(endedWhileOpen);
    EXPECT_TRUE(InOrder(events, {7, 8}));
}
