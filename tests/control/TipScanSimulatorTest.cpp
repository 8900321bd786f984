// The TipScan block on the electronics' own link and the built-in simulator, in the network of
// the real MeassureSystem, FeedbackControl and TipScan blocks, on the manual clock, with tracing
// on, the local time fixed and a calibration file of the default signal set.
#include "tests/control/MeassureSystemFixture.h"
#include "tests/control/TipScanDataSetCompare.h"

#include "app/EventTraceDlg.h"
#include "app/TessaroDoc.h"
#include "comm/ST9Device.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/PanelManager.h"
#include "core/PayloadFields.h"
#include "core/ProfileSection.h"
#include "panels/ScanPanel.h"
#include "control/Spectroscopy.h"
#include "control/TipApproach.h"
#include "platform/Clock.h"
#include "platform/Dc.h"
#include "platform/InputSimulation.h"
#include "platform/LocalTime.h"
#include "tests/support/VirtualTime.h"
#include "views/BufferView.h"
#include "views/DataSetView.h"
#include "views/LineView.h"
#include "views/LineViewArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace msys;

namespace
{
// A frame of 64 points and 48 lines is what SetUp asks for and what the row and block checks count
// with: each line comes once forward and once backward, so a whole frame is 2 * 48 = 96 blocks.
constexpr int kPoints = 64;
constexpr int kLines = 48;
constexpr int kFrameMs = 60000;   // far more than one frame takes at the default line time

// The default signal set of a DFM head, version 2.
std::string DefaultSignalsFile()
{
    // OutCount and InCount agree with the numbered entries after them, 5 and 7, and have to be
    // kept in step when a signal is added. In In5 the comma ends the escape \xB0; a hex digit
    // right behind it would be read as part of the character.
    return Lines({"[MicroscopeCalibration]", "Version=2", "HeadTyp=DFM", "SerialNo=T1", "ScanFit=None", "OutCount=5",
                  "Out0=0,ScanAxis0,X-Axis,um,50,0", "Out1=1,ScanAxis1,Y-Axis,um,50,0", "Out2=2,ScanAxis2,Z-Axis,um,10,0",
                  "Out3=4,AnalogOut0,Tip Potential,V,10,0", "Out4=8,DriveAmp,Drive Amplitude,V,1,0", "InCount=7",
                  "In0=0,Channel0,Feedback,V,10,0", "In1=1,Channel1,ZOutput,um,10,0", "In2=2,Channel2,Channel2,V,10,0",
                  "In3=3,LeverDC,LeverSig,um,8,0", "In4=4,LeverAmp,LeverAmp,V,10,0",
                  "In5=5,LeverPhase,LeverPhase,\xB0,90,0", "In6=6,ADC2 Input,User Signal,V,10,0"});
}

// What one frame brought, as seen by handlers registered after the block's.
struct SFrame
{
    int direction = 0;                  // 1 up, 2 down
    int blocks = 0;                     // '!' blocks stored (none dropped during an abort)
    // Also counts blocks with an impossible direction or row and, while an abort is pending, every
    // buffer found changed, so one late block can add more than one.
    int mismatches = 0;                 // blocks whose row did not hold the expected bytes
    std::set<int> rows[2];              // rows received, forward and backward
    std::vector<int> announced;         // rows the forward topography buffer announced
    std::map<std::string, std::string> infos;   // "group/name" at the frame's end
    bool complete = false;              // every buffer held the frame's data at its end
};

// The fixture checks the block against the raw replies. OnSimulatorLine decodes each '!' block by
// itself, compares the stored row with the result and keeps it in `expected`; OnEvent opens and
// closes an SFrame per frame, and EndFrame compares the whole buffers once more. All handlers run
// while RunUntil or RunFor moves the clock or a trigger is being handled, so a test triggers,
// waits and then judges the records.
class TipScanSimulatorTest : public CEngineFixture
{
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        // A failed ASSERT in the base class returns only from that function, so without this check
        // the setup would go on with an engine that was not built.
        if (HasFatalFailure())
            return;
        CRegistrySettings settings(TessaroApp::kCompany, TessaroApp::kProduct);
        settings.SetInt("Application", "Tracing", 1);
        WriteFileBytes("dfm.tqh", DefaultSignalsFile());
        settings.SetString("Calibrations", "DFM", Cwd("dfm.tqh"));
        // Reads back what was just written, so the tracing flag and the calibration path have to
        // be stored before this call. Without tracing there would be no "Cmd : " lines for
        // Commands() to find.
        App().ReadSettings();
        // Gives the frame infos a known date and time: {7, 3, 2026, 14, 5, 9} has to come back as
        // "07-03-2026" and "14:05:09".
        const SLocalTime fixed{7, 3, 2026, 14, 5, 9};
        SetFixedLocalTime(&fixed);
        scan = dynamic_cast<CTipScan*>(Block(CFxBlock::kTipScan));
        ASSERT_NE(scan, nullptr);
        // In the order the tests expect them, 4 is the start of a scan, 1 and 2 the start of a
        // frame up or down, 3 the end of a frame and 5 the end of the scan. Unlisten goes over the
        // same range and must follow any change here.
        for (int event = 1; event <= 8; ++event)
            scan->Subscribe(event, CEventListener(this, &TipScanSimulatorTest::OnEvent));
        Net()->StartAll();
        ASSERT_TRUE(RunUntil([this] { return Net()->IsReady() && Idle(); }, 30000));
        link = dynamic_cast<CST9Device*>(scan->GetFactory()->GetDevice());
        ASSERT_NE(link, nullptr);
        // After the block's own handlers: what they stored is there when these run.
        link->RegisterReplyHandler('!', CEventListener(this, &TipScanSimulatorTest::OnSimulatorLine));
        link->RegisterReplyHandler('Z', CEventListener(this, &TipScanSimulatorTest::OnZReply));
        scan->AddListener(CEventListener(this, &TipScanSimulatorTest::OnNotice));

