// CLineOperationList: the fixed table of line operations by index and name, and their factory.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class CLineOperation;

class CLineOperationList
{
public:
    // The indexes of the table.
    enum : WORD
    {
        kRaw = 0,
        kAverage = 1,
        kPlane = 2,
        kDerive = 3,
        kParabola = 4,
        kPolyFit4 = 5,
    };

    CLineOperationList();
    virtual ~CLineOperationList() = default;

    virtual WORD GetCount() const { return m_count; }
    // "" for an index at or beyond the count.
    virtual CString GetName(WORD index) const;
    // Exact comparison; -1 when absent.
    virtual short FindIndex(const CString& name) const;

    // A new operation the caller owns, unbound, named by GetName of the index: index 0 and
    // every index past the table make "Raw" (past the table with an empty name).
    CLineOperation* Create(WORD index) const;

private:
    WORD m_count;
};
