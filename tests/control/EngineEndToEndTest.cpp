// The five instrument blocks in one network on the electronics' own link and the built-in
// simulator, on the manual clock: from start-up to ready, through approach, withdraw, park, a
// frame and spectroscopy, to the owner's shut-down. One recorder hears every block's events
// and notices; the link's "Cmd : "/"Attr: " trace lines give the job order.
#include "tests/control/MeassureSystemFixture.h"
#include "tests/control/TipScanDataSetCompare.h"

#include "app/EventTraceDlg.h"
#include "app/TessaroDoc.h"
#include "comm/ST9Device.h"
#include "comm/TargetSimulator.h"
#include "control/FeedbackControl.h"
#include "control/Spectroscopy.h"
#include "control/TipApproach.h"
#include "control/TipScan.h"
#include "core/DataBuffer.h"
#include "core/DataSet.h"
#include "core/NumericHelpers.h"
#include "core/PanelManager.h"
#include "core/PayloadFields.h"
#include "core/ProfileSection.h"
#include "platform/LocalTime.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/app/ForeignListeners.h"
#include "tests/support/app/SimulatorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace msys;

namespace
{
// Upper limit in milliseconds of manual-clock time, ten minutes, for waits on a whole approach,
// frame or spectroscopy run. RunUntil returns as soon as its condition holds, so a passing test
// does not use it up.
constexpr int kLongRunMs = 600000;

// One recorded happening: what it was and how many trace lines there were at that moment.
struct SRecord
{
    std::string what;
    // Ties a record to the trace: a job whose trace index is at least this number was traced after
    // the record was made.
    size_t traceLines = 0;
};

// The blocks, with the letter each one's records start with.
struct SBlockTag
{
    DWORD kind;
    char tag;
    // Highest event id to subscribe to, counted from 1. With 0 the block is heard through its
    // notices alone.
    int events;
};
constexpr SBlockTag kBlocks[] = {
    {CFxBlock::kMeassureSystem, 'M', 0}, {CFxBlock::kTipApproach, 'A', 9}, {CFxBlock::kFeedbackControl, 'F', 19},
    {CFxBlock::kTipScan, 'T', 8},        {CFxBlock::kSpectroscopy, 'S', 13},
};

// The tests' expected numbers rest on these values: 40 withdraw steps give DoStep(40), 64 data
// points give 64 by 64 buffers, and 64 samples from -2 V to 2 V in 0.5 s give the four Spec
// registers checked after start-up.
std::string DefaultParameterFile()
{
    return Lines({"[ScanConfig]", "FxNetwork=StandartFxNet", "[StandartFxNet]", "FxBlockCount=5", "FxBlock0=65797",
                  "FxBlock1=65793", "FxBlock2=65796", "FxBlock3=65794", "FxBlock4=65798", "[FxBlock0-65797]",
                  "[FxBlock1-65793]", "WithdrawSteps=L[40]*[]", "[FxBlock2-65796]", "[FxBlock3-65794]",
                  "Datapoints=V[64,64,0]*[,,]", "ScanRange=V[10,10,0]*[um,um,um]", "[FxBlock4-65798]",
                  "Samples=L[64]*[]", "Averages=L[2]*[]", "ModFrom=D[-2]*[V]", "ModTo=D[2]*[V]",
                  "ModTime=D[0.5]*[s]"});
}

// Keeps two logs side by side, the events and notices heard in `records` and the application's
// trace window, so that tests can check the order within each and, through SRecord::traceLines,
// between them. Handlers on the link also rebuild the expected spectra and sweeps from the raw
// replies and the simulator's registers, to be compared with what the blocks stored.
class EngineEndToEndTest : public CSimulatorFixture
{
protected:
    // The base fixture has to provide the blocks before Listen can subscribe to them. Clearing the
    // trace last makes trace indexes count from the test's own start.
    void SetUp() override
    {
        CSimulatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        Listen(true);
        ClearTrace();
    }

    // The listeners point to this object and come off while the blocks still exist. After ShutDown
    // the call does nothing, because `listening` is already false.
    void TearDown() override
    {
        Listen(false);
        CSimulatorFixture::TearDown();
    }

    // MeassureSystem's own calibration with another approach start position.
    void PrepareCalibration(CScanHeadCalibration& calibration) override { calibration.SetApproachStartPos(0.25); }
    // The :: is needed: without it the name would find this member and call itself without end.
    std::string DefaultParameterFile() const override { return ::DefaultParameterFile(); }

    // The owner's tear-down with the test's listeners gone first; what the checks below saw.
    struct SShutdown
    {
        int listenersBefore = -1;    // the same count with every block alive
        int foreignListeners = -1;   // other blocks' listeners left with MeassureSystem and the application
        int replyHandlers = -1;      // on the link before it is deleted
    };
    // The test's own listeners go first so that they are not counted. The blocks' address ranges
    // are noted while the blocks are alive, because afterwards a listener can be matched to its
    // block by address alone. TearDownEngine then reaches the two Before... hooks, which fill in
    // the rest of the result. The pointers are cleared because what they pointed to is gone, and a
    // null `system` tells the shut-down test to build a new engine.
    SShutdown ShutDown()
    {
        Listen(false);
        blockRanges = {{approach, sizeof(CTipApproach)},
                       {feedback, sizeof(CFeedbackControl)},
                       {scan, sizeof(CTipScan)},
                       {spectroscopy, sizeof(CSpectroscopy)}};
        shutdown = SShutdown();
        shutdown.listenersBefore = ForeignListeners();
        TearDownEngine();
        system = nullptr;
        approach = nullptr;
        feedback = nullptr;
        scan = nullptr;
        spectroscopy = nullptr;
        link = nullptr;
        simulator = nullptr;
        blockRanges.clear();
        return shutdown;
    }

    void BeforeBlockDeleted(DWORD kind) override
    {
        // The ranges are filled only during ShutDown, so an ordinary TearDown skips the count.
        if (kind == CFxBlock::kMeassureSystem && !blockRanges.empty())
            shutdown.foreignListeners = ForeignListeners();
    }

    int ForeignListeners() { return CountForeignListeners(*system, App(), blockRanges); }

    void BeforeFactoryDeleted() override
    {
        // If the device is no CST9Device the count keeps its -1, which no expected value matches.
        if (auto* device = dynamic_cast<CST9Device*>(Factory()->GetDevice()))
            shutdown.replyHandlers = device->GetReplyHandlerCount();
    }

