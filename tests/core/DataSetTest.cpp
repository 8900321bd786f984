/*
 * Checks CDataSet through its public calls: channels with ids and frame buffers, infos kept in
 * named groups, copying between sets, and cut-outs taken from a buffer. Tests work on the
 * fixture's set, reached through Set(), and compare its contents with the notices that a
 * CDataEventRecorder has gathered in order. Setup raises notices and the modified flag too, so
 * most tests reset the flag and attach or clear the recorder just before the calls they measure.
 * Info calls act on the group chosen by the last SelectGroup, which makes the order of selections
 * part of each test. Two parameterised suites run the buffer removals and cut-out areas from
 * tables.
 */
#include "core/DataSet.h"

#include "core/DataBuffer.h"
#include "core/InfoEntry.h"
#include "platform/Clock.h"
#include "tests/core/DataEventRecorder.h"
#include "tests/support/app/TessaroTest.h"
#include "tests/core/DataSetFixture.h"
#include "tests/core/DataTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Ids = std::vector<int>;
using Names = std::vector<std::string>;

// Walks the flat entry list, so group headers show up as rows of their own, written "-- Name --",
// between the infos. The result does not depend on which group is selected.
Names Entries(const CDataSet& set)
{
    Names names;
    for (int i = 0; i < set.GetEntryCount(); ++i)
        names.push_back(set.GetEntryName(i).Str());
    return names;
}

// Lists just the infos of the selected group, without its header. Callers must select the group
// they mean first, since a SelectGroup that creates a group also makes it current.
Names CurrentGroup(const CDataSet& set)
{
    Names names;
    for (int i = 0; i < set.GetInfoCount(); ++i)
        names.push_back(set.GetInfoName(i).Str());
    return names;
}

class DataSetTest : public DataSetFixture
{
protected:

    // Groups "Scan" {ScanRange, Time/Line} and "Feedback" {Gain, SetPoint}.
    void AddInfoGroups()
    {
        // Each SelectGroup creates its group here, and the SetInfo calls after it fill that group.
        // The list ends up with the "Scan" header at entry 0 and the "Feedback" header at entry 3,
        // and "Feedback" stays current for the caller.
        Set().SelectGroup("Scan");
        Set().SetInfo("ScanRange", "10");
        Set().SetInfo("Time/Line", "0.5");
        Set().SelectGroup("Feedback");
        Set().SetInfo("Gain", "3");
        Set().SetInfo("SetPoint", "0.2");
    }
};

// ---- Channels ---------------------------------------------------------------------------------

