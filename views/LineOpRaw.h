// CLineOpRaw: the line operation "Raw", the buffer's own line unchanged.
#pragma once

#include "views/LineOperation.h"

class CLineOpRaw : public CLineOperation
{
public:
    // Only stores the buffer: "Raw" keeps no line of its own and does not listen, so its owner
    // unbinds it before the buffer goes.
    void SetSource(CDataBuffer* buffer) override { m_source = buffer; }
    // The buffer's own row.
    const signed char* Apply(WORD line) override;

protected:
    // The identity, for what computes through the base; Apply hands out the row itself.
    void Compute(const signed char* in, signed char* out, int n) override { std::copy_n(in, n, out); }
};
