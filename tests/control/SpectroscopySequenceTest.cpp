/*
 * Drives whole spectroscopy runs through the recording link and checks the events, moves, data
 * rows and infos they leave. A test sets the path, triggers a command, then ends queued jobs one
 * at a time, since each finished job lets the block queue the next. Spectrum and status replies
 * are delivered by hand while a ramp is out, because the block credits them to the ramp and point
 * running at that moment. In the event log e8 and e10 enclose a ramp, e4 and e7 a point, and e1
 * and e3 the run, with e3 coming only after the move home has ended.
 */
#include "tests/control/SpectroscopyFixture.h"

#include "app/EventTraceDlg.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/RegistrySettings.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace
{

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Events_t = std::vector<std::string>;

class SpectroscopySequenceTest : public SpectroscopyFixture
{
protected:
    // A path from (-10, 0) to (10, 0) um.
    void SetPath(long points, long averages)
    {
        SpecLong(SP::ParamSpecPoints, points);
        SpecLong(SP::ParamAverages, averages);
        SpecVector(SP::ParamSpecPosFrom, -10, 0, 0);
        SpecVector(SP::ParamSpecPosTo, 10, 0, 0);
        // Cleared last, so that what the settings above caused does not count in the events and
        // moves a test compares.
        Clear();
        specLog.clear();
    }
    // The path started and its first point reached, its first ramp out.
    void StartAtFirstPoint(long points, long averages)
    {
        SetPath(points, averages);
        spectroscopy->Trigger(SP::CmdStartSpectroscopy);
        // The first C98 job is the move to point 1; ending it makes the block send the ramp, so
        // the log then holds e1, e4, e5, e8.
        FinishThrough("C98:");
    }
    // Ends jobs while the head job's text is not `text`.
    void FinishUntil(const std::string& text)
    {
        // The matching job stays unsent at the head, so a test can look at the state just before
        // it. An empty queue ends the loop as well, without any sign that the text was never
        // found.
        while (!link->Queue().empty() && link->Queue().front().text != text) {
            link->SendHead();
            link->FinishHead();
        }
    }
    // The texts of the moves sent so far.
    std::vector<std::string> Moves() const
    {
        std::vector<std::string> moves;
        for (const auto& call : link->Calls())
            if (call.kind == 'C' && call.code == SP::kCodeDoMoveTo)
                moves.push_back(call.text);
        return moves;
    }
    std::string Info(const char* name)
    {
        // Infos are read from the selected group, so the group is chosen again before each read.
        SpectroscopyData()->SelectGroup("Spec");
        return SpectroscopyData()->GetInfo(name).GetString();
    }
    std::vector<std::string> InfoNames()
    {
        std::vector<std::string> names;
        SpectroscopyData()->SelectGroup("Spec");
        for (int i = 0; i < SpectroscopyData()->GetInfoCount(); ++i)
            names.push_back(SpectroscopyData()->GetInfoName(i).GetString());
        return names;
    }
    void Spectrum(int direction, int mask, const std::vector<int>& samples)
    {
        // The samples are signed values; SpectrumPayload turns them into the bytes of a reply.
        // RawSpectrum is for tests that need exact bytes or a malformed header.
        link->Deliver(SP::kReplySpectrum, SpectrumPayload(direction, mask, samples));
    }
    void RawSpectrum(const std::string& head, const std::vector<unsigned char>& bytes)
    {
        // Built from an iterator range, so a zero byte among the samples does not cut the payload
        // short.
        link->Deliver(SP::kReplySpectrum, head + std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(SpectroscopySequenceTest, APathRunsEveryPointWithItsAveragesAndGoesHome)
{
    SetPath(2, 2);
    spectroscopy->Trigger(SP::CmdStartSpectroscopy);
    EXPECT_EQ(spectroscopy->GetRunState(), SP::RunMoving);
    // Stops with the move home still waiting, which separates the events of the points from the
    // final e3. Each of the two points gives e4, e5, two e8/e10 pairs and e7, so 1 + 2 * 7 = 15
    // events; the end of the run makes 16.
    FinishUntil("C98:0,0,0");
    EXPECT_THAT(Events(), ElementsAre("e1", "e4", "e5", "e8", "e10", "e8", "e10", "e7", "e4", "e5", "e8", "e10", "e8",
                                      "e10", "e7"));
    FinishThrough("C98:0,0,0");
    EXPECT_EQ(Events().back(), "e3");
    EXPECT_EQ(Events().size(), 16u);
    // A position becomes its fraction of the axis' full scale times 32767, rounded: -10 / 50 *
    // 32767 = -6553.4, sent as -6553.
    EXPECT_THAT(Moves(), ElementsAre("-6553,0,0", "6553,0,0", "0,0,0"));
    EXPECT_TRUE(link->Queue().empty());
    EXPECT_EQ(spectroscopy->GetRunState(), SP::RunIdle);
}

TEST_F(SpectroscopySequenceTest, TheWayHomeIsTipScansOffsetAndThePathTakesItsHeight)
{
    // A range that leaves room for the offset (the Scan panel starts at the largest).
    block->SetValue(TS::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
    block->SetValue(TS::ParamScanOffset, CFxValue(CVector3(2, -3, 1)));
    SetPath(3, 1);
    spectroscopy->Trigger(SP::CmdStartSpectroscopy);
    RunQueue();
    // The path was set with z = 0 but runs at the offset's height: 1 / 10 * 32767 = 3276.7, sent
    // as 3277. Three points over 20 um put the middle one at 0. The last move is the offset
    // itself, 2 / 50 and -3 / 50 of full scale, and not the origin.
    EXPECT_THAT(Moves(), ElementsAre("-6553,0,3277", "0,0,3277", "6553,0,3277", "1311,-1966,3277"));
    CVector3 from;
    SpecGet(SP::ParamSpecPosFrom).GetVector(from);
    // Reading 3277 back gives 3277 / 32767 * 10 = 1.00009, hence the tolerance.
    EXPECT_NEAR(from.z, 1.0, 1e-3);   // the offset as TipScan quantised it
}

struct SAbortCase
{
    long mode;
    Events_t events;
    size_t moves;
    // Empty in mode 0, where the point still gets its remaining ramps and does not count as
    // aborted.
    const char* pointsAborted;
};

TEST_F(SpectroscopySequenceTest, AnAbortedRampEndsWhatTheAbortModeSays)
{
    // The first ramp of point 1 is aborted in each case, and e9 then falls between its e8 and e10.
    // Mode 0 loses only that ramp. Mode 1 drops the point's second ramp (e6, e7) and goes on to
    // point 2. Mode 2 also drops point 2 (e2), which leaves two moves: to point 1 and home.
    const SAbortCase cases[] = {
        {0, {"e1", "e4", "e5", "e8", "e9", "e10", "e8", "e10", "e7", "e4", "e5", "e8", "e10", "e8", "e10", "e7", "e3"}, 3,
         ""},
        {1, {"e1", "e4", "e5", "e8", "e9", "e10", "e6", "e7", "e4", "e5", "e8", "e10", "e8", "e10", "e7", "e3"}, 3, "1"},
        {2, {"e1", "e4", "e5", "e8", "e9", "e10", "e6", "e7", "e2", "e3"}, 2, "1"},
    };
    for (const SAbortCase& c : cases) {
        SCOPED_TRACE(c.mode);
        SpecLong(SP::ParamAbortMode, c.mode);
        StartAtFirstPoint(2, 2);
        // State 3 must leave no event; only state 7 aborts the ramp.
        link->Deliver(SP::kReplyStatus, StatusPayload(3));   // other states concern the link alone
        link->Deliver(SP::kReplyStatus, StatusPayload(7));
        // Runs the path to its end, so the next case starts from an idle block.
        RunQueue();
        EXPECT_THAT(Events(), ElementsAreArray(c.events));
        EXPECT_EQ(Moves().size(), c.moves);
        EXPECT_EQ(Moves().back(), "0,0,0");
        EXPECT_EQ(Info("ModAborted"), "1");
        EXPECT_EQ(Info("PointsAborted"), c.pointsAborted);
    }
}

TEST_F(SpectroscopySequenceTest, AStopMidPathWeighsTheRunningRampAsTheFirstOfItsPoint)
{
    SpecLong(SP::ParamSamples, 4);
    StartAtFirstPoint(2, 2);
    Spectrum(0, 1, {10, 10, 10, 10});
    FinishThrough("C99:");
    Spectrum(0, 1, {20, 21, 20, 20});
    FinishThrough("C99:");
    // The mean of two ramps: (10 + 20) / 2 = 15, and (10 + 21) / 2 = 15.5 is cut to 15.
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(15, 15, 15, 15));
    FinishThrough("C98:");                                 // point 2 reached, its first ramp out
    ASSERT_EQ(spectroscopy->GetRunState(), SP::RunRamping);
    specLog.clear();
    spectroscopy->Trigger(SP::CmdStopSpectroscopy);
    Spectrum(0, 1, {30, 30, 30, 30});
    EXPECT_THAT(Row(0, 0, 1), ElementsAre(30, 30, 30, 30));
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(15, 15, 15, 15));
    RunQueue();
    // The running ramp and its point are closed normally, but the point's second ramp is not
    // started.
    EXPECT_THAT(Events(), ElementsAre("e10", "e7", "e3"));
    EXPECT_EQ(Moves().back(), "0,0,0");
}

TEST_F(SpectroscopySequenceTest, RampsOfAPointAreRunningMeansTruncatedTowardZero)
{
    SpecLong(SP::ParamSamples, 2);
    StartAtFirstPoint(1, 3);
    const std::vector<int> ramps[] = {{-3, 4}, {-6, 5}, {-10, 9}};
    // The second row is -9 / 2 = -4.5 and 9 / 2 = 4.5, cut to -4 and 4. The third shows that the
    // mean continues from the unrounded value: (4 + 5 + 9) / 3 = 6, while going on from the stored
    // 4 would give (2 * 4 + 9) / 3, cut to 5.
    const std::vector<int> rows[] = {{-3, 4}, {-4, 4}, {-6, 6}};
    for (int r = 0; r < 3; ++r) {
        Spectrum(0, 1, ramps[r]);
        EXPECT_EQ(Row(0, 0, 0), rows[r]) << r;
        FinishThrough("C99:");
    }
}

TEST_F(SpectroscopySequenceTest, SampleBytesMapToSignedSamplesAndShortRampsAreFilled)
{
    SpecLong(SP::ParamSamples, 6);
    SpecLong(SP::ParamSampleMask, 5);

    // Two steps of inputs 0 and 2, interleaved; the rest takes the last value, on the rail
    // when near it.
    RawSpectrum("0,5,0,", {131, 2, 130, 3});
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(0, -1, -1, -1, -1, -1));
    EXPECT_THAT(Row(0, 2, 0), ElementsAre(127, -128, -128, -128, -128, -128));
    Spectrum(0, 1, {10, 20, 30, 122});
    // The last sample, 122, is close enough to the upper rail for the fill to be 127 instead of
    // 122.
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(10, 20, 30, 122, 127, 127));

    // Backward rows are stored reversed; the positions past the ramp take its first sample.
    Spectrum(1, 1, {1, 2, 3, 4});
    EXPECT_THAT(Row(1, 0, 0), ElementsAre(4, 3, 2, 1, 1, 1));
    // With no samples there is no last value to repeat, so the whole row becomes 0, in both
    // directions.
    RawSpectrum("1,1,0,", {});
    EXPECT_THAT(Row(1, 0, 0), ElementsAre(0, 0, 0, 0, 0, 0));
    RawSpectrum("0,1,0,", {});
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(0, 0, 0, 0, 0, 0));

    // Another direction, an input without buffer or a short header write nothing.
    link->Deliver(SP::kReplySpectrum, SpectrumPayload(2, 1, {9, 9, 9, 9, 9, 9}));
    // Mask 2 means input 1, which has no buffer because the sample mask is 5.
    link->Deliver(SP::kReplySpectrum, SpectrumPayload(0, 2, {9, 9, 9, 9, 9, 9}, 77));
    // Tracing is switched on and the settings are read again before the bad reply, so that its
    // drop can be read from the trace window.
    CRegistrySettings("Veltrion", "Tessaro DFM").SetInt("Application", "Tracing", 1);
    App().ReadSettings();
    RawSpectrum("0,1,", {140, 140});
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(0, 0, 0, 0, 0, 0));
    EXPECT_THAT(Row(1, 0, 0), ElementsAre(0, 0, 0, 0, 0, 0));
    const auto& lines = App().GetTraceWindow()->GetLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::string(lines.back().text), "Spectrum reply dropped: fewer than three fields");
    // The third number carries nothing.
    link->Deliver(SP::kReplySpectrum, SpectrumPayload(0, 1, {5, 6}, 12345));
    EXPECT_THAT(Row(0, 0, 0), ElementsAre(5, 6, 6, 6, 6, 6));
}