        Set(CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints, kLines, 0)));
        Set(CTipScan::ParamScanRange, CFxValue(CVector3(10, 10, 0)));
        // Bits 0 and 1 are set in both masks, so a block carries two interleaved samples per point
        // and each scan direction fills two buffers, numbered by the bit.
        Set(CTipScan::ParamMeasureMask, CFxValue(3L));
        Set(CTipScan::ParamSampleMask, CFxValue(3L));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
        WatchForwardTopography();
        // Drops what the setup itself caused, so that the command lists, event lists and counts in
        // a test begin with its own first trigger. This has to come after the wait for Idle, or
        // late setup traffic would still be added.
        App().GetTraceWindow()->Clear();
        events.clear();
        notices.clear();
    }

    void TearDown() override
    {
        // Must come before the engine is torn down, since it still calls the block and the link.
        // The shutdown test has already called it by then; the pointers are null in that case and
        // the second call finds nothing to remove.
        Unlisten();
        CEngineFixture::TearDown();
        // The fixed time is set outside the fixture object, so it would otherwise carry over into
        // whatever test runs next.
        SetFixedLocalTime(nullptr);
    }

    // Takes every listener of the test away and forgets the block and the link.
    void Unlisten()
    {
        WatchForwardTopography(false);
        if (link) {
            // A listener is taken away by handing in an equal CEventListener, so object and method
            // here must be the same pair as in SetUp; a handler registered there needs its
            // counterpart here.
            link->UnregisterReplyHandler('!', CEventListener(this, &TipScanSimulatorTest::OnSimulatorLine));
            link->UnregisterReplyHandler('Z', CEventListener(this, &TipScanSimulatorTest::OnZReply));
        }
        if (scan) {
            scan->RemoveListener(CEventListener(this, &TipScanSimulatorTest::OnNotice));
            for (int event = 1; event <= 8; ++event)
                scan->Unsubscribe(event, CEventListener(this, &TipScanSimulatorTest::OnEvent));
        }
        scan = nullptr;
        link = nullptr;
    }

    bool Idle() const
    {
        // Looks the device up anew because SetUp already waits on Idle before `link` is set.
        // Without a block the answer is false, so a wait for Idle after Unlisten can only run into
        // its timeout.
        auto* device = dynamic_cast<CST9Device*>(scan ? scan->GetFactory()->GetDevice() : nullptr);
        return device && device->IsIdle() && device->GetQueuedCount() == 0;
    }
    void Set(int id, const CFxValue& value) { scan->SetValue(id, value); }
    CVector3 GetVector(int id)
    {
        CFxValue value(0L);
        CVector3 v;
        return scan->GetValue(value, id).GetVector(v);
    }
    CDataSet* Data() const { return scan->GetDataSet(); }
    int Channel(const char* name) const { return Data()->FindChannel(name); }
    // `channel` names the scan direction and `frame` is the number of a mask bit, not a frame of
    // the scan: 0 is the error signal and 1 the topography.
    CDataBuffer* Buffer(const char* channel, int frame) const { return Data()->GetBuffer(Channel(channel), frame); }
    std::string Info(const char* group, const char* name) const
    {
        // The selected group is state of the data set and stays selected afterwards, so whoever
        // reads an info has to select its group first, as EndFrame does too.
        Data()->SelectGroup(group);
        return Data()->GetInfo(name).GetString();
    }

    std::vector<std::string> Commands() const
    {
        std::vector<std::string> lines;
        for (const CEventTraceDlg::SLine& line : App().GetTraceWindow()->GetLines()) {
            const std::string text = line.text.GetString();
            // rfind with start position 0 can match only at the beginning of the text, which makes
            // it a plain prefix test; TraceCount and CommandsFrom use the same form.
            if (text.rfind("Cmd : ", 0) == 0)
                lines.push_back(text);
        }
        return lines;
    }
    size_t TraceCount(const std::string& prefix) const
    {
        size_t count = 0;
        for (const CEventTraceDlg::SLine& line : App().GetTraceWindow()->GetLines())
            count += std::string(line.text.GetString()).rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    size_t EventCount(int id) const { return static_cast<size_t>(std::count(events.begin(), events.end(), id)); }
    // Frames started (events 1 and 2, a resumed frame counted once).
    size_t FramesStarted() const { return frames.size(); }
    // Looks at all events since the last clear. A test that runs several scans has to empty
    // `events` before the next one, or the wait for its end is over at once.
    bool Ended() const { return EventCount(CTipScan::EventScanFinished) > 0; }

    // Runs a scan started with the command; `finishAt` > 0 sends "Finish scanning" once that
    // frame has started. Ends idle.
    void RunScan(int command, size_t finishAt)
    {
        scan->Trigger(command);
        // With 0 the command has to end by itself, as the single frames do. Otherwise "Finish
        // scanning" is sent inside frame `finishAt`, which still runs out: 3 in alternating mode
        // gives up, down, up and then the end. The time allowed grows with the number, 180000 ms
        // for 3.
        if (finishAt > 0) {
            ASSERT_TRUE(RunUntil([&] { return FramesStarted() >= finishAt; }, kFrameMs * static_cast<int>(finishAt)));
            scan->Trigger(CTipScan::CmdFinishScanning);
        }
        ASSERT_TRUE(RunUntil([this] { return Ended(); }, kFrameMs * 4));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    }

    void WatchForwardTopography(bool on = true)
    {
        // The old buffer is released first, so a repeated call moves the listener and does not
        // register it twice.
        if (watched)
            watched->RemoveListener(CEventListener(this, &TipScanSimulatorTest::OnBufferEvent));
        watched = on && scan && Data() ? Buffer("ForwardScan", 1) : nullptr;
        if (watched)
            watched->AddListener(CEventListener(this, &TipScanSimulatorTest::OnBufferEvent));
    }

    void OnBufferEvent(CEventInfo* info)
    {
        // A line announced before the first frame is recorded has no SFrame to go into, and back()
        // on an empty vector is undefined. The row is read during the event because the next line
        // changes it.
        if (info->GetId() == CDataBuffer::kLineChanged && !frames.empty())
            frames.back().announced.push_back(watched->GetCurLine());
    }

    void OnNotice(CEventInfo* info)
    {
        // The notice carries the address of the parameter's id, not the id itself, so the number
        // is copied out while the handler runs.
        if (info->GetId() == CFxBlock::NotifyValueChanged)
            notices.push_back(*reinterpret_cast<const int*>(info->GetParam()));
    }

    void OnEvent(CEventInfo* info)
    {
        const int id = info->GetId();
        events.push_back(id);
        if (id == CTipScan::EventScanFinished)
            finishedAt = GetTickCount();
        // A start event while a frame is still open means that an interrupted frame has resumed.
        // It goes on in the same SFrame, so its blocks and rows add up over the interruption; only
        // EventFrameFinished closes the record.
        if ((id == CTipScan::EventFrameUpStarted || id == CTipScan::EventFrameDownStarted) && !inFrame) {
            frames.emplace_back();
            frames.back().direction = id;
            inFrame = true;
        } else if (id == CTipScan::EventFrameFinished && inFrame) {
            inFrame = false;
            EndFrame(frames.back());
        } else if (id == CTipScan::EventCaptureFinished && capture) {
            // Works only when a test has put an SCapture in place. The copy is made inside the
            // event, so a later frame cannot have changed the data set before it is compared with
            // the document.
            capture->snapshot = std::make_unique<CDataSet>();
            capture->snapshot->CopyFrom(Data(), TRUE, TRUE);
            capture->documents = App().GetDocumentCount();
            capture->frames = frames.size();
            capture->inFrame = inFrame;
        }
    }

    // The data every row of both channels must hold once the frame has ended.
    void EndFrame(SFrame& frame)
    {
        // The sets count a row once however often it arrives, so 48 entries per direction mean
        // that every row came. An aborted frame normally falls short here and stays incomplete.
        frame.complete = frame.rows[0].size() == kLines && frame.rows[1].size() == kLines;
        // Compares the whole buffers again although each row was checked on arrival: a later block
        // that spoiled an earlier row would show only here.
        for (const auto& [key, bytes] : expected) {
            const CDataBuffer* buffer = Data()->GetBuffer(key.first, key.second);
            if (!buffer || Rows(*buffer) != bytes)
                frame.complete = false;
        }
        // The texts are copied because the block rewrites these infos for later frames. A name may
        // itself contain a slash, so "Time/Line" in the group "Scan" is found under
        // "Scan/Time/Line".
        for (const char* group : {"Scan", "Feedback", "Global"}) {
            Data()->SelectGroup(group);
            for (int i = 0; i < Data()->GetInfoCount(); ++i)
                frame.infos[std::string(group) + "/" + Data()->GetInfoName(i).GetString()] =
                    Data()->GetInfoValue(i).GetString();
        }
    }

    static std::vector<signed char> Rows(const CDataBuffer& buffer)
    {
        std::vector<signed char> rows;
        // Rows are joined without gaps, row r starting at r * GetPoints(), for example row 2 at
        // 128 with 64 points. The vectors in `expected` have the same layout, which is what allows
        // comparing the two directly.
        for (WORD line = 0; line < buffer.GetLines(); ++line)
            rows.insert(rows.end(), buffer.GetLine(line), buffer.GetLine(line) + buffer.GetPoints());
        return rows;
    }

    void OnSimulatorLine(CEventInfo* info)
    {
        // Blocks outside a frame belong to no record and are left out of every count.
        if (!inFrame)
            return;
        if (link->IsAbortPending()) {
            // The block drops these: every buffer still holds what it held.
            for (const auto& [key, bytes] : expected) {
                const CDataBuffer* buffer = Data()->GetBuffer(key.first, key.second);
                if (!buffer || Rows(*buffer) != bytes)
                    ++frames.back().mismatches;
            }
            return;
        }
        // For a reply of the link, the event's id is used as the payload's length, unlike in
        // OnEvent, where it is the event's number. The fields are taken one after another,
        // direction, line, mask and then the raw samples, so the order of the calls below is part
        // of the format.
        CPayloadFields reader(reinterpret_cast<const void*>(info->GetParam()), info->GetId());
        const int direction = static_cast<int>(reader.Next());
        const int line = static_cast<int>(reader.Next());
        const unsigned mask = static_cast<unsigned>(reader.Next());
        const BYTE* data = reader.Rest();
        const int channels = std::popcount(mask);
        SFrame& frame = frames.back();
        ++frame.blocks;
        samplesPerLine = channels ? reader.RestLength() / channels : 0;
        // With overscan a line brings more samples than the buffer has points, and the middle ones
        // count: for 83 samples, (83 - 64) / 2 = 9 are skipped in front, samples 9 to 72 are used
        // and 10 are left over at the end.
        const int skip = samplesPerLine > kPoints ? (samplesPerLine - kPoints) / 2 : 0;
        // The electronics number the lines from the middle of the frame: with 48 lines, -24
        // becomes row 0 and 23 becomes row 47.
        const int row = line + kLines / 2;
        const int channel = Channel(direction == 0 ? "ForwardScan" : "BackwardScan");
        // Such a block has no row in the shadow data to go into, so it is counted as a mismatch
        // and goes no further.
        if (direction > 1 || row < 0 || row >= kLines) {
            ++frame.mismatches;
            return;
        }
        frame.rows[direction].insert(row);
        // `k` counts the set bits passed so far, which gives a channel's place within each group
        // of samples. With mask 3, bit 1 is at position 1; with a mask of 5, bit 2 would be there
        // as well.
        int k = 0;
        for (int b = 0; b < 8; ++b) {
            if ((mask & (1u << b)) == 0)
                continue;
            const int position = k++;
            std::vector<signed char> want(kPoints);
            for (int i = 0; i < kPoints; ++i) {
                // The samples of one point lie side by side. Without overscan and with two
                // channels, point 3 of the second channel is byte (0 + 3) * 2 + 1 = 7.
                const BYTE v = data[(skip + i) * channels + position];
                // The sum is cut to a byte before it is taken as signed, so it wraps: 0 becomes
                // 125, 3 becomes 128 and is stored as -128, 131 becomes 0. Backward lines arrive
                // in the order they were scanned and are mirrored, the first sample going to point
                // 63, so that both directions share the same x.
                want[direction == 0 ? i : kPoints - 1 - i] = static_cast<signed char>(static_cast<BYTE>(v + 125));
            }
            const CDataBuffer* buffer = Data()->GetBuffer(channel, b);
            if (!buffer || std::vector<signed char>(buffer->GetLine(static_cast<WORD>(row)),
                                                    buffer->GetLine(static_cast<WORD>(row)) + kPoints) != want)
                ++frame.mismatches;
            std::vector<signed char>& shadow = expected[{channel, b}];
            // A new shadow starts with zeros and an existing one keeps its rows. Comparing whole
            // buffers in mid frame therefore expects zeros in rows not yet received, unless
            // `expected` was filled beforehand from the buffers.
            shadow.resize(static_cast<size_t>(kPoints) * kLines);
            std::copy(want.begin(), want.end(), shadow.begin() + static_cast<long>(row) * kPoints);
        }
    }

    void OnZReply(CEventInfo* info)
    {
        CPayloadFields reader(reinterpret_cast<const void*>(info->GetParam()), info->GetId());
        zReplies.push_back(reader.Next());
        // The block's own handler has already run for this reply, so the offset, the info text and
        // the queue are seen as it left them. The queue lengths are added up: a total of 0 proves
        // that the queue was empty after each single reply.
        zOffsets.push_back(GetVector(CTipScan::ParamScanOffset).z);
        zInfos.push_back(Info("Scan", "ZOffset"));
        queuedAfterZ += link->GetQueuedCount();
    }

    // Creating one arms OnEvent to take the copy. The counts beside it record the moment of the
    // capture, because by the time a waiting test looks, the scan may have moved on.
    struct SCapture
    {
        std::unique_ptr<CDataSet> snapshot;
        int documents = 0;
        size_t frames = 0;        // frames started when it was taken
        bool inFrame = false;
    };

    // Neither pointer is owned here. Unlisten sets both to null, after which the helpers that go
    // through `scan` must not be used, apart from Idle.
    CTipScan* scan = nullptr;
    CST9Device* link = nullptr;
    CDataBuffer* watched = nullptr;
    std::vector<int> events;
    std::vector<int> notices;
    std::vector<SFrame> frames;
    bool inFrame = false;
    // Taken from the latest block, overscan included, so it can be larger than kPoints.
    int samplesPerLine = 0;
    // What each buffer must hold, row after row, by channel index and mask bit. It lives longer
    // than a frame, as the buffers keep old rows until new ones replace them.
    std::map<std::pair<int, int>, std::vector<signed char>> expected;
    std::vector<long long> zReplies;
    std::vector<double> zOffsets;
    std::vector<std::string> zInfos;
    int queuedAfterZ = 0;
    std::unique_ptr<SCapture> capture;
    DWORD finishedAt = 0;
};

