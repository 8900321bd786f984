// CLineOperation: turns one line of a data buffer into the line a view shows. Each buffer view
// owns at most one, bound to its buffer; the views ask it for every line they draw.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class CDataBuffer;

class CLineOperation
{
public:
    CLineOperation() = default;
    virtual ~CLineOperation() = default;

    CLineOperation(const CLineOperation&) = delete;
    CLineOperation& operator=(const CLineOperation&) = delete;

    virtual CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }

    // Binds the operation to a buffer (not owned); NULL unbinds it.
    virtual void SetSource(CDataBuffer* buffer) { m_source = buffer; }
    virtual CDataBuffer* GetSource() const { return m_source; }

    // The line as the operation delivers it, GetPoints samples long; NULL without a buffer or
    // for a line the buffer does not have.
    virtual const signed char* Apply(WORD line) = 0;

protected:
    CDataBuffer* m_source = nullptr;

private:
    CString m_name;
};