TEST_F(SpectroscopySequenceTest, AveragedBackwardFillTakesTheAveragedFirstSample)
{
    SpecLong(SP::ParamSamples, 6);
    StartAtFirstPoint(1, 2);
    Spectrum(1, 1, {1, 2, 3, 4});
    FinishThrough("C99:");
    Spectrum(1, 1, {3, 4, 5, 6});
    // The means 2, 3, 4, 5 are stored reversed, and the two positions past the ramp take the
    // averaged first sample, 2, not the 3 of the latest ramp.
    EXPECT_THAT(Row(1, 0, 0), ElementsAre(5, 4, 3, 2, 2, 2));
}

TEST_F(SpectroscopySequenceTest, ChannelsOfOtherIdsAreLeftAlone)
{
    // The foreign channel takes index 0 and moves ForwardSpec to 1, so code that used fixed
    // channel indices would write into the wrong channel.
    SpectroscopyData()->AddChannel("ForwardScan", 0, 0);
    SpectroscopyData()->SetFrameCount(0, 7);
    SpectroscopyData()->CreateBuffer(0, 0, 10, 3, 7);
    const int forward = SpectroscopyData()->FindChannel("ForwardSpec");
    ASSERT_EQ(forward, 1);

    // Each of these steps can rebuild the buffers or write to them; the foreign channel must keep
    // its size, its fill value and its single buffer through all of them.
    spectroscopy->Trigger(SP::CmdInitSpectroscopy);
    SpecLong(SP::ParamSamples, 16);
    SpecLong(SP::ParamSampleMask, 5);
    SpecLong(SP::ParamSpecPoints, 4);
    SpecLong(SP::ParamOutputType, 0);
    Spectrum(0, 1, {9, 9});
    CDataBuffer* extra = SpecBuffer(0, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetPoints(), 10);
    EXPECT_EQ(extra->GetLines(), 3);
    // The last sample of the last line, still the fill value given to CreateBuffer.
    EXPECT_EQ(extra->GetLine(2)[9], 7);
    EXPECT_EQ(SpecBuffer(0, 2), nullptr);
    ASSERT_NE(SpecBuffer(forward, 2), nullptr);
    EXPECT_EQ(SpecBuffer(forward, 2)->GetPoints(), 16);
    EXPECT_EQ(SpecBuffer(forward, 2)->GetLines(), 4);
    EXPECT_EQ(Row(forward, 0, 0)[0], 9);
}

