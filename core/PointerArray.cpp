#include "core/PointerArray.h"

#include <cstddef>

CPointerArray::CPointerArray(int size)
{
    SetSize(size);
}

void* CPointerArray::SetAt(int index, void* item)
{
    if (index < 0)
        return nullptr;
    const auto slot = static_cast<size_t>(index);
    if (slot >= m_items.size()) {
        m_items.resize(slot + 1, nullptr);
        m_items[slot] = item;
        return nullptr;
    }
    void* previous = m_items[slot];
    m_items[slot] = item;
    return previous;
}

void* CPointerArray::GetAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CPointerArray::SetSize(int size)
{
    const int previous = GetSize();
    m_items.resize(size > 0 ? static_cast<size_t>(size) : 0, nullptr);
    return previous;
}