// One run of the scan and all it should cause: `finishAt` goes to RunScan, `commands` is compared
// with the trace and `events` with the ids up to "scan finished".
struct SScanCase
{
    const char* name;
    long scanMode;
    int command;
    size_t finishAt;
    std::vector<std::string> commands;
    std::vector<int> events;
};

TEST_F(TipScanSimulatorTest, FramesInEveryOrderFillBothChannelsRowByRow)
{
    // In alternating order a frame begins at the side where the last one ended, so one MoveToStart
    // serves the whole scan. With a fixed direction the tip has to return before every frame, and
    // the command appears each time.
    const SScanCase cases[] = {
        {"alternating", 0, CTipScan::CmdStartScanning, 3,
         {"Cmd : MoveToStart(1)", "Cmd : DoFrame(1)", "Cmd : DoFrame(0)", "Cmd : DoFrame(1)", "Cmd : InitPlane()"},
         {4, 1, 3, 2, 3, 1, 3, 5}},
        {"always up", 1, CTipScan::CmdStartScanning, 2,
         {"Cmd : MoveToStart(1)", "Cmd : DoFrame(1)", "Cmd : MoveToStart(1)", "Cmd : DoFrame(1)", "Cmd : InitPlane()"},
         {4, 1, 3, 1, 3, 5}},
        {"always down", 2, CTipScan::CmdStartScanning, 2,
         {"Cmd : MoveToStart(0)", "Cmd : DoFrame(0)", "Cmd : MoveToStart(0)", "Cmd : DoFrame(0)", "Cmd : InitPlane()"},
         {4, 2, 3, 2, 3, 5}},
        {"single up", 0, CTipScan::CmdStartFrameUp, 0,
         {"Cmd : MoveToStart(1)", "Cmd : DoFrame(1)", "Cmd : InitPlane()"}, {4, 1, 3, 5}},
        {"single down", 0, CTipScan::CmdStartFrameDown, 0,
         {"Cmd : MoveToStart(0)", "Cmd : DoFrame(0)", "Cmd : InitPlane()"}, {4, 2, 3, 5}},
    };
    for (const SScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Set(CTipScan::ParamScanMode, CFxValue(c.scanMode));
        // Waits for what the new mode may have sent before the trace is cleared, so that only the
        // scan's own commands are compared.
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
        App().GetTraceWindow()->Clear();
        events.clear();
        frames.clear();
        zReplies.clear();
        RunScan(c.command, c.finishAt);

        EXPECT_EQ(Commands(), c.commands);
        std::vector<int> scanEvents;
        // Ids above "scan finished" are also subscribed to but are not part of the sequence under
        // test.
        for (int id : events)
            if (id <= CTipScan::EventScanFinished)
                scanEvents.push_back(id);
        EXPECT_EQ(scanEvents, c.events);
        EXPECT_EQ(TraceCount("Attr: OffsetZ"), 0u);   // the electronics hold Z themselves (work mode bit 3)

        // Stops the case on a wrong number of frames, since the checks below go frame by frame and
        // would say little then.
        ASSERT_EQ(frames.size(), static_cast<size_t>(std::count_if(c.events.begin(), c.events.end(),
                                                                   [](int id) { return id == 1 || id == 2; })));
        for (size_t f = 0; f < frames.size(); ++f) {
            const SFrame& frame = frames[f];
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_EQ(frame.blocks, 2 * kLines);
            EXPECT_EQ(frame.mismatches, 0);
            EXPECT_TRUE(frame.complete);
            // An up frame announces rows 0 to 47 and a down frame 47 to 0. Only the forward buffer
            // of bit 1 is watched, so there are 48 entries for 96 blocks.
            std::vector<int> order(kLines);
            for (int row = 0; row < kLines; ++row)
                order[static_cast<size_t>(row)] = frame.direction == 1 ? row : kLines - 1 - row;
            EXPECT_EQ(frame.announced, order);

            const std::string dir = frame.direction == 1 ? "Up" : "Down";
            const auto& infos = frame.infos;
            EXPECT_EQ(infos.at("Scan/ScanDir"), dir);
            EXPECT_EQ(infos.at("Scan/ScanRange"), "10um");
            EXPECT_EQ(infos.at("Scan/ZRange"), "20um");
            EXPECT_EQ(infos.at("Scan/InputRange"), "1um");
            EXPECT_EQ(infos.at("Scan/Date"), "07-03-2026");
            EXPECT_EQ(infos.at("Scan/Time"), "14:05:09");
            CString lineTime;
            // The "s" behind "%.3g" is the unit, not part of the conversion: a line time of 0.15
            // gives "0.15s".
            lineTime.Format("%.3gs", GetVector(CTipScan::ParamScanTime).x);
            EXPECT_EQ(infos.at("Scan/Time/Line"), lineTime.GetString());
            EXPECT_EQ(infos.at("Feedback/SetPoint"), "20nN");
            EXPECT_EQ(infos.at("Feedback/LoopMode"), "Hold");
            EXPECT_EQ(infos.at("Global/ScanHead"), "DFM");
            EXPECT_EQ(infos.at("Global/OpMode"), "Static");
            EXPECT_EQ(infos.at("Global/Mapping"), "dfm.tqh");
        }
        // The simulator sends byte 0 for the error channel.
        for (const char* channel : {"ForwardScan", "BackwardScan"}) {
            // Byte 0 plus the offset of 125 is 125, so every point of the error buffers must hold
            // exactly that.
            const std::vector<signed char> errors = Rows(*Buffer(channel, 0));
            EXPECT_EQ(std::count(errors.begin(), errors.end(), 125), static_cast<long>(errors.size())) << channel;
        }
    }
}

