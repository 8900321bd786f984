/*
 * Builds one network of five blocks, records its state and restores that state between inputs. The
 * blocks sit in m_blocks in the order of kCreationOrder, and the recorded entries, the differences
 * and the reload all share that index. The state is kept in three forms: the whole parameter file,
 * each entry's text and each entry's raw parts. Reset compares the blocks with these and, while
 * something differs, goes from the smallest repair to the largest, comparing again after each.
 * TakeStartState has to run before Reset, which otherwise has no recorded rows to compare with.
 */
#include "tests/fuzz/FuzzEngine.h"

#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"
#include "platform/ProfileStore.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

CFuzzEngine::CFuzzEngine(CFxBlockFactory::DeviceCreator creator)
    : m_registry(new CFxBlockRegistry), m_factory(creator ? new CFxBlockFactory(std::move(creator)) : new CFxBlockFactory),
      m_net(new CFxNet)
{
    // The application gets the network before the first block is made, so a block that asks for it
    // while being built can find it.
    GetTessaroApp()->SetFxNet(m_net);
    m_registry->Register(m_factory);
    for (size_t i = 0; i < kCreationOrder.size(); ++i) {
        m_blocks[i] = m_registry->CreateBlock(kCreationOrder[i]);
        m_net->AddBlock(m_blocks[i]);
    }
}

CFuzzEngine::~CFuzzEngine()
{
    // The blocks leave the stopped network before it is deleted, and they are deleted after it, in
    // the exact reverse of the order they left in. The registry lets go of the factory before
    // either is deleted.
    m_net->StopAll();
    for (DWORD kind : {0x10105u, 0x10106u, 0x10102u, 0x10104u, 0x10101u})
        m_net->RemoveBlock(Block(kind));
    GetTessaroApp()->SetFxNet(nullptr);
    delete m_net;
    for (DWORD kind : {0x10101u, 0x10104u, 0x10102u, 0x10106u, 0x10105u}) {
        for (size_t i = 0; i < kCreationOrder.size(); ++i) {
            if (kCreationOrder[i] == kind) {
                delete m_blocks[i];
                m_blocks[i] = nullptr;
            }
        }
    }
    m_registry->Unregister(m_factory);
    delete m_registry;
    delete m_factory;
}

CFxBlock* CFuzzEngine::Block(DWORD kind) const
{
    for (size_t i = 0; i < kCreationOrder.size(); ++i) {
        if (kCreationOrder[i] == kind)
            return m_blocks[i];
    }
    return nullptr;
}

std::string CFuzzEngine::SavedParameters() const
{
    const std::string path = FuzzPath("engine-state.tqs");
    ::unlink(path.c_str());
    FUZZ_CHECK(GetTessaroApp()->WriteParameters(CString(path)), "the engine's parameters do not save");
    CProfileStore::DiscardAll();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ::unlink(path.c_str());
    return bytes.str();
}

namespace
{
// Comparing bytes keeps 0.0 apart from -0.0, which == would take as equal, and lets a NaN match
// itself when its bits are the same.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Values whose texts are equal for certain: the same kind and the same bits (a long or a bool
// is a 32-bit number; a double's text tells -0 from 0, so the bits decide).
bool SameValue(const CFxValue& a, const CFxValue& b)
{
    if (a.GetKind() != b.GetKind())
        return false;
    switch (a.GetKind()) {
    case CFxValue::KindLong:
    case CFxValue::KindBool: return a.GetLong() == b.GetLong();
    case CFxValue::KindPointer: return a.GetPointer() == b.GetPointer();
    case CFxValue::KindDouble: return SameBits(a.GetDouble(), b.GetDouble());
    case CFxValue::KindVector: {
        CVector3 u, v;
        a.GetVector(u);
        b.GetVector(v);
        return SameBits(u.x, v.x) && SameBits(u.y, v.y) && SameBits(u.z, v.z);
    }
    default: return true;
    }
}
} // namespace

