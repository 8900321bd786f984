// CPointerArray: an indexed array of untyped item pointers that grows on demand. It never owns
// its items.
#pragma once

#include <cstddef>
#include <vector>

class CPointerArray
{
public:
    explicit CPointerArray(int size = 0);

    CPointerArray(const CPointerArray&) = delete;
    CPointerArray& operator=(const CPointerArray&) = delete;

    // Stores item at index, first growing the array to index + 1 slots (new slots NULL).
    // Returns the item that was there, NULL when the index was past the old end. A negative
    // index stores nothing and returns NULL.
    void* SetAt(int index, void* item)
    {
        if (index < 0 || static_cast<size_t>(index) >= m_items.size())
            return SetGrowing(index, item);
        void* previous = m_items[static_cast<size_t>(index)];
        m_items[static_cast<size_t>(index)] = item;
        return previous;
    }
    // NULL when the index is negative or past the end.
    void* GetAt(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_items.size() ? m_items[static_cast<size_t>(index)] : nullptr;
    }
    // Grows with NULL slots or cuts off the slots beyond size; returns the previous size.
    int SetSize(int size);
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    void RemoveAll() { m_items.clear(); }

private:
    // SetAt past the end (or at a negative index).
    void* SetGrowing(int index, void* item);

    std::vector<void*> m_items;
};