TEST_F(TipScanSimulatorTest, ZRepliesMoveTheOffsetAndSendNothing)
{
    // The simulator corrects Z by itself in auto-Z mode and reports each correction.
    RunScan(CTipScan::CmdStartFrameUp, 0);
    ASSERT_FALSE(zReplies.empty());
    // A reply reports a correction already made. If the block answered by sending the new offset,
    // a job would be waiting here or an "Attr: OffsetZ" line would be in the trace.
    EXPECT_EQ(queuedAfterZ, 0);
    EXPECT_NE(std::find(notices.begin(), notices.end(), CTipScan::ParamScanOffset), notices.end());
    for (size_t i = 0; i < zReplies.size(); ++i) {
        CString text;
        text.Format("%.3gum", zOffsets[i]);
        EXPECT_EQ(zInfos[i], text.GetString());
    }
    // Guards against an empty pass: had the offset stayed at 0, the texts compared above would
    // agree as well.
    EXPECT_NE(zOffsets.back(), 0.0);
    EXPECT_EQ(TraceCount("Attr: OffsetZ"), 0u);
}

TEST_F(TipScanSimulatorTest, AGainChangeMidFrameInterruptsTheFrameWhichResumesAndCompletes)
{
    scan->Trigger(CTipScan::CmdStartFrameUp);
    // 40 of 96 blocks puts the change well inside the frame, with rows already stored and many
    // still to come.
    ASSERT_TRUE(RunUntil([this] { return !frames.empty() && frames.back().blocks >= 40; }, kFrameMs));
    Set(CTipScan::ParamChRegOutGain, CFxValue(1L));
    ASSERT_TRUE(RunUntil([this] { return Ended(); }, kFrameMs * 2));

    // The second DoFrame comes without another MoveToStart, because the frame goes on where it was
    // interrupted. The start event is seen twice, yet OnEvent keeps one record, which must end up
    // complete.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"Cmd : MoveToStart(1)", "Cmd : DoFrame(1)", "Cmd : DoFrame(1)",
                                                    "Cmd : InitPlane()"}));
    EXPECT_EQ(TraceCount("Job: Interrupt Request."), 1u);
    EXPECT_EQ(EventCount(CTipScan::EventFrameUpStarted), 2u);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].mismatches, 0);
    EXPECT_TRUE(frames[0].complete);
    EXPECT_EQ(frames[0].infos.at("Scan/ZRange"), "10um");   // rewritten for the resumed frame
}