TEST_F(DataSetTest, ChannelsTakeNewIdsOnlyWhenAskedTo)
{
    CDataEventRecorder events(Set());
    Set().AddChannel("A");
    Set().AddChannel("B");
    // The second argument is the position and the third the id. Position -1 appends, as does 99,
    // which lies past the end; id -1 asks for a new id, while 0 is a real id and is kept.
    Set().AddChannel("Scan", -1, 0);
    Set().AddChannel("First", 0, 5);
    Set().AddChannel("Tail", 99, -1);

    EXPECT_EQ(ChannelNames(Set()), (Names{"First", "A", "B", "Scan", "Tail"}));
    // Fresh ids start at 256 and are handed out in order of creation, not of position. "A" gets
    // 256 and "B" 257; "Scan" and "First" bring their own ids and use up none, so "Tail" gets 258
    // and the next would be 259.
    const std::vector<int> ids = {5, 256, 257, 0, 258};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Set().GetChannelId(i), ids[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(Set().NewChannelId(), 259);
    // With parentheses Ids(5, x) is five copies of x, one per AddChannel; braces would make a list
    // of the two values. The parameter is 0 for each add, wherever the channel was inserted.
    EXPECT_EQ(events.ids, Ids(5, CDataSet::kChannelsChanged));
    EXPECT_EQ(events.params, std::vector<intptr_t>(5, 0));
    EXPECT_TRUE(Set().IsModified());

    EXPECT_EQ(Set().FindChannel("B"), 2);
    EXPECT_EQ(Set().FindChannel("b"), -1);     // case counts
    // Ids need not be unique: this channel shares id 0 with "Scan". The loop below resumes the
    // search behind the last hit and ends on -1, giving positions 3 and 5.
    Set().AddChannel("Scan2", -1, 0);
    std::vector<int> scans;
    for (int c = Set().FindChannelById(0); c >= 0; c = Set().FindNextChannelById(0, c))
        scans.push_back(c);
    EXPECT_EQ(scans, (std::vector<int>{3, 5}));
    EXPECT_EQ(Set().FindChannelById(7), -1);

    events.Clear();
    Set().SetModified(FALSE);
    Set().RemoveChannel(1);
    EXPECT_EQ(ChannelNames(Set()), (Names{"First", "B", "Scan", "Tail", "Scan2"}));
    // Removal reports the frames first, with the position of the removed channel (1), and then the
    // channel list with 0. The frame notice comes even though "A" never had a buffer.
    EXPECT_EQ(events.ids, (Ids{CDataSet::kFramesChanged, CDataSet::kChannelsChanged}));
    EXPECT_EQ(events.params, (std::vector<intptr_t>{1, 0}));
    EXPECT_TRUE(Set().IsModified());
}

TEST_F(DataSetTest, ArgumentsWithoutAChannelOrFrameDoNothing)
{
    for (const char* name : {"A", "B", "C"})
        Set().AddChannel(name);
    // Gives channel 0 one frame and leaves channels 1 and 2 without any, so that RemoveFrame(1, 0)
    // names a valid channel but a missing frame.
    Set().CreateBuffer(0, 0, 2, 2, 0);
    Set().SetModified(FALSE);
    CDataEventRecorder events(Set());

    const std::vector<std::function<void(CDataSet&)>> actions = {
        [](CDataSet& s) { s.RemoveChannel(5); },
        [](CDataSet& s) { s.RemoveChannel(-1); },
        [](CDataSet& s) { s.SetChannelName(-1, "X"); },
        [](CDataSet& s) { s.SetChannelId(3, 9); },
        [](CDataSet& s) { s.SetFrameCount(-1, 2); },
        [](CDataSet& s) { s.SetFrameCount(0, -1); },
        [](CDataSet& s) { s.CreateBuffer(5, 0, 2, 2, 0); },
        [](CDataSet& s) { s.CreateBuffer(0, -1, 2, 2, 0); },
        [](CDataSet& s) { s.RemoveFrame(0, 7); },
        [](CDataSet& s) { s.RemoveFrame(-1, 0); },
        [](CDataSet& s) { s.RemoveFrame(1, 0); },
        [](CDataSet& s) { s.FillChannel(-2, 1); },
        [](CDataSet& s) { s.SetValueName(0, 9, "Z"); },
    };
    // The actions run one after another on the same set, so the checks below cover their combined
    // effect: a single notice or change from one of them fails the test.
    for (const auto& action : actions)
        action(Set());
    EXPECT_TRUE(events.ids.empty());
    EXPECT_FALSE(Set().IsModified());
    EXPECT_EQ(Set().GetChannelCount(), 3);
    EXPECT_EQ(Set().GetFrameCount(0), 1);

    // Reads outside the range answer with a neutral value instead of failing: an empty name, id
    // -1, frame count 0 or a null buffer. Position 3 is the first one past the three channels.
    EXPECT_EQ(Set().GetChannelName(-1), "");
    EXPECT_EQ(Set().GetChannelName(3), "");
    EXPECT_EQ(Set().GetChannelId(-1), -1);
    EXPECT_EQ(Set().GetFrameCount(-1), 0);
    EXPECT_EQ(Set().GetBuffer(-1, 0), nullptr);
    EXPECT_EQ(Set().GetBuffer(0, -1), nullptr);
    EXPECT_EQ(Set().GetBuffer(3, 0), nullptr);
    EXPECT_EQ(Set().GetValueName(9, 0), "");
}

TEST_F(DataSetTest, FrameSlotsAndBuffers)
{
    Set().AddChannel("A");
    Set().SetModified(FALSE);
    CDataEventRecorder events(Set());

    // Growing the count adds empty slots, so a frame index below GetFrameCount can still have a
    // null buffer and callers must check for it. Setting the same count again sends no second
    // notice.
    Set().SetFrameCount(0, 3);
    EXPECT_EQ(Set().GetFrameCount(0), 3);
    EXPECT_EQ(Set().GetBuffer(0, 2), nullptr);
    Set().SetFrameCount(0, 3);
    EXPECT_EQ(events.ids, Ids{CDataSet::kFramesChanged});

    events.Clear();
    // Frame 4 lies past the three slots, so the count grows to 5 to reach it. Growth and creation
    // together send one notice, and the new buffer takes the channel's name. The last argument
    // fills its 8 x 4 = 32 samples.
    Set().CreateBuffer(0, 4, 8, 4, 1);
    EXPECT_EQ(Set().GetFrameCount(0), 5);
    CDataBuffer* buffer = Set().GetBuffer(0, 4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetName(), "A");
    EXPECT_EQ(Samples(*buffer), std::vector<signed char>(32, 1));
    EXPECT_EQ(events.ids, Ids{CDataSet::kFramesChanged});
    EXPECT_EQ(events.params, std::vector<intptr_t>{0});

    // An existing buffer is only resized, without 1004.
    events.Clear();
    // With an unchanged size the fill value 9 is ignored and the samples stay 1. At 6 x 4 the same
    // buffer object is kept, but its 24 samples are all refilled with 9, so pointers stay valid
    // while the contents do not.
    Set().CreateBuffer(0, 4, 8, 4, 9);
    EXPECT_EQ(Samples(*buffer), std::vector<signed char>(32, 1));
    Set().CreateBuffer(0, 4, 6, 4, 9);
    EXPECT_EQ(Set().GetBuffer(0, 4), buffer);
    EXPECT_EQ(Samples(*buffer), std::vector<signed char>(24, 9));
    EXPECT_TRUE(events.ids.empty());

    // The value name is stored in the buffer as the name of dimension 2. Setting it sends no set
    // notice, as the single one checked below belongs to FillChannel.
    Set().SetValueName(0, 4, "Topography");
    EXPECT_EQ(buffer->GetDimName(2), "Topography");
    EXPECT_EQ(Set().GetValueName(0, 4), "Topography");
    // Samples are signed bytes, so the fill value 0x80 reads back as -128.
    Set().FillChannel(0, 0x80);
    EXPECT_EQ(Samples(*buffer), std::vector<signed char>(24, -128));
    EXPECT_EQ(events.ids, Ids{CDataSet::kFramesChanged});

    events.Clear();
    // Removing a frame empties its slot without moving later frames or lowering the count, so
    // frame numbers stay stable. Repeating it on the empty slot is silent, which leaves three
    // notices for the four calls that follow Clear().
    Set().RemoveFrame(0, 4);
    EXPECT_EQ(Set().GetBuffer(0, 4), nullptr);
    EXPECT_EQ(Set().GetFrameCount(0), 5);
    Set().RemoveFrame(0, 4);
    Set().CreateBuffer(0, 1, 2, 2, 0);
    // Shrinking to one slot also drops the buffer just made in frame 1.
    Set().SetFrameCount(0, 1);
    EXPECT_EQ(Set().GetBuffer(0, 1), nullptr);
    EXPECT_EQ(Set().GetFrameCount(0), 1);
    EXPECT_EQ(events.ids, Ids(3, CDataSet::kFramesChanged));
    EXPECT_FALSE(Set().IsModified());     // slots and buffers leave the set's flag alone
}

TEST_F(DataSetTest, RenamingAChannelRenamesItsBuffers)
{
    Set().AddChannel("A");
    Set().AddChannel("B");
    Set().CreateBuffer(1, 0, 2, 2, 0);
    // Leaves frame 1 as an empty slot between two buffers, so the rename has to pass over a null
    // buffer and still reach frame 2.
    Set().CreateBuffer(1, 2, 2, 2, 0);
    Set().SetModified(FALSE);
    CDataEventRecorder events(Set());

    Set().SetChannelName(1, "Renamed");
    Set().SetChannelId(1, 1);
    EXPECT_EQ(Set().GetChannelName(1), "Renamed");
    EXPECT_EQ(Set().GetBuffer(1, 0)->GetName(), "Renamed");
    EXPECT_EQ(Set().GetBuffer(1, 2)->GetName(), "Renamed");
    EXPECT_EQ(Set().GetChannelId(1), 1);
    EXPECT_EQ(events.ids, (Ids{CDataSet::kChannelNameChanged, CDataSet::kChannelIdChanged}));
    EXPECT_EQ(events.params, (std::vector<intptr_t>{1, 1}));
    EXPECT_FALSE(Set().IsModified());
}

// Buffers leave the set before they are deleted: listeners that look at the set while buffers
// go (a set listener on every 1004, buffer listeners on event 1) never meet a freed one.
struct SRemovalCase
{
    const char* name;
    // Takes the owning pointer by reference, not the set itself, so that the "Destructor" case can
    // destroy the set by resetting it.
    std::function<void(std::unique_ptr<CDataSet>&)> remove;
    // The test puts three buffers in channel 0 and one in channel 1. Removing channel 0 therefore
    // deletes 3, cutting it to one frame deletes 2, removing frame 2 deletes 1, and clearing or
    // destroying the set deletes all 4.
    int buffersDeleted;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SRemovalCase& c, std::ostream* os) { *os << c.name; }

const SRemovalCase kRemovalCases[] = {
    {"RemoveChannel", [](std::unique_ptr<CDataSet>& s) { s->RemoveChannel(0); }, 3},
    {"SetFrameCount", [](std::unique_ptr<CDataSet>& s) { s->SetFrameCount(0, 1); }, 2},
    {"RemoveFrame", [](std::unique_ptr<CDataSet>& s) { s->RemoveFrame(0, 2); }, 1},
    {"Clear", [](std::unique_ptr<CDataSet>& s) { s->Clear(); }, 4},
    {"Destructor", [](std::unique_ptr<CDataSet>& s) { s.reset(); }, 4},
};

class DataSetRemovalTest : public DataSetTest, public testing::WithParamInterface<SRemovalCase>
{
};

TEST_P(DataSetRemovalTest, ListenersNeverReachAFreedBuffer)
{
    const SRemovalCase& c = GetParam();
    // The listeners need a plain pointer: unique_ptr::reset clears m_set before it deletes the
    // set, so while the destructor runs the set can no longer be reached through m_set.
    CDataSet* set = m_set.get();
    set->AddChannel("A");
    set->AddChannel("B");
    for (int f = 0; f < 3; ++f)
        set->CreateBuffer(0, f, 4, 2, static_cast<BYTE>(f));
    set->CreateBuffer(1, 0, 4, 2, 7);

    // Reads every sample the set still hands out.
    long sum = 0;
    auto visitAll = [&] {
        for (int ch = 0; ch < set->GetChannelCount(); ++ch) {
            for (int f = 0; f < set->GetFrameCount(ch); ++f) {
                if (const CDataBuffer* buffer = set->GetBuffer(ch, f))
                    sum += buffer->GetLine(1)[3] + buffer->GetPoints();
            }
        }
    };
    int framesChanged = 0;
    auto setEvents = std::make_unique<CDataEventRecorder>(*set);
    setEvents->action = [&](CEventInfo* info) {
        if (info->GetId() == CDataSet::kFramesChanged) {
            ++framesChanged;
            visitAll();
        }
    };

    std::vector<std::unique_ptr<CDataEventRecorder>> bufferEvents;
    int destroyed = 0;
    int foundWhileDestroyed = 0;
    for (int ch = 0; ch < 2; ++ch) {
        for (int f = 0; f < set->GetFrameCount(ch); ++f) {
            CDataBuffer* buffer = set->GetBuffer(ch, f);
            bufferEvents.push_back(std::make_unique<CDataEventRecorder>(*buffer));
            // The buffer pointer is captured by value because the loop variable is gone when the
            // event arrives; the counters are captured by reference so that all recorders add to
            // the same totals.
            bufferEvents.back()->action = [&, buffer](CEventInfo* info) {
                if (info->GetId() != 1)
                    return;
                ++destroyed;
                // Searches the whole set for the buffer that is just being destroyed. A hit means
                // its slot was not emptied before the delete. The pointer is only compared here,
                // never followed.
                for (int c2 = 0; c2 < set->GetChannelCount(); ++c2) {
                    for (int f2 = 0; f2 < set->GetFrameCount(c2); ++f2)
                        foundWhileDestroyed += set->GetBuffer(c2, f2) == buffer ? 1 : 0;
                }
                visitAll();
            };
        }
    }

    c.remove(m_set);
    EXPECT_EQ(destroyed, c.buffersDeleted);
    EXPECT_EQ(foundWhileDestroyed, 0);
    // Holds for the destructor too, so the set still sends its frame notice while it is being
    // destroyed. The exact number is left open because it is not part of what these cases fix.
    EXPECT_GE(framesChanged, 1);
    bufferEvents.clear();
    setEvents.reset();
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Removals, DataSetRemovalTest, testing::ValuesIn(kRemovalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Infos ------------------------------------------------------------------------------------

TEST_F(DataSetTest, GroupsAreCreatedWhereAskedAndFoundByName)
{
    AddInfoGroups();
    // The position counts groups, not entries. Position 1 puts "Tool" in front of "Feedback",
    // behind the last info of "Scan", so its header becomes entry 3 and the "Feedback" header
    // moves from 3 to 4.
    Set().SelectGroup("Tool", 1);
    EXPECT_EQ(Entries(Set()),
              (Names{"-- Scan --", "ScanRange", "Time/Line", "-- Tool --", "-- Feedback --", "Gain", "SetPoint"}));
    EXPECT_EQ(Set().GetEntryValue(3), "--------");
    EXPECT_EQ(Set().GetGroupCount(), 3);
    EXPECT_EQ(Set().GetGroupName(0), "Scan");
    EXPECT_EQ(Set().GetGroupName(1), "Tool");
    EXPECT_EQ(Set().GetGroupName(3), "");
    // Group names match whole and without regard to case. FindGroup returns the index among the
    // groups (2), FindGroupHeader the index in the flat entry list (4); the two must not be mixed
    // up.
    EXPECT_EQ(Set().FindGroup("feedback"), 2);
    EXPECT_EQ(Set().FindGroupHeader("FEEDBACK"), 4);
    EXPECT_EQ(Set().FindGroup("Feed"), -1);
    EXPECT_EQ(Set().GetInfoCount(), 0);     // "Tool" is current

    Set().SelectGroup("Head", 0);
    // A position past the end appends. The order is now Head, Scan, Tool, Feedback, Tail, which
    // puts "Tail" at index 4.
    Set().SelectGroup("Tail", 9);
    EXPECT_EQ(Set().GetGroupName(0), "Head");
    EXPECT_EQ(Set().GetGroupName(4), "Tail");

    // Selecting an existing group is no change.
    Set().SetModified(FALSE);
    Set().SelectGroup("feedback");
    EXPECT_FALSE(Set().IsModified());
    EXPECT_EQ(CurrentGroup(Set()), (Names{"Gain", "SetPoint"}));
}

TEST_F(DataSetTest, InfosOfTheCurrentGroup)
{
    AddInfoGroups();
    Set().SelectGroup("Feedback");
    // Info names ignore case as well, unlike channel names. The existing entry is updated and
    // keeps its stored spelling "Gain"; no second entry appears.
    Set().SetInfo("gain", "7");
    EXPECT_EQ(CurrentGroup(Set()), (Names{"Gain", "SetPoint"}));
    EXPECT_EQ(Set().GetInfo("GAIN"), "7");
    EXPECT_EQ(Set().GetInfo("ScanRange"), "");     // in another group
    EXPECT_EQ(Set().IndexOfInfo("setpoint"), 1);
    EXPECT_EQ(Set().IndexOfInfo("ScanRange"), -1);
    EXPECT_EQ(Set().GetInfoValue(1), "0.2");
    EXPECT_EQ(Set().GetInfoName(2), "");
    EXPECT_EQ(Set().GetInfoName(-1), "");
    EXPECT_EQ(Set().GetEntryName(99), "");
    EXPECT_EQ(Set().GetEntry(99), nullptr);

    // The first call removes "Gain" despite the different case; the second finds nothing and
    // leaves the group as it is.
    Set().RemoveInfo("GAIN");
    Set().RemoveInfo("Gain");
    EXPECT_EQ(CurrentGroup(Set()), (Names{"SetPoint"}));

    Set().RemoveGroup("scan");
    EXPECT_EQ(Entries(Set()), (Names{"-- Feedback --", "SetPoint"}));
    EXPECT_EQ(CurrentGroup(Set()), (Names{"SetPoint"}));     // position 0 is current
    Set().RemoveGroup("Missing");
    Set().ClearInfos();
    EXPECT_EQ(Set().GetEntryCount(), 0);
    EXPECT_EQ(Set().GetInfoCount(), 0);

    // Into an empty list without a group the info becomes the first entry.
    Set().SetInfo("Loose", "1");
    EXPECT_EQ(Entries(Set()), (Names{"Loose"}));
}

TEST_F(DataSetTest, NewInfoGoesToItsPositionInTheGroup)
{
    struct SCase
    {
        // Counts within the group, with the header left out: 0 is directly behind the header. Both
        // -1 and a position past the end mean the end of the group, not of the entry list.
        int position;
        Names group;
    };
    const SCase cases[] = {
        {0, {"X", "A", "B", "C"}},  {1, {"A", "X", "B", "C"}},  {2, {"A", "B", "X", "C"}},
        {3, {"A", "B", "C", "X"}},  {-1, {"A", "B", "C", "X"}}, {99, {"A", "B", "C", "X"}},
    };
    for (const SCase& c : cases) {
        Set().ClearInfos();
        Set().SelectGroup("G");
        for (const char* name : {"A", "B", "C"})
            Set().SetInfo(name, "1");
        // A second group behind "G" shows where appending stops. For position 3, -1 or 99 "X" must
        // land behind "C" but ahead of the "H" header; one entry further and it would be listed
        // under "H".
        Set().SelectGroup("H");
        Set().SetInfo("Z", "1");
        Set().SelectGroup("G");
        Set().SetInfo("X", "2", c.position);
        EXPECT_EQ(CurrentGroup(Set()), c.group) << c.position;
        Set().SelectGroup("H");
        EXPECT_EQ(CurrentGroup(Set()), Names{"Z"}) << c.position;
    }
}

TEST_F(DataSetTest, EntryTellsItsListenersItsNameWhenSet)
{
    AddInfoGroups();
    // The entry behind a header is the first info of its group, here entry 4.
    CInfoEntry* gain = Set().GetEntry(Set().FindGroupHeader("Feedback") + 1);
    ASSERT_NE(gain, nullptr);
    ASSERT_EQ(gain->GetName(), "Gain");
    CDataEventRecorder events(*gain);
    CString nameSeen;
    events.action = [&](CEventInfo* info) {
        // The parameter is a pointer to the name for this event alone, so the id must be tested
        // before the cast; the entry also sends event 1 later. The name is copied at once, so
        // nothing relies on the pointer after the callback.
        if (info->GetId() == CInfoEntry::kValueSet)
            nameSeen = *reinterpret_cast<const CString*>(info->GetParam());
    };
    Set().SelectGroup("Feedback");
    Set().SetInfo("GAIN", "3");     // the same value is still set
    EXPECT_EQ(events.ids, Ids{CInfoEntry::kValueSet});
    EXPECT_EQ(nameSeen, "Gain");

    // Removing the info destroys its entry, which announces this with event 1. The pointer gain
    // must not be used from here on.
    Set().RemoveInfo("Gain");
    EXPECT_EQ(events.ids, (Ids{CInfoEntry::kValueSet, 1}));
}

TEST_F(DataSetTest, BurstOfInfoChangesGivesOneNoticeASecondAfterTheLast)
{
    Set().SelectGroup("Scan");
    // Lets any notice still due from creating the group go out before the recorder is attached;
    // otherwise it could be counted as part of the burst.
    AdvanceClock(5000);
    CDataEventRecorder events(Set());
    for (int i = 0; i < 10; ++i) {
        Set().SetInfo(CString("Info") + CString(char('0' + i)), CStringValue(i));
        // No step follows the last change, so the wait below is measured from it. Changes fall at
        // 0, 100 and so on up to 900, and the notice is due at 1900. A delay counted from the
        // first change would end at 1000 and break the empty check at 1899.
        if (i < 9)
            AdvanceClock(100);
    }
    AdvanceClock(999);
    EXPECT_TRUE(events.ids.empty());
    AdvanceClock(1);
    EXPECT_EQ(events.ids, Ids{CDataSet::kInfosChanged});
    EXPECT_EQ(events.params, std::vector<intptr_t>{0});
    AdvanceClock(5000);
    EXPECT_EQ(events.ids.size(), 1u);
}

TEST_F(DataSetTest, GroupIsFoundByItsWholeName)
{
    // The longer name comes first on purpose: a search by prefix would take "Scanner" for "Scan"
    // and put ScanRange into the wrong group.
    Set().SelectGroup("Scanner");
    Set().SetInfo("Lens", "A");
    Set().SelectGroup("Scan");
    Set().SetInfo("ScanRange", "10");
    EXPECT_EQ(Set().GetGroupCount(), 2);
    EXPECT_EQ(Entries(Set()), (Names{"-- Scanner --", "Lens", "-- Scan --", "ScanRange"}));
    EXPECT_EQ(Set().FindGroup("Scan"), 1);
    EXPECT_EQ(Set().FindGroup("S"), -1);

    CDataSet copy;
    // With FALSE and TRUE the groups are copied. The copy must keep the two similar names apart as
    // well, so both are selected in it and read back.
    copy.CopyFrom(&Set(), FALSE, TRUE);
    EXPECT_EQ(Entries(copy), Entries(Set()));
    copy.SelectGroup("Scanner");
    EXPECT_EQ(copy.GetInfo("Lens"), "A");
    copy.SelectGroup("scan");
    EXPECT_EQ(copy.GetInfo("ScanRange"), "10");
}

TEST_F(DataSetTest, CopyFromTakesGroupsAndChannelsWithTheirData)
{
    CDataSet source;
    source.SetInfo("Loose", "1");     // before any header: not copied
    source.SelectGroup("Scan");
    source.SetInfo("ScanRange", "10");
    source.SelectGroup("Spec");
    source.SetInfo("ModA", "x");
    source.AddChannel("ForwardScan", -1, 0);
    source.AddChannel("Extra", -1, 300);
    source.CreateBuffer(0, 1, 6, 3, 0);
    // Writing the pattern gives this buffer data, while the one created next holds just its fill
    // value. The copy has to carry that difference over, as the HasData checks below show.
    WritePattern(*source.GetBuffer(0, 1), 1);
    source.CreateBuffer(1, 0, 2, 2, 5);

    // The target already has this channel, with a buffer in frame 0 where the source has none.
    // Copying must merge into it: the result has two channels, not three, and frame 1 is added
    // beside the kept frame 0.
    Set().AddChannel("ForwardScan", -1, 0);
    Set().CreateBuffer(0, 0, 2, 2, 0);
    Set().SelectGroup("Scan");
    Set().SetInfo("ScanRange", "5");
    Set().SetModified(FALSE);
    // Moves the source back to its first group. "Spec" was current after the setup, so without
    // this step the final check on the source's current group would pass even if copying never
    // moved it.
    source.SelectGroup("Scan");
    CDataEventRecorder events(Set());

    Set().CopyFrom(&source, TRUE, TRUE);
    EXPECT_EQ(ChannelNames(Set()), (Names{"ForwardScan", "Extra"}));
    EXPECT_EQ(Set().GetChannelId(1), 300);
    EXPECT_EQ(Set().GetFrameCount(0), 2);
    ASSERT_NE(Set().GetBuffer(0, 1), nullptr);
    EXPECT_EQ(Samples(*Set().GetBuffer(0, 1)), Samples(*source.GetBuffer(0, 1)));
    EXPECT_TRUE(Set().GetBuffer(0, 1)->HasData());
    EXPECT_NE(Set().GetBuffer(0, 0), nullptr);     // the source has none there: kept
    ASSERT_NE(Set().GetBuffer(1, 0), nullptr);
    EXPECT_FALSE(Set().GetBuffer(1, 0)->HasData());
    EXPECT_EQ(Entries(Set()), (Names{"-- Scan --", "ScanRange", "-- Spec --", "ModA"}));
    Set().SelectGroup("Scan");
    EXPECT_EQ(Set().GetInfo("ScanRange"), "10");
    EXPECT_TRUE(Set().IsModified());
    // Each copied channel is announced once more at its end.
    EXPECT_EQ(events.ids.back(), CDataSet::kFramesChanged);
    EXPECT_EQ(events.params.back(), 1);
    // The source's current group moved on while its groups were copied.
    EXPECT_EQ(CurrentGroup(source), Names{"ModA"});

    events.Clear();
    Set().CopyFrom(nullptr, TRUE, TRUE);
    EXPECT_TRUE(events.ids.empty());
}

// ---- Cut-outs ---------------------------------------------------------------------------------

struct SCutCase
{
    const char* name;
    const char* sourceName;
    CRect area;
    CRect cut;          // expected, in source coordinates
    double range0, range1, min0, min1;
};

void PrintTo(const SCutCase& c, std::ostream* os) { *os << c.name; }

// The source is 256 x 256 with range 5 and minimum 1 on both axes, so one sample spans 5/256. A
// width of 20 gives 0.390625 and a height of 40 gives 0.78125. "Curve" cut from column 10 starts
// at 1 + 10 * 5/256 = 1.1953125, while the two scan images start at 0. The clipped case keeps rows
// 250 to 255: range 6 * 5/256 = 0.1171875, minimum 1 + 250 * 5/256 = 5.8828125.
const SCutCase kCutCases[] = {
    {"ScanImageStartsAtZero", "ForwardScan", {10, 20, 30, 60}, {10, 20, 30, 60}, 0.390625, 0.78125, 0.0, 0.0},
    {"OtherImageKeepsItsPlace", "Curve", {10, 20, 30, 60}, {10, 20, 30, 60}, 0.390625, 0.78125, 1.1953125,
     1.390625},
    {"ReversedCornersAreNormalised", "BackwardScan", {30, 60, 10, 20}, {10, 20, 30, 60}, 0.390625, 0.78125, 0.0,
     0.0},
    {"ClippedAtTheEdges", "Curve", {-5, 250, 10, 300}, {0, 250, 10, 256}, 0.1953125, 0.1171875, 1.0, 5.8828125},
};

class DataSetCutOutTest : public DataSetTest, public testing::WithParamInterface<SCutCase>
{
};

TEST_P(DataSetCutOutTest, CopiesTheAreaAndScalesTheAxes)
{
    const SCutCase& c = GetParam();
    CDataBuffer source(256, 256, 0);
    WritePattern(source, 3);
    source.SetName(c.sourceName);
    for (WORD dim = 0; dim < 3; ++dim) {
        source.SetDimRange(dim, 5.0);
        source.SetDimMin(dim, 1.0);
    }
    source.SetDimName(2, "Z");
    Set().AddChannel("First");
    Set().SetModified(FALSE);

    // No channel "Cuts" exists yet, so one is created at position 0, ahead of "First", and the cut
    // becomes its frame 0.
    CDataBuffer* cut = Set().AddCutOut(&source, c.area, "Cuts", 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(ChannelNames(Set()), (Names{"Cuts", "First"}));
    EXPECT_EQ(Set().GetBuffer(0, 0), cut);
    EXPECT_EQ(cut->GetPoints(), c.cut.Width());
    EXPECT_EQ(cut->GetLines(), c.cut.Height());
    for (WORD y = 0; y < cut->GetLines(); ++y) {
        // Row y of the cut comes from source row top + y, starting at column left. The expected
        // rectangle is used, not the requested one, because the request may be reversed or reach
        // past the edges.
        const signed char* from = source.GetLine(static_cast<WORD>(c.cut.top + y)) + c.cut.left;
        ASSERT_EQ(std::vector<signed char>(cut->GetLine(y), cut->GetLine(y) + cut->GetPoints()),
                  std::vector<signed char>(from, from + cut->GetPoints()))
            << y;
    }
    // Exact comparison works for these doubles because multiples of 5/256 have a finite binary
    // form.
    EXPECT_EQ(cut->GetDimRange(0), c.range0);
    EXPECT_EQ(cut->GetDimRange(1), c.range1);
    EXPECT_EQ(cut->GetDimMin(0), c.min0);
    EXPECT_EQ(cut->GetDimMin(1), c.min1);
    // Cutting narrows just the two image axes; the value axis keeps the source's range, minimum
    // and name.
    EXPECT_EQ(cut->GetDimRange(2), 5.0);
    EXPECT_EQ(cut->GetDimMin(2), 1.0);
    EXPECT_EQ(cut->GetDimName(2), "Z");
    EXPECT_TRUE(cut->HasData());
    EXPECT_TRUE(Set().IsModified());

    // A second cut into the same channel becomes its next frame.
    const CDataBuffer* second = Set().AddCutOut(&source, c.area, "Cuts", -1);
    EXPECT_EQ(second, Set().GetBuffer(0, 1));
    EXPECT_EQ(Set().GetChannelCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Areas, DataSetCutOutTest, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetTest, CutOutWithNothingInsideTheSourceAddsNothing)
{
    CDataBuffer source(256, 128, 0);
    Set().AddChannel("Cuts");
    Set().SetModified(FALSE);
    CDataEventRecorder events(Set());
    // The source spans columns 0 to 255 and rows 0 to 127. The first area starts right of it, the
    // second at row 128 just below it, the third lies at negative coordinates, and the last two
    // have no width or no height.
    for (const CRect& area : {CRect(300, 0, 310, 10), CRect(0, 128, 10, 140), CRect(-20, -20, -5, -5),
                              CRect(10, 10, 10, 20), CRect(10, 10, 20, 10)}) {
        EXPECT_EQ(Set().AddCutOut(&source, area, "Cuts", -1), nullptr);
        // Tried with an unknown name too: the area must be rejected before a channel is created,
        // or an empty "New" would stay behind.
        EXPECT_EQ(Set().AddCutOut(&source, area, "New", -1), nullptr);
    }
    EXPECT_EQ(Set().AddCutOut(nullptr, CRect(0, 0, 10, 10), "Cuts", -1), nullptr);
    EXPECT_EQ(Set().GetChannelCount(), 1);
    EXPECT_EQ(Set().GetFrameCount(0), 0);
    EXPECT_TRUE(events.ids.empty());
    EXPECT_FALSE(Set().IsModified());
}
} // namespace
