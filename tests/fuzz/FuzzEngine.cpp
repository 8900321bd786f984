#include "tests/fuzz/FuzzEngine.h"

#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"

CFuzzEngine::CFuzzEngine(CFxBlockFactory::DeviceCreator creator)
    : m_registry(new CFxBlockRegistry), m_factory(creator ? new CFxBlockFactory(std::move(creator)) : new CFxBlockFactory),
      m_net(new CFxNet)
{
    GetTessaroApp()->SetFxNet(m_net);
    m_registry->Register(m_factory);
    for (size_t i = 0; i < kCreationOrder.size(); ++i) {
        m_blocks[i] = m_registry->CreateBlock(kCreationOrder[i]);
        m_net->AddBlock(m_blocks[i]);
    }
}

CFuzzEngine::~CFuzzEngine()
{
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
