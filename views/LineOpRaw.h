// CLineOpRaw: the line operation "Raw", the buffer's own line unchanged.
#pragma once

#include "views/LineOperation.h"

class CLineOpRaw : public CLineOperation
{
public:
    const signed char* Apply(WORD line) override;
};
