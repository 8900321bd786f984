/*
 * Checks how CEventSource delivers notices: in list order, while listeners come and go inside a
 * pass, through nested passes and at its own destruction. Probes write each call into a shared log
 * and then run an action, through which a test changes the list in the middle of a pass. Pass
 * clears the log, sends one notice and joins the entries, so an expectation reads as one string
 * such as "A:1001 B:1001". The last test sends typed notices and compares them with the plain id
 * and parameter that arrive.
 */
#include "core/EventSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Records are taken out by their listeners, and a copy would hold records that no listener knows
// to remove.
static_assert(!std::is_copy_constructible_v<CEventSource> && !std::is_copy_assignable_v<CEventSource>);

// A listener object that logs "name:id" and then runs its action.
class Probe
{
public:
    // The log is kept by reference and must outlive the probe.
    Probe(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    virtual ~Probe() = default;

    // The call is logged and stored before the action runs, because the action may send a nested
    // notice. The nested entries then follow the outer one, as in "A:1001 A:1002".
    void OnEvent(CEventInfo* info)
    {
        m_log.push_back(m_name + ":" + std::to_string(info->GetId()));
        last = {info->GetId(), info->GetParam(), info->GetSender()};
        if (action)
            action(info);
    }
    // Has the same signature as OnEvent, so that two records can differ in nothing but their
    // function.
    void OnOther(CEventInfo*) {}

    // Builds a new record on each call; adding and removing therefore match by object and
    // function, not by the identity of the record.
    CEventListener Listener() { return CEventListener(this, &Probe::OnEvent); }

    std::function<void(CEventInfo*)> action;
    // Copies of what arrived, so that a test can check them after the notification has returned.
    struct
    {
        int id = 0;
        intptr_t param = 0;
        CEventSource* sender = nullptr;
    } last;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// A probe that takes its record away when its object goes, as every listener must.
class OwnedProbe : public Probe
{
public:
    OwnedProbe(std::string name, std::vector<std::string>& log, CEventSource& source)
        : Probe(std::move(name), log), m_source(source)
    {
        // Registered in the body, when the Probe part and m_source are both ready.
        m_source.AddListener(Listener());
    }
    // Runs before the Probe part is destroyed, so the record goes while its object is still whole.
    // The source has to be alive at this point.
    ~OwnedProbe() override { m_source.RemoveListener(Listener()); }

private:
    CEventSource& m_source;
};

// The order of the members matters. The log comes first because the probes refer to it, and the
// source comes last so that it is destroyed while the objects in its records still exist.
class EventSourceTest : public ::testing::Test
{
protected:
    // One notification's calls, joined.
    std::string Pass(int id = 1001)
    {
        log.clear();
        source->Notify(id, 0);
        std::string joined;
        for (const auto& entry : log)
            joined += (joined.empty() ? "" : " ") + entry;
        return joined;
    }

    std::vector<std::string> log;
    Probe a{"A", log}, b{"B", log}, c{"C", log}, d{"D", log};
    // Made with FALSE, the source sends nothing when it is destroyed, so the end of a test does
    // not call the probes.
    std::unique_ptr<CEventSource> source = std::make_unique<CEventSource>(FALSE);
};

// Each AddListener makes a record of its own, even for a listener already in the list, and
// RemoveListener takes out only the first match: A B A becomes B A. Removing a listener that is
// not in the list changes nothing.
TEST_F(EventSourceTest, NotifiesInListOrderWithDuplicates)
{
    EXPECT_EQ(Pass(), "");
    source->AddListener(a.Listener());
    source->AddListener(b.Listener());
    source->AddListener(a.Listener());
    EXPECT_EQ(Pass(), "A:1001 B:1001 A:1001");
    source->RemoveListener(a.Listener());
    EXPECT_EQ(Pass(), "B:1001 A:1001");
    source->RemoveListener(c.Listener());
    EXPECT_EQ(Pass(), "B:1001 A:1001");
}

// If the record were erased at once, B would slide into slot 0 while the pass went on to slot 1,
// and B would miss the notice.
TEST_F(EventSourceTest, ListenerRemovingItselfDoesNotSkipTheNext)
{
    for (Probe* p : {&a, &b, &c})
        source->AddListener(p->Listener());
    a.action = [&](CEventInfo*) { source->RemoveListener(a.Listener()); };
    EXPECT_EQ(Pass(), "A:1001 B:1001 C:1001");
    EXPECT_EQ(Pass(), "B:1001 C:1001");
}

TEST_F(EventSourceTest, ListenerRemovingALaterOneSkipsIt)
{
    for (Probe* p : {&a, &b, &c})
        source->AddListener(p->Listener());
    // In the second pass C is no longer there, so this also covers a removal from inside a pass
    // that finds nothing.
    b.action = [&](CEventInfo*) { source->RemoveListener(c.Listener()); };
    EXPECT_EQ(Pass(), "A:1001 B:1001");
    EXPECT_EQ(Pass(), "A:1001 B:1001");
}

// With A gone and D added the list again has three live records, so a pass that went by their
// number alone could reach D too early.
TEST_F(EventSourceTest, RecordAddedDuringAPassWaitsForTheNext)
{
    for (Probe* p : {&a, &b, &c})
        source->AddListener(p->Listener());
    // Also when an earlier record went in the same pass.
    a.action = [&](CEventInfo*) {
        source->RemoveListener(a.Listener());
        source->AddListener(d.Listener());
    };
    EXPECT_EQ(Pass(), "A:1001 B:1001 C:1001");
    EXPECT_EQ(Pass(), "B:1001 C:1001 D:1001");
}

TEST_F(EventSourceTest, ListenerDeletingAnotherListenersObject)
{
    source->AddListener(a.Listener());
    // Registered between A and C, so X is still waiting for its turn when A deletes it; a call
    // through its record would then use freed memory.
    auto* doomed = new OwnedProbe("X", log, *source);
    source->AddListener(c.Listener());
    a.action = [&](CEventInfo*) {
        delete doomed;
        doomed = nullptr;
    };
    EXPECT_EQ(Pass(), "A:1001 C:1001");
    a.action = nullptr;
    EXPECT_EQ(Pass(), "A:1001 C:1001");
}

// A answers 1001 by sending 1002, which A and B receive in full before the outer pass goes on to
// B. D joins during the inner pass and is left out of that one too, hence no D:1002.
TEST_F(EventSourceTest, NestedNotify)
{
    source->AddListener(a.Listener());
    source->AddListener(b.Listener());
    auto* doomed = new OwnedProbe("X", log, *source);
    a.action = [&](CEventInfo* info) {
        // A receives the nested notice as well; without this test of the id it would go on sending
        // without end.
        if (info->GetId() == 1001)
            source->Notify(1002, 0);
    };
    // In the nested pass B removes (and frees) X and adds D: the outer pass touches neither.
    b.action = [&](CEventInfo* info) {
        if (info->GetId() == 1002) {
            delete doomed;
            doomed = nullptr;
            source->AddListener(d.Listener());
        }
    };
    EXPECT_EQ(Pass(), "A:1001 A:1002 B:1002 B:1001");
    a.action = b.action = nullptr;
    EXPECT_EQ(Pass(), "A:1001 B:1001 D:1001");
}

TEST_F(EventSourceTest, ParameterAndSenderArriveIntact)
{
    source->AddListener(a.Listener());
    // Needs more than 32 bits: a parameter cut to 32 would arrive as 5. The -2 below checks that
    // the sign survives.
    const intptr_t big = (intptr_t{1} << 40) + 5;
    source->Notify(1005, big);
    EXPECT_EQ(a.last.id, 1005);
    EXPECT_EQ(a.last.param, big);
    EXPECT_EQ(a.last.sender, source.get());
    source->Notify(1006, -2);
    EXPECT_EQ(a.last.param, -2);
}

// A record counts as set only with both an object and a function. Each of the three lacks at least
// one, and neither adding nor removing them may disturb B.
TEST_F(EventSourceTest, UnsetRecordsAreSkipped)
{
    // A typed null, because the function's type cannot be deduced from a bare nullptr.
    void (Probe::*noFunction)(CEventInfo*) = nullptr;
    const CEventListener unset[] = {
        CEventListener(),
        CEventListener(static_cast<Probe*>(nullptr), &Probe::OnEvent),
        CEventListener(&a, noFunction),
    };
    for (const auto& record : unset) {
        EXPECT_FALSE(record.IsSet());
        source->AddListener(record);
    }
    source->AddListener(b.Listener());
    EXPECT_EQ(Pass(), "B:1001");
    for (const auto& record : unset)
        source->RemoveListener(record);
    source->RemoveListener(b.Listener());
    EXPECT_EQ(Pass(), "");
}

TEST_F(EventSourceTest, DestructionSendsEventOneInListOrder)
{
    source = std::make_unique<CEventSource>(TRUE);
    // Kept only to compare addresses once the source is gone.
    CEventSource* const dying = source.get();
    for (Probe* p : {&a, &b, &c})
        source->AddListener(p->Listener());
    // Taking itself away from the event-1 handler finds nothing and does no harm.
    a.action = [&](CEventInfo* info) { info->GetSender()->RemoveListener(a.Listener()); };

    log.clear();
    // unique_ptr clears its pointer before it deletes the object, so a handler running now cannot
    // go through source; that is why A's action asks the notice for its sender.
    source.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "B:1", "C:1"}));
    for (Probe* p : {&a, &b, &c}) {
        EXPECT_EQ(p->last.param, 0);
        EXPECT_EQ(p->last.sender, dying);
    }

    // The counterpart: made with FALSE, a source goes without telling its listeners.
    auto quiet = std::make_unique<CEventSource>(FALSE);
    quiet->AddListener(d.Listener());
    log.clear();
    quiet.reset();
    EXPECT_TRUE(log.empty());
}