TEST_F(TipScanSimulatorTest, StopMidFrameAbortsDropsTheLateLinesAndEndsTheScan)
{
    scan->Trigger(CTipScan::CmdStartScanning);
    ASSERT_TRUE(RunUntil([this] { return !frames.empty() && frames.back().blocks >= 40; }, kFrameMs));
    scan->Trigger(CTipScan::CmdStopScanning);
    ASSERT_TRUE(RunUntil([this] { return Ended() && Idle(); }, kFrameMs));

    EXPECT_EQ(TraceCount("Job: Abort Request."), 1u);
    EXPECT_EQ(Commands().back(), "Cmd : InitPlane()");
    EXPECT_EQ(std::vector<int>(events.end() - 2, events.end()),
              (std::vector<int>{CTipScan::EventFrameFinished, CTipScan::EventScanFinished}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_LT(frames[0].blocks, 2 * kLines);
    // Covers the late lines too: while the abort is pending, OnSimulatorLine compares whole
    // buffers with the shadow data, and rows not reached must still be zero in this first scan.
    EXPECT_EQ(frames[0].mismatches, 0);
    EXPECT_EQ(scan->GetFrameState(), CTipScan::FrameIdle);
}

TEST_F(TipScanSimulatorTest, OverScanStoresTheMiddleSamples)
{
    Set(CTipScan::ParamOverScanSize, CFxValue(15.0));
    Set(CTipScan::ParamOverScanEnable, CFxValue(true));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    RunScan(CTipScan::CmdStartFrameUp, 0);
    // 64 points with 15 percent more at each end come to 83.2, which gives 83 whole samples. The
    // rows themselves are checked in OnSimulatorLine, which leaves out the first 9 samples.
    EXPECT_EQ(samplesPerLine, 83);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].mismatches, 0);
    EXPECT_TRUE(frames[0].complete);
}

TEST_F(TipScanSimulatorTest, CaptureAtTheFrameEndCopiesTheDataSetIntoADocument)
{
    capture = std::make_unique<SCapture>();
    // The count before the capture is also the index of the document that the capture adds, as
    // used in GetDocument below.
    const int before = App().GetDocumentCount();
    scan->Trigger(CTipScan::CmdStartScanning);
    ASSERT_TRUE(RunUntil([this] { return FramesStarted() >= 1; }, kFrameMs));
    scan->Trigger(CTipScan::CmdCaptureDataSet);
    ASSERT_TRUE(RunUntil([this] { return capture->snapshot != nullptr; }, kFrameMs));
    // Captured at the first frame's end, before the next one started.
    EXPECT_EQ(capture->frames, 1u);
    EXPECT_FALSE(capture->inFrame);
    ASSERT_EQ(capture->documents, before + 1);
    TessaroDoc* document = App().GetDocument(before);
    ASSERT_NE(document, nullptr);
    ExpectSameDataSet(*document->GetDataSet(), *capture->snapshot);

    // The next frame leaves the copy alone.
    ASSERT_TRUE(RunUntil([this] { return EventCount(CTipScan::EventFrameFinished) >= 2; }, kFrameMs));
    ExpectSameDataSet(*document->GetDataSet(), *capture->snapshot);
    scan->Trigger(CTipScan::CmdStopScanning);
    ASSERT_TRUE(RunUntil([this] { return Ended() && Idle(); }, kFrameMs));

    // Written and read back, the copy is the same.
    {
        CProfileSection profile{Cwd("capture.ini")};
        // The settings go into the ini file and the rows into a separate stream, so both are
        // needed to rebuild the data set. The braces end the writing profile before the reading
        // one opens the same file.
        ASSERT_TRUE(document->GetDataSet()->WriteIni(&profile, "DataSet"));
    }
    std::stringstream rows;
    ASSERT_TRUE(document->GetDataSet()->SaveBinary(rows));
    CDataSet read;
    {
        CProfileSection profile{Cwd("capture.ini")};
        ASSERT_TRUE(read.ReadIni(&profile, "DataSet"));
    }
    ASSERT_TRUE(read.LoadBinary(rows));
    ExpectSameDataSet(read, *capture->snapshot, true);
}