    // Starts the network and runs until it is ready and the link idle.
    void StartReady()
    {
        // The test's reply handlers are registered after the network is up and so behind those of
        // the blocks. OnSpectrum and OnSweep depend on that order, since they read what the block
        // has just stored.
        CSimulatorFixture::StartReady();
        ASSERT_FALSE(HasFatalFailure());
        link->RegisterReplyHandler('S', CEventListener(this, &EngineEndToEndTest::OnSpectrum));
        link->RegisterReplyHandler('F', CEventListener(this, &EngineEndToEndTest::OnSweep));
        link->RegisterReplyHandler('!', CEventListener(this, &EngineEndToEndTest::OnScanLine));
        testHandlers = true;
    }

    // Switches the recording on or off; asking for the present state again does nothing, so no
    // listener is added twice. Switching off also removes the reply handlers, but switching on
    // does not bring them back, as StartReady registers them.
    void Listen(bool on)
    {
        if (on == listening)
            return;
        listening = on;
        // Both checks are needed: StartReady may have failed before registering, and after
        // ShutDown there is no link.
        if (!on && testHandlers && link) {
            link->UnregisterReplyHandler('S', CEventListener(this, &EngineEndToEndTest::OnSpectrum));
            link->UnregisterReplyHandler('F', CEventListener(this, &EngineEndToEndTest::OnSweep));
            link->UnregisterReplyHandler('!', CEventListener(this, &EngineEndToEndTest::OnScanLine));
            testHandlers = false;
        }
        for (const SBlockTag& b : kBlocks) {
            CFxBlock* block = Block(b.kind);
            if (!block)
                continue;
            for (int event = 1; event <= b.events; ++event) {
                if (on)
                    block->Subscribe(event, Listener(b.tag));
                else
                    block->Unsubscribe(event, Listener(b.tag));
            }
            if (on)
                block->AddListener(NoticeListener(b.tag));
            else
                block->RemoveListener(NoticeListener(b.tag));
        }
    }

    // Builds an equal listener each time it is called with the same tag, which lets Unsubscribe
    // name the one that Subscribe was given. A tag outside M, A, F and T is taken as spectroscopy.
    CEventListener Listener(char tag)
    {
        return tag == 'M'   ? CEventListener(this, &EngineEndToEndTest::OnSystemEvent)
               : tag == 'A' ? CEventListener(this, &EngineEndToEndTest::OnApproachEvent)
               : tag == 'F' ? CEventListener(this, &EngineEndToEndTest::OnFeedbackEvent)
               : tag == 'T' ? CEventListener(this, &EngineEndToEndTest::OnScanEvent)
                            : CEventListener(this, &EngineEndToEndTest::OnSpecEvent);
    }
    CEventListener NoticeListener(char tag)
    {
        return tag == 'M'   ? CEventListener(this, &EngineEndToEndTest::OnSystemNotice)
               : tag == 'A' ? CEventListener(this, &EngineEndToEndTest::OnApproachNotice)
               : tag == 'F' ? CEventListener(this, &EngineEndToEndTest::OnFeedbackNotice)
               : tag == 'T' ? CEventListener(this, &EngineEndToEndTest::OnScanNotice)
                            : CEventListener(this, &EngineEndToEndTest::OnSpecNotice);
    }

    // Stores the tag, a colon and the text, such as "A:E7" for event 7 or "A:N1008(3)" for a
    // notice with its value. Find and Count take this full form, while Records returns it without
    // the first two characters.
    void Record(char tag, const std::string& what)
    {
        records.push_back({std::string(1, tag) + ":" + what, App().GetTraceWindow()->GetLines().size()});
    }
    void RecordEvent(char tag, CEventInfo* info) { Record(tag, "E" + std::to_string(info->GetId())); }
    void RecordNotice(char tag, CEventInfo* info)
    {
        const int id = info->GetId();
        if (tag == 'T' || tag == 'F')
            return;   // their value notices come with every line and sweep
        // These two notices carry the address of the changed id, so the parameter is read through
        // a pointer. The approach's own notices in the next branch carry the number itself;
        // reading either kind the other way would give an address as text or follow a small number
        // as a pointer.
        if (id == CFxBlock::NotifyValueChanged || id == CFxBlock::NotifyUnitChanged)
            Record(tag, "N" + std::to_string(id) + "(" +
                            std::to_string(*reinterpret_cast<const int*>(info->GetParam())) + ")");
        else if (tag == 'A' && id >= CTipApproach::NotifyMoveSteps && id <= CTipApproach::NotifyStatus)
            Record(tag, "N" + std::to_string(id) + "(" + std::to_string(info->GetParam()) + ")");
        else
            Record(tag, "N" + std::to_string(id));
    }
    void OnSystemEvent(CEventInfo* info) { RecordEvent('M', info); }
    void OnApproachEvent(CEventInfo* info) { RecordEvent('A', info); }
    void OnFeedbackEvent(CEventInfo* info) { RecordEvent('F', info); }
    void OnScanEvent(CEventInfo* info) { RecordEvent('T', info); }
    void OnSpecEvent(CEventInfo* info) { RecordEvent('S', info); }
    void OnSystemNotice(CEventInfo* info) { RecordNotice('M', info); }
    void OnApproachNotice(CEventInfo* info) { RecordNotice('A', info); }
    void OnFeedbackNotice(CEventInfo* info) { RecordNotice('F', info); }
    void OnScanNotice(CEventInfo* info) { RecordNotice('T', info); }
    void OnSpecNotice(CEventInfo* info) { RecordNotice('S', info); }

    // After the block's handler: the running mean of every curve sample, per point row.
    void OnSpectrum(CEventInfo* info)
    {
        CPayloadFields reader(reinterpret_cast<const void*>(info->GetParam()), info->GetId());
        const int direction = static_cast<int>(reader.Next() & 0xFF);
        const unsigned mask = static_cast<unsigned>(reader.Next() & 0xFF);
        reader.Next();
        const BYTE* bytes = reader.Rest();
        const int k = std::popcount(mask);
        // Without a set mask bit there are no samples, and the check avoids dividing by zero.
        const int steps = k ? static_cast<int>(reader.RestLength() / k) : 0;
        // The block's current point at the time of the reply. It selects the row, so ramps at
        // different points are averaged apart.
        const int row = spectroscopy->GetPointIndex();
        ++spectra;
        int c = 0;
        for (int input = 0; input < 8; ++input) {
            if ((mask & (1u << input)) == 0)
                continue;
            SMean& mean = means[{direction, input, row}];
            // Zeros are added for the first ramp; later ramps of the same length keep the values
            // they have.
            mean.values.resize(static_cast<size_t>(steps), 0.0);
            for (int j = 0; j < steps; ++j) {
                // Takes off the transfer offset modulo 256: byte 131 gives 256, which is 0 as a
                // byte, and byte 4 gives 129, which is -127 as a signed one.
                const double s = static_cast<signed char>(static_cast<BYTE>(bytes[c + j * k] + 125));
                // Weights the old mean by the ramps in it. Samples 10 and 20 give (0 * 0 + 10) / 1
                // = 10, then (1 * 10 + 20) / 2 = 15.
                mean.values[static_cast<size_t>(j)] = (mean.ramps * mean.values[static_cast<size_t>(j)] + s) /
                                                      (mean.ramps + 1);
            }
            ++mean.ramps;
            ++c;
        }
    }

