/*
 * Changes the length of the array's vector, in which added slots hold null.
 */
#include "core/PointerArray.h"

#include <cstddef>

CPointerArray::CPointerArray(int size)
{
    SetSize(size);
}

void* CPointerArray::SetGrowing(int index, void* item)
{
    if (index < 0)
        return nullptr;
    // SetAt comes here only for indexes outside the array, so this never shrinks it.
    m_items.resize(static_cast<size_t>(index) + 1, nullptr);
    m_items[static_cast<size_t>(index)] = item;
    return nullptr;
}

int CPointerArray::SetSize(int size)
{
    const int previous = GetSize();
    m_items.resize(size > 0 ? static_cast<size_t>(size) : 0, nullptr);
    return previous;
}