// An object whose probe part is not at its start: pointers to it and to its probe differ.
struct Padding
{
    virtual ~Padding() = default;
    double pad[3] = {};
};
// The order of the bases matters: Padding comes first and pushes the Probe part away from the
// start of the object.
class Composite : public Padding, public Probe
{
public:
    explicit Composite(std::vector<std::string>& log) : Probe("M", log) {}
};

// Both records name the same function of the same object but start from different addresses. They
// match only if the pointer is converted to the class of the function before it is stored, and
// otherwise a base could not remove what was added through the derived class.
TEST_F(EventSourceTest, RecordsMatchThroughAnyPointerToTheObject)
{
    Composite m(log);
    const CEventListener viaDerived(&m, &Composite::OnEvent);
    const CEventListener viaBase(static_cast<Probe*>(&m), &Probe::OnEvent);
    // Without different addresses the comparison below would prove nothing.
    ASSERT_NE(static_cast<void*>(&m), static_cast<void*>(static_cast<Probe*>(&m)));
    EXPECT_TRUE(viaDerived == viaBase);

    EXPECT_FALSE(a.Listener() == b.Listener());
    EXPECT_FALSE(a.Listener() == CEventListener(&a, &Probe::OnOther));
    EXPECT_FALSE(CEventListener() == a.Listener());
    EXPECT_TRUE(CEventListener() == CEventListener());

    source->AddListener(viaDerived);
    EXPECT_EQ(Pass(), "M:1001");
    source->RemoveListener(viaBase);
    EXPECT_EQ(Pass(), "");
}

