#include "tests/fuzz/FuzzEngine.h"

#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"
#include "core/EventSource.h"
#include "platform/ProfileStore.h"
#include "tests/fuzz/FuzzSupport.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

CFuzzEngine::CFuzzEngine(CFxBlockFactory::DeviceCreator creator)
    : m_registry(new CFxBlockRegistry), m_factory(creator ? new CFxBlockFactory(std::move(creator)) : new CFxBlockFactory),
      m_net(new CFxNet)
{
    GetTessaroApp()->SetFxNet(m_net);
    m_registry->Register(m_factory);
    for (size_t i = 0; i < kCreationOrder.size(); ++i) {
        m_blocks[i] = m_registry->CreateBlock(kCreationOrder[i]);
        m_net->AddBlock(m_blocks[i]);
        if (m_blocks[i])
            m_blocks[i]->AddListener(CEventListener(this, &CFuzzEngine::OnBlockEvent));
    }
}

CFuzzEngine::~CFuzzEngine()
{
    for (CFxBlock* block : m_blocks) {
        if (block)
            block->RemoveListener(CEventListener(this, &CFuzzEngine::OnBlockEvent));
    }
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

void CFuzzEngine::TakeStartState()
{
    m_startParameters = SavedParameters();
    m_startReady = m_net->IsReady();
    m_changed = false;
}

void CFuzzEngine::OnBlockEvent(CEventInfo* info)
{
    if (info->GetId() == CFxBlock::NotifyValueChanged)
        m_changed = true;
}

void CFuzzEngine::Reset()
{
    TessaroApp* app = GetTessaroApp();
    FUZZ_CHECK(m_net->IsReady() == m_startReady, "the reset did not bring back the network's readiness");
    // Saving the parameters costs as much as a short input: a check now and then that no
    // change went unannounced.
    constexpr int kCheckEvery = 64;
    if (!m_changed && ++m_resets % kCheckEvery != 0)
        return;
    std::string now = SavedParameters();
    // Loading costs as much as an input: only when the input changed something.
    if (now != m_startParameters) {
        const std::string path = FuzzWriteFile("engine-start.tqs", m_startParameters);
        FUZZ_CHECK(app->LoadParameters(CString(path)), "the start state's parameters do not load");
        CProfileStore::DiscardAll();
        ::unlink(path.c_str());
        app->DiscardMessages();
        now = SavedParameters();
    }
    m_changed = false;
    FUZZ_CHECK(now == m_startParameters, "the reset left parameters of the input behind:\n" + now);
}

CFuzzEngine& FuzzSharedEngine(CFxBlockFactory::DeviceCreator creator)
{
    FuzzStartApplication();
    // Made after the application's own teardown object, so destroyed before it.
    static thread_local std::unique_ptr<CFuzzEngine> engine;
    if (!engine)
        engine = std::make_unique<CFuzzEngine>(std::move(creator));
    return *engine;
}
