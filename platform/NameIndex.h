// CNameIndex: where each distinct name of a list first occurs, found by the name's hash. An open
// hash table of (hash, position) slots: a name repeated in the list is held once, at its least
// position, so a list of one name repeated costs one slot, and a new name costs the same however
// many are there (amortised: the table doubles when three quarters are taken). The caller holds
// the names and tells whether the name at a position is the one meant; the index holds no name,
// one block of memory for the whole list and eight bytes a slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

class CNameIndex
{
public:
    static constexpr size_t npos = std::string::npos;

    // FNV-1a over the name's bytes; FoldedHash folds ASCII letters first, for names compared
    // without case. Both cheap for the short names of profile files.
    static uint64_t Hash(std::string_view name) { return HashOf(name, false); }
    static uint64_t FoldedHash(std::string_view name) { return HashOf(name, true); }

    void Clear()
    {
        m_slots.clear();
        m_count = 0;
    }
    // Room for count names, so that many Inserts do not grow the table.
    void Reserve(size_t count)
    {
        if (SlotsFor(count) > m_slots.size())
            Rehash(SlotsFor(count));
    }
    // Room for one more name, so the Insert after it cannot fail.
    void MakeRoomForOne() { Reserve(m_count + 1); }
    // The distinct names held.
    size_t GetCount() const { return m_count; }

    // Adds the name at that position unless the index holds it already (matches(held) is true
    // for a position held under that hash whose name is this one); among equal names the least
    // position is kept. Returns the position the name is found at from now on.
    template <class Matches>
    size_t Insert(uint64_t hash, size_t position, Matches matches)
    {
        if (position >= kEmpty)
            throw std::bad_alloc();
        MakeRoomForOne();
        const uint32_t code = CodeOf(hash);
        for (size_t i = HomeOf(code);; i = (i + 1) & (m_slots.size() - 1)) {
            SSlot& slot = m_slots[i];
            if (slot.position == kEmpty) {
                slot = SSlot{code, static_cast<uint32_t>(position)};
                ++m_count;
                return position;
            }
            if (slot.code == code && matches(static_cast<size_t>(slot.position))) {
                if (position < slot.position)
                    slot.position = static_cast<uint32_t>(position);
                return slot.position;
            }
        }
    }

    // The position of the name (matches(position) is true for it), or npos.
    template <class Matches>
    size_t Find(uint64_t hash, Matches matches) const
    {
        if (m_count == 0)
            return npos;
        const uint32_t code = CodeOf(hash);
        for (size_t i = HomeOf(code);; i = (i + 1) & (m_slots.size() - 1)) {
            const SSlot& slot = m_slots[i];
            if (slot.position == kEmpty)
                return npos;
            if (slot.code == code && matches(static_cast<size_t>(slot.position)))
                return slot.position;
        }
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    struct SSlot
    {
        uint32_t code = 0;
        uint32_t position = kEmpty;
    };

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

    static uint32_t CodeOf(uint64_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }
    // The code's first slot: its upper bits, mixed, so codes that differ in their low bits only
    // spread over the table.
    size_t HomeOf(uint32_t code) const
    {
        return static_cast<size_t>((uint64_t{code} * 0x9e3779b97f4a7c15ull) >> 32) & (m_slots.size() - 1);
    }
    // A power of two with count at most three quarters of it.
    static size_t SlotsFor(size_t count)
    {
        size_t slotCount = 4;
        while (slotCount - slotCount / 4 < count)
            slotCount *= 2;
        return slotCount;
    }
    void Rehash(size_t slotCount)
    {
        std::vector<SSlot> old(slotCount);
        old.swap(m_slots);
        for (const SSlot& slot : old) {
            if (slot.position == kEmpty)
                continue;
            size_t i = HomeOf(slot.code);
            while (m_slots[i].position != kEmpty)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = slot;
        }
    }

    std::vector<SSlot> m_slots;
    size_t m_count = 0;
};
