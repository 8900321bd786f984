// CEngineFixture: a TessaroTest with the block engine built by the application itself
// (TessaroApp::CreateFxNet, with the fixture's factory): registry, factory and network
// (installed in the application services at once), the factory registered, then for each kind
// in the order MeassureSystem (with the application's listener), TipApproach,
// FeedbackControl, TipScan, Spectroscopy a block made through the registry and added to the
// network, where the registry can make one. The network is not started.
//
// Tear-down is the application's as well (TessaroApp::DestroyFxNet): stop all; take every
// block out of the network (MeassureSystem, Spectroscopy, TipScan, FeedbackControl,
// TipApproach); remove the network from the application services and delete it; delete the
// blocks (TipApproach, FeedbackControl, TipScan, Spectroscopy, MeassureSystem last); unregister
// the factory and delete the registry; delete the factory (which closes and deletes the device
// link).
#pragma once

#include "control/FxBlockFactory.h"
#include "app/TessaroApp.h"
#include "tests/support/app/TessaroTest.h"

#include <array>

class CFxBlock;
class CFxBlockRegistry;
class CFxNet;

class CEngineFixture : public TessaroTest, private TessaroApp::CTeardownObserver
{
protected:
    // Kinds in the order the owner makes them.
    static constexpr std::array<DWORD, 5> kCreationOrder = {0x10105, 0x10101, 0x10104, 0x10102, 0x10106};

    void SetUp() override;
    void TearDown() override;

    // The factory to register; the program's own by default. Called once per build.
    virtual CFxBlockFactory* CreateFactory();

    // Both run from SetUp and TearDown; a test may take the engine down early (a second
    // tear-down does nothing) and build it again.
    void BuildEngine();
    void TearDownEngine();

    // Called by the tear-down right before the block of the kind is deleted.
    void BeforeBlockDeleted(DWORD /*kind*/) override {}
    // Called by the tear-down right before the factory (and with it the link) is deleted.
    void BeforeFactoryDeleted() override {}

    CFxNet* Net() const;
    CFxBlockRegistry* Registry() const;
    CFxBlockFactory* Factory() const;
    // The block made for the kind; NULL when the registry made none.
    CFxBlock* Block(DWORD kind) const;

private:
    bool m_built = false;
};