    // After the block's handler: the sweep as the simulator's resonance gives it for the
    // registers, converted as the block stores amplitudes, and the flank the search must find.
    void OnSweep(CEventInfo*)
    {
        const CSimulatorRegisters& r = simulator->GetModel().GetRegisters();
        SSweep sweep;
        sweep.drive = r.Get(CSimulatorRegisters::SFM_RefAmplitude);
        const LONG points = r.Get(CSimulatorRegisters::SFMNCORepeat);
        // The registers are signed; the cast to DWORD keeps frequency words from 2^31 up positive.
        const double step =
            static_cast<DWORD>(r.Get(CSimulatorRegisters::SFMNCOStepFrq)) * CSimulatorModel::NcoHzPerCount;
        double f = static_cast<DWORD>(r.Get(CSimulatorRegisters::SFMNCOStartFrq)) * CSimulatorModel::NcoHzPerCount;
        std::vector<int> raw;
        for (LONG i = 0; i < points; ++i) {
            const double detuning = 169000.0 * 169000.0 - f * f;
            // Response of a resonator at 169000 Hz with a width of 400 Hz. Exactly at resonance
            // the root is 400 * 169000, so a drive of 205 gives 205 * 4e8 / 67600000, about 1213.
            const double a = sweep.drive * 4e8 / std::sqrt(detuning * detuning + 400.0 * 400.0 * f * f);
            raw.push_back(static_cast<int16_t>(static_cast<WORD>(std::clamp(std::trunc(a), -32768.0, 32767.0))));
            f += step;
        }
        int magnitude = 0;
        for (int v : raw)
            magnitude = std::max(magnitude, std::abs(v));
        // The smallest whole divisor of this form that brings the line into a signed char: a
        // magnitude of 1213 gives 9 + 1 = 10 and a stored peak of 121, while 127 gives 1 and
        // leaves the line as it is.
        const int divisor = magnitude / 128 + 1;
        for (int v : raw)
            sweep.line.push_back(static_cast<signed char>(v / divisor));
        const auto peak = std::max_element(sweep.line.begin(), sweep.line.end()) - sweep.line.begin();
        // 80 percent of the stored peak, cut to a whole number: a peak of 121 gives 96. The flank
        // is the first sample to the right of the peak at or below it.
        const int threshold = TruncateToInt(0.8 * sweep.line[static_cast<size_t>(peak)]);
        sweep.flank = static_cast<int>(peak);
        // If the curve stays above the threshold the flank ends up equal to the number of points;
        // the bound is tested first so that the line is not read past its end.
        while (sweep.flank < points && sweep.line[static_cast<size_t>(sweep.flank)] > threshold)
            ++sweep.flank;
        const CDataBuffer* amplitude = feedback->GetSweepData()->GetBuffer(0, 0);
        sweep.stored.assign(amplitude->GetLine(0), amplitude->GetLine(0) + amplitude->GetPoints());
        // The samples span points - 1 intervals, so the last one lies exactly at the end of the
        // range.
        sweep.frequency = amplitude->GetDimMin(0) + sweep.flank * amplitude->GetDimRange(0) / (points - 1);
        sweeps.push_back(sweep);
    }

    // The rows the scan lines reached, by direction.
    void OnScanLine(CEventInfo* info)
    {
        CPayloadFields reader(reinterpret_cast<const void*>(info->GetParam()), info->GetId());
        const int direction = static_cast<int>(reader.Next());
        const int line = static_cast<int>(reader.Next());
        if (direction == 0 || direction == 1)
            scanRows[direction].insert(line);
    }

    // Spectroscopy's stored rows against the test's means.
    void ExpectRowsAreTheMeans(int points, int averages)
    {
        ASSERT_FALSE(means.empty());
        for (const auto& [key, mean] : means) {
            const auto [direction, input, row] = key;
            SCOPED_TRACE("direction " + std::to_string(direction) + " input " + std::to_string(input) + " row " +
                         std::to_string(row));
            EXPECT_LT(row, points);
            EXPECT_EQ(mean.ramps, averages);
            const CDataBuffer* buffer =
                SpectroscopyData()->GetBuffer(SpectroscopyData()->FindChannel(direction == 0 ? "ForwardSpec" : "BackwardSpec"), input);
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->GetPoints(), mean.values.size());
            const signed char* stored = buffer->GetLine(static_cast<WORD>(row));
            const int n = static_cast<int>(mean.values.size());
            for (int j = 0; j < n; ++j) {
                // The stored values are whole numbers cut toward zero: a mean of 2.67 is stored as
                // 2 and one of -2.67 as -2.
                const int want = TruncateToInt(mean.values[static_cast<size_t>(j)]);
                // Backward ramps are stored mirrored so that both directions share one axis: of 64
                // samples, sample 0 goes to place 63.
                const int at = direction == 0 ? j : n - 1 - j;
                ASSERT_EQ(stored[at], want) << "sample " << j;
            }
        }
    }


