/*
 * Checks the order, cursor and ownership rules of the map, list and array of untyped pointers.
 * Items are addresses inside one small array, so contents can be written as letters and compared
 * with a short string. The map tests walk the map with its own cursor; the list and array share
 * one table of steps, each row run on fresh containers. The cursors differ: the map's is cleared
 * when its association is removed or it steps past the end, while the list's moves to a
 * neighbouring node or stays on the last one.
 */
#include "core/PointerArray.h"
#include "core/PointerList.h"
#include "core/PointerMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Items are letters: item('a') .. item('z'), shown back as letters.
char g_letters[26];

// Only the address matters; the bytes are never read. The letter must lie in 'a' to 'z', and the
// same letter gives the same pointer, which is how the cases make duplicates.
void* Item(char letter)
{
    return &g_letters[letter - 'a'];
}

// Turns the address back into its offset from the start of the array. The item must be NULL or
// come from Item.
char Letter(void* item)
{
    if (!item)
        return '-';
    return static_cast<char>('a' + (static_cast<char*>(item) - g_letters));
}

// The list's items with the cursor's node in brackets, e.g. "a[b]c".
std::string State(const CPointerList& list)
{
    // Reading by index, not with GetFirst and GetNext, leaves the cursor where the steps put it.
    // Without a cursor no index matches and no brackets appear.
    std::string s;
    for (int i = 0; i < list.GetCount(); ++i) {
        const bool current = i == list.GetCurrentIndex();
        if (current)
            s += '[';
        s += Letter(list.GetAt(i));
        if (current)
            s += ']';
    }
    return s;
}

std::string State(const CPointerArray& array)
{
    // Empty slots show as '-', so the string's length is also the array's size.
    std::string s;
    for (int i = 0; i < array.GetSize(); ++i)
        s += Letter(array.GetAt(i));
    return s;
}

// Moves the map's cursor and leaves it cleared at the end. The walk stops at the first NULL item,
// so it suits only maps without one.
std::vector<DWORD> KeysInOrder(CPointerMap& map)
{
    std::vector<DWORD> keys;
    for (void* item = map.GetFirst(); item; item = map.GetNext())
        keys.push_back(map.GetCurrentKey());
    return keys;
}

// The letter follows from the key modulo 26, so key 2 holds 'c' and key 272 holds 'm'.
void Fill(CPointerMap& map, std::initializer_list<DWORD> keys)
{
    for (DWORD key : keys)
        map.Add(key, Item(static_cast<char>('a' + key % 26)));
}

TEST(PointerMapTest, IteratesByBucketNewestFirst)
{
    // The expected orders fit a bucket of (key / 16) % 17: keys 1, 2, 3 and 272 share bucket 0 and
    // 16 falls into bucket 1. Within a bucket the newest comes first, hence 272 before 3.
    CPointerMap map;
    Fill(map, {1, 2, 3, 16, 272});
    EXPECT_EQ(KeysInOrder(map), (std::vector<DWORD>{272, 3, 2, 1, 16}));

    EXPECT_EQ(map.Remove(2), Item('c'));
    EXPECT_EQ(KeysInOrder(map), (std::vector<DWORD>{272, 3, 1, 16}));

    for (DWORD key : {272u, 3u, 1u, 16u})
        map.Remove(key);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetFirst(), nullptr);
    // A map emptied key by key must order a refill just as a new one does.
    Fill(map, {1, 2, 3, 16, 272});
    map.Remove(2);
    EXPECT_EQ(KeysInOrder(map), (std::vector<DWORD>{272, 3, 1, 16}));
}

TEST(PointerMapTest, BlockKindIdsIterateInReverseOrderOfAdding)
{
    // The five block kinds all fall into bucket 15; the network adds them in this order.
    CPointerMap map;
    // These ids differ only in their last hex digit, so they share a bucket: 0x1010 is 4112, and
    // 4112 % 17 is 15. Their order is therefore purely newest first.
    const DWORD measureSystem = 0x10105, tipApproach = 0x10101, feedback = 0x10104, tipScan = 0x10102,
                spectroscopy = 0x10106;
    Fill(map, {measureSystem, tipApproach, feedback, tipScan, spectroscopy});
    EXPECT_EQ(KeysInOrder(map), (std::vector<DWORD>{spectroscopy, tipScan, feedback, tipApproach, measureSystem}));
}

TEST(PointerMapTest, KeysAreHeldOnce)
{
    // Adding a key that is present returns 0 and keeps the old item. Lookup gives NULL both for an
    // absent key and for a NULL item; Contains tells them apart.
    CPointerMap map;
    EXPECT_EQ(map.Add(7, Item('a')), 1);
    EXPECT_EQ(map.Add(7, Item('b')), 0);
    EXPECT_EQ(map.Lookup(7), Item('a'));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_TRUE(map.Contains(7));
    EXPECT_FALSE(map.Contains(8));
    EXPECT_EQ(map.Lookup(8), nullptr);
    EXPECT_EQ(map.Remove(8), nullptr);

    // A NULL item is still an association.
    EXPECT_EQ(map.Add(9, nullptr), 1);
    EXPECT_TRUE(map.Contains(9));
}

