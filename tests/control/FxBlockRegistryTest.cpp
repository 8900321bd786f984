/*
 * Tests the path of a block kind from a factory, through the registry, to a running network. A
 * factory lists its kinds with a first/next cursor, names and creates blocks and owns one device
 * link, while the registry maps a kind to the factory that brought it first. The engine tests at
 * the end use blocks that listen to one another and check the shutdown order: disconnects, block
 * destructors, then the link. Blocks and link write to one shared string log by reference, so the
 * log has to outlive them.
 */
#include "control/FxBlockRegistry.h"

#include "app/TessaroApp.h"
#include "comm/ST9Device.h"
#include "control/FxBlockFactory.h"
#include "control/FxNet.h"
#include "tests/control/FakeFxBlock.h"
#include "tests/support/app/EngineFixture.h"
#include "tests/support/app/RecordingDeviceLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

std::vector<DWORD> RegistryKinds(CFxBlockRegistry& registry)
{
    std::vector<DWORD> kinds;
    // The registry ends its listing with 0, unlike a factory, which ends with kEndOfKinds
    // (0x10000).
    for (DWORD kind = registry.FirstKind(); kind != 0; kind = registry.NextKind())
        kinds.push_back(kind);
    return kinds;
}

// A factory of other kinds, one of them the factory's TipScan.
class COtherFactory : public CFxBlockFactoryBase
{
public:
    int GetVersion() override { return 1; }
    CFxBlock* CreateBlock(DWORD) override { return nullptr; }
    CString& KindName(CString& out, DWORD kind) override
    {
        // An unknown kind empties the caller's string, so no earlier name is left in it.
        out = kind == 0x20000 ? "Other" : kind == CFxBlock::kTipScan ? "OtherTipScan" : "";
        return out;
    }
    DWORD FirstKind() override
    {
        m_next = 0;
        return NextKind();
    }
    // The cursor stops at 2, so calls past the end keep returning kEndOfKinds until FirstKind
    // resets it.
    DWORD NextKind() override { return m_next < 2 ? kKinds[m_next++] : kEndOfKinds; }
    int KindCount() override { return 2; }

private:
    // kTipScan collides with the real factory on purpose; 0x20000 belongs to this one alone.
    static constexpr DWORD kKinds[2] = {CFxBlock::kTipScan, 0x20000};
    int m_next = 0;
};

TEST(FxBlockFactoryTest, KindTable)
{
    CFxBlockFactory factory;
    EXPECT_EQ(factory.GetVersion(), 256);
    EXPECT_EQ(factory.KindCount(), 5);
    std::vector<std::pair<DWORD, std::string>> kinds;
    CString name;
    for (DWORD kind = factory.FirstKind(); kind != CFxBlockFactoryBase::kEndOfKinds; kind = factory.NextKind())
        kinds.emplace_back(kind, std::string(factory.KindName(name, kind)));
    EXPECT_EQ(kinds, (std::vector<std::pair<DWORD, std::string>>{{0x10105, "MeassureSystem"},
                                                                 {0x10101, "TipApproach"},
                                                                 {0x10104, "FeedbackControl"},
                                                                 {0x10102, "TipScan"},
                                                                 {0x10106, "Spectroscopy"}}));
    // Asking again past the end neither wraps round nor runs on; only FirstKind starts the listing
    // over.
    EXPECT_EQ(factory.NextKind(), 0x10000u);
    EXPECT_EQ(factory.NextKind(), 0x10000u);
    EXPECT_EQ(factory.FirstKind(), 0x10105u);

    // The old text shows that an unknown kind clears the string rather than leaving it untouched.
    // 0x10103 is a gap in the kind table.
    name = "stale";
    EXPECT_EQ(std::string(factory.KindName(name, 0x10103)), "");
    EXPECT_EQ(factory.CreateBlock(0x10103), nullptr);
}

TEST(FxBlockFactoryTest, OwnsOneDeviceLinkAndClosesItAtTheEnd)
{
    Log log;
    int created = 0;
    CDeviceLink* device = nullptr;
    {
        // The inner scope destroys the factory before the log is checked, since the link is closed
        // and deleted only then.
        CFxBlockFactory factory([&] {
            ++created;
            return new CRecordingDeviceLink(log);
        });
        device = factory.GetDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(factory.GetDevice(), device);
        EXPECT_EQ(created, 1);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (Log{"Close(2)", "Deleted"}));
}