    // The link's job lines ("Cmd : " and "Attr: " taken off) from trace line `from` on.
    std::vector<std::string> Jobs(size_t from = 0) const
    {
        std::vector<std::string> jobs;
        const auto& lines = App().GetTraceWindow()->GetLines();
        for (size_t i = from; i < lines.size(); ++i) {
            const std::string text = lines[i].text.GetString();
            if (text.rfind("Cmd : ", 0) == 0 || text.rfind("Attr: ", 0) == 0)
                jobs.push_back(text.substr(6));
        }
        return jobs;
    }
    // Index of the first trace line from `from` on that is the job, else npos.
    size_t TraceIndex(const std::string& job, size_t from = 0) const
    {
        const auto& lines = App().GetTraceWindow()->GetLines();
        for (size_t i = from; i < lines.size(); ++i) {
            const std::string text = lines[i].text.GetString();
            if (text.size() > 6 && text.substr(6) == job &&
                (text.rfind("Cmd : ", 0) == 0 || text.rfind("Attr: ", 0) == 0))
                return i;
        }
        return std::string::npos;
    }
    std::vector<std::string> Records(char tag, const std::string& prefix = "") const
    {
        std::vector<std::string> kept;
        for (const SRecord& r : records) {
            // Position 2 is just behind the tag and the colon, so the prefix is compared with the
            // record's own text; an empty prefix matches each record of the tag.
            if (r.what[0] == tag && r.what.compare(2, prefix.size(), prefix) == 0)
                kept.push_back(r.what.substr(2));
        }
        return kept;
    }
    // The block's events in the order they were fired (the trace's "Evnt: " lines), before
    // trace line `traceLine`: a listener hears an event fired from inside another one first.
    std::vector<int> FiredEvents(CFxBlock* block, int lastEvent, size_t traceLine) const
    {
        std::map<std::string, int> ids;
        for (int id = 1; id <= lastEvent; ++id) {
            CString name;
            ids["Evnt: " + std::string(block->GetIdName(name, id, CFxBlock::TableEvents).GetString())] = id;
        }
        std::vector<int> fired;
        const auto& lines = App().GetTraceWindow()->GetLines();
        for (size_t i = 0; i < lines.size() && i < traceLine; ++i) {
            const auto it = ids.find(lines[i].text.GetString());
            if (it != ids.end())
                fired.push_back(it->second);
        }
        return fired;
    }
    // Gives the first match or null. The pointer refers into `records`, so comparing two of them
    // compares the order of arrival, but it goes stale as soon as something more is recorded or
    // Clear is called.
    const SRecord* Find(const std::string& what) const
    {
        for (const SRecord& r : records)
            if (r.what == what)
                return &r;
        return nullptr;
    }
    size_t Count(const std::string& what) const
    {
        size_t n = 0;
        for (const SRecord& r : records)
            n += r.what == what ? 1 : 0;
        return n;
    }
    // Both logs are emptied together because traceLines counts lines of the trace; clearing just
    // one would make the old positions wrong.
    void Clear()
    {
        records.clear();
        App().GetTraceWindow()->Clear();
    }
    std::string Dump() const
    {
        std::string all;
        for (const SRecord& r : records)
            all += r.what + " ";
        all += "\n";
        for (const auto& line : App().GetTraceWindow()->GetLines())
            all += std::string("  ") + line.text.GetString() + "\n";
        return all;
    }

    CFxValue Get(CFxBlock* block, int id) const
    {
        CFxValue value(0L);
        return block->GetValue(value, id);
    }
    CVector3 GetVector(CFxBlock* block, int id) const
    {
        CVector3 v;
        return Get(block, id).GetVector(v);
    }
    CDataSet* SpectroscopyData() const { return spectroscopy->GetDataSet(); }
    std::string SpectroscopyInfo(const char* group, const char* name) const
    {
        // Selecting the group changes the data set's state: the info is looked up in the selected
        // group, and the selection stays after the call.
        SpectroscopyData()->SelectGroup(group);
        return SpectroscopyData()->GetInfo(name).GetString();
    }

    // Approach in the operating mode given, until the scan that it starts has begun its frame.
    void ApproachAndScan(long spmMode)
    {
        system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(spmMode));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
        Clear();
        approach->Trigger(CTipApproach::CmdStartApproach);
        ASSERT_TRUE(RunUntil([this] { return Find("A:E7") && Find("T:E1"); }, kLongRunMs)) << Dump();
    }

    // The state alone is not enough, as jobs may still be waiting on the link.
    bool ApproachIdle() const { return approach->GetState() == CTipApproach::Idle && Idle(); }

    struct SSweep
    {
        // Amplitude register at the time of the sweep, which scales the whole curve.
        LONG drive = 0;
        std::vector<signed char> line;     // as the test expects it stored
        std::vector<signed char> stored;   // as the block stored it
        // Index of the first sample right of the peak that has fallen to 80 percent.
        int flank = 0;
        double frequency = 0.0;
    };
    // One entry per sweep reply, in order of arrival; a reference search adds a coarse one and a
    // fine one.
    std::vector<SSweep> sweeps;
    // Address ranges of the four blocks other than MeassureSystem. Empty except during ShutDown.
    ObjectRanges blockRanges;
    SShutdown shutdown;
    // Index 0 is the forward direction and 1 the backward one.
    std::set<int> scanRows[2];

    struct SMean
    {
        // Number of ramps already in the mean, and so its weight when the next one comes.
        int ramps = 0;
        std::vector<double> values;
    };

    bool listening = false;
    bool testHandlers = false;   // the test's reply handlers are registered
    std::vector<SRecord> records;
    // The key is direction, input and point row, in that order.
    std::map<std::tuple<int, int, int>, SMean> means;
    // Counts spectrum replies. Forward and backward come apart, so one full ramp adds 2.
    int spectra = 0;
};

TEST_F(EngineEndToEndTest, StartUpReachesReadyWithTheFilesValuesInTheRegisters)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    // Exactly one of each: a block announcing itself twice would start the work of its listeners
    // twice.
    EXPECT_EQ(Count("M:N1006"), 1u) << Dump();
    EXPECT_EQ(Count("M:N1007"), 1u);
    const SRecord* loaded = Find("M:N1006");
    const SRecord* ready = Find("M:N1007");
    ASSERT_TRUE(loaded && ready);
    EXPECT_LT(loaded - records.data(), ready - records.data());
    EXPECT_EQ(Get(system, CMeassureSystem::ParamHeadType).GetLong(), 7);
    EXPECT_EQ(system->GetSystemName(), "DFM");
    EXPECT_EQ(system->GetCalibrationFile(), Cwd("dfm.tqh"));
    EXPECT_EQ(system->GetCalibration()->GetApproachStartPos(), 0.25);

    // Reads only until the head type has come in.
    const size_t head = TraceIndex("HeadTyp()");
    ASSERT_NE(head, std::string::npos);
    const std::vector<std::string> before = Jobs(0);
    // A job with arguments would write something, so up to the head type each text has to end in
    // an empty pair of brackets.
    for (const std::string& job : before) {
        if (job == "HeadTyp()")
            break;
        EXPECT_EQ(job.substr(job.size() - 2), "()") << job;
    }

    // The file's values in device units. 0.5 s over 63 steps is 7936.5 microseconds, hence 7937;
    // -2 V on a scale of 10 V to 32767 is -6553; and the 4 V span, about 13107 counts, over 63
    // steps gives 208.
    EXPECT_EQ(Register(CSimulatorRegisters::SpecSamples), 64);
    EXPECT_EQ(Register(CSimulatorRegisters::SpecTimePerStep), 7937);
    EXPECT_EQ(Register(CSimulatorRegisters::SpecStart), -6553);
    EXPECT_EQ(Register(CSimulatorRegisters::SpecStepPerSample), 208);

    for (const char* name : {"ForwardSpec", "BackwardSpec"}) {
        SCOPED_TRACE(name);
        const CDataBuffer* buffer = SpectroscopyData()->GetBuffer(SpectroscopyData()->FindChannel(name), 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetDimName(2), "LeverSig");
        EXPECT_EQ(buffer->GetDimUnit(2), "um");
        // A range of 16 from -8 up puts zero in the middle, as the signed samples need it.
        EXPECT_EQ(buffer->GetDimRange(2), 16.0);
        EXPECT_EQ(buffer->GetDimMin(2), -8.0);
    }
}