TEST(PointerMapTest, CursorAndSearchByItem)
{
    CPointerMap map;
    map.Add(1, Item('a'));
    map.Add(2, Item('b'));
    map.Add(3, Item('a'));
    map.Add(16, Item('c'));  // iteration: 3 a, 2 b, 1 a, 16 c

    EXPECT_EQ(map.GetCurrent(), nullptr);
    EXPECT_EQ(map.GetCurrentKey(), 0u);
    // Keys 3 and 1 both hold 'a'; the first in iteration order is found. An absent item gives the
    // largest DWORD, since 0 could be a real key.
    EXPECT_EQ(map.KeyOf(Item('a')), 3u);
    EXPECT_EQ(map.KeyOf(Item('z')), 4294967295u);

    EXPECT_EQ(map.FindValue(Item('b')), Item('b'));
    EXPECT_EQ(map.GetCurrentKey(), 2u);
    EXPECT_EQ(map.FindValue(Item('z')), nullptr);
    EXPECT_EQ(map.GetCurrentKey(), 2u);  // unchanged
    EXPECT_EQ(map.GetNext(), Item('a'));
    EXPECT_EQ(map.GetCurrentKey(), 1u);

    // Removing another key, or adding one in the cursor's bucket, keeps the cursor's place.
    map.Remove(3);
    // Key 4 goes to the front of bucket 0, ahead of the cursor, so the walk never meets it and
    // goes from key 1 to key 16.
    map.Add(4, Item('d'));
    EXPECT_EQ(map.GetCurrentKey(), 1u);
    EXPECT_EQ(map.GetNext(), Item('c'));
    // Stepping past the end clears the cursor, and a further GetNext does not start over.
    EXPECT_EQ(map.GetNext(), nullptr);
    EXPECT_EQ(map.GetCurrent(), nullptr);
    EXPECT_EQ(map.GetNext(), nullptr);
}

TEST(PointerMapTest, RemovingTheAssociationUnderTheCursorClearsIt)
{
    // The cursor does not slide on to the next association, so a loop that removes the current one
    // must begin again with GetFirst.
    CPointerMap map;
    Fill(map, {1, 2, 3});
    map.GetFirst();
    ASSERT_EQ(map.GetCurrentKey(), 3u);
    map.Remove(3);
    EXPECT_EQ(map.GetCurrent(), nullptr);
    EXPECT_EQ(map.GetCurrentKey(), 0u);
    EXPECT_EQ(map.GetNext(), nullptr);

    map.GetFirst();
    map.RemoveAll();
    EXPECT_EQ(map.GetCurrent(), nullptr);
    EXPECT_EQ(map.GetNext(), nullptr);
}

// Logs its id when destroyed. It holds references to the log and the map, so both must outlive it.
struct Tracked
{
    Tracked(int i, std::vector<int>& log, CPointerMap& m) : id(i), destroyed(log), map(m) {}
    ~Tracked()
    {
        destroyed.push_back(id);
        // An owner's destructor that unregisters itself must find nothing and do no harm.
        EXPECT_EQ(map.Remove(static_cast<DWORD>(id)), nullptr);
    }
    int id;
    std::vector<int>& destroyed;
    CPointerMap& map;
};

TEST(PointerMapTest, DeleteAllRunsDestructorsInIterationOrder)
{
    std::vector<int> destroyed;
    CPointerMap map;
    // The map stores the object as a void pointer, so DeleteAll must be given the very type
    // created here for its destructor to run.
    for (int id : {1, 2, 16, 3})
        map.Add(static_cast<DWORD>(id), new Tracked(id, destroyed, map));
    // Sets a cursor, so that the check for a cleared one below has something to prove.
    map.GetFirst();

    map.DeleteAll<Tracked>();
    EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1, 16}));
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetCurrent(), nullptr);
}