class FxBlockFactoryLinkTest : public TessaroTest
{
};

TEST_F(FxBlockFactoryLinkTest, TheDefaultLinkIsTheElectronicsLink)
{
    CFxBlockFactory factory;
    CDeviceLink* device = factory.GetDevice();
    EXPECT_NE(dynamic_cast<CST9Device*>(device), nullptr);
    EXPECT_EQ(factory.GetDevice(), device);
}

TEST(FxBlockFactoryTest, NoDeviceLinkIsMadeUnasked)
{
    Log log;
    int created = 0;
    {
        // The link is made on the first GetDevice call, so a factory that is never asked has
        // nothing to close.
        CFxBlockFactory factory([&] {
            ++created;
            return new CRecordingDeviceLink(log);
        });
    }
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(log.empty());
}

TEST(FxBlockRegistryTest, MapsTheFactorysKindsInMapOrder)
{
    CFxBlockRegistry registry;
    EXPECT_EQ(registry.FirstKind(), 0u);
    CFxBlockFactory factory;
    registry.Register(&factory);
    // Registering the same factory again adds nothing: the count stays at 5, and the single
    // Unregister below empties the map.
    registry.Register(&factory);
    EXPECT_EQ(registry.GetKindCount(), 5);
    // All five share bucket 15; the newest comes first.
    EXPECT_EQ(RegistryKinds(registry), (std::vector<DWORD>{65798, 65794, 65796, 65793, 65797}));
    EXPECT_EQ(registry.NextKind(), 0u);

    CStringValue name;
    EXPECT_EQ(std::string(registry.KindName(name, 0x10104).GetString()), "FeedbackControl");
    EXPECT_EQ(std::string(registry.KindName(name, 0x10103).GetString()), "");
    EXPECT_EQ(registry.CreateBlock(0x10103), nullptr);

    registry.Unregister(&factory);
    EXPECT_EQ(registry.GetKindCount(), 0);
    EXPECT_EQ(registry.FirstKind(), 0u);
}

TEST(FxBlockRegistryTest, AMappedKindKeepsItsFirstFactory)
{
    CFxBlockRegistry registry;
    CFxBlockFactory factory;
    COtherFactory other;
    registry.Register(&factory);
    registry.Register(&other);
    // Five kinds plus two, less the shared kTipScan, give 6.
    EXPECT_EQ(registry.GetKindCount(), 6);
    CStringValue name;
    EXPECT_EQ(std::string(registry.KindName(name, CFxBlock::kTipScan).GetString()), "TipScan");
    EXPECT_EQ(std::string(registry.KindName(name, 0x20000).GetString()), "Other");

    // Removing the later factory takes away 0x20000 only. The kTipScan entry stays, because it
    // points to the first factory.
    registry.Unregister(&other);
    EXPECT_EQ(registry.GetKindCount(), 5);
    EXPECT_EQ(std::string(registry.KindName(name, CFxBlock::kTipScan).GetString()), "TipScan");
    registry.Unregister(&factory);
    // With the first factory gone kTipScan is free, so the same registration now takes it.
    registry.Register(&other);
    EXPECT_EQ(std::string(registry.KindName(name, CFxBlock::kTipScan).GetString()), "OtherTipScan");
}

// A block that listens to one peer as the real blocks do: it keeps the peer it subscribed to,
// forgets it on the peer's event 1 and removes its listener in its destructor.
class CPeerBlock : public CFakeFxBlock
{
public:
    CPeerBlock(DWORD kind, const CStringValue& name, Log& log, DWORD peerKind)
        : CFakeFxBlock(kind, name, log), m_log(log), m_peerKind(peerKind)
    {
        onConnect = [this] {
            // Asking for the device makes the factory create its link; without this the shutdown
            // log would hold no "Close(2)" and "Deleted".
            GetFactory()->GetDevice();
            // A block that connects again while it still has its peer must not add a second
            // listener. If the peer is not in the network, m_peer stays null and a later connect
            // tries again.
            if (!m_peer && GetNet()) {
                m_peer = GetNet()->FindBlock(m_peerKind);
                if (m_peer)
                    m_peer->AddListener(Listener());
            }
        };
    }
    ~CPeerBlock() override
    {
        // m_peer is non-null only while the peer lives, because event 1 clears it; otherwise this
        // would call into a deleted block.
        if (m_peer)
            m_peer->RemoveListener(Listener());
        const TessaroApp* app = GetTessaroApp();
        // The suffix appears if the application still publishes a network while blocks are being
        // destroyed. The expected shutdown log has no suffix, so the pointer must be cleared
        // first.
        m_log.push_back(std::string("~") + GetName().GetString() + (app->GetFxNet() ? " with network" : ""));
    }

private:
    // Built anew on each call; removal works because a listener is matched by its object and
    // method, not by its own address.
    CEventListener Listener() { return CEventListener(this, &CPeerBlock::OnPeerEvent); }
    void OnPeerEvent(CEventInfo* info)
    {
        if (info->GetId() == 1) {
            m_peer = nullptr;
            m_log.push_back(std::string(GetName().GetString()) + ": peer gone");
        }
    }