TEST_F(SpectroscopySequenceTest, WithoutALinkTheSequenceCommandsDoNothing)
{
    // This block is never added to the network or given a factory, so it has no link to send
    // through. The commands may set the point index (0 after a start, -1 after an init), but must
    // not leave idle or advance the index.
    CSpectroscopy lone(CFxBlock::kSpectroscopy, "Lone");
    lone.Trigger(SP::CmdStartSpectroscopy);
    EXPECT_EQ(lone.GetPointIndex(), 0);
    lone.Trigger(SP::CmdInitSpectroscopy);
    EXPECT_EQ(lone.GetPointIndex(), -1);
    lone.Trigger(SP::CmdGotoNextPoint);
    lone.Trigger(SP::CmdStartModulation);
    EXPECT_EQ(lone.GetRunState(), SP::RunIdle);
    EXPECT_EQ(lone.GetPointIndex(), -1);
    EXPECT_TRUE(link->Calls().empty());
}

TEST_F(SpectroscopySequenceTest, InitAndStopEndAPendingCapture)
{
    for (int command : {SP::CmdInitSpectroscopy, SP::CmdStopSpectroscopy}) {
        SCOPED_TRACE(command);
        SetPath(1, 1);
        spectroscopy->Trigger(SP::CmdStartSpectroscopy);
        // The run is still moving, so the capture stays pending: e11 without e13. The command that
        // follows ends it with e12 and e13.
        spectroscopy->Trigger(SP::CmdCaptureDataSet);
        spectroscopy->Trigger(command);
        EXPECT_THAT(Events(), ElementsAre("e1", "e4", "e11", "e12", "e13"));
        RunQueue();
        // Nothing is pending any more, so this must not add a second e13.
        spectroscopy->Trigger(SP::CmdAbortCapturing);
        const Events_t events = Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "e13"), 1);
    }
}

