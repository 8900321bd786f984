#include "FileMask.h"

#include <utility>

namespace
{
char FoldCase(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length in bytes of the character at pos: a whole UTF-8 sequence where the name holds a
// well-formed one, else a single byte, so "?" means one character as users see it.
size_t CharLength(std::string_view text, size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (pos + length > text.size())
        return 1;
    for (size_t i = 1; i < length; ++i)
    {
        if (!IsContinuation(static_cast<unsigned char>(text[pos + i])))
            return 1;
    }
    return length;
}
} // namespace

CFileMask::CFileMask(std::string mask)
    : m_mask(std::move(mask))
{
    m_everything = m_mask == "*.*";
}

bool CFileMask::Matches(std::string_view name) const
{
    if (m_everything)
        return true;

    // Greedy match with one backtracking point: the last "*" seen takes one more character
    // whenever the rest fails. Linear in practice, never exponential.
    const std::string_view mask = m_mask;
    size_t m = 0;
    size_t n = 0;
    size_t starMask = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size())
    {
        if (m < mask.size() && mask[m] == '*')
        {
            starMask = m++;
            starName = n;
        }
        else if (m < mask.size() && mask[m] == '?')
        {
            ++m;
            n += CharLength(name, n);
        }
        else if (m < mask.size() && FoldCase(mask[m]) == FoldCase(name[n]))
        {
            ++m;
            ++n;
        }
        else if (starMask != std::string_view::npos)
        {
            m = starMask + 1;
            starName += CharLength(name, starName);
            n = starName;
        }
        else
        {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}