    Log& m_log;
    DWORD m_peerKind;
    CFxBlock* m_peer = nullptr;
};

// Makes every kind but Spectroscopy, each listening to MeassureSystem, which listens to
// TipApproach; the device link records its end.
class CPeerFactory : public CFxBlockFactory
{
public:
    // The lambda captures the parameter, not m_log, which is not yet initialised while the base is
    // constructed.
    explicit CPeerFactory(Log& log)
        : CFxBlockFactory([&log] { return new CRecordingDeviceLink(log); }), m_log(log)
    {
    }

    CFxBlock* CreateBlock(DWORD kind) override
    {
        if (kind == CFxBlock::kSpectroscopy)
            return nullptr;
        CString name;
        KindName(name, kind);
        // MeassureSystem and TipApproach listen to each other, so whichever is destroyed first
        // must let the other forget it.
        auto* block = new CPeerBlock(kind, name, m_log,
                                     kind == CFxBlock::kMeassureSystem ? CFxBlock::kTipApproach : CFxBlock::kMeassureSystem);
        block->SetFactory(this);
        return block;
    }

private:
    Log& m_log;
};

class EngineFixtureTest : public CEngineFixture
{
protected:
    CFxBlockFactory* CreateFactory() override { return new CPeerFactory(log); }

    Log log;
};

TEST_F(EngineFixtureTest, BuildsTheOwnersNetworkAndTakesItDownInOrder)
{
    EXPECT_EQ(App().GetFxNet(), Net());
    EXPECT_EQ(log, (Log{"MeassureSystem: SetDefaults", "TipApproach: SetDefaults", "FeedbackControl: SetDefaults",
                        "TipScan: SetDefaults"}));
    ASSERT_EQ(Net()->GetBlockCount(), 4);
    EXPECT_EQ(Block(CFxBlock::kSpectroscopy), nullptr);
    std::vector<DWORD> kinds;
    for (CFxBlock* block = Net()->GetFirstBlock(); block; block = Net()->GetNextBlock())
        kinds.push_back(block->GetKind());
    // Blocks stand in the factory's listing order, with Spectroscopy left out because CreateBlock
    // returned null for it.
    EXPECT_EQ(kinds, (std::vector<DWORD>{0x10105, 0x10101, 0x10104, 0x10102}));
    EXPECT_FALSE(Net()->IsRunning());

    // Starting connects the blocks, which subscribes them to their peers and creates the device
    // link.
    Net()->StartAll();
    log.clear();
    TearDownEngine();
    EXPECT_EQ(App().GetFxNet(), nullptr);
    // Every block disconnects before the first is destroyed. TipApproach goes first and its event
    // 1 makes MeassureSystem drop its pointer; MeassureSystem goes last, so the other two can
    // still remove their listeners from it. The link closes after the last block.
    EXPECT_EQ(log, (Log{"MeassureSystem: Disconnect", "TipApproach: Disconnect", "FeedbackControl: Disconnect",
                        "TipScan: Disconnect", "~TipApproach", "MeassureSystem: peer gone", "~FeedbackControl",
                        "~TipScan", "~MeassureSystem", "Close(2)", "Deleted"}));
    EXPECT_EQ(Net(), nullptr);
    // Tearing down again with no network left must do no harm.
    TearDownEngine();
}

TEST_F(EngineFixtureTest, CanBeBuiltAgain)
{
    TearDownEngine();
    log.clear();
    // The rebuilt engine calls CreateFactory again, and the application must point to the new
    // network.
    BuildEngine();
    EXPECT_EQ(App().GetFxNet(), Net());
    EXPECT_EQ(Net()->GetBlockCount(), 4);
    EXPECT_NE(Block(CFxBlock::kTipScan), nullptr);
}
} // namespace
