// CFxBlockRegistry: the map from block kind ids to the factories that make them, so that the
// application asks the registry, not a particular factory, for a block. It owns no factory.
#pragma once

#include "core/PointerMap.h"
#include "core/StringValue.h"
#include "platform/Types.h"

class CFxBlock;
class CFxBlockFactoryBase;

class CFxBlockRegistry
{
public:
    CFxBlockRegistry();
    virtual ~CFxBlockRegistry();

    CFxBlockRegistry(const CFxBlockRegistry&) = delete;
    CFxBlockRegistry& operator=(const CFxBlockRegistry&) = delete;

    // Maps every kind the factory enumerates to it; a kind already mapped keeps its first
    // factory. Nothing when the factory is registered for some kind already.
    virtual void Register(CFxBlockFactoryBase* factory);
    // Removes every kind that maps to the factory.
    virtual void Unregister(CFxBlockFactoryBase* factory);
    // The mapped factory's block; NULL for an unmapped kind.
    virtual CFxBlock* CreateBlock(DWORD kind);
    // The mapped factory's name of the kind; "" for an unmapped kind.
    virtual CStringValue& KindName(CStringValue& out, DWORD kind);
    // The kinds in the map's own order (bucket by bucket, newest first within one); 0 at the
    // end and for an empty registry.
    virtual DWORD FirstKind();
    virtual DWORD NextKind();
    virtual int GetKindCount() const { return m_kinds.GetCount(); }

private:
    CPointerMap m_kinds;  // kind id -> CFxBlockFactoryBase*, not owned
};
