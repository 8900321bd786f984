// CPointerList: an ordered list of untyped item pointers with one built-in cursor. It never
// owns its items.
#pragma once

#include <cstddef>
#include <vector>

// Indexes count from 0 at the head; -1 means "none" or "at the end". The cursor is the list's
// only iteration: a loop over GetFirst/GetNext must not call anything else that moves it.
class CPointerList
{
public:
    // The block size is accepted for the callers' sake; storage grows as needed.
    explicit CPointerList(int blockSize = 10);

    CPointerList(const CPointerList&) = delete;
    CPointerList& operator=(const CPointerList&) = delete;

    // Into an empty list the item becomes the only node and the cursor is set to it. Otherwise
    // -1, or an index with no node, appends; else the item goes before the node at index; the
    // cursor stays on its node. Returns the new node's index.
    int Insert(void* item, int index = -1);
    // Before the first node holding existing (into an empty list as Insert); -1 and nothing
    // inserted when existing is not in the list. Returns the new node's index.
    int InsertBefore(void* item, void* existing);

    // Removes the cursor's node; the cursor moves to the following node, or to the new tail
    // when the tail was removed. NULL when there is no cursor.
    void* RemoveCurrent();
    // Remove the node at index or the first one holding item; on the cursor's node through
    // RemoveCurrent, so the cursor moves on. NULL when there is no such node.
    void* RemoveAt(int index);
    void* Remove(void* item);
    // Replaces the item at index; returns the previous one, NULL when there is no such node.
    void* SetAt(void* item, int index);
    void RemoveAll();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    void* GetAt(int index) const;
    int IndexOf(void* item) const;

    void* GetCurrent() const { return m_cursor >= 0 ? m_items[static_cast<size_t>(m_cursor)] : nullptr; }
    int GetCurrentIndex() const { return m_cursor; }
    // Cursor to the first node holding item; when absent NULL and no cursor.
    void* Find(void* item);
    // Cursor to the head; NULL when empty.
    void* GetFirst();
    // Cursor to the following node; at the last node NULL, the cursor staying there; NULL when
    // there is no cursor.
    void* GetNext();

private:
    void InsertAt(size_t index, void* item);
    void* EraseAt(size_t index);

    std::vector<void*> m_items;
    int m_cursor = -1;  // index of the cursor's node, -1 for none
};