// In static mode the sensor is calibrated, the stepper set and the approach run by the
// electronics; TipScan starts at "Approach done." and its frame waits for the approach job.
TEST_F(EngineEndToEndTest, ApproachInStaticModeCalibratesThenApproachesAndStartsTheScan)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    ApproachAndScan(2);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(InOrder(Jobs(), {"Retract(-32765)", "CalibrateSensor()", "StepperSelect(0)", "StepperSize(11)",
                                 "Retract(8192)", "DoApproach(65000)"}))
        << Dump();
    // Only feedback events fired before the approach job count here; events from the scan that
    // follows are cut off by the trace index.
    EXPECT_EQ(FiredEvents(feedback, 19, TraceIndex("DoApproach(65000)")), (std::vector<int>{3, 5, 6}));
    EXPECT_EQ(Records('A', "N1008("), (std::vector<std::string>{"N1008(1)", "N1008(1)", "N1008(14)", "N1008(2)",
                                                                "N1008(3)"}));
    EXPECT_EQ(Records('A', "N1007("), (std::vector<std::string>{"N1007(4)", "N1007(4)", "N1007(2)"}));
    EXPECT_EQ(Records('A', "E"), (std::vector<std::string>{"E1", "E6", "E2", "E7"}));

    // "Scan started" comes with "Approach done.", before the approach job's end; the frame
    // starts only after it.
    const SRecord* done = Find("A:N1008(3)");
    const SRecord* started = Find("T:E4");
    const SRecord* stopped = Find("A:E7");
    const SRecord* frame = Find("T:E1");
    ASSERT_TRUE(done && started && stopped && frame);
    // Pointers into the same vector, so less-than means recorded earlier. Nothing runs between the
    // Find calls and these comparisons, so the pointers stay good.
    EXPECT_LT(done, started);
    EXPECT_LT(started, stopped);
    EXPECT_LT(stopped, frame);
    const size_t approachJob = TraceIndex("DoApproach(65000)");
    const size_t frameJob = TraceIndex("MoveToStart(1)");
    ASSERT_NE(frameJob, std::string::npos);
    EXPECT_GT(frameJob, approachJob);
    // A count equal to the job's index means its line was the very next one traced, so the frame
    // is announced no earlier than its first job.
    EXPECT_GE(frame->traceLines, frameJob);
}

TEST_F(EngineEndToEndTest, WithdrawWhileScanningThenParkUntilStopped)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    ApproachAndScan(2);
    ASSERT_FALSE(HasFatalFailure());
    // Lets the scan run for half a second, so that the withdraw has to interrupt a frame at work.
    RunFor(500);
    Clear();

    approach->Trigger(CTipApproach::CmdStartWithdraw);
    ASSERT_TRUE(RunUntil([this] { return Find("A:E7") && ApproachIdle(); }, kLongRunMs)) << Dump();
    EXPECT_TRUE(InOrder(Jobs(), {"StepperDir(1)", "DoStep(40)"})) << Dump();
    long sum = 0;
    // The step notices come in portions and are negative when moving away; together they must make
    // up the 40 steps of the parameter file. stol stops at the closing bracket, so only the
    // opening part is cut off.
    for (const std::string& steps : Records('A', "N1007("))
        sum += std::stol(steps.substr(6));
    EXPECT_EQ(sum, -40);
    EXPECT_EQ(Records('A', "E"), (std::vector<std::string>{"E6", "E4", "E5", "E7"}));
    std::string lastRetract;
    // Keeps overwriting, so that the last Retract job is left: several may be traced, and the
    // final position is what matters.
    for (const std::string& job : Jobs())
        if (job.rfind("Retract(", 0) == 0)
            lastRetract = job;
    EXPECT_EQ(lastRetract, "Retract(32767)");

    Clear();
    approach->Trigger(CTipApproach::CmdStartParking);
    // Parking is left to run for three seconds and then stopped by command, as the test waits for
    // no end of its own.
    RunFor(3000);
    approach->Trigger(CTipApproach::CmdStopMoving);
    ASSERT_TRUE(RunUntil([this] { return Find("A:E7") && ApproachIdle(); }, kLongRunMs)) << Dump();
    EXPECT_EQ(Records('A', "E"), (std::vector<std::string>{"E6", "E8", "E7"})) << Dump();
    ASSERT_FALSE(Records('A', "N1008(").empty());
    EXPECT_EQ(Records('A', "N1008(").back(), "N1008(0)");
    // rfind with position 0 tests for a prefix. No trace line may begin with "Stat:M" after the
    // stop.
    for (const auto& line : App().GetTraceWindow()->GetLines())
        EXPECT_NE(std::string(line.text.GetString()).rfind("Stat:M", 0), 0u) << line.text.GetString();
}