TEST_F(TipScanSimulatorTest, ThePanelsLineViewShowsTheLastRow)
{
    RunScan(CTipScan::CmdStartFrameUp, 0);
    auto* panel = dynamic_cast<CScanPanel*>(scan->GetPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetDataSetView(), nullptr);
    CBufferView* view = panel->GetDataSetView()->GetViewAt(0);
    ASSERT_NE(view, nullptr);
    auto* line = dynamic_cast<CLineView*>(view->GetView());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->GetBuffer(), nullptr);
    // An up frame ends with row 47, so that is the row the view should be showing.
    EXPECT_EQ(line->GetBuffer()->GetCurLine(), kLines - 1);
    CLineViewArea* area = line->GetLineArea();
    ASSERT_NE(area, nullptr);

    const CSize size = GetClientSize(area);
    auto pixels = [&] {
        std::vector<COLORREF> all;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                all.push_back(GetWindowPixel(area, CPoint(x, y)));
        return all;
    };
    const std::vector<COLORREF> shown = pixels();
    // Draws straight into the window and reads the pixels back. Row 0 is still on the window when
    // the last row is drawn, so the second check also shows that drawing a profile leaves nothing
    // of the one before.
    auto drawn = [&](WORD row) {
        CClientDC dc(area);
        line->DrawProfile(&dc, row, 0, 0, TRUE);
        return pixels();
    };
    // Another row draws differently; the last one draws exactly what is shown.
    EXPECT_NE(drawn(0), shown);
    EXPECT_EQ(drawn(static_cast<WORD>(kLines - 1)), shown);
}
TEST_F(TipScanSimulatorTest, ShutdownInTheOwnersOrderMidScanCallsNoFreedListener)
{
    // TipScan listens to MeassureSystem, FeedbackControl, the calibration and its signals and
    // to the link; the owner's order ends FeedbackControl before TipScan and MeassureSystem
    // (with the calibration) after it, the link last.
    ASSERT_NE(App().GetFxPanels()->FindPanel(CFxBlock::kTipScan), nullptr);
    scan->Trigger(CTipScan::CmdStartScanning);
    ASSERT_TRUE(RunUntil([this] { return !frames.empty() && frames.back().blocks >= 10; }, kFrameMs));
    scan->Trigger(CTipScan::CmdCaptureDataSet);
    // The test's own listeners must be gone before the blocks are, as they could not be removed
    // from a deleted block afterwards. A scan and a requested capture are both still under way at
    // this point.
    Unlisten();
    TearDownEngine();
    EXPECT_EQ(App().GetFxPanels()->FindPanel(CFxBlock::kTipScan), nullptr);
    // Whatever the link had posted is handled with nobody left to hear it.
    RunFor(1000);
}

// A change during a frame queues jobs that interrupt it; whoever stops the scan right after
// must end it then, not after the frame has resumed and run out.
class TipScanStopTest : public TipScanSimulatorTest
{
protected:
    // One clock step per job: the simulator answers each within it.
    static constexpr DWORD kStepMs = 10;

    // What ends the scan: its own stop command, or a command to another block that has to stop the
    // scan before it can begin its own work.
    enum Stopper
    {
        StopCommand,
        Withdraw,
        Spectroscopy,
    };

    struct SChange
    {
        const char* name;
        int id;                       // 0: no change
        CFxValue value;
        std::vector<std::string> commands;   // the commands the change sends, in order
    };

    struct SResult
    {
        // Time on the manual clock from the stop to the "scan finished" event, so it does not
        // depend on the speed of the machine.
        DWORD stopToFinish = 0;
        DWORD allowance = 0;          // the jobs waiting at the stop, one clock step each
        std::vector<std::string> commandsAfterChange;
        std::vector<std::string> commandsAfterStop;
    };

    static std::vector<SChange> Changes()
    {
        // The order matters: the entry without a change must stay first, since the tests take it
        // as the measure for the others, and entries 1 and 2 are picked by index. Range and
        // samples each expect a new plane and a new start position, while gain and line time
        // expect no command.
        return {
            {"no change", 0, CFxValue(0L), {}},
            {"output gain", CTipScan::ParamChRegOutGain, CFxValue(1L), {}},
            {"scan range", CTipScan::ParamScanRange, CFxValue(CVector3(8, 8, 0)),
             {"Cmd : InitPlane()", "Cmd : MoveToStart(1)"}},
            {"samples", CTipScan::ParamDatapoints, CFxValue(CVector3(kPoints + 16, kLines + 16, 0)),
             {"Cmd : InitPlane()", "Cmd : MoveToStart(1)"}},
            {"line time", CTipScan::ParamScanTime, CFxValue(CVector3(0.15, 0.15, 0)), {}},
        };
    }

    std::vector<std::string> CommandsFrom(size_t traceLine) const
    {
        std::vector<std::string> lines;
        const auto& all = App().GetTraceWindow()->GetLines();
        // `traceLine` is a count from TraceLines() taken earlier. It loses its meaning when the
        // trace is cleared, so Reset must not come in between.
        for (size_t i = traceLine; i < all.size(); ++i) {
            const std::string text = all[i].text.GetString();
            if (text.rfind("Cmd : ", 0) == 0)
                lines.push_back(text);
        }
        return lines;
    }
    size_t TraceLines() const { return App().GetTraceWindow()->GetLines().size(); }

    std::map<std::pair<int, int>, std::vector<signed char>> Snapshot() const
    {
        std::map<std::pair<int, int>, std::vector<signed char>> rows;
        for (int c = 0; c < Data()->GetChannelCount(); ++c)
            for (int f = 0; f < Data()->GetFrameCount(c); ++f)
                if (const CDataBuffer* buffer = Data()->GetBuffer(c, f))
                    rows[{c, f}] = Rows(*buffer);
        return rows;
    }

    void Reset()
    {
        // To be called only between scans: `inFrame` is not reset, and with a frame still open the
        // next block would reach for the last entry of an empty `frames`. The buffers keep their
        // rows although `expected` is emptied.
        App().GetTraceWindow()->Clear();
        events.clear();
        frames.clear();
        expected.clear();
        finishedAt = 0;
    }

