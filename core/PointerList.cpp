/*
 * Keeps an ordered vector of pointers and a cursor index that has to follow its node as others
 * come and go. Insertions pass through InsertAt and single removals through EraseAt, the two
 * places that shift the cursor; the public methods check the index or search for the item first.
 * Find, GetFirst and GetNext set the cursor themselves, and RemoveAll resets it.
 */
#include "core/PointerList.h"

#include <algorithm>

CPointerList::CPointerList(int /*blockSize*/) {}

void CPointerList::InsertAt(size_t index, void* item)
{
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), item);
    // The size is tested after the insert, so 1 means the list was empty. Otherwise a cursor at 2
    // becomes 3 when an item goes in at 2 or before, and a cursor of -1 stays unset.
    if (m_items.size() == 1)
        m_cursor = 0;
    else if (m_cursor >= 0 && static_cast<size_t>(m_cursor) >= index)
        ++m_cursor;
}

void* CPointerList::EraseAt(size_t index)
{
    void* item = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_cursor < 0)
        return item;
    // Of three nodes with the cursor at 1, removing node 0 moves it to 0, while removing node 1
    // leaves it at 1, now the following node.
    if (static_cast<size_t>(m_cursor) > index)
        --m_cursor;
    else if (static_cast<size_t>(m_cursor) == index && static_cast<size_t>(m_cursor) >= m_items.size())
        m_cursor = static_cast<int>(m_items.size()) - 1;  // the tail went: the new tail, or none
    return item;
}

int CPointerList::Insert(void* item, int index)
{
    const size_t at = (index < 0 || static_cast<size_t>(index) >= m_items.size()) ? m_items.size()
                                                                                 : static_cast<size_t>(index);
    InsertAt(at, item);
    return static_cast<int>(at);
}

int CPointerList::InsertBefore(void* item, void* existing)
{
    if (m_items.empty())
        return Insert(item);
    const int at = IndexOf(existing);
    if (at < 0)
        return -1;
    InsertAt(static_cast<size_t>(at), item);
    return at;
}

void* CPointerList::RemoveCurrent()
{
    if (m_cursor < 0)
        return nullptr;
    return EraseAt(static_cast<size_t>(m_cursor));
}

void* CPointerList::RemoveAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return EraseAt(static_cast<size_t>(index));
}

void* CPointerList::Remove(void* item)
{
    const int at = IndexOf(item);
    return at < 0 ? nullptr : EraseAt(static_cast<size_t>(at));
}

void* CPointerList::SetAt(void* item, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    void* previous = m_items[static_cast<size_t>(index)];
    m_items[static_cast<size_t>(index)] = item;
    return previous;
}

void CPointerList::RemoveAll()
{
    m_items.clear();
    m_cursor = -1;
}

void* CPointerList::GetAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CPointerList::IndexOf(void* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void* CPointerList::Find(void* item)
{
    // A failed search drops the previous cursor too, so a GetNext after it returns null.
    m_cursor = IndexOf(item);
    return m_cursor < 0 ? nullptr : item;
}

void* CPointerList::GetFirst()
{
    m_cursor = m_items.empty() ? -1 : 0;
    return GetCurrent();
}

void* CPointerList::GetNext()
{
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) + 1 >= m_items.size())
        return nullptr;
    ++m_cursor;
    return GetCurrent();
}