// In the dynamic mode of the DFM head the reference frequency is searched first; the
// reference phase is calibrated once the approach is done, before the frame.
TEST_F(EngineEndToEndTest, ApproachInDynamicModeSearchesTheReferenceAndCalibratesThePhase)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    ApproachAndScan(4);
    ASSERT_FALSE(HasFatalFailure());

    const size_t approachJob = TraceIndex("DoApproach(65000)");
    ASSERT_NE(approachJob, std::string::npos) << Dump();
    // The longer list compared with static mode holds the reference search, with the events of two
    // sweeps in it, and it must be complete before the approach job.
    EXPECT_EQ(FiredEvents(feedback, 19, approachJob), (std::vector<int>{3, 5, 10, 7, 11, 8, 7, 12, 8, 15, 17, 6}));

    ASSERT_EQ(sweeps.size(), 2u);
    const SSweep& fine = sweeps[1];
    EXPECT_EQ(fine.drive, 205);
    EXPECT_EQ(fine.stored, fine.line);
    EXPECT_EQ(fine.flank, 165);
    // 2^30 counts stand for 6 MHz, so one count is about 0.0056 Hz and the flank's frequency
    // becomes 30270690.
    const int word = RoundToInt(fine.frequency * 1073741824.0 / 6000000.0);
    EXPECT_EQ(word, 30270690);
    // The reference is the word's frequency.
    EXPECT_NEAR(Get(feedback, CFeedbackControl::ParamRefFrq).GetDouble(), 169150.6617, 5e-5);
    // Checked at both ends: the simulator's register and the value the block believes the device
    // has.
    EXPECT_EQ(Register(CSimulatorRegisters::SFM_RefFrq), word);
    EXPECT_EQ(feedback->GetDeviceValue(CFeedbackControl::DevRefFrq), word);

    const size_t phaseJob = TraceIndex("DoNCOPhaseCal()", approachJob);
    const size_t frameJob = TraceIndex("MoveToStart(1)", approachJob);
    EXPECT_LT(phaseJob, frameJob);
    const SRecord* done = Find("A:N1008(3)");
    ASSERT_NE(done, nullptr);
    // The phase job was traced after "Approach done." was recorded, as its index is not below the
    // line count of that moment.
    EXPECT_GE(phaseJob, done->traceLines);
    EXPECT_TRUE(Find("F:E18") && Find("F:E19") && done < Find("F:E18") && Find("F:E18") < Find("F:E19"));
    // The register counts 4095 steps for the full 360 degrees.
    EXPECT_DOUBLE_EQ(Get(feedback, CFeedbackControl::ParamRefPhase).GetDouble(),
                     Register(CSimulatorRegisters::SFM_RefPhase) * 360.0 / 4095.0);

    // Mask 5 has bits 0 and 2 set, so both channels must also have a buffer for input 2.
    EXPECT_EQ(Get(spectroscopy, CSpectroscopy::ParamSampleMask).GetLong(), 5);
    for (const char* name : {"ForwardSpec", "BackwardSpec"})
        EXPECT_NE(SpectroscopyData()->GetBuffer(SpectroscopyData()->FindChannel(name), 2), nullptr) << name;
}

TEST_F(EngineEndToEndTest, AFrameUpFillsEveryRowAndIsCaptured)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    scan->SetValue(CTipScan::ParamMeasureMask, CFxValue(3L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    const int documents = App().GetDocumentCount();
    Clear();
    scan->Trigger(CTipScan::CmdStartFrameUp);
    ASSERT_TRUE(RunUntil([this] { return Find("T:E1") != nullptr; }, 10000));
    // The capture is asked for while the frame runs; the last event in the list below, E5, comes
    // after the frame's end, and the document must hold the full frame.
    scan->Trigger(CTipScan::CmdCaptureDataSet);
    ASSERT_TRUE(RunUntil([this] { return Find("T:E5") && Idle(); }, kLongRunMs)) << Dump();

    EXPECT_EQ(scanRows[0].size(), 64u);
    EXPECT_EQ(scanRows[1].size(), 64u);
    CDataSet* data = scan->GetDataSet();
    for (const char* name : {"ForwardScan", "BackwardScan"}) {
        const int channel = data->FindChannel(name);
        int buffers = 0;
        for (int frame = 0; frame < data->GetFrameCount(channel); ++frame) {
            const CDataBuffer* buffer = data->GetBuffer(channel, frame);
            // Inputs that are not measured have no buffer. The count after the loop makes sure
            // that not all of them were skipped.
            if (!buffer)
                continue;
            ++buffers;
            EXPECT_EQ(buffer->GetPoints(), 64) << name << " frame " << frame;
            EXPECT_EQ(buffer->GetLines(), 64) << name << " frame " << frame;
        }
        EXPECT_GT(buffers, 0) << name;
    }
    data->SelectGroup("Scan");
    EXPECT_EQ(std::string(data->GetInfo("ScanDir").GetString()), "Up");
    EXPECT_EQ(std::string(data->GetInfo("ScanRange").GetString()), "10um");
    EXPECT_EQ(std::string(data->GetInfo("Date").GetString()), "07-03-2026");
    EXPECT_EQ(std::string(data->GetInfo("Time").GetString()), "14:05:09");

    EXPECT_EQ(Records('T', "E"), (std::vector<std::string>{"E4", "E1", "E6", "E3", "E7", "E5"}));
    // The new document is the last one, so its index is the old count.
    ASSERT_EQ(App().GetDocumentCount(), documents + 1);
    ExpectSameDataSet(*App().GetDocument(documents)->GetDataSet(), *data);
}

// At a point and along a path: the moves, each ramp averaged into its point's row, the "Spec"
// infos and a capture taken mid-run.
TEST_F(EngineEndToEndTest, SpectroscopyAtAPointAndAlongAPathAveragesEveryRamp)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    // Equal end points and one point make a measurement at a single place. At 655.34 counts per
    // um, 5 um is 3276.7 counts and is sent as 3277.
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPosFrom, CFxValue(CVector3(5, -5, 0)));
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPosTo, CFxValue(CVector3(5, -5, 0)));
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPoints, CFxValue(1L));
    spectroscopy->SetValue(CSpectroscopy::ParamAverages, CFxValue(3L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    Clear();
    spectroscopy->Trigger(CSpectroscopy::CmdStartSpectroscopy);
    ASSERT_TRUE(RunUntil([this] { return Find("S:E3") && Idle(); }, kLongRunMs)) << Dump();
    EXPECT_TRUE(InOrder(Jobs(), {"DoMoveTo(3277,-3277,0)", "DoMoveTo(0,0,0)"})) << Dump();
    ExpectRowsAreTheMeans(1, 3);
    // One point, three averages, two directions.
    EXPECT_EQ(spectra, 6);

    // The scan offset is where the tip goes back to after the path: 2 um and -3 um become 1311 and
    // -1966 counts, the last move in the list below.
    scan->SetValue(CTipScan::ParamScanOffset, CFxValue(CVector3(2, -3, 0)));
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPosFrom, CFxValue(CVector3(-10, 0, 0)));
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPosTo, CFxValue(CVector3(10, 0, 0)));
    spectroscopy->SetValue(CSpectroscopy::ParamSpecPoints, CFxValue(3L));
    spectroscopy->SetValue(CSpectroscopy::ParamAverages, CFxValue(2L));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 10000));
    Clear();
    // The keys hold no run number, so means left from the first run would mix with the rows of
    // this one.
    means.clear();
    spectra = 0;
    const int documents = App().GetDocumentCount();
    spectroscopy->Trigger(CSpectroscopy::CmdStartSpectroscopy);
    ASSERT_TRUE(RunUntil([this] { return Find("S:E5") != nullptr; }, kLongRunMs));
    const size_t captured = records.size();
    spectroscopy->Trigger(CSpectroscopy::CmdCaptureDataSet);
    // The trigger itself adds exactly one record: the request is answered at once, while the
    // capture's end is reported later.
    ASSERT_EQ(records.size(), captured + 1);
    EXPECT_EQ(records.back().what, "S:E11");
    std::unique_ptr<CDataSet> atCapture;
    ASSERT_TRUE(RunUntil(
        [&] {
            // Copies the data set at the first check that sees the capture finished. The block may
            // go on changing its own data set up to E3, so comparing at the end would be too late.
            if (!atCapture && Find("S:E13")) {
                atCapture = std::make_unique<CDataSet>();
                atCapture->CopyFrom(SpectroscopyData(), TRUE, TRUE);
            }
            return Find("S:E3") && Idle();
        },
        kLongRunMs))
        << Dump();

    EXPECT_TRUE(InOrder(Jobs(), {"DoMoveTo(-6553,0,0)", "DoMoveTo(0,0,0)", "DoMoveTo(6553,0,0)",
                                 "DoMoveTo(1311,-1966,0)"}))
        << Dump();
    EXPECT_EQ(Records('S', "E"),
              (std::vector<std::string>{"E1", "E4", "E5", "E8", "E11", "E10", "E8", "E10", "E7", "E4", "E5", "E8",
                                        "E10", "E8", "E10", "E7", "E4", "E5", "E8", "E10", "E8", "E10", "E7", "E13",
                                        "E3"}))
        << Dump();
    ExpectRowsAreTheMeans(3, 2);
    // Three points, two averages, two directions.
    EXPECT_EQ(spectra, 12);
    for (const char* name : {"ForwardSpec", "BackwardSpec"}) {
        const CDataBuffer* buffer = SpectroscopyData()->GetBuffer(SpectroscopyData()->FindChannel(name), 0);
        ASSERT_NE(buffer, nullptr);
        for (WORD row = 0; row < 3; ++row) {
            // Each row must hold a real curve, negative at the first sample and at least 20 at the
            // last, so that rows of zeros cannot pass as equal to their means.
            EXPECT_LT(buffer->GetLine(row)[0], 0) << name << " row " << row;
            EXPECT_GE(buffer->GetLine(row)[63], 20) << name << " row " << row;
        }
    }
    EXPECT_EQ(SpectroscopyInfo("Spec", "XFrom"), "-10um");
    EXPECT_EQ(SpectroscopyInfo("Spec", "ModFrom"), "-2V");
    EXPECT_EQ(SpectroscopyInfo("Spec", "Time/Mod"), "0.5s");
    EXPECT_EQ(SpectroscopyInfo("Spec", "InpRange"), "16um");
    const int spectroscopyGroup = SpectroscopyData()->FindGroup("Spec");
    const int globalGroup = SpectroscopyData()->FindGroup("Global");
    const int feedbackGroup = SpectroscopyData()->FindGroup("Feedback");
    // A missing group is negative here, so the chain of comparisons also proves that the three
    // groups exist, in this order.
    EXPECT_GE(spectroscopyGroup, 0);
    EXPECT_GT(globalGroup, spectroscopyGroup);
    EXPECT_GT(feedbackGroup, globalGroup);

    // Capture: 11 at once, 13 after the move home, into a copy of its own.
    const SRecord* finished = Find("S:E13");
    ASSERT_NE(finished, nullptr);
    EXPECT_GT(finished->traceLines, TraceIndex("DoMoveTo(1311,-1966,0)"));
    ASSERT_EQ(App().GetDocumentCount(), documents + 1);
    CDataSet* copy = App().GetDocument(documents)->GetDataSet();
    ASSERT_NE(copy, SpectroscopyData());
    ASSERT_NE(atCapture, nullptr);
    ExpectSameDataSet(*copy, *atCapture);
    // Works on the block's own data set once more; the captured copy must stay as it was.
    spectroscopy->Trigger(CSpectroscopy::CmdInitSpectroscopy);
    ExpectSameDataSet(*copy, *atCapture);
}

