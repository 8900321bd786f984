// CFuzzEngine: the five instrument blocks in one network as the application's owner builds them
// (registry, factory, network installed in the application, a block per kind), and taken down
// the same way, so a harness can start every input on a fresh engine.
#pragma once

#include "control/FxBlockFactory.h"
#include "platform/Types.h"

#include <array>

class CFxBlock;
class CFxBlockRegistry;
class CFxNet;

class CFuzzEngine
{
public:
    static constexpr std::array<DWORD, 5> kCreationOrder = {0x10105, 0x10101, 0x10104, 0x10102, 0x10106};

    // The factory's device link comes from the creator; an empty one gives the electronics' own.
    explicit CFuzzEngine(CFxBlockFactory::DeviceCreator creator = {});
    ~CFuzzEngine();
    CFuzzEngine(const CFuzzEngine&) = delete;
    CFuzzEngine& operator=(const CFuzzEngine&) = delete;

    CFxNet& Net() const { return *m_net; }
    CFxBlockFactory& Factory() const { return *m_factory; }
    CFxBlock* Block(DWORD kind) const;

private:
    CFxBlockRegistry* m_registry = nullptr;
    CFxBlockFactory* m_factory = nullptr;
    CFxNet* m_net = nullptr;
    std::array<CFxBlock*, 5> m_blocks = {};
};
