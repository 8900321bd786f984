#include "tests/support/app/EngineFixture.h"

#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"

void CEngineFixture::SetUp()
{
    TessaroTest::SetUp();
    if (!HasFatalFailure())
        BuildEngine();
}

void CEngineFixture::TearDown()
{
    TearDownEngine();
    TessaroTest::TearDown();
}

CFxBlockFactory* CEngineFixture::CreateFactory()
{
    return new CFxBlockFactory();
}

void CEngineFixture::BuildEngine()
{
    if (m_net)
        return;
    m_registry = new CFxBlockRegistry;
    m_factory = CreateFactory();
    m_net = new CFxNet;
    App().SetFxNet(m_net);
    m_registry->Register(m_factory);
    for (size_t i = 0; i < kCreationOrder.size(); ++i) {
        if (m_net->FindBlock(kCreationOrder[i]))
            continue;
        m_blocks[i] = m_registry->CreateBlock(kCreationOrder[i]);
        m_net->AddBlock(m_blocks[i]);
    }
}

void CEngineFixture::TearDownEngine()
{
    if (m_net) {
        m_net->StopAll();
        for (DWORD kind : {0x10105u, 0x10106u, 0x10102u, 0x10104u, 0x10101u})
            m_net->RemoveBlock(Block(kind));
        App().SetFxNet(nullptr);
        delete m_net;
        m_net = nullptr;
    }
    for (DWORD kind : {0x10101u, 0x10104u, 0x10102u, 0x10106u, 0x10105u}) {
        CFxBlock*& block = m_blocks[static_cast<size_t>(IndexOfKind(kind))];
        if (block)
            BeforeBlockDeleted(kind);
        delete block;
        block = nullptr;
    }
    if (m_registry) {
        m_registry->Unregister(m_factory);
        delete m_registry;
        m_registry = nullptr;
    }
    if (m_factory)
        BeforeFactoryDeleted();
    delete m_factory;
    m_factory = nullptr;
}

CFxBlock* CEngineFixture::Block(DWORD kind) const
{
    const int index = IndexOfKind(kind);
    return index >= 0 ? m_blocks[static_cast<size_t>(index)] : nullptr;
}

int CEngineFixture::IndexOfKind(DWORD kind)
{
    for (size_t i = 0; i < kCreationOrder.size(); ++i) {
        if (kCreationOrder[i] == kind)
            return static_cast<int>(i);
    }
    return -1;
}
