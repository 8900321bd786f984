// CLineOpAverage: the line operation "Average", the line with its mean removed.
#pragma once

#include "views/LineOperation.h"

class CLineOpAverage : public CLineOperation
{
protected:
    void Compute(const signed char* in, signed char* out, int n) override;
};
