/*
 * Gives callers plain long and double access to one parameter of a control block. Each call finds
 * the block by kind and holds no pointer afterwards, so a block may come and go between calls.
 */
#include "app/BlockValues.h"

#include "control/FxBlock.h"
#include "control/FxValue.h"
#include "control/FxNet.h"

bool ReadBlockLong(DWORD kind, int id, LONG* value)
{
    CFxBlock* block = FindFxBlock(kind);
    if (!block)
        return false;
    // Scratch storage for GetValue; the number is taken from the value it returns.
    CFxValue read = CFxValue::None();
    *value = block->GetValue(read, id).GetLong();
    return true;
}

bool ReadBlockDouble(DWORD kind, int id, double* value)
{
    CFxBlock* block = FindFxBlock(kind);
    if (!block)
        return false;
    CFxValue read = CFxValue::None();
    *value = block->GetValue(read, id).GetDouble();
    return true;
}

void WriteBlockLong(DWORD kind, int id, LONG value)
{
    if (CFxBlock* block = FindFxBlock(kind))
        block->SetValue(id, CFxValue(static_cast<long>(value)));
}

void WriteBlockDouble(DWORD kind, int id, double value)
{
    if (CFxBlock* block = FindFxBlock(kind))
        block->SetValue(id, CFxValue(value));
}
