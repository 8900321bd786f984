/*
 * Forwards line requests straight to the bound buffer, bypassing Compute.
 */
#include "views/LineOpRaw.h"

#include "core/DataBuffer.h"

const signed char* CLineOpRaw::Apply(WORD line)
{
    // Null while no buffer is bound.
    return m_source ? m_source->GetLine(line) : nullptr;
}
