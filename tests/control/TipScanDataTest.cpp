/*
 * Drives a started block through its parameters and commands and checks the effect in three
 * places: the data set it fills, the jobs queued on the recording link, and the log of 1003
 * notices and events. A test usually empties the log or the queue right before the step it
 * examines, since both keep growing. Job texts are compared literally, and often by position,
 * because the order of the writes is part of what is checked. The last fixture repeats the setup
 * without a MeassureSystem block to cover the work mode that the others do not have.
 */
#include "tests/control/TipScanFixture.h"

#include "core/ProfileSection.h"
#include "tests/support/FileBytes.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace
{

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// InfoNames and Info select the group they read and leave it selected, which matters to a test
// that then writes infos directly.
class TipScanDataTest : public TipScanFixture
{
protected:
    std::vector<std::string> InfoNames(const char* group)
    {
        std::vector<std::string> names;
        Data()->SelectGroup(group);
        for (int i = 0; i < Data()->GetInfoCount(); ++i)
            names.push_back(Data()->GetInfoName(i).GetString());
        return names;
    }
    std::string Info(const char* group, const char* name)
    {
        Data()->SelectGroup(group);
        return Data()->GetInfo(name).GetString();
    }
    // The index in the queue of the first job with that text; -1 when none.
    int IndexOf(const std::string& text) const
    {
        // The texts are held in a local so that both iterators and the index come from the same
        // list.
        const auto texts = link->QueueTexts();
        const auto at = std::find(texts.begin(), texts.end(), text);
        return at == texts.end() ? -1 : static_cast<int>(at - texts.begin());
    }
};

TEST_F(TipScanDataTest, MeasureAndSampleMasksShapeTheChannelsAndFrames)
{
    // Marked cells show whether a change kept a buffer or cleared it: a 9 or 7 that reads 0 later
    // means the lines were wiped.
    Buffer(0, 1)->GetLine(3)[0] = 9;
    // Bit 0 of the measure mask is the forward direction and bit 1 the backward one, so 3 gives
    // two channels.
    SetLong(TS::ParamMeasureMask, 3);
    ASSERT_EQ(Data()->GetChannelCount(), 2);
    EXPECT_EQ(Data()->GetChannelName(1), "BackwardScan");
    EXPECT_EQ(Data()->GetChannelId(1), 0);
    EXPECT_NE(Buffer(1, 1), nullptr);
    EXPECT_EQ(Buffer(0, 1)->GetLine(3)[0], 0);        // the forward lines were cleared

    // With the forward bit gone the backward scan moves down to channel 0; channel indexes are not
    // tied to a direction.
    SetLong(TS::ParamMeasureMask, 2);
    ASSERT_EQ(Data()->GetChannelCount(), 1);
    EXPECT_EQ(Data()->GetChannelName(0), "BackwardScan");

    Buffer(0, 1)->GetLine(5)[1] = 7;
    // 6 is binary 110: frames 1 and 2 get buffers and frame 0 loses its own. The frame index stays
    // the bit number, so the topography is still frame 1.
    SetLong(TS::ParamSampleMask, 6);
    EXPECT_EQ(Buffer(0, 0), nullptr);
    ASSERT_NE(Buffer(0, 2), nullptr);
    EXPECT_EQ(Data()->GetValueName(0, 2), "Channel2");
    EXPECT_EQ(Buffer(0, 1)->GetLine(5)[1], 7);        // the topography stays

    log.clear();
    // The size is unchanged, so the samples survive, yet the notice for this parameter is still
    // sent. The real change to 64 by 48 below gives zeroed buffers.
    SetVector(TS::ParamDatapoints, 256, 256, 0);
    EXPECT_EQ(Buffer(0, 1)->GetLine(5)[1], 7);
    EXPECT_THAT(log, Contains("1003(5)"));
    SetVector(TS::ParamDatapoints, 64, 48, 0);
    EXPECT_EQ(Buffer(0, 1)->GetPoints(), 64);
    EXPECT_EQ(Buffer(0, 1)->GetLines(), 48);
    EXPECT_EQ(Buffer(0, 1)->GetLine(5)[1], 0);
}

TEST_F(TipScanDataTest, GainsSetTheValueRangesAndTheRangeInfos)
{
    // The 10 um Z axis reaches to both sides, so 20 um over 2^2 gives 5 um, and the minimum is
    // minus half of that.
    SetLong(TS::ParamChRegOutGain, 2);
    EXPECT_DOUBLE_EQ(Buffer(0, 1)->GetDimRange(2), 5.0);
    EXPECT_DOUBLE_EQ(Buffer(0, 1)->GetDimMin(2), -2.5);
    EXPECT_EQ(Info("Scan", "ZRange"), "5um");
    EXPECT_EQ(Info("Scan", "InputRange"), "1.25V");   // input 0: 20 V over 2^4

    // 5 is binary 101, the error channel and channel 2; gain 1 then gives 20 V over 2^1.
    SetLong(TS::ParamSampleMask, 5);
    SetLong(TS::ParamCh2Gain, 1);
    EXPECT_EQ(Info("Scan", "InputRange"), "10V");     // channel 2 wins when both are recorded
    EXPECT_DOUBLE_EQ(Buffer(0, 2)->GetDimRange(2), 10.0);
}

TEST_F(TipScanDataTest, ScanInfosCarryTheRealisedSettingsAndTheLocalTime)
{
    SetVector(TS::ParamScanRange, 10, 10, 0);
    EXPECT_THAT(InfoNames("Scan"), ElementsAre("ScanRange", "ScanDir", "Time/Line", "ZRange", "InputRange", "XSlope",
                                               "YSlope", "Rotation", "XOffset", "YOffset", "ZOffset", "Date", "Time"));
    // The expected text is built from the value read back, not from the 10 that was set, because
    // the block stores the range it can realise.
    char range[32];
    std::snprintf(range, sizeof range, "%.3gum", GetVector(TS::ParamScanRange).x);
    EXPECT_EQ(Info("Scan", "ScanRange"), range);
    EXPECT_EQ(Info("Scan", "ScanDir"), "Unknown");
    // 0xB0 is the degree sign as a single byte, not UTF-8.
    EXPECT_EQ(Info("Scan", "XSlope"), "0\xB0");
    EXPECT_EQ(Info("Scan", "Date"), "07-03-2026");
    EXPECT_EQ(Info("Scan", "Time"), "14:05:09");

    Set(TS::ParamOverScanEnable, CFxValue(true));
    EXPECT_EQ(Info("Scan", "OverScan"), "15%");
    Set(TS::ParamOverScanEnable, CFxValue(false));
    EXPECT_THAT(InfoNames("Scan"), Not(Contains("OverScan")));

    // A frame start rebuilds every group; the block's "Global" follows its own.
    Data()->SelectGroup("Other");
    // Goes into the group selected just above, to be found missing after the frame start.
    Data()->SetInfo("Stale", CStringValue("x"));
    // With the queue emptied, the heads sent below are the trigger's own jobs. The first is
    // finished and the second only sent, so the infos are checked while that one is still under
    // way.
    link->ClearJobs();
    block->Trigger(TS::CmdStartFrameUp);
    link->SendHead();
    link->FinishHead();
    link->SendHead();
    EXPECT_EQ(Data()->FindGroup("Other"), -1);
    EXPECT_EQ(Info("Scan", "ScanDir"), "Up");
    EXPECT_GE(Data()->FindGroup("Global"), 0);
}

TEST_F(TipScanDataTest, AChangeDuringAFrameWritesTheAxesThenRestartsTheFrame)
{
    // The frame has to be started first; its own jobs are then dropped, so the positions below
    // refer to the range change alone.
    block->Trigger(TS::CmdStartFrameDown);
    link->ClearJobs();
    SetVector(TS::ParamScanRange, 10, 5, 0);
    const auto texts = link->QueueTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[texts.size() - 2], "C79:");
    EXPECT_EQ(texts.back(), "C78:0");
    // W58 selects the axis that the following writes apply to, hence the checks on the job right
    // after each select. The slow axis (1) must come before the fast one (0).
    const int slow = IndexOf("W58=1");
    const int fast = IndexOf("W58=0");
    ASSERT_GE(slow, 0);
    ASSERT_GT(fast, slow);
    // The fast axis' range is written only when its count changed.
    EXPECT_EQ(texts[slow + 1].rfind("W68=", 0), 0u);
    // rfind with position 0 is a prefix test. C65: directly after the select shows that no W68=
    // was written for the fast axis.
    EXPECT_EQ(texts[fast + 1].rfind("C65:", 0), 0u);

    link->ClearJobs();
    // The size has no effect while overscan is off, so nothing restarts; switching overscan on
    // does.
    SetLong(TS::ParamOverScanSize, 20);
    EXPECT_EQ(IndexOf("C79:"), -1);
    Set(TS::ParamOverScanEnable, CFxValue(true));
    EXPECT_GE(IndexOf("C79:"), 0);
}

