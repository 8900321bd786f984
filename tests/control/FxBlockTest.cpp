/*
 * Tests the block base class through a fake block that logs its loads, sets and commands.
 * Parameters go from profile text through type and name checks into the block and back to a file.
 * Events take two separate routes: Subscribe is tied to one event id and works only while the
 * block is active, whereas AddListener hears the block's own notices, such as connect, value
 * change and destruction, even when it is inactive. Recorders write what they hear to a log, and
 * tracing, off unless enabled, adds lines to the application's trace window.
 */
#include "control/FxBlock.h"

#include "app/EventTraceDlg.h"
#include "control/FxBlockFactory.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "tests/control/FakeFxBlock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

std::string Text(const CFxValue& value)
{
    CStringValue text;
    return value.ToText(text).GetString();
}

// Records every event it hears as "<tag>:<id>".
class CRecorder
{
public:
    CRecorder(std::string tag, Log& log) : m_tag(std::move(tag)), m_log(log) {}
    virtual ~CRecorder() = default;

    void OnEvent(CEventInfo* info)
    {
        m_log.push_back(m_tag + ":" + std::to_string(info->GetId()));
        lastParam = info->GetParam();
        lastSender = info->GetSender();
        // For these two notices the parameter is the address of an int, so the id is copied during
        // the call rather than keeping the pointer.
        if (info->GetId() == CFxBlock::NotifyValueChanged || info->GetId() == CFxBlock::NotifyUnitChanged)
            lastParameterId = *reinterpret_cast<const int*>(info->GetParam());
        // Runs after recording, so a test can change subscriptions from inside a delivery and
        // still see the event logged.
        if (action)
            action();
    }
    CEventListener Listener() { return CEventListener(this, &CRecorder::OnEvent); }

    std::function<void()> action;
    intptr_t lastParam = 0;
    CEventSource* lastSender = nullptr;
    int lastParameterId = 0;

private:
    std::string m_tag;
    Log& m_log;
};

class FxBlockTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        block = std::make_unique<CFakeFxBlock>(CFxBlock::kMeassureSystem, "Fake", log);
        // A null factory is accepted; the call is still needed for its SetDefaults, whose log
        // entry is cleared below.
        block->SetFactory(nullptr);
        log.clear();
    }
    void TearDown() override
    {
        // The block goes before the base fixture takes down the application it was used with.
        block.reset();
        TessaroTest::TearDown();
    }

    void EnableTracing()
    {
        CRegistrySettings("Veltrion", "Tessaro DFM").SetInt("Application", "Tracing", 1);
        // Writing the setting has no effect on the running application until it reads its settings
        // again.
        App().ReadSettings();
    }
    std::vector<CEventTraceDlg::SLine> TraceLines() const
    {
        // Returns a copy, so later trace output does not change the lines under test.
        const auto& lines = App().GetTraceWindow()->GetLines();
        return {lines.begin(), lines.end()};
    }

    // Loads the section [S] of a file holding the given lines.
    BOOL Load(CFxBlock& target, const std::string& lines)
    {
        // The sections around [S] hold valid Long rows, 99 and 98. If loading strayed outside its
        // section, one of them would show up as an extra set in the log. Each given line must end
        // in a line break, or [After] would not start its own line.
        WriteFileBytes("params.tqs", "[Other]\r\nLong=L[99]\r\n[S]\r\n" + lines + "[After]\r\nLong=L[98]\r\n");
        CProfileSection profile("params.tqs");
        return target.LoadParams(profile, "S");
    }

    Log log;
    std::unique_ptr<CFakeFxBlock> block;
};

TEST_F(FxBlockTest, SetFactoryKeepsTheFactoryAndSetsDefaults)
{
    CFakeFxBlock fresh(CFxBlock::kTipScan, "Fresh", log);
    CFxBlockFactory factory;
    fresh.SetFactory(&factory);
    EXPECT_EQ(fresh.GetFactory(), &factory);
    EXPECT_EQ(log, Log{"Fresh: SetDefaults"});
    EXPECT_EQ(fresh.GetKind(), CFxBlock::kTipScan);
    EXPECT_EQ(fresh.GetPanel(), nullptr);
    EXPECT_EQ(fresh.GetNet(), nullptr);
    EXPECT_FALSE(fresh.IsActive());
}

