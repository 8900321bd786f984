// CLineOperationList: the fixed table of line operations by index and name, and their factory.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class CLineOperation;

class CLineOperationList
{
public:
    CLineOperationList();
    virtual ~CLineOperationList() = default;

    virtual WORD GetCount() const { return m_count; }
    // "" for an index at or beyond the count.
    virtual CString GetName(WORD index) const;
    // Exact comparison; -1 when absent.
    virtual short FindIndex(const CString& name) const;

    // A new operation the caller owns, named by GetName of the index: index 0 and every index
    // past the table make "Raw". The fitting and difference operations (1 to 5) are not built
    // yet: for them the result is NULL, which the views show as having no operation.
    CLineOperation* Create(WORD index) const;

private:
    WORD m_count;
};
