/*
 * Routes requests for a block or a kind name to the factory registered for that kind, with a
 * pointer map from kind id to factory as its only state.
 */
#include "control/FxBlockRegistry.h"

#include "control/FxBlockFactory.h"

CFxBlockRegistry::CFxBlockRegistry() = default;

CFxBlockRegistry::~CFxBlockRegistry() = default;

void CFxBlockRegistry::Register(CFxBlockFactoryBase* factory)
{
    if (!factory || m_kinds.KeyOf(factory) != CPointerMap::kNoKey)
        return;
    // The walk uses the factory's own cursor, so it must not run inside another enumeration of the
    // same factory.
    for (DWORD kind = factory->FirstKind(); kind != CFxBlockFactoryBase::kEndOfKinds; kind = factory->NextKind())
        m_kinds.Add(kind, factory);
}

void CFxBlockRegistry::Unregister(CFxBlockFactoryBase* factory)
{
    if (!factory)
        return;
    // KeyOf gives one key at a time, so the search is repeated until no kind leads to the factory.
    for (DWORD kind = m_kinds.KeyOf(factory); kind != CPointerMap::kNoKey; kind = m_kinds.KeyOf(factory))
        m_kinds.Remove(kind);
}

CFxBlock* CFxBlockRegistry::CreateBlock(DWORD kind)
{
    auto* factory = static_cast<CFxBlockFactoryBase*>(m_kinds.Lookup(kind));
    return factory ? factory->CreateBlock(kind) : nullptr;
}

CStringValue& CFxBlockRegistry::KindName(CStringValue& out, DWORD kind)
{
    CString name;
    if (auto* factory = static_cast<CFxBlockFactoryBase*>(m_kinds.Lookup(kind)))
        factory->KindName(name, kind);
    // The factory fills a CString, while callers here expect a CStringValue; an unmapped kind
    // passes on the empty text.
    out = name;
    return out;
}

DWORD CFxBlockRegistry::FirstKind()
{
    return m_kinds.GetFirst() ? m_kinds.GetCurrentKey() : 0;
}

DWORD CFxBlockRegistry::NextKind()
{
    return m_kinds.GetNext() ? m_kinds.GetCurrentKey() : 0;
}