// The list and array cases: each row starts from a list of the given letters (no cursor) and
// an empty array, runs its steps and checks the last step's result and both states.
TEST(PointerListArrayTest, Cases)
{
    struct Containers
    {
        CPointerList list;
        CPointerArray array;
    };
    const struct
    {
        const char* name;
        const char* initial;
        // Returns the one pointer the row checks. Rows with several conditions fold them into it,
        // returning NULL when one of them fails.
        std::function<void*(Containers&)> steps;
        char result;  // '-' for NULL
        const char* list;
        const char* array;
    } cases[] = {
        {"insert into an empty list sets the cursor", "",
         [](Containers& c) { c.list.Insert(Item('a'), 3); return c.list.GetCurrent(); }, 'a', "[a]", ""},
        {"insert does not move the cursor in a non-empty list", "abc",
         [](Containers& c) { c.list.Find(Item('b')); c.list.Insert(Item('x'), 0); return c.list.GetCurrent(); },
         'b', "xa[b]c", ""},
        {"insert at an index with no node appends", "ab",
         [](Containers& c) { c.list.Insert(Item('x'), 7); c.list.Insert(Item('y')); return c.list.GetAt(3); },
         'y', "abxy", ""},
        {"insert before an absent item inserts nothing", "ab",
         [](Containers& c) { return c.list.InsertBefore(Item('x'), Item('z')) < 0 ? nullptr : Item('x'); },
         '-', "ab", ""},
        {"insert before the first node holding the item", "aba",
         [](Containers& c) { return c.list.GetAt(c.list.InsertBefore(Item('x'), Item('b'))); }, 'x', "axba", ""},
        {"find of an absent item leaves no cursor; remove current removes nothing", "abc",
         [](Containers& c) { c.list.GetFirst(); c.list.Find(Item('z')); return c.list.RemoveCurrent(); }, '-',
         "abc", ""},
        {"remove current on the tail moves the cursor to the new tail", "abc",
         [](Containers& c) { c.list.Find(Item('c')); return c.list.RemoveCurrent(); }, 'c', "a[b]", ""},
        {"repeated remove current empties the list from the back", "abc",
         [](Containers& c) {
             // The cursor falls back from c to b to a, and the last call returns a and leaves the
             // list empty.
             c.list.Find(Item('c'));
             c.list.RemoveCurrent();
             c.list.RemoveCurrent();
             return c.list.RemoveCurrent();
         },
         'a', "", ""},
        {"remove current moves the cursor to the following node", "abc",
         [](Containers& c) { c.list.GetFirst(); c.list.RemoveCurrent(); return c.list.GetCurrent(); }, 'b', "[b]c",
         ""},
        {"get next after the last node keeps the cursor there", "abc",
         [](Containers& c) {
             c.list.GetFirst();
             c.list.GetNext();
             c.list.GetNext();
             return c.list.GetNext();
         },
         '-', "ab[c]", ""},
        {"get next without a cursor", "abc", [](Containers& c) { return c.list.GetNext(); }, '-', "abc", ""},
        {"remove at the cursor's node moves the cursor on", "abc",
         [](Containers& c) { c.list.Find(Item('b')); return c.list.RemoveAt(1); }, 'b', "a[c]", ""},
        {"remove of an item before the cursor keeps its node", "abc",
         [](Containers& c) { c.list.Find(Item('c')); return c.list.Remove(Item('a')); }, 'a', "b[c]", ""},
        {"remove of an absent item or index", "ab",
         [](Containers& c) { return c.list.Remove(Item('z')) ? Item('z') : c.list.RemoveAt(2); }, '-', "ab", ""},
        {"set at replaces an item; no node, no change", "ab",
         [](Containers& c) { c.list.SetAt(Item('x'), 5); return c.list.SetAt(Item('y'), 1); }, 'b', "ay", ""},
        {"index of and get at", "abcb",
         [](Containers& c) {
             // 'b' stands at 1 and 3, and IndexOf gives the first. Indexes 4 and -1 lie just
             // outside the four nodes.
             const bool found = c.list.IndexOf(Item('b')) == 1 && c.list.IndexOf(Item('z')) == -1;
             return found && !c.list.GetAt(4) && !c.list.GetAt(-1) ? c.list.GetAt(3) : nullptr;
         },
         'b', "abcb", ""},
        {"remove all leaves no cursor", "abc",
         [](Containers& c) { c.list.GetFirst(); c.list.RemoveAll(); return c.list.GetCurrent(); }, '-', "", ""},
        {"array set at 5 on an empty array grows it to 6", "",
         [](Containers& c) { return c.array.SetAt(5, Item('f')); }, '-', "", "-----f"},
        {"array get at past the end or negative", "",
         [](Containers& c) {
             c.array.SetAt(5, Item('f'));
             return !c.array.GetAt(6) && !c.array.GetAt(-1) ? c.array.GetAt(5) : nullptr;
         },
         'f', "", "-----f"},
        {"array set at returns the previous item", "",
         [](Containers& c) { c.array.SetAt(1, Item('a')); return c.array.SetAt(1, Item('b')); }, 'a', "", "-b"},
        {"array set at a negative index stores nothing", "",
         [](Containers& c) { return c.array.SetAt(-1, Item('a')); }, '-', "", ""},
        {"array set size cuts and grows with NULL slots", "",
         [](Containers& c) {
             // Goes from "a-c" to "a" to "a--": the item cut off does not come back. SetSize
             // returns the size before the call, here 1.
             c.array.SetAt(0, Item('a'));
             c.array.SetAt(2, Item('c'));
             c.array.SetSize(1);
             return c.array.SetSize(3) == 1 ? c.array.GetAt(0) : nullptr;
         },
         'a', "", "a--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Containers containers;
        // Insert without an index appends, so the list reads like the string.
        for (const char* p = c.initial; *p; ++p)
            containers.list.Insert(Item(*p));
        // The first insert into the empty list set the cursor. No node holds NULL, so this search
        // fails, and a failed Find clears it.
        containers.list.Find(nullptr);  // no cursor to start with
        // The steps must run before the two states are read, since they change both containers.
        EXPECT_EQ(Letter(c.steps(containers)), c.result);
        EXPECT_EQ(State(containers.list), c.list);
        EXPECT_EQ(State(containers.array), c.array);
    }
}
} // namespace