    // A continuous scan, the change once 40 blocks are in, `delayMs` later the stop. Ends
    // idle with the parameters as they were.
    SResult StopAfterChange(const SChange& change, int delayMs, Stopper stopper)
    {
        // The function returns a value, and ASSERT macros work only in functions returning void,
        // so the checks here are EXPECT and the run goes on after a failure.
        SResult result;
        const CVector3 points = GetVector(CTipScan::ParamDatapoints);
        const CVector3 range = GetVector(CTipScan::ParamScanRange);
        const CVector3 time = GetVector(CTipScan::ParamScanTime);
        Reset();
        scan->Trigger(CTipScan::CmdStartScanning);
        EXPECT_TRUE(RunUntil([this] { return !frames.empty() && frames.back().blocks >= 40; }, kFrameMs));
        // Marks the trace before the change, so that the commands the change sends at once are
        // included.
        const size_t atChange = TraceLines();
        if (change.id != 0)
            Set(change.id, change.value);
        RunFor(delayMs);

        const auto stored = Snapshot();
        const size_t atStop = TraceLines();
        // Read before the stop, which may alter the queue itself. With three jobs waiting the
        // allowance is (3 + 1) * 10 = 40 ms, the extra step being for the job in progress.
        result.allowance = static_cast<DWORD>(link->GetQueuedCount() + 1) * kStepMs;
        const DWORD stoppedAt = GetTickCount();
        switch (stopper) {
        case StopCommand: scan->Trigger(CTipScan::CmdStopScanning); break;
        case Withdraw: Block(CFxBlock::kTipApproach)->Trigger(CTipApproach::CmdStartWithdraw); break;
        case Spectroscopy: Block(CFxBlock::kSpectroscopy)->Trigger(CSpectroscopy::CmdStartSpectroscopy); break;
        }
        EXPECT_TRUE(RunUntil([this] { return Ended(); }, kFrameMs));
        result.stopToFinish = finishedAt - stoppedAt;
        EXPECT_EQ(scan->GetFrameState(), CTipScan::FrameIdle);
        // What had been stored stays; nothing arrives after the stop.
        EXPECT_TRUE(Snapshot() == stored);

        // Whatever the stop handed over to runs out; nothing scans again.
        if (stopper == Spectroscopy)
            Block(CFxBlock::kSpectroscopy)->Trigger(CSpectroscopy::CmdStopSpectroscopy);
        EXPECT_TRUE(RunUntil([this] { return Idle(); }, kFrameMs));
        // Leaves time for a scan that wrongly starts again to show itself, as a busy link or a
        // second "scan finished" event.
        RunFor(2000);
        EXPECT_TRUE(Idle());
        EXPECT_EQ(EventCount(CTipScan::EventScanFinished), 1u);
        // Collected after everything has run out but before the parameters are put back, so the
        // lists hold late commands and none that the restoring causes.
        result.commandsAfterChange = CommandsFrom(atChange);
        result.commandsAfterStop = CommandsFrom(atStop);

        Set(CTipScan::ParamDatapoints, CFxValue(points));
        Set(CTipScan::ParamScanRange, CFxValue(range));
        Set(CTipScan::ParamScanTime, CFxValue(time));
        Set(CTipScan::ParamChRegOutGain, CFxValue(0L));
        EXPECT_TRUE(RunUntil([this] { return Idle(); }, 10000));
        return result;
    }

    // The change's commands went out in order, then the end of the scan's (and then whatever
    // the stopper itself sends); no frame after the stop.
    static void ExpectStoppedCommands(const SResult& r, const SChange& change)
    {
        std::vector<std::string> sent;
        // Between the change and the stop a frame may or may not have resumed, depending on the
        // delay, so DoFrame lines are left out of the order. After the stop they are forbidden,
        // which the last loop checks.
        for (const std::string& line : r.commandsAfterChange)
            if (line.rfind("Cmd : DoFrame(", 0) != 0)
                sent.push_back(line);
        std::vector<std::string> wanted = change.commands;
        wanted.push_back("Cmd : InitPlane()");
        // Cuts off what the stopper sends for its own work. A list that is too short is not filled
        // up, so a missing command still fails the comparison.
        sent.resize(std::min(sent.size(), wanted.size()));
        EXPECT_EQ(sent, wanted);
        for (const std::string& line : r.commandsAfterStop)
            EXPECT_NE(line.rfind("Cmd : DoFrame(", 0), 0u) << line;
    }

    // A normal frame up afterwards.
    void ExpectAFullFrame()
    {
        Reset();
        RunScan(CTipScan::CmdStartFrameUp, 0);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].blocks, 2 * kLines);
        EXPECT_EQ(frames[0].mismatches, 0);
        EXPECT_TRUE(frames[0].complete);
    }
};

TEST_F(TipScanStopTest, AStopRightAfterAChangeEndsTheScanAsAPlainStopDoes)
{
    for (const int delayMs : {0, 300}) {
        DWORD plain = 0;
        for (const SChange& change : Changes()) {
            SCOPED_TRACE(std::string(change.name) + ", stop after " + std::to_string(delayMs) + " ms");
            const SResult r = StopAfterChange(change, delayMs, StopCommand);
            // The first entry sets the measure anew for each delay. With a plain stop of 50 ms and
            // three jobs waiting, 50 + 40 = 90 ms would be allowed; waiting for the frame to run
            // out would take far longer.
            if (change.id == 0)
                plain = r.stopToFinish;
            EXPECT_LE(r.stopToFinish, plain + r.allowance);
            ExpectStoppedCommands(r, change);
            // Must stand before ExpectAFullFrame, which clears the trace. Exactly one abort means
            // that the change's interruption did not lead to a second one.
            EXPECT_EQ(TraceCount("Job: Abort Request."), 1u);
            ExpectAFullFrame();
        }
    }
}

TEST_F(TipScanStopTest, WithdrawAndSpectroscopyStopTheScanAtOnceAfterAChange)
{
    Block(CFxBlock::kTipApproach)->SetValue(CTipApproach::ParamAutoStartStop, CFxValue(1L));
    const SChange plain = Changes()[0];
    for (const Stopper stopper : {Withdraw, Spectroscopy}) {
        SCOPED_TRACE(stopper == Withdraw ? "withdraw" : "spectroscopy");
        // Each stopper is measured against itself without a change, since stopping through another
        // block may take a different time than the plain command.
        const DWORD plainTime = StopAfterChange(plain, 0, stopper).stopToFinish;
        for (const SChange& change : {Changes()[1], Changes()[2]}) {
            SCOPED_TRACE(change.name);
            const SResult r = StopAfterChange(change, 0, stopper);
            EXPECT_LE(r.stopToFinish, plainTime + r.allowance);
            ExpectStoppedCommands(r, change);
        }
    }
    ExpectAFullFrame();
}

