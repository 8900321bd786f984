// CViewTypes: the table of view kinds by index and name, and the factory of their data views.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class CBufferView;
class CDataView;

class CViewTypes
{
public:
    enum
    {
        kLineView = 0,
        kTopView = 1,
        k3DView = 2,
        kShadeView = 3,
        kDualLineView = 4,
        kNone = 0xFFFF,     // a buffer view without a view
    };

    CViewTypes();
    virtual ~CViewTypes() = default;

    virtual WORD GetCount() const { return m_count; }
    // An empty name for an index not below the count.
    virtual CString GetName(WORD index) const;
    // Exact, case-sensitive comparison; -1 when none.
    virtual short FindIndex(const CString& name) const;

    // The data view of that kind for the owner, named and numbered; NULL for an index above 4
    // or when its window cannot be made.
    CDataView* CreateView(WORD index, CBufferView* owner) const;

private:
    WORD m_count;
};