// CountListenersWithin counts the records whose object lies in the given stretch of memory. The
// pair holds P and Q, which makes 2, and A lies outside it although it was registered between
// them.
TEST_F(EventSourceTest, CountsTheListenersNowRegisteredAndThoseOfAnObject)
{
    struct SPair
    {
        Probe first;
        Probe second;
    } pair{{"P", log}, {"Q", log}};
    source->AddListener(pair.first.Listener());
    source->AddListener(a.Listener());
    source->AddListener(pair.second.Listener());
    EXPECT_EQ(source->GetListenerCount(), 3);
    EXPECT_EQ(source->CountListenersWithin(&pair, sizeof pair), 2);
    EXPECT_EQ(source->CountListenersWithin(&pair.first, sizeof pair.first), 1);
    EXPECT_EQ(source->CountListenersWithin(&b, sizeof b), 0);

    // A record taken out during a pass no longer counts, though its slot waits for the end.
    int during = -1;
    a.action = [&](CEventInfo*) {
        source->RemoveListener(pair.second.Listener());
        during = source->CountListenersWithin(&pair, sizeof pair);
    };
    Pass();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(source->GetListenerCount(), 2);
}

// The typed forms put on the wire what the plain form would, and As reads back what was sent:
// a number as itself, a pointer as the pointer, CAddressOf as the address of the sender's object.
TEST(TypedNotice, TravelsAsThePlainFormAndReadsBack)
{
    // Converts to int without a cast, so it can be sent through the int notice and arrives as 7.
    enum EStatus : int { kDone = 7 };
    static constexpr CNotice<1001> kNothing{};
    static constexpr CNotice<1002, int> kCount{};
    static constexpr CNotice<1003, BYTE> kCode{};
    static constexpr CNotice<1004, Probe*> kProbe{};
    static constexpr CNotice<1005, CAddressOf<int>> kIdAt{};
    // A family fixes only the type of the parameter; the id is given with each Notify, here 2.
    static constexpr CNoticeFamily<const BYTE*> kBytes{};

    CEventSource source(FALSE);
    std::vector<std::string> log;
    Probe probe("P", log);
    source.AddListener(probe.Listener());
    // The reads run inside the notification, since As needs the CEventInfo that the listener is
    // handed.
    std::vector<std::function<void(const CEventInfo*)>> reads;
    probe.action = [&](CEventInfo* info) {
        for (const auto& read : reads)
            read(info);
    };

    const int id = 42;
    const BYTE bytes[] = {'a', 'b'};
    // Each row sends one typed notice and states the plain id and parameter it must become. A null
    // read means that there is no parameter to read back.
    const struct
    {
        std::function<void()> send;
        int id;
        intptr_t param;
        std::function<void(const CEventInfo*)> read;
    } cases[] = {
        {[&] { source.Notify(kNothing); }, 1001, 0, nullptr},
        {[&] { source.Notify(kCount, -5); }, 1002, -5, [](const CEventInfo* i) { EXPECT_EQ(i->As(kCount), -5); }},
        {[&] { source.Notify(kCount, kDone); }, 1002, 7, [](const CEventInfo* i) { EXPECT_EQ(i->As(kCount), 7); }},
        {[&] { source.Notify(kCode, BYTE{200}); }, 1003, 200, [](const CEventInfo* i) { EXPECT_EQ(i->As(kCode), 200); }},
        {[&] { source.Notify(kProbe, &probe); }, 1004, reinterpret_cast<intptr_t>(&probe),
         [&](const CEventInfo* i) { EXPECT_EQ(i->As(kProbe), &probe); }},
        {[&] { source.Notify(kProbe, nullptr); }, 1004, 0, [](const CEventInfo* i) { EXPECT_EQ(i->As(kProbe), nullptr); }},
        {[&] { source.Notify(kIdAt, id); }, 1005, reinterpret_cast<intptr_t>(&id),
         [&](const CEventInfo* i) { EXPECT_EQ(i->As(kIdAt), &id); }},
        {[&] { source.Notify(kBytes, 2, &bytes[0]); }, 2, reinterpret_cast<intptr_t>(bytes),
         [&](const CEventInfo* i) { EXPECT_EQ(i->As(kBytes), bytes); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        reads.clear();
        if (c.read)
            reads.push_back(c.read);
        // Cleared so that a notice that did not arrive cannot pass on the values of the row
        // before.
        probe.last = {};
        c.send();
        EXPECT_EQ(probe.last.id, c.id);
        EXPECT_EQ(probe.last.param, c.param);
        EXPECT_EQ(probe.last.sender, &source);
    }
    // A notice's id is its number wherever ids are compared or switched on.
    static_assert(kIdAt == 1005 && CNotice<1001>::kId == 1001);
    // The probe was declared after the source and is destroyed first, so its record has to go
    // before that.
    source.RemoveListener(probe.Listener());
}
} // namespace
