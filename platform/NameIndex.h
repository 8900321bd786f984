// CNameIndex: where each name of a list first occurs, found by the name's hash. It holds
// (hash, position) pairs in order, so among equal names the least position is met first; the
// caller compares the names at the positions. One block of memory for the whole list, none per
// name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CNameIndex
{
public:
    static constexpr size_t npos = std::string::npos;

    // FNV-1a over the name's bytes; FoldedHash folds ASCII letters first, for names compared
    // without case. Both cheap for the short names of profile files.
    static uint64_t Hash(std::string_view name) { return HashOf(name, false); }
    static uint64_t FoldedHash(std::string_view name) { return HashOf(name, true); }

    void Clear() { m_entries.clear(); }
    void Reserve(size_t count) { m_entries.reserve(count); }
    // Room for one more entry, growing as a vector grows, so the Insert after it cannot fail.
    void MakeRoomForOne()
    {
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(std::max<size_t>(16, 2 * m_entries.capacity()));
    }
    size_t GetCount() const { return m_entries.size(); }

    // Building: Add every position, then Sort once.
    void Add(uint64_t hash, size_t position) { m_entries.emplace_back(hash, position); }
    // A list whose names come in order (one name repeated, above all) costs one pass.
    void Sort()
    {
        if (!std::is_sorted(m_entries.begin(), m_entries.end()))
            std::sort(m_entries.begin(), m_entries.end());
    }
    // One more position, in order.
    void Insert(uint64_t hash, size_t position)
    {
        const SEntry entry(hash, position);
        m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), entry), entry);
    }

    // The least position of that hash whose name matches (matches(position) is true), or npos.
    template <class Matches>
    size_t Find(uint64_t hash, Matches matches) const
    {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), SEntry(hash, 0));
        for (; it != m_entries.end() && it->first == hash; ++it) {
            if (matches(it->second))
                return it->second;
        }
        return npos;
    }

    // Calls repeat(position) for every position whose name a lesser position bears too, as
    // same(a, b) tells for two positions of one hash.
    template <class Same, class Repeat>
    void ForEachRepeat(Same same, Repeat repeat) const
    {
        for (size_t i = 1; i < m_entries.size(); ++i) {
            for (size_t j = i; j-- > 0 && m_entries[j].first == m_entries[i].first;) {
                if (same(m_entries[j].second, m_entries[i].second)) {
                    repeat(m_entries[i].second);
                    break;
                }
            }
        }
    }

private:
    using SEntry = std::pair<uint64_t, size_t>;

    static uint64_t HashOf(std::string_view name, bool fold)
    {
        uint64_t hash = 0xcbf29ce484222325ull;
        for (char ch : name) {
            if (fold && ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + ('a' - 'A'));
            hash ^= static_cast<unsigned char>(ch);
            hash *= 0x100000001b3ull;
        }
        return hash;
    }

    std::vector<SEntry> m_entries;
};