TEST_F(SpectroscopySequenceTest, ACaptureOpensADocumentOnceTheRunIsHome)
{
    const int documents = App().GetDocumentCount();
    // With no run in progress the capture completes within the command itself.
    spectroscopy->Trigger(SP::CmdCaptureDataSet);
    EXPECT_THAT(Events(), ElementsAre("e11", "e13"));
    EXPECT_EQ(App().GetDocumentCount(), documents + 1);

    StartAtFirstPoint(2, 1);
    spectroscopy->Trigger(SP::CmdCaptureDataSet);
    EXPECT_THAT(Events(), ElementsAre("e1", "e4", "e5", "e8", "e11"));
    // All points are done here, but the document must wait until the tip is home; e13 then comes
    // just before e3.
    FinishUntil("C98:0,0,0");
    EXPECT_EQ(App().GetDocumentCount(), documents + 1);
    FinishThrough("C98:0,0,0");
    EXPECT_THAT(Events(), ElementsAre("e1", "e4", "e5", "e8", "e11", "e10", "e7", "e4", "e5", "e8", "e10", "e7", "e13",
                                      "e3"));
    EXPECT_EQ(App().GetDocumentCount(), documents + 2);

    // Without the panel's view there is nothing to copy and no document.
    App().GetFxPanels()->FindPanel(CFxBlock::kSpectroscopy)->DestroyWindow();
    specLog.clear();
    spectroscopy->Trigger(SP::CmdCaptureDataSet);
    EXPECT_THAT(Events(), ElementsAre("e11", "e13"));
    EXPECT_EQ(App().GetDocumentCount(), documents + 2);
}