// The owner's order of tear-down, idle and with a frame or a ramp running: no block is left
// listening where it would be called after its end, and nothing runs on afterwards.
TEST_F(EngineEndToEndTest, ShutDownInTheOwnersOrderLeavesNothingBehind)
{
    struct SCase
    {
        const char* name;
        // Brings the started engine into the state it is shut down from. An ASSERT inside leaves
        // just this function, so the loop checks for failures after the call.
        std::function<void()> run;
    };
    const SCase cases[] = {
        {"idle", [] {}},
        {"mid-frame",
         [this] {
             scan->Trigger(CTipScan::CmdStartFrameUp);
             ASSERT_TRUE(RunUntil([this] { return scanRows[1].size() >= 10; }, kLongRunMs));
             // A capture is left pending on purpose, so the shut-down meets unfinished work.
             scan->Trigger(CTipScan::CmdCaptureDataSet);
         }},
        {"mid-ramp",
         [this] {
             spectroscopy->Trigger(CSpectroscopy::CmdStartSpectroscopy);
             ASSERT_TRUE(RunUntil([this] { return Find("S:E8") != nullptr; }, kLongRunMs));
             spectroscopy->Trigger(CSpectroscopy::CmdCaptureDataSet);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round uses the engine from SetUp. ShutDown leaves `system` null, so later
        // rounds build a new one and subscribe again.
        if (!system) {
            BuildEngine();
            Bind();
            ASSERT_FALSE(HasFatalFailure());
            Listen(true);
        }
        Clear();
        scanRows[0].clear();
        scanRows[1].clear();
        StartReady();
        ASSERT_FALSE(HasFatalFailure());
        c.run();
        ASSERT_FALSE(HasFatalFailure());
        for (DWORD kind :
             {CFxBlock::kTipApproach, CFxBlock::kFeedbackControl, CFxBlock::kTipScan, CFxBlock::kSpectroscopy})
            ASSERT_NE(App().GetFxPanels()->FindPanel(kind), nullptr) << kind;

        const SShutdown seen = ShutDown();
        // Shows that the counter does find listeners while the blocks live; without it the 0 on
        // the next line would prove nothing.
        EXPECT_GT(seen.listenersBefore, 0);
        EXPECT_EQ(seen.foreignListeners, 0);
        // The test's three handlers are already off, so the 4 are those the engine itself has on
        // the link.
        EXPECT_EQ(seen.replyHandlers, 4);
        EXPECT_EQ(App().GetFxPanels()->GetCount(), 0);
        const size_t lines = App().GetTraceWindow()->GetLines().size();
        const size_t heard = records.size();
        // Twenty more seconds on the manual clock: a timer or job that outlived its block would
        // show up as a new trace line.
        RunFor(20000);
        EXPECT_EQ(App().GetTraceWindow()->GetLines().size(), lines);
        EXPECT_EQ(records.size(), heard);
    }
}

// A parameter file as TessaroApp writes it: the text from the first block section on.
std::string BlockSections(const std::string& file)
{
    // A missing file or one without block sections gives an empty string. Two of those would
    // compare equal, so the test also looks for the section headers in the first file.
    const std::string bytes = ReadFileBytes(file).value_or("");
    const size_t first = bytes.find("[FxBlock0-");
    return first == std::string::npos ? std::string() : bytes.substr(first);
}

struct SSetting
{
    DWORD kind;
    int id;
    CFxValue changed;   // what the test sets before saving
    CFxValue other;     // what it sets before loading
};

TEST_F(EngineEndToEndTest, ParametersSaveAndLoadEveryBlockAndSaveAgainAlike)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    // At least one setting of each block, with whole numbers, fractions and vectors among them, so
    // the three ways a value is written are covered.
    const SSetting settings[] = {
        {CFxBlock::kMeassureSystem, CMeassureSystem::ParamVideoSideLight, CFxValue(42.5), CFxValue(10.0)},
        {CFxBlock::kTipApproach, CTipApproach::ParamWithdrawSteps, CFxValue(77L), CFxValue(20L)},
        {CFxBlock::kTipApproach, CTipApproach::ParamMovePeriode, CFxValue(0.035), CFxValue(0.05)},
        {CFxBlock::kFeedbackControl, CFeedbackControl::ParamIGain, CFxValue(5L), CFxValue(9L)},
        {CFxBlock::kFeedbackControl, CFeedbackControl::ParamRefPhase, CFxValue(33.0), CFxValue(60.0)},
        {CFxBlock::kTipScan, CTipScan::ParamScanRotation, CFxValue(CVector3(0, 0, 12.5)), CFxValue(CVector3(0, 0, 40))},
        {CFxBlock::kTipScan, CTipScan::ParamScanOffset, CFxValue(CVector3(1, 2, 0.5)), CFxValue(CVector3(-1, 0, 0))},
        {CFxBlock::kSpectroscopy, CSpectroscopy::ParamAverages, CFxValue(4L), CFxValue(7L)},
        {CFxBlock::kSpectroscopy, CSpectroscopy::ParamSpecPosFrom, CFxValue(CVector3(1, -2, 0)),
         CFxValue(CVector3(3, 3, 0))},
    };
    auto apply = [this, &settings](bool changed) {
        for (const SSetting& setting : settings)
            Block(setting.kind)->SetValue(setting.id, changed ? setting.changed : setting.other);
        // Waits for the link to be idle, since a change may still be on its way to the device when
        // SetValue returns.
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    };
    // Each value to six digits, vector components one by one.
    auto texts = [this, &settings] {
        std::vector<std::string> all;
        for (const SSetting& setting : settings) {
            const CFxValue value = Get(Block(setting.kind), setting.id);
            // A plain number takes the x place and leaves the others 0, so that both kinds print
            // in one form. Six digits hide the small differences a value picks up on its way
            // through text.
            CVector3 v(value.GetDouble(), 0, 0);
            if (value.GetKind() == CFxValue::KindVector)
                value.GetVector(v);
            CString text;
            text.Format("%d/%d: %.6g %.6g %.6g", static_cast<int>(setting.kind), setting.id, v.x, v.y, v.z);
            all.push_back(text.GetString());
        }
        return all;
    };
    apply(true);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> saved = texts();
    ASSERT_TRUE(App().WriteParameters(Cwd("first.tqs")));
    const std::string first = BlockSections("first.tqs");
    for (const char* header : {"[FxBlock0-65797]", "[FxBlock1-65793]", "[FxBlock2-65796]", "[FxBlock3-65794]",
                               "[FxBlock4-65798]"})
        EXPECT_NE(first.find(header), std::string::npos) << header;
    // The degree sign is written as the single byte B0, and lines end in CR LF.
    EXPECT_NE(first.find("ScanRotation=V[0,0,12.5]*[\xB0,\xB0,\xB0]"), std::string::npos) << first;
    EXPECT_NE(first.find("*[\xB0]\r\n"), std::string::npos);

    apply(false);
    ASSERT_FALSE(HasFatalFailure());
    // Without this check a load that did nothing could pass, because the values would still be the
    // saved ones.
    EXPECT_NE(texts(), saved);
    ASSERT_TRUE(App().LoadParameters(Cwd("first.tqs")));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    EXPECT_EQ(texts(), saved);
    ASSERT_TRUE(App().WriteParameters(Cwd("second.tqs")));
    // Compared byte for byte: loading and saving again must change neither values, order nor
    // formatting.
    EXPECT_EQ(BlockSections("second.tqs"), first);
}

// With "AutoReloadParameter" the approach loads the current parameter file first, then takes
// Z back to 0.
TEST_F(EngineEndToEndTest, AnApproachReloadsTheParameterFileBeforeZIsReset)
{
    StartReady();
    ASSERT_FALSE(HasFatalFailure());
    system->SetValue(CMeassureSystem::ParamSPMMode, CFxValue(2L));
    approach->SetValue(CTipApproach::ParamAutoReloadParameter, CFxValue(1L));
    approach->SetValue(CTipApproach::ParamApproachSteps, CFxValue(1234L));
    scan->SetValue(CTipScan::ParamScanOffset, CFxValue(CVector3(0, 0, 1.5)));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    ASSERT_TRUE(App().WriteParameters(Cwd("reload.tqs")));
    // Now the file and the blocks differ: 1234 steps and Z 1.5 in the file, 999 steps and Z 0.7 in
    // the blocks. The results tell which one was used, and in which order.
    approach->SetValue(CTipApproach::ParamApproachSteps, CFxValue(999L));
    scan->SetValue(CTipScan::ParamScanOffset, CFxValue(CVector3(0, 0, 0.7)));
    ASSERT_TRUE(RunUntil([this] { return Idle(); }, 20000));
    Clear();

    approach->Trigger(CTipApproach::CmdStartApproach);
    // Neither the file's value nor the reset one, so it shows if Z was not read at all.
    double zAtApproach = -1.0;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& job : Jobs())
                if (job.rfind("DoApproach(", 0) == 0) {
                    // Read at the first check that finds the approach job, before the scan that
                    // follows can change the offset again.
                    zAtApproach = GetVector(scan, CTipScan::ParamScanOffset).z;
                    return true;
                }
            return false;
        },
        kLongRunMs))
        << Dump();
    EXPECT_NE(TraceIndex("DoApproach(1234)"), std::string::npos) << Dump();
    // 1.5 here would mean that the file was loaded after the reset, and 0.7 that neither had
    // happened.
    EXPECT_EQ(zAtApproach, 0.0);
    EXPECT_EQ(Get(approach, CTipApproach::ParamApproachSteps).GetLong(), 1234);
}
} // namespace