// Commands 1 and 2 while the frame waits for a change's jobs: the frame asked for follows the
// aborted one at once and runs whole; started as a single frame, the scan then ends.
TEST_F(TipScanStopTest, AFrameAskedForAfterAChangeFollowsTheAbortedOne)
{
    struct SCase
    {
        int command;
        int direction;
        const char* moveToStart;
        const char* doFrame;
    };
    for (const SCase& c :
         {SCase{CTipScan::CmdStartFrameUp, CTipScan::EventFrameUpStarted, "Cmd : MoveToStart(1)", "Cmd : DoFrame(1)"},
          SCase{CTipScan::CmdStartFrameDown, CTipScan::EventFrameDownStarted, "Cmd : MoveToStart(0)",
                "Cmd : DoFrame(0)"}}) {
        SCOPED_TRACE(c.moveToStart);
        Reset();
        scan->Trigger(CTipScan::CmdStartFrameUp);
        ASSERT_TRUE(RunUntil([this] { return !frames.empty() && frames.back().blocks >= 40; }, kFrameMs));
        Set(CTipScan::ParamChRegOutGain, CFxValue(1L));
        // Taken after the change and before the command, so the list below begins with what the
        // command caused. The aborted frame's end adds no InitPlane of its own; the only one
        // expected comes after the new frame.
        const size_t atCommand = TraceLines();
        const DWORD commandAt = GetTickCount();
        scan->Trigger(c.command);
        // The aborted frame has ended and the new one has started within the abort's reply.
        ASSERT_TRUE(RunUntil([this] { return frames.size() == 2; }, kFrameMs));
        EXPECT_LE(GetTickCount() - commandAt, 500u);
        EXPECT_EQ(frames[1].direction, c.direction);
        ASSERT_TRUE(RunUntil([this] { return Ended() && Idle(); }, kFrameMs * 2));
        EXPECT_EQ(CommandsFrom(atCommand), (std::vector<std::string>{c.moveToStart, c.doFrame, "Cmd : InitPlane()"}));
        // Only the new frame is judged. Reset emptied `expected` while the buffers may hold rows
        // of an earlier pass, so the late lines of the aborted frame can count as mismatches
        // without meaning anything.
        EXPECT_EQ(frames[1].blocks, 2 * kLines);
        EXPECT_EQ(frames[1].mismatches, 0);
        EXPECT_TRUE(frames[1].complete);
        // Puts the gain back so that setting it to 1 in the next pass is a change again.
        Set(CTipScan::ParamChRegOutGain, CFxValue(0L));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    }
}
// "Start scanning" while "Stop scanning" still ends the frame (the abort sent, its end not yet
// in): the stopped scan ends, and a new one starts from the beginning with a whole frame. After
// "Finish scanning" the same Start keeps the scan going: the frame runs out and the next follows.
TEST_F(TipScanStopTest, AStartWhileAStopEndsTheFrameStartsANewScan)
{
    struct SCase
    {
        const char* name;
        int ender;
        std::vector<std::string> commands;   // from the ender up to the second frame's start
        int secondFrame;
        size_t scansFinished;                // by the end of the second frame
        bool firstFrameWhole;
    };
    const SCase cases[] = {
        {"stop", CTipScan::CmdStopScanning, {"Cmd : InitPlane()", "Cmd : MoveToStart(1)", "Cmd : DoFrame(1)"},
         CTipScan::EventFrameUpStarted, 1, false},
        {"finish", CTipScan::CmdFinishScanning, {"Cmd : DoFrame(0)"}, CTipScan::EventFrameDownStarted, 0, true},
    };
    for (const SCase& c : cases) {
        for (const int delayMs : {0, 20, 50}) {
            SCOPED_TRACE(std::string(c.name) + ", start after " + std::to_string(delayMs) + " ms");
            Reset();
            // Reset emptied the shadow data, and the late lines of a stopped frame are checked
            // against whole buffers; without this copy, old rows not yet overwritten would count
            // as mismatches.
            expected = Snapshot();   // the rows of the last run stay until new ones come
            scan->Trigger(CTipScan::CmdStartScanning);
            ASSERT_TRUE(RunUntil([this] { return !frames.empty() && frames.back().blocks >= 40; }, kFrameMs));
            const size_t atEnder = TraceLines();
            scan->Trigger(c.ender);
            if (delayMs > 0)
                RunFor(delayMs);
            // The first frame is still ending when the Start comes.
            ASSERT_EQ(EventCount(CTipScan::EventFrameFinished), 0u);
            scan->Trigger(CTipScan::CmdStartScanning);
            ASSERT_TRUE(RunUntil([this] { return EventCount(CTipScan::EventFrameFinished) >= 2; }, kFrameMs * 2));

            std::vector<std::string> sent = CommandsFrom(atEnder);
            // The scan is still running, so commands of a third frame may already be in the trace;
            // only the part up to the second frame is compared.
            sent.resize(std::min(sent.size(), c.commands.size()));
            EXPECT_EQ(sent, c.commands);
            EXPECT_EQ(EventCount(CTipScan::EventScanFinished), c.scansFinished);
            if (c.scansFinished > 0) {
                // "Scan finished" for the stopped scan, then the new one starts.
                const auto finished = std::find(events.begin(), events.end(), CTipScan::EventScanFinished);
                // The range compared next runs from one event before "scan finished" to two after
                // it, so those events must exist.
                ASSERT_LE(finished + 3, events.end());
                EXPECT_EQ(std::vector<int>(finished - 1, finished + 3),
                          (std::vector<int>{CTipScan::EventFrameFinished, CTipScan::EventScanFinished,
                                            CTipScan::EventScanStarted, CTipScan::EventFrameUpStarted}));
            }
            ASSERT_GE(frames.size(), 2u);   // the third may have started with the second's end
            // After a stop the first frame must have fewer than 96 blocks, after a finish exactly
            // 96; the count is printed when this fails.
            EXPECT_EQ(frames[0].blocks == 2 * kLines, c.firstFrameWhole) << frames[0].blocks;
            EXPECT_EQ(frames[0].mismatches, 0);
            EXPECT_EQ(frames[1].direction, c.secondFrame);
            EXPECT_EQ(frames[1].blocks, 2 * kLines);
            EXPECT_EQ(frames[1].mismatches, 0);
            EXPECT_TRUE(frames[1].complete);
            // The scan goes on until it is stopped.
            EXPECT_NE(scan->GetFrameState(), CTipScan::FrameIdle);
            scan->Trigger(CTipScan::CmdStopScanning);
            // Ended() would not do here: in the stop case the first scan's end is already
            // recorded, so a second one is waited for, while in the finish case it is the first.
            ASSERT_TRUE(RunUntil([&] { return EventCount(CTipScan::EventScanFinished) > c.scansFinished && Idle(); }, kFrameMs));
            EXPECT_EQ(scan->GetFrameState(), CTipScan::FrameIdle);
        }
    }
}
} // namespace