TEST_F(FxBlockTest, LoadSetsOnlyMatchingRowsInFileOrder)
{
    // Gives Long a known value, so that the rejected row can be seen to leave it at 3.
    block->Store(CFakeFxBlock::ParamLong, CFxValue(3L));
    // Only Vec and Double get through. Long has a D value where L is expected, dout0 differs in
    // case from DOut0, Unknown has no row, and HeadType and DataSet are not loaded although their
    // text is well formed. Vec is set before Double, which is the order in the file and not in the
    // table.
    const BOOL loaded = Load(*block,
                             "Unknown=L[1]\r\n"
                             "Version=1\r\n"
                             "Long=D[1.5]\r\n"
                             "HeadType=L[4]*[]\r\n"
                             "DataSet=P[4096]*[]\r\n"
                             "Vec=V[1,2,3]*[um,um,nm]\r\n"
                             "dout0=B[1]*[]\r\n"
                             "Double=D[0.25]*[V]\r\n");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(log, (Log{"Fake: Load S", "Fake: Set Vec=V[1,2,3]", "Fake: Set Double=D[0.25]"}));
    CFxValue value(0L);
    EXPECT_EQ(block->GetValue(value, CFakeFxBlock::ParamLong).GetLong(), 3);
    EXPECT_EQ(block->GetValue(value, CFakeFxBlock::ParamHeadType).GetLong(), 0);
    EXPECT_EQ(block->GetValue(value, CFakeFxBlock::ParamDataSet).GetPointer(), nullptr);

    // The same entries given without a file are set alike.
    log.clear();
    block->LoadEntries({{"Unknown", "L[1]"}, {"Long", "D[1.5]"}, {"HeadType", "L[4]*[]"}, {"DataSet", "P[4096]*[]"},
                        {"Vec", "V[1,2,3]*[um,um,nm]"}, {"dout0", "B[1]*[]"}, {"Double", "D[0.25]*[V]"}});
    EXPECT_EQ(log, (Log{"Fake: Set Vec=V[1,2,3]", "Fake: Set Double=D[0.25]"}));
}

