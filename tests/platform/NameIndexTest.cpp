#include "platform/NameIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
// The names of a list, found through the index as its users find them: by the folded hash,
// compared without case.
struct SList
{
    std::vector<std::string> names;
    CNameIndex index;

    static bool Same(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    // hash: that of every name when given, so that all of them collide.
    size_t Insert(const std::string& name, size_t position, const uint64_t* hash = nullptr)
    {
        return index.Insert(hash ? *hash : CNameIndex::FoldedHash(name), position,
                            [&](size_t held) { return Same(names[held], name); });
    }
    size_t Find(const std::string& name, const uint64_t* hash = nullptr) const
    {
        return index.Find(hash ? *hash : CNameIndex::FoldedHash(name), [&](size_t held) { return Same(names[held], name); });
    }
};

// Among equal names the least position is the one found, whatever order the positions came in,
// and names that share a hash are told apart by the caller's comparison.
TEST(NameIndexTest, TheLeastPositionOfANameIsFound)
{
    const uint64_t collide = 42;
    for (const uint64_t* hash : {static_cast<const uint64_t*>(nullptr), &collide}) {
        SCOPED_TRACE(hash ? "every name of one hash" : "names of their own hashes");
        SList list;
        list.names = {"Alpha", "beta", "ALPHA", "gamma", "Beta", "alpha"};
        for (const size_t position : {3u, 4u, 2u, 5u, 1u, 0u})
            list.Insert(list.names[position], position, hash);
        EXPECT_EQ(list.index.GetCount(), 3u);
        EXPECT_EQ(list.Find("alpha", hash), 0u);
        EXPECT_EQ(list.Find("BETA", hash), 1u);
        EXPECT_EQ(list.Find("Gamma", hash), 3u);
        EXPECT_EQ(list.Find("delta", hash), CNameIndex::npos);
        // A later name equal to a held one is not taken: the held position answers.
        list.names.push_back("GAMMA");
        EXPECT_EQ(list.Insert("GAMMA", 6, hash), 3u);
        EXPECT_EQ(list.Find("gamma", hash), 3u);
    }
}

// The table grows under a great many names, each found where it was put, one repeated name
// held once; cleared, it holds none.
TEST(NameIndexTest, EveryNameIsFoundAfterManyInserts)
{
    constexpr size_t kCount = 100000;
    SList list;
    for (size_t i = 0; i < kCount; ++i) {
        list.names.push_back(i % 2 == 0 ? "Key" + std::to_string(i) : "same");
        list.Insert(list.names.back(), i);
    }
    EXPECT_EQ(list.index.GetCount(), kCount / 2 + 1);
    for (size_t i = 0; i < kCount; i += 2)
        ASSERT_EQ(list.Find("KEY" + std::to_string(i)), i);
    EXPECT_EQ(list.Find("same"), 1u);
    EXPECT_EQ(list.Find("Key1"), CNameIndex::npos);
    list.index.Clear();
    EXPECT_EQ(list.index.GetCount(), 0u);
    EXPECT_EQ(list.Find("Key0"), CNameIndex::npos);
}
} // namespace