TEST_F(TipScanDataTest, WhileTheSystemLoadsChangesWaitForTheResend)
{
    // The value is accepted while loading but only marked for sending; the resend then writes the
    // select W59=1, the gain right behind it, and C79: last.
    net->SetLoading(TRUE);
    link->ClearJobs();
    SetLong(TS::ParamChRegOutGain, 3);
    EXPECT_TRUE(link->Queue().empty());
    net->SetLoading(FALSE);
    link->RequestResend();
    const int select = IndexOf("W59=1");
    ASSERT_GE(select, 0);
    EXPECT_EQ(link->QueueTexts()[select + 1], "W70=3");
    EXPECT_EQ(link->QueueTexts().back(), "C79:");
}

TEST_F(TipScanDataTest, AFuzzyEqualRangeIsNeitherStoredNorAnnounced)
{
    SetVector(TS::ParamScanRange, 10, 10, 0);
    const CVector3 stored = GetVector(TS::ParamScanRange);
    log.clear();
    // A relative step of 5e-5, about 10.0005 for 10, lies within the tolerance. The exact
    // comparison below proves that the old value was kept and not replaced by a close one.
    SetVector(TS::ParamScanRange, stored.x * (1 + 5e-5), stored.y, 0);
    EXPECT_EQ(GetVector(TS::ParamScanRange).x, stored.x);
    EXPECT_THAT(log, Not(Contains("1003(1)")));
}