TEST_F(FxBlockTest, SectionVersions)
{
    CRegistrySettings("Veltrion", "Tessaro DFM").SetString("Application", "WebAddress", "www.example.org");
    const struct
    {
        const char* version;
        BOOL loaded;
        const char* error;
    } cases[] = {
        {"Version=2\r\n", FALSE,
         "Sorry. The file version 2 for [FxBlock]\nis not supproted by this version.\nTry www.example.org to load an update."},
        {"Version=65538\r\n", FALSE,
         "Sorry. The file version 2 for [FxBlock]\nis not supproted by this version.\nTry www.example.org to load an update."},
        {"Version=0\r\n", TRUE, ""},
        {"", TRUE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        log.clear();
        // The version comes after the Long row, yet a refused section must leave Long unset, so
        // the version has to be checked before any row is applied.
        EXPECT_EQ(Load(*block, std::string("Long=L[5]\r\n") + c.version), c.loaded);
        EXPECT_EQ(std::string(block->TakeLastError()), c.error);
        // Taking the error also clears it, so a second call returns an empty string.
        EXPECT_EQ(block->TakeLastError(), CString());
        EXPECT_EQ(log.size(), c.loaded ? 2u : 1u);  // the load itself, and the one set
    }
}

TEST_F(FxBlockTest, SaveWritesStoredRowsAndReloadsThem)
{
    block->Store(CFakeFxBlock::ParamLong, CFxValue(-5L));
    block->Store(CFakeFxBlock::ParamDouble, CFxValue(0.123456789));
    block->Store(CFakeFxBlock::ParamDOut0, CFxValue(false));
    block->Store(CFakeFxBlock::ParamVec, CFxValue(CVector3(1, 2, 3)));
    block->Store(CFakeFxBlock::ParamHeadType, CFxValue(4L));
    // A pointer has no meaning in a later run; this row and HeadType are stored but must not
    // appear in the file.
    block->Store(CFakeFxBlock::ParamDataSet, CFxValue(static_cast<void*>(&log)));
    {
        // The scope ends the profile's life before the file is read back below.
        CProfileSection profile("saved.tqs");
        EXPECT_TRUE(block->SaveParams(profile, "FxBlock0-65797"));
    }
    // Doubles are written with six significant digits, so 0.123456789 becomes 0.123457 and the
    // reload returns the shortened value.
    EXPECT_EQ(ReadFileBytes("saved.tqs"),
              "[FxBlock0-65797]\r\n"
              "Long=L[-5]*[]\r\n"
              "Double=D[0.123457]*[V]\r\n"
              "DOut0=B[0]*[]\r\n"
              "Vec=V[1,2,3]*[um,um,nm]\r\n");
    std::string listed = "[FxBlock0-65797]\r\n";
    // Visits the same rows in the same order and text as the save, so adding the header gives the
    // file's exact content.
    block->ForEachStoredParameter([&](const CFxTableEntry& row, const CStringValue& text) {
        listed += std::string(row.name) + "=" + text.GetString() + "\r\n";
    });
    EXPECT_EQ(listed, ReadFileBytes("saved.tqs"));

    CFakeFxBlock fresh(CFxBlock::kMeassureSystem, "Fresh", log);
    fresh.SetFactory(nullptr);
    // Starts as true, so that B[0] after loading proves the row was read and is not just a
    // default.
    fresh.Store(CFakeFxBlock::ParamDOut0, CFxValue(true));
    CProfileSection profile("saved.tqs");
    ASSERT_TRUE(fresh.LoadParams(profile, "FxBlock0-65797"));
    CFxValue value(0L);
    CVector3 v;
    EXPECT_EQ(fresh.GetValue(value, CFakeFxBlock::ParamLong).GetLong(), -5);
    EXPECT_EQ(fresh.GetValue(value, CFakeFxBlock::ParamDouble).GetDouble(), 0.123457);
    EXPECT_EQ(Text(fresh.GetValue(value, CFakeFxBlock::ParamDOut0)), "B[0]");
    fresh.GetValue(value, CFakeFxBlock::ParamVec).GetVector(v);
    EXPECT_EQ((std::vector<double>{v.x, v.y, v.z}), (std::vector<double>{1, 2, 3}));
}

TEST_F(FxBlockTest, ConnectAndDisconnectNotify)
{
    Log heard;
    CRecorder recorder("own", heard);
    block->AddListener(recorder.Listener());
    EXPECT_TRUE(block->Start());
    EXPECT_TRUE(block->IsActive());
    EXPECT_TRUE(block->Stop());
    EXPECT_FALSE(block->IsActive());
    // Stopping an inactive block sends no second 1002.
    block->Stop();
    EXPECT_EQ(heard, (Log{"own:1001", "own:1002"}));
    // The recorder is local while the block lives on until TearDown, so its listener must be
    // removed before it goes out of scope.
    block->RemoveListener(recorder.Listener());
}

TEST_F(FxBlockTest, EventsReachTheirSubscribersOnlyWhileActive)
{
    EnableTracing();
    Log heard;
    CRecorder first("first", heard);
    CRecorder other("other", heard);
    block->Subscribe(1, first.Listener());
    block->Subscribe(2, other.Listener());

    // Fired before Start, the event is dropped altogether: it is neither delivered nor traced.
    block->FireEvent(1);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(TraceLines().empty());

    block->Start();
    block->FireEvent(1);
    // 0x10002 reaches the subscriber of event 2, but the trace looks up the full number and so
    // reports unknown id 65538.
    block->FireEvent(0x10002);  // only the low 16 bits name the event
    // Without a subscriber the event is still traced.
    block->FireEvent(99);
    EXPECT_EQ(heard, (Log{"first:1", "other:2"}));
    EXPECT_EQ(other.lastParam, reinterpret_cast<intptr_t>(block.get()));
    // The sender is not the block itself; a handler finds the block in the event's parameter
    // instead.
    EXPECT_NE(other.lastSender, static_cast<CEventSource*>(block.get()));

    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::string(lines[0].text), "Evnt: Started");
    EXPECT_EQ(lines[0].traceClass, 32u);
    EXPECT_EQ(std::string(lines[1].text), "Evnt: Unknown ID=65538");
    EXPECT_EQ(std::string(lines[2].text), "Evnt: Unknown ID=99");
    block->Unsubscribe(1, first.Listener());
    block->Unsubscribe(2, other.Listener());
}