TEST_F(SpectroscopySequenceTest, TheSpecInfosDescribeTheRun)
{
    SpecDouble(SP::ParamModTime, 1.0);     // the block's default; the panel starts at 0.1
    SpecDouble(SP::ParamModFrom, -2.0);
    SpecLong(SP::ParamAbortMode, 2);
    SetPath(3, 2);
    spectroscopy->Trigger(SP::CmdInitSpectroscopy);
    // The order is part of the check, not only the set of names.
    EXPECT_THAT(InfoNames(), ElementsAre("ModOutput", "ModFrom", "ModTo", "Time/Mod", "Relative", "Samples", "Averages",
                                         "Points", "XFrom", "YFrom", "XTo", "YTo", "InpRange", "InpOffset", "AbortMode",
                                         "Date", "Time"));
    EXPECT_EQ(Info("ModFrom"), "-2V");
    EXPECT_EQ(Info("Time/Mod"), "1s");
    EXPECT_EQ(Info("XFrom"), "-10um");
    EXPECT_EQ(Info("XTo"), "10um");
    EXPECT_EQ(Info("InpRange"), "20V");
    EXPECT_EQ(Info("AbortMode"), "StopSpec");
    EXPECT_EQ(Info("Date"), "07-03-2026");
    EXPECT_EQ(Info("Time"), "14:05:09");
    EXPECT_EQ(SpectroscopyData()->GetGroupName(0), "Spec");
    EXPECT_GE(SpectroscopyData()->FindGroup("Global"), 0);
    EXPECT_GE(SpectroscopyData()->FindGroup("Feedback"), 0);

    // No new init follows: the settings themselves refresh the infos. A single point has no end
    // position, so XTo and YTo go, and mode 7 has no name to show, so AbortMode goes too.
    SpecLong(SP::ParamSpecPoints, 1);
    SpecLong(SP::ParamAbortMode, 7);
    EXPECT_EQ(SpectroscopyData()->IndexOfInfo("XTo"), -1);
    EXPECT_EQ(SpectroscopyData()->IndexOfInfo("YTo"), -1);
    EXPECT_EQ(SpectroscopyData()->IndexOfInfo("AbortMode"), -1);
}

TEST_F(SpectroscopySequenceTest, AStopOnTheWayToAPointStillGoesHome)
{
    SetPath(2, 2);
    spectroscopy->Trigger(SP::CmdStartSpectroscopy);
    spectroscopy->Trigger(SP::CmdStopSpectroscopy);
    // The move already queued is completed rather than cancelled, but reaching the point gives no
    // e5 and starts no ramp; the block only queues the way home.
    FinishThrough("C98:");
    EXPECT_THAT(Events(), ElementsAre("e1", "e4"));
    RunQueue();
    EXPECT_THAT(Events(), ElementsAre("e1", "e4", "e3"));
    EXPECT_THAT(Moves(), ElementsAre("-6553,0,0", "0,0,0"));
    EXPECT_EQ(spectroscopy->GetRunState(), SP::RunIdle);
}

TEST_F(SpectroscopySequenceTest, StoppingTheBlockMidRampStopsTheRun)
{
    StartAtFirstPoint(2, 2);
    // Stopping the block ends the run as the stop command does: only the move to point 1 and the
    // move home are sent.
    spectroscopy->Stop();
    RunQueue();
    EXPECT_EQ(Moves().back(), "0,0,0");
    EXPECT_EQ(Moves().size(), 2u);
    EXPECT_EQ(spectroscopy->GetRunState(), SP::RunIdle);
}

} // namespace
