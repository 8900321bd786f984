/*
 * Spreads associations over a fixed array of linked lists; a key is searched for only in the list
 * BucketOf picks, while a search by item may walk them all. The cursor is a list iterator plus its
 * bucket number, and m_hasCursor says whether the two may be used. Add, Remove and RemoveAll
 * change the lists, keep m_count in step and drop a cursor whose node goes.
 */
#include "core/PointerMap.h"

#include <algorithm>

namespace
{
// Serves const and non-const buckets, giving the matching kind of iterator.
template <class Bucket>
auto FindKey(Bucket& bucket, DWORD key)
{
    return std::find_if(bucket.begin(), bucket.end(), [key](const auto& a) { return a.key == key; });
}
} // namespace

CPointerMap::CPointerMap(int /*blockSize*/) {}

CPointerMap::~CPointerMap()
{
    RemoveAll();
}

int CPointerMap::Add(DWORD key, void* item)
{
    Bucket& bucket = m_buckets[BucketOf(key)];
    if (FindKey(bucket, key) != bucket.end())
        return 0;
    // Adding to a list leaves its iterators valid, so the cursor survives, but a key put at the
    // front of the cursor's bucket during a walk is not reached by GetNext.
    bucket.push_front(Association{key, item});
    ++m_count;
    return 1;
}

void* CPointerMap::Remove(DWORD key)
{
    const size_t index = BucketOf(key);
    Bucket& bucket = m_buckets[index];
    const auto it = FindKey(bucket, key);
    if (it == bucket.end())
        return nullptr;
    // The bucket numbers are compared first because iterators of different lists must not be
    // compared. The test has to precede the erase, which invalidates the iterator.
    if (m_hasCursor && m_cursorBucket == index && m_cursor == it)
        m_hasCursor = false;
    void* item = it->item;
    bucket.erase(it);
    --m_count;
    return item;
}

void CPointerMap::RemoveAll()
{
    for (auto& bucket : m_buckets)
        bucket.clear();
    m_count = 0;
    m_hasCursor = false;
}

void* CPointerMap::Lookup(DWORD key) const
{
    const Bucket& bucket = m_buckets[BucketOf(key)];
    const auto it = FindKey(bucket, key);
    return it == bucket.end() ? nullptr : it->item;
}

BOOL CPointerMap::Contains(DWORD key) const
{
    const Bucket& bucket = m_buckets[BucketOf(key)];
    return FindKey(bucket, key) != bucket.end() ? TRUE : FALSE;
}

void* CPointerMap::GetFirst()
{
    for (size_t b = 0; b < m_buckets.size(); ++b) {
        if (!m_buckets[b].empty()) {
            m_hasCursor = true;
            m_cursorBucket = b;
            m_cursor = m_buckets[b].begin();
            return m_cursor->item;
        }
    }
    return nullptr;
}

void* CPointerMap::GetNext()
{
    if (!m_hasCursor)
        return nullptr;
    if (++m_cursor != m_buckets[m_cursorBucket].end())
        return m_cursor->item;
    for (size_t b = m_cursorBucket + 1; b < m_buckets.size(); ++b) {
        if (!m_buckets[b].empty()) {
            m_cursorBucket = b;
            m_cursor = m_buckets[b].begin();
            return m_cursor->item;
        }
    }
    // Cleared because m_cursor now stands at a bucket's end, where GetCurrent must not read
    // through it.
    m_hasCursor = false;
    return nullptr;
}

const CPointerMap::Association* CPointerMap::FindItem(void* item) const
{
    for (const auto& bucket : m_buckets) {
        for (const auto& a : bucket) {
            if (a.item == item)
                return &a;
        }
    }
    return nullptr;
}

DWORD CPointerMap::KeyOf(void* item) const
{
    const Association* a = FindItem(item);
    return a ? a->key : kNoKey;
}

void* CPointerMap::FindValue(void* item)
{
    for (size_t b = 0; b < m_buckets.size(); ++b) {
        for (auto it = m_buckets[b].begin(); it != m_buckets[b].end(); ++it) {
            if (it->item == item) {
                m_hasCursor = true;
                m_cursorBucket = b;
                m_cursor = it;
                return item;
            }
        }
    }
    return nullptr;
}
