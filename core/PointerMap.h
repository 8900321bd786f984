// CPointerMap: a map from 32-bit keys to untyped item pointers with one built-in cursor. It
// never owns its items; DeleteAll<T> is the one way to free them through the map.
#pragma once

#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <list>

// Iteration order, which reaches files: bucket (key >> 4) % 17 from 0 to 16, the most recently
// added key first within a bucket. Removing a key keeps the order of the others. A cursor
// whose association is removed (by Remove, RemoveAll, DeleteAll) is cleared.
class CPointerMap
{
public:
    // The block size is accepted for the callers' sake; storage grows as needed.
    explicit CPointerMap(int blockSize = 10);
    ~CPointerMap();

    CPointerMap(const CPointerMap&) = delete;
    CPointerMap& operator=(const CPointerMap&) = delete;

    // 1 after adding the association; 0 and no change when the key is present.
    int Add(DWORD key, void* item);
    // The removed association's item; NULL when the key is absent.
    void* Remove(DWORD key);
    void RemoveAll();
    void* Lookup(DWORD key) const;
    BOOL Contains(DWORD key) const;
    int GetCount() const { return m_count; }

    // Cursor to the first association; NULL when the map is empty (cursor left as it was).
    void* GetFirst();
    // Cursor to the next association; at the end NULL and no cursor.
    void* GetNext();
    void* GetCurrent() const { return m_hasCursor ? m_cursor->item : nullptr; }
    DWORD GetCurrentKey() const { return m_hasCursor ? m_cursor->key : 0; }
    // Key of the first association holding item; 4294967295 when none.
    DWORD KeyOf(void* item) const;
    // Cursor to the first association holding item and item returned; NULL and cursor
    // unchanged when none.
    void* FindValue(void* item);

    // Deletes every item as a T, in iteration order, and empties the map. Each association
    // leaves the map before its item is deleted, so a destructor that removes its own key
    // from this map finds nothing to remove.
    template <class T>
    void DeleteAll()
    {
        while (m_count > 0) {
            for (auto& bucket : m_buckets) {
                if (!bucket.empty()) {
                    delete static_cast<T*>(Remove(bucket.front().key));
                    break;
                }
            }
        }
    }

    static constexpr int kBucketCount = 17;
    static constexpr DWORD kNoKey = 0xFFFFFFFF;

private:
    struct Association
    {
        DWORD key;
        void* item;
    };
    using Bucket = std::list<Association>;

    static size_t BucketOf(DWORD key) { return (key >> 4) % kBucketCount; }
    const Association* FindItem(void* item) const;

    std::array<Bucket, kBucketCount> m_buckets;
    int m_count = 0;
    bool m_hasCursor = false;
    size_t m_cursorBucket = 0;
    Bucket::iterator m_cursor;
};
