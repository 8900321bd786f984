// CPointerArray: an indexed array of untyped item pointers that grows on demand. It never owns
// its items.
#pragma once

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
    void* SetAt(int index, void* item);
    // NULL when the index is negative or past the end.
    void* GetAt(int index) const;
    // Grows with NULL slots or cuts off the slots beyond size; returns the previous size.
    int SetSize(int size);
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<void*> m_items;
};
