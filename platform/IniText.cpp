#include "platform/IniText.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t npos = std::string::npos;

// Names and values are scanned byte by byte with plain comparisons: the string searches for one
// of a few characters cost a library call per byte.
bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

bool IsOneOf(char ch, std::string_view chars)
{
    for (const char c : chars) {
        if (ch == c)
            return true;
    }
    return false;
}

char FoldAscii(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

std::string_view TrimBlanks(std::string_view text)
{
    size_t first = 0;
    size_t end = text.size();
    while (first < end && IsBlank(text[first]))
        ++first;
    if (first == end)
        return {};
    while (IsBlank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

std::string Replaced(std::string_view text, std::string_view chars)
{
    std::string result(text);
    for (char& ch : result) {
        if (IsOneOf(ch, chars))
            ch = ' ';
    }
    return result;
}

constexpr std::string_view kSectionReplaced = "\r\n]";
constexpr std::string_view kKeyReplaced = "\r\n=";
constexpr std::string_view kValueReplaced = "\r\n";

std::string_view ReplacedChars(bool key)
{
    return key ? kKeyReplaced : kSectionReplaced;
}

// The part of a key name (key) or a section name that cleaning keeps, found in one pass from each
// end: the characters that become blanks count as blanks, and a key loses every "[" among its
// leading blanks too, so a run of them costs no more than its length.
std::string_view CleanedSpan(std::string_view name, bool key)
{
    const std::string_view replaced = ReplacedChars(key);
    const auto isBlank = [replaced](char ch) { return IsBlank(ch) || IsOneOf(ch, replaced); };
    size_t first = 0;
    while (first < name.size() && (isBlank(name[first]) || (key && name[first] == '[')))
        ++first;
    size_t end = name.size();
    while (end > first && isBlank(name[end - 1]))
        --end;
    return name.substr(first, end - first);
}

// The name as CleanKeyName (key) or CleanSectionName gives it; copied into storage only when
// a character inside it becomes a blank.
std::string_view CleanedName(std::string_view name, bool key, std::string& storage)
{
    const std::string_view replaced = ReplacedChars(key);
    const std::string_view cleaned = CleanedSpan(name, key);
    if (std::none_of(cleaned.begin(), cleaned.end(), [replaced](char ch) { return IsOneOf(ch, replaced); }))
        return cleaned;
    storage = Replaced(cleaned, replaced);
    return storage;
}

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

namespace
{
enum class EClass
{
    Other,
    Section,
    Key,
};

// What a line (without its end) is: as the names are read, a key whose name cleans to empty is
// no key, and a line opening with "[" is a header or nothing.
EClass Classify(std::string_view text)
{
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    if (first < text.size() && text[first] == '[')
        return text.find(']', first + 1) != npos ? EClass::Section : EClass::Other;
    const size_t equals = text.find('=');
    if (equals == npos)
        return EClass::Other;
    return CIniText::IsEmptyKeyName(text.substr(0, equals)) ? EClass::Other : EClass::Key;
}

// The header's name before cleaning: the text between "[" and the first "]", trimmed.
std::string_view RawSectionName(std::string_view text)
{
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    const size_t close = text.find(']', first + 1);
    return TrimBlanks(text.substr(first + 1, close - first - 1));
}

std::string_view EndOf(uint8_t end)
{
    return end == 2 ? std::string_view("\r\n") : end == 1 ? std::string_view("\n") : std::string_view();
}

// Room for one more element, growing as the vector grows by itself.
template <typename Vector>
void MakeRoomForOne(Vector& vector)
{
    if (vector.size() == vector.capacity())
        vector.reserve(std::max<size_t>(16, 2 * vector.capacity()));
}

// Offsets and counts are kept in 32 bits.
uint32_t Narrow(size_t value)
{
    if (value > UINT32_MAX)
        throw std::bad_alloc();
    return static_cast<uint32_t>(value);
}
} // namespace

std::string_view CIniText::NameOf(const SLine& line, std::string& storage) const
{
    const std::string_view text = TextOf(line);
    if (line.kind == EKind::Section)
        return CleanedName(RawSectionName(text), false, storage);
    return CleanedName(text.substr(0, text.find('=')), true, storage);
}

std::string_view CIniText::ValueOf(const SLine& line) const
{
    const std::string_view text = TextOf(line);
    std::string_view value = TrimBlanks(text.substr(text.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void CIniText::Clear()
{
    m_bytes.clear();
    m_headLength = 0;
    m_headEnded = false;
    m_lines.clear();
    m_sections.clear();
    m_owned.clear();
    m_sectionIndex.Clear();
    m_keyIndexes.clear();
    m_pathNodes.clear();
    m_pathIndex.Clear();
    m_pathsIndexed = false;
}

void CIniText::IndexSection(CNameIndex& index, const std::vector<SLine>& lines, const std::vector<SSection>& sections,
                            size_t position) const
{
    std::string storage;
    std::string heldStorage;
    const std::string_view name = NameOf(lines[sections[position].first], storage);
    index.Insert(CNameIndex::FoldedHash(name), position, [&](size_t held) {
        return NamesEqual(NameOf(lines[sections[held].first], heldStorage), name);
    });
}

void CIniText::IndexSections()
{
    m_keyIndexes.clear();
    m_sectionIndex.Clear();
    // Room for every name at once: a large file's index is made without growing.
    m_sectionIndex.Reserve(m_sections.size());
    for (size_t i = 0; i < m_sections.size(); ++i)
        IndexSection(m_sectionIndex, m_lines, m_sections, i);
}

const CNameIndex& CIniText::KeysOf(size_t section) const
{
    const auto found = m_keyIndexes.find(section);
    if (found != m_keyIndexes.end())
        return found->second;
    CNameIndex keys;
    const SSection& s = m_sections[section];
    std::string storage;
    std::string heldStorage;
    for (size_t i = 1; i < s.count; ++i) {
        const SLine& line = m_lines[s.first + i];
        if (line.kind != EKind::Key)
            continue;
        const std::string_view name = NameOf(line, storage);
        keys.Insert(CNameIndex::FoldedHash(name), i, [&](size_t held) {
            return NamesEqual(NameOf(m_lines[s.first + held], heldStorage), name);
        });
    }
    return m_keyIndexes.emplace(section, std::move(keys)).first->second;
}

void CIniText::Parse(std::string_view bytes)
{
    // The bytes may be the text's own.
    Adopt(std::string(bytes));
}

void CIniText::Adopt(std::string bytes)
{
    Clear();
    Narrow(bytes.size());
    m_bytes = std::move(bytes);
    const std::string_view all(m_bytes);
    // Two passes: the first counts, so the records are made in place without a vector's
    // doubling.
    for (int pass = 0; pass < 2; ++pass) {
        size_t lines = 0, sections = 0;
        bool inSection = false;
        for (size_t begin = 0; begin < all.size();) {
            const size_t lf = all.find('\n', begin);
            size_t end = lf == npos ? all.size() : lf;
            uint8_t ending = 0;
            if (lf != npos) {
                ending = 1;
                if (end > begin && all[end - 1] == '\r') {
                    --end;
                    ending = 2;
                }
            }
            const size_t next = lf == npos ? all.size() : lf + 1;
            const EClass kind = Classify(all.substr(begin, end - begin));
            // Keys before the first header belong to no section: they are lines like others.
            if (kind == EClass::Section || (kind == EClass::Key && inSection)) {
                inSection = true;
                ++lines;
                sections += kind == EClass::Section;
                if (pass == 1) {
                    SLine line;
                    line.text = static_cast<uint32_t>(begin);
                    line.length = static_cast<uint32_t>(end - begin);
                    line.gap = static_cast<uint32_t>(next);
                    line.kind = kind == EClass::Section ? EKind::Section : EKind::Key;
                    line.end = static_cast<EEnd>(ending);
                    if (kind == EClass::Section)
                        m_sections.push_back(SSection{static_cast<uint32_t>(m_lines.size()), 0});
                    m_lines.push_back(line);
                    ++m_sections.back().count;
                }
            }
            else if (pass == 1) {
                if (m_lines.empty())
                    m_headLength = static_cast<uint32_t>(next);
                else
                    m_lines.back().gapLength += static_cast<uint32_t>(next - begin);
            }
            begin = next;
        }
        if (pass == 0) {
            m_lines.reserve(lines);
            m_sections.reserve(sections);
        }
    }
    IndexSections();
}

template <typename Sink>
void CIniText::ForEachPiece(const Sink& sink) const
{
    const std::string_view all(m_bytes);
    static constexpr std::string_view kCrLf = "\r\n";
    sink(all.substr(0, m_headLength));
    if (m_headEnded)
        sink(kCrLf);
    for (const SSection& s : m_sections) {
        for (size_t i = s.first; i < size_t{s.first} + s.count; ++i) {
            const SLine& line = m_lines[i];
            if (line.kind != EKind::Gone) {
                sink(TextOf(line));
                sink(EndOf(static_cast<uint8_t>(line.end)));
            }
            if (line.gapLength > 0)
                sink(all.substr(line.gap, line.gapLength));
            if (line.gapEnded)
                sink(kCrLf);
        }
    }
}

std::string CIniText::ToBytes() const
{
    size_t size = 0;
    ForEachPiece([&size](std::string_view piece) { size += piece.size(); });
    std::string bytes;
    bytes.reserve(size);
    ForEachPiece([&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

CIniText::SStamp CIniText::StampOf(const struct stat& st)
{
    SStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedNs = Nanoseconds(st.st_mtim);
    stamp.changedNs = Nanoseconds(st.st_ctim);
    return stamp;
}

CIniText::SStamp CIniText::StampOf(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return StampOf(st);
}

CIniText::ELoad CIniText::ReadFile(const std::string& path, uint64_t maxBytes)
{
    try {
        return ReadFileOnce(path, maxBytes);
    }
    catch (const std::bad_alloc&) {
        // What was read so far goes first, so that the empty text can be had.
        std::string().swap(m_bytes);
        std::vector<SLine>().swap(m_lines);
        std::vector<SSection>().swap(m_sections);
        Clear();
        m_stamp = StampOf(path);
        return ELoad::NoMemory;
    }
}

CIniText::ELoad CIniText::ReadFileOnce(const std::string& path, uint64_t maxBytes)
{
    Clear();
    // Without blocking, so a FIFO named as the file is refused below instead of waiting for a
    // writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        // An unreadable file still gets its stamp, so a later change of its mode is noticed.
        m_stamp = StampOf(path);
        return missing ? ELoad::Missing : ELoad::Failed;
    }
    struct CCloser
    {
        int fd;
        ~CCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int savedErrno = errno;
        m_stamp = StampOf(path);
        errno = savedErrno;
        return ELoad::Failed;
    }
    m_stamp = StampOf(st);
    // Only a regular file has an end: a device or a FIFO is no text.
    if (!S_ISREG(st.st_mode))
        return ELoad::Failed;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes)
        return ELoad::TooLarge;
    // Straight into the text, with room for one byte more than the file had, so its end is
    // seen in the first pass; a file that grew meanwhile gets more room, up to one byte past
    // the limit.
    const size_t most = static_cast<size_t>(std::min<uint64_t>(maxBytes, SIZE_MAX - 1)) + 1;
    std::string bytes;
    size_t size = 0;
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    for (;;) {
        if (size == bytes.size()) {
            if (size >= most)
                return ELoad::TooLarge;
            bytes.resize(std::min(std::max<size_t>(2 * size, 65536), most));
        }
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int savedErrno = errno;
            m_stamp = StampOf(path);
            errno = savedErrno;
            return ELoad::Failed;
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    if (size > maxBytes)
        return ELoad::TooLarge;
    bytes.resize(size);
    Adopt(std::move(bytes));
    return ELoad::Loaded;
}

bool CIniText::IsStale(const std::string& path) const
{
    return !(StampOf(path) == m_stamp);
}

bool CIniText::WriteFile(const std::string& path, std::string* failurePath)
{
    // errno tells why not, as the file saw it: its clean-up may have set errno since.
    CAtomicFile file;
    bool ok = file.Begin(CString(path)) != FALSE;
    ForEachPiece([&](std::string_view piece) { ok = ok && file.Write(piece.data(), piece.size()) != FALSE; });
    ok = ok && file.Commit() != FALSE;
    if (!ok) {
        file.Abort();
        if (failurePath)
            *failurePath = file.GetFailurePath(CString(path)).Str();
        errno = file.GetError() != 0 ? file.GetError() : EIO;
        return false;
    }
    m_stamp = StampOf(path);
    return true;
}

bool CIniText::NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

std::string CIniText::CleanSectionName(std::string_view section)
{
    return Replaced(CleanedSpan(section, false), kSectionReplaced);
}

std::string CIniText::CleanKeyName(std::string_view key)
{
    // A key line must not read as a section header: its leading brackets go.
    return Replaced(CleanedSpan(key, true), kKeyReplaced);
}

bool CIniText::IsEmptyKeyName(std::string_view key)
{
    return CleanedSpan(key, true).empty();
}

std::string CIniText::CleanValue(std::string_view value)
{
    return Replaced(value, kValueReplaced);
}

size_t CIniText::FindSection(std::string_view section) const
{
    std::string storage;
    return FindCleanSection(CleanedName(section, false, storage));
}

size_t CIniText::FindCleanSection(std::string_view name) const
{
    std::string storage;
    return m_sectionIndex.Find(CNameIndex::FoldedHash(name), [&](size_t i) {
        return NamesEqual(NameOf(m_lines[m_sections[i].first], storage), name);
    });
}

size_t CIniText::FindCleanKey(size_t section, std::string_view name) const
{
    const uint32_t first = m_sections[section].first;
    std::string storage;
    return KeysOf(section).Find(CNameIndex::FoldedHash(name),
                                [&](size_t i) { return NamesEqual(NameOf(m_lines[first + i], storage), name); });
}

bool CIniText::IsFirstOfItsName(size_t section, size_t offset) const
{
    std::string storage;
    return FindCleanKey(section, NameOf(m_lines[m_sections[section].first + offset], storage)) == offset;
}

CIniText::SLine CIniText::OwnedLine(std::string text, EKind kind, EEnd end)
{
    SLine line;
    line.owned = true;
    line.kind = kind;
    line.end = end;
    line.length = Narrow(text.size());
    line.text = Narrow(m_owned.size());
    m_owned.push_back(std::move(text));
    return line;
}

void CIniText::AppendSection(std::string header)
{
    // Room for everything first: memory running out leaves the text as it was.
    Narrow(m_lines.size() + 1);
    MakeRoomForOne(m_lines);
    MakeRoomForOne(m_sections);
    m_sectionIndex.MakeRoomForOne();
    MakeRoomForOne(m_owned);
    if (m_pathsIndexed) {
        // The new header's paths may be new nodes: room for as many as it has parts.
        const size_t parts = static_cast<size_t>(std::count(header.begin(), header.end(), '\\')) + 1;
        if (m_pathNodes.size() + parts > m_pathNodes.capacity())
            m_pathNodes.reserve(std::max(m_pathNodes.size() + parts, 2 * m_pathNodes.capacity()));
        m_pathIndex.Reserve(m_pathIndex.GetCount() + parts);
    }
    // The last line so far gets a line end, or the header would join it.
    if (m_sections.empty()) {
        m_headEnded = m_headEnded || (m_headLength > 0 && m_bytes[m_headLength - 1] != '\n');
    }
    else if (SLine& last = m_lines[m_sections.back().first + m_sections.back().count - 1]; last.gapLength > 0) {
        last.gapEnded = last.gapEnded || m_bytes[last.gap + last.gapLength - 1] != '\n';
    }
    else if (last.end == EEnd::None && last.kind != EKind::Gone) {
        last.end = EEnd::CrLf;
    }
    m_lines.push_back(OwnedLine(std::move(header), EKind::Section, EEnd::CrLf));
    m_sections.push_back(SSection{static_cast<uint32_t>(m_lines.size() - 1), 1});
    IndexSection(m_sectionIndex, m_lines, m_sections, m_sections.size() - 1);
    if (m_pathsIndexed)
        IndexPathsOf(m_sections.size() - 1);
}

void CIniText::MakeRoomInSection(size_t section)
{
    const SSection s = m_sections[section];
    const size_t end = size_t{s.first} + s.count;
    if (end < m_lines.size() && m_lines[end].kind == EKind::Free)
        return;
    if (end == m_lines.size()) {
        Narrow(end + 1);
        MakeRoomForOne(m_lines);
        SLine free;
        free.kind = EKind::Free;
        m_lines.push_back(free);
        return;
    }
    // To the end, with as much room again as it holds: a section that keeps growing moves a
    // number of times that grows with the logarithm of its size, and no other record moves.
    const size_t first = m_lines.size();
    const size_t size = first + 2 * size_t{s.count};
    Narrow(size);
    if (size > m_lines.capacity())
        m_lines.reserve(std::max(size, 2 * m_lines.capacity()));
    for (size_t i = s.first; i < end; ++i) {
        m_lines.push_back(m_lines[i]);
        m_lines[i] = SLine();
        m_lines[i].kind = EKind::Free;
    }
    SLine free;
    free.kind = EKind::Free;
    m_lines.resize(size, free);
    m_sections[section].first = static_cast<uint32_t>(first);
}

bool CIniText::HasSection(std::string_view section) const
{
    return FindSection(section) != npos;
}

std::vector<std::string> CIniText::GetSectionNames() const
{
    // A section is listed when it is the first of its name.
    std::vector<std::string> names;
    std::string storage;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const std::string_view name = NameOf(m_lines[m_sections[i].first], storage);
        if (FindCleanSection(name) == i)
            names.emplace_back(name);
    }
    return names;
}

bool CIniText::GetKeyNames(std::string_view section, std::vector<std::string>& names) const
{
    names.clear();
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    const SSection& s = m_sections[header];
    std::string storage;
    for (size_t i = 1; i < s.count; ++i) {
        // A key's first line only, so each key is listed once.
        const SLine& line = m_lines[s.first + i];
        if (line.kind == EKind::Key && IsFirstOfItsName(header, i))
            names.emplace_back(NameOf(line, storage));
    }
    return true;
}

bool CIniText::GetEntries(std::string_view section, std::vector<std::pair<std::string, std::string>>& entries) const
{
    entries.clear();
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    const SSection& s = m_sections[header];
    std::string storage;
    for (size_t i = 1; i < s.count; ++i) {
        const SLine& line = m_lines[s.first + i];
        if (line.kind == EKind::Key && IsFirstOfItsName(header, i))
            entries.emplace_back(NameOf(line, storage), ValueOf(line));
    }
    return true;
}

bool CIniText::GetValue(std::string_view section, std::string_view key, std::string& value) const
{
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    std::string storage;
    const size_t index = FindCleanKey(header, CleanedName(key, true, storage));
    if (index == npos)
        return false;
    value = ValueOf(m_lines[m_sections[header].first + index]);
    return true;
}

bool CIniText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    size_t header = npos;
    return SetInSection(section, header, key, value);
}

bool CIniText::SetValues(std::string_view section, const Edits& entries)
{
    // The section found or made by the first key serves the others.
    size_t header = npos;
    bool changed = false;
    for (const auto& [key, value] : entries)
        changed = SetInSection(section, header, key, value) || changed;
    return changed;
}

bool CIniText::SetInSection(std::string_view section, size_t& header, std::string_view key, std::string_view value)
{
    // Names and values are mostly clean already: copied only when cleaning changes them.
    std::string keyStorage;
    const std::string_view keyName = CleanedName(key, true, keyStorage);
    if (keyName.empty())
        return false;
    std::string valueStorage;
    std::string_view text = value;
    if (std::any_of(value.begin(), value.end(), [](char ch) { return IsOneOf(ch, kValueReplaced); })) {
        valueStorage = CleanValue(value);
        text = valueStorage;
    }
    if (header == npos)
        header = FindSection(section);
    if (header == npos) {
        std::string headerLine(1, '[');
        headerLine.append(CleanSectionName(section)).push_back(']');
        AppendSection(std::move(headerLine));
        header = m_sections.size() - 1;
    }
    const size_t index = FindCleanKey(header, keyName);
    if (index != npos) {
        const SSection s = m_sections[header];
        SLine& line = m_lines[s.first + index];
        const std::string_view old = TextOf(line);
        std::string updated(old.substr(0, old.find('=') + 1));
        updated += text;
        if (updated == old)
            return false;
        const EEnd end = line.end != EEnd::None ? EEnd::CrLf : EEnd::None;
        if (line.owned) {
            m_owned[line.text] = std::move(updated);
            line.length = Narrow(m_owned[line.text].size());
            line.end = end;
        }
        else {
            SLine changed = OwnedLine(std::move(updated), EKind::Key, end);
            changed.gap = line.gap;
            changed.gapLength = line.gapLength;
            changed.gapEnded = line.gapEnded;
            m_lines[s.first + index] = changed;
        }
        return true;
    }
    // After the section's last key (else its header): it keeps the lines that followed it, so
    // they follow the new key, and no key moves.
    size_t after = 0;
    for (size_t i = m_sections[header].count; i-- > 1;) {
        if (m_lines[m_sections[header].first + i].kind == EKind::Key) {
            after = i;
            break;
        }
    }
    // A clean name is trimmed and holds no "=" and no leading "[": the line reads back as this
    // key.
    std::string lineText;
    lineText.reserve(keyName.size() + 1 + text.size());
    lineText.append(keyName).append(1, '=').append(text);
    // Room for everything first: memory running out leaves the text as it was.
    CNameIndex& keys = const_cast<CNameIndex&>(KeysOf(header));
    keys.MakeRoomForOne();
    MakeRoomInSection(header);
    MakeRoomForOne(m_owned);
    SSection& s = m_sections[header];
    SLine line = OwnedLine(std::move(lineText), EKind::Key, EEnd::CrLf);
    SLine& previous = m_lines[s.first + after];
    if (previous.end == EEnd::None && previous.kind != EKind::Gone)
        previous.end = EEnd::CrLf;
    line.gap = previous.gap;
    line.gapLength = previous.gapLength;
    line.gapEnded = previous.gapEnded;
    previous.gapLength = 0;
    previous.gapEnded = false;
    // The deleted keys' records after it, if any, move up into the room made.
    const auto at = m_lines.begin() + static_cast<std::ptrdiff_t>(s.first + after + 1);
    std::move_backward(at, m_lines.begin() + static_cast<std::ptrdiff_t>(s.first + s.count),
                       m_lines.begin() + static_cast<std::ptrdiff_t>(s.first + s.count + 1));
    *at = line;
    ++s.count;
    // The name is new to the section: nothing held under its hash matches.
    keys.Insert(CNameIndex::FoldedHash(keyName), after + 1, [](size_t) { return false; });
    return true;
}

bool CIniText::DeleteKey(std::string_view section, std::string_view key)
{
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    const std::string name = CleanKeyName(key);
    SSection& s = m_sections[header];
    const size_t end = s.first + s.count;
    // The lines of the key are found first, so memory running out changes nothing.
    bool found = false;
    {
        std::string storage;
        std::vector<bool> matches(s.count, false);
        for (size_t i = s.first + 1; i < end; ++i) {
            matches[i - s.first] = m_lines[i].kind == EKind::Key && NamesEqual(NameOf(m_lines[i], storage), name);
            found = found || matches[i - s.first];
        }
        if (!found)
            return false;
        for (size_t i = s.first + 1; i < end; ++i) {
            if (matches[i - s.first])
                m_lines[i].kind = EKind::Gone;
        }
    }
    // Every line of the key goes; the lines that followed one stay where they were, as a
    // record without text.
    size_t kept = s.first + 1;
    for (size_t i = s.first + 1; i < end; ++i) {
        SLine line = m_lines[i];
        if (line.kind == EKind::Gone && line.length > 0) {
            if (line.owned)
                std::string().swap(m_owned[line.text]);
            line.owned = false;
            line.length = 0;
            line.end = EEnd::None;
            if (line.gapLength == 0 && !line.gapEnded)
                continue;
        }
        m_lines[kept++] = line;
    }
    // The records left over are free, for the section to grow into again.
    for (size_t i = kept; i < end; ++i) {
        m_lines[i] = SLine();
        m_lines[i].kind = EKind::Free;
    }
    if (end == m_lines.size())
        m_lines.resize(kept);
    s.count = static_cast<uint32_t>(kept - s.first);
    m_keyIndexes.erase(header);
    return true;
}

bool CIniText::DeleteSection(std::string_view section)
{
    const std::string name = CleanSectionName(section);
    // What stays is gathered and indexed first, so memory running out changes nothing.
    std::vector<bool> gone(m_sections.size(), false);
    std::string storage;
    size_t keptSections = 0;
    size_t keptLines = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        gone[i] = NamesEqual(NameOf(m_lines[m_sections[i].first], storage), name);
        if (!gone[i]) {
            ++keptSections;
            keptLines += m_sections[i].count;
        }
    }
    if (keptSections == m_sections.size())
        return false;
    std::vector<SLine> lines;
    std::vector<SSection> sections;
    lines.reserve(keptLines);
    sections.reserve(keptSections);
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const SSection s = m_sections[i];
        if (gone[i])
            continue;
        sections.push_back(SSection{static_cast<uint32_t>(lines.size()), s.count});
        lines.insert(lines.end(), m_lines.begin() + s.first, m_lines.begin() + s.first + s.count);
    }
    CNameIndex index;
    for (size_t i = 0; i < sections.size(); ++i)
        IndexSection(index, lines, sections, i);
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (!gone[i])
            continue;
        for (size_t j = m_sections[i].first; j < size_t{m_sections[i].first} + m_sections[i].count; ++j) {
            if (m_lines[j].owned)
                std::string().swap(m_owned[m_lines[j].text]);
        }
    }
    m_lines.swap(lines);
    m_sections.swap(sections);
    m_sectionIndex = std::move(index);
    m_keyIndexes.clear();
    m_pathNodes.clear();
    m_pathIndex.Clear();
    m_pathsIndexed = false;
    return true;
}

namespace
{
// A node's key: its parent and its part.
uint64_t PathHash(uint32_t parent, std::string_view part)
{
    return CNameIndex::FoldedHash(part) + 0x9e3779b97f4a7c15ull * (uint64_t{parent} + 1);
}

// The tree's root: the parent of the parts that open a name.
constexpr uint32_t kPathRoot = UINT32_MAX;
} // namespace

bool CIniText::IsPathNode(size_t node, uint32_t parent, std::string_view part, std::string& storage) const
{
    const SPathNode& n = m_pathNodes[node];
    return n.parent == parent
           && NamesEqual(NameOf(m_lines[m_sections[n.section].first], storage).substr(n.begin, n.end - n.begin), part);
}

void CIniText::IndexPathsOf(size_t section) const
{
    std::string storage;
    const std::string_view name = NameOf(m_lines[m_sections[section].first], storage);
    std::string heldStorage;
    uint32_t parent = kPathRoot;
    size_t begin = 0;
    for (size_t end = name.find('\\'); end != npos; begin = end, end = name.find('\\', end + 1)) {
        const std::string_view part = name.substr(begin, end - begin);
        const size_t node = m_pathNodes.size();
        const size_t found = m_pathIndex.Insert(PathHash(parent, part), node,
                                                [&](size_t held) { return IsPathNode(held, parent, part, heldStorage); });
        if (found == node)
            m_pathNodes.push_back(SPathNode{parent, Narrow(section), Narrow(begin), Narrow(end)});
        parent = Narrow(found);
    }
}

bool CIniText::HasSectionPath(std::string_view path) const
{
    std::string storage;
    const std::string_view name = CleanedName(path, false, storage);
    if (FindCleanSection(name) != npos)
        return true;
    if (!m_pathsIndexed) {
        for (size_t i = 0; i < m_sections.size(); ++i)
            IndexPathsOf(i);
        m_pathsIndexed = true;
    }
    // Every part of the path, up to its end, is a node below the one before.
    std::string heldStorage;
    uint32_t parent = kPathRoot;
    for (size_t begin = 0, end = name.find('\\');; begin = end, end = name.find('\\', end + 1)) {
        const std::string_view part = name.substr(begin, (end == npos ? name.size() : end) - begin);
        const size_t found = m_pathIndex.Find(PathHash(parent, part),
                                              [&](size_t held) { return IsPathNode(held, parent, part, heldStorage); });
        if (found == CNameIndex::npos)
            return false;
        if (end == npos)
            return true;
        parent = static_cast<uint32_t>(found);
    }
}