std::vector<CFuzzEngine::SDifference> CFuzzEngine::Differences() const
{
    std::vector<SDifference> differences;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        if (!m_blocks[i])
            continue;
        const std::vector<SEntry>& start = m_startEntries[i];
        const std::vector<SStoredValue>& startValues = m_startValues[i];
        size_t n = 0;
        // The walk pairs the nth stored row with the nth recorded one. The check on n comes before
        // startValues[n] is read, so an extra row fails there instead of reading past the end.
        m_blocks[i]->ForEachStoredValue([&](const CFxTableEntry& row, const CFxValue& value, const CString& units) {
            // The tables are fixed: the same keys in the same order.
            FUZZ_CHECK(n < start.size() && start[n].first == row.name, "a block stores other parameters than at the start");
            // Other parts may still make the same text (a double that prints alike).
            if (!SameValue(value, startValues[n].value) || !(units == startValues[n].units)) {
                const CStringValue text = CFxBlock::StoredText(value, units);
                if (!(start[n].second == text.GetCString()))
                    differences.push_back({i, start[n], text.GetCString()});
            }
            ++n;
        });
        // The check inside the walk catches extra or renamed rows; this one catches rows missing
        // at the end.
        FUZZ_CHECK(n == start.size(), "a block stores other parameters than at the start");
    }
    return differences;
}

void CFuzzEngine::TakeStartState()
{
    m_startParameters = SavedParameters();
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        m_startEntries[i].clear();
        m_startValues[i].clear();
        if (m_blocks[i]) {
            // Both lists grow in the same walk, so one index finds a row's text and its parts.
            m_blocks[i]->ForEachStoredValue([&](const CFxTableEntry& row, const CFxValue& value, const CString& units) {
                m_startEntries[i].emplace_back(CString(row.name), CFxBlock::StoredText(value, units).GetCString());
                m_startValues[i].push_back({value, units});
            });
        }
    }
    m_startReady = m_net->IsReady();
}

void CFuzzEngine::SetBack(const std::vector<SDifference>& differences, bool throughZero)
{
    std::array<std::vector<SEntry>, 5> entries;
    for (const SDifference& difference : differences) {
        // The zero vector goes in ahead of the start value under the same key: a start of V[1,2,3]
        // gives the entries V[0,0,0] and then V[1,2,3]. This relies on the entries being applied
        // in their order.
        if (throughZero && difference.start.second.Left(2) == "V[")
            entries[difference.block].emplace_back(difference.start.first, CString("V[0,0,0]"));
        entries[difference.block].push_back(difference.start);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // A block with nothing to set is skipped, which also covers an empty slot, since
        // Differences lists nothing for it.
        if (!entries[i].empty())
            m_blocks[i]->LoadEntries(entries[i]);
    }
    GetTessaroApp()->DiscardMessages();
}

void CFuzzEngine::Reset()
{
    TessaroApp* app = GetTessaroApp();
    // Readiness is checked before any repair, so a harness has to have it back by the time it
    // calls Reset.
    FUZZ_CHECK(m_net->IsReady() == m_startReady, "the reset did not bring back the network's readiness");
    // The same texts make the same parameter file: nothing to do.
    std::vector<SDifference> differences = Differences();
    if (differences.empty())
        return;
    SetBack(differences, false);
    differences = Differences();
    // A vector that a block compares with some tolerance is not taken when it lies close to the
    // one held: it goes through the zero vector in the same load.
    if (!differences.empty()) {
        SetBack(differences, true);
        differences = Differences();
    }
    // Values fitted to the others may take the whole file, as the start state was saved.
    if (!differences.empty()) {
        const std::string path = FuzzWriteFile("engine-start.tqs", m_startParameters);
        FUZZ_CHECK(app->LoadParameters(CString(path)), "the start state's parameters do not load");
        CProfileStore::DiscardAll();
        ::unlink(path.c_str());
        app->DiscardMessages();
        differences = Differences();
    }
    // All leftovers are gathered before the check, so a failure names every one of them with its
    // value now and at the start.
    std::string left;
    for (const SDifference& difference : differences) {
        left += std::string(difference.start.first.GetString()) + "=" + difference.now.GetString() + " (at the start " +
                difference.start.second.GetString() + ")\n";
    }
    FUZZ_CHECK(differences.empty(), "the reset left parameters of the input behind:\n" + left);
}

CFuzzEngine& FuzzSharedEngine(CFxBlockFactory::DeviceCreator creator)
{
    FuzzStartApplication();
    // Made after the application's own teardown object, so destroyed before it.
    static thread_local std::unique_ptr<CFuzzEngine> engine;
    // The creator is used up by the first call in a thread; thread_local gives another thread an
    // engine of its own.
    if (!engine)
        engine = std::make_unique<CFuzzEngine>(std::move(creator));
    return *engine;
}