TEST_F(TipScanDataTest, CapturesWaitForTheFrameAndCanBeAborted)
{
    // With no scan running the capture completes at once: event 6 at the request, event 7 at its
    // end.
    block->Trigger(TS::CmdCaptureDataSet);
    EXPECT_THAT(log, ElementsAre("event 6", "event 7"));

    block->Trigger(TS::CmdStartScanning);
    log.clear();
    block->Trigger(TS::CmdCaptureDataSet);
    EXPECT_THAT(log, ElementsAre("event 6"));
    // Stopping releases the waiting capture, with event 8 ahead of event 7. The abort that follows
    // finds nothing pending and adds no event, so the log stays at three.
    block->Trigger(TS::CmdStopScanning);
    EXPECT_THAT(log, ElementsAre("event 6", "event 8", "event 7"));
    block->Trigger(TS::CmdAbortCapturing);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(TipScanDataTest, ACaptureWithoutThePanelsViewOpensNoDocument)
{
    const int documents = App().GetDocumentCount();
    block->Trigger(TS::CmdCaptureDataSet);
    ASSERT_EQ(App().GetDocumentCount(), documents + 1);

    // The panel's window (and with it its data-set view) is gone: nothing to copy.
    block->GetPanel()->DestroyWindow();
    // The pending messages are handled before the log is cleared, so that closing the window
    // leaves no trace in the expected events.
    App().ProcessPendingMessages();
    log.clear();
    block->Trigger(TS::CmdCaptureDataSet);
    // Both events still fire without a document, so a listener waiting for the end of the capture
    // is not left hanging.
    EXPECT_THAT(log, ElementsAre("event 6", "event 7"));
    EXPECT_EQ(App().GetDocumentCount(), documents + 1);
}

TEST_F(TipScanDataTest, SavedParametersListEveryStoredRow)
{
    const CString path = Environment().GetWorkFolder() + "/scan.tqs";
    {
        // The inner scope destroys the section object before the file is read back.
        CProfileSection profile(CStringValue(path.GetString()));
        ASSERT_TRUE(block->SaveParams(profile, "FxBlock0-65794"));
    }
    const auto bytes = ReadFileBytes(path.GetString());
    ASSERT_TRUE(bytes.has_value());
    // A row is the key, a type letter with the values in brackets, then the units in brackets: V
    // for a vector, B for a flag, D for a number.
    EXPECT_THAT(*bytes, HasSubstr("ScanRotation=V[0,0,0]*[\xB0,\xB0,\xB0]\r\n"));
    EXPECT_THAT(*bytes, HasSubstr("OverScanEnbale=B[0]*[]\r\n"));
    EXPECT_THAT(*bytes, HasSubstr("OverScanSize=D[15]*[%]\r\n"));
    EXPECT_THAT(*bytes, Not(HasSubstr("DataSet=")));
    // Each row holds one '=', so this counts the rows; storing another parameter changes the
    // number.
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '='), 14);
}

// Without MeassureSystem the work mode is 0, so the Z offset reaches the electronics.
class TipScanAloneTest : public TipScanFixture
{
protected:
    // SetUp asks this after construction, so the override takes effect and no system block is
    // added.
    bool WithSystem() const override { return false; }
};

TEST_F(TipScanAloneTest, TheZOffsetIsWrittenWhenTheWorkModeAllowsIt)
{
    EXPECT_EQ(Data()->GetFrameCount(0), 0);        // no calibration, no input signals
    link->ClearJobs();
    SetVector(TS::ParamScanOffset, 0, 0, 0.5);
    const auto texts = link->QueueTexts();
    // Only the prefix is matched, at any place in the queue, since the value and the neighbouring
    // jobs do not matter here.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("C73:", 0) == 0; }));
}

} // namespace