TEST_F(FxBlockTest, TriggerTracesAndRunsTheCommand)
{
    EnableTracing();
    EXPECT_EQ(block->Trigger(2), 20);
    // An id without a name is still run; only its trace text falls back to "Unknown ID=7". The
    // block was never started, so commands do not depend on it being active.
    EXPECT_EQ(block->Trigger(7), 70);
    EXPECT_EQ(log, (Log{"Fake: Execute 2", "Fake: Execute 7"}));
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::string(lines[0].text), "Trig: Stop");
    EXPECT_EQ(lines[0].traceClass, 16u);
    EXPECT_EQ(std::string(lines[1].text), "Trig: Unknown ID=7");

    CString name;
    EXPECT_EQ(std::string(block->GetIdName(name, 4, CFxBlock::TableParameters)), "Vec");
    // A table number without names gives the same fallback text as an unknown id.
    EXPECT_EQ(std::string(block->GetIdName(name, 1, 3)), "Unknown ID=1");
}

TEST_F(FxBlockTest, NothingIsTracedWithTracingOff)
{
    block->Start();
    block->FireEvent(1);
    block->Trigger(1);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FxBlockTest, SubscriptionsCountAndSurviveSelfRemoval)
{
    Log heard;
    CRecorder twice("twice", heard);
    CRecorder leaver("leaver", heard);
    CRecorder next("next", heard);
    block->Start();

    block->Subscribe(1, twice.Listener());
    // Subscribing the same listener twice means two deliveries per event, and each Unsubscribe
    // takes away just one of them.
    block->Subscribe(1, twice.Listener());
    block->FireEvent(1);
    EXPECT_EQ(heard, (Log{"twice:1", "twice:1"}));
    block->Unsubscribe(1, twice.Listener());
    heard.clear();
    block->FireEvent(1);
    EXPECT_EQ(heard, Log{"twice:1"});
    block->Unsubscribe(1, twice.Listener());
    block->Unsubscribe(1, twice.Listener());  // nothing left to remove

    // Removes itself during delivery. The listener after it must still be called in that round, so
    // the first event logs leaver and next, and the second only next.
    leaver.action = [&] { block->Unsubscribe(1, leaver.Listener()); };
    block->Subscribe(1, leaver.Listener());
    block->Subscribe(1, next.Listener());
    heard.clear();
    block->FireEvent(1);
    block->FireEvent(1);
    EXPECT_EQ(heard, (Log{"leaver:1", "next:1", "next:1"}));
    block->Unsubscribe(1, next.Listener());
}

TEST_F(FxBlockTest, ValueNoticesReachListenersWhileInactive)
{
    Log heard;
    CRecorder recorder("own", heard);
    block->AddListener(recorder.Listener());
    // The block is not started here, yet the notice arrives, unlike events sent with FireEvent.
    block->SetValue(CFakeFxBlock::ParamDouble, CFxValue(2.5));
    EXPECT_EQ(heard, Log{"own:1003"});
    EXPECT_EQ(recorder.lastParameterId, CFakeFxBlock::ParamDouble);
    block->RemoveListener(recorder.Listener());
}

TEST_F(FxBlockTest, DestructionTellsOnlyTheBlocksOwnListenersLast)
{
    Log heard;
    CRecorder own("own", heard);
    CRecorder subscriber("event", heard);
    block->AddListener(own.Listener());
    block->Subscribe(1, subscriber.Listener());
    block->Start();
    // The block's own listener hears notice 1 on destruction, with no 1002 before it although the
    // block was active. The subscriber to event 1 hears nothing: the equal number belongs to the
    // other route. No listeners are removed afterwards, since the block is gone.
    block.reset();
    EXPECT_EQ(heard, (Log{"own:1001", "own:1"}));
}
} // namespace
