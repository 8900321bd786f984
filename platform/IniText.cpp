#include "platform/IniText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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

// The name as CleanKeyName (key) or CleanSectionName gives it; copied into storage only when
// cleaning changes more than the surrounding blanks.
std::string_view CleanedName(std::string_view name, bool key, std::string& storage)
{
    const std::string_view trimmed = TrimBlanks(name);
    const std::string_view replaced = key ? kKeyReplaced : kSectionReplaced;
    bool clean = !(key && !trimmed.empty() && trimmed.front() == '[');
    for (size_t i = 0; clean && i < trimmed.size(); ++i)
        clean = !IsOneOf(trimmed[i], replaced);
    if (clean)
        return trimmed;
    storage = key ? CIniText::CleanKeyName(name) : CIniText::CleanSectionName(name);
    return storage;
}

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Creates a file that nobody else can have opened: O_EXCL on a fresh name next to the target.
// The mode 0666 lets the umask decide for new files, as for any program creating a file.
int CreateSibling(const std::string& folder, const std::string& base, std::string& name)
{
    static std::atomic<uint64_t> counter{0};
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
                        ^ (static_cast<uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
        std::string suffix;
        for (int i = 0; i < 8; ++i, seed /= 36)
            suffix += kDigits[seed % 36];
        name = folder + "/." + base + "." + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

CIniText::SLine CIniText::MakeLine(std::string_view text)
{
    SLine line;
    // A name that holds what the writer would replace (a CR that came without its LF) keeps
    // its cleaned spelling, so lookups, listings and writes agree on it.
    auto takeName = [&line, text](std::string_view name, std::string_view clean) {
        line.nameBegin = static_cast<size_t>(name.data() - text.data());
        line.nameLength = name.size();
        line.cleaned = clean != name;
        if (line.cleaned)
            line.cleanName = std::string(clean);
    };
    std::string storage;
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    if (first < text.size() && text[first] == '[') {
        const size_t close = text.find(']', first + 1);
        if (close != npos) {
            const std::string_view inner = text.substr(first + 1, close - first - 1);
            const std::string_view name = TrimBlanks(inner);
            line.kind = EKind::Section;
            takeName(name.empty() ? inner.substr(0, 0) : name, CleanedName(name, false, storage));
        }
        return line;
    }
    const size_t equals = text.find('=');
    if (equals == npos)
        return line;
    const std::string_view key = TrimBlanks(text.substr(0, equals));
    const std::string_view clean = CleanedName(key, true, storage);
    if (clean.empty())
        return line;
    line.kind = EKind::Key;
    takeName(key, clean);
    line.valueBegin = equals + 1;
    return line;
}

CIniText::SLine CIniText::MakeOwnedLine(std::string text, EEnd end)
{
    SLine line = MakeLine(text);
    line.owned = true;
    line.own = std::move(text);
    line.length = line.own.size();
    line.end = end;
    return line;
}

std::string_view CIniText::ValueOf(const SLine& line) const
{
    std::string_view value = TrimBlanks(TextOf(line).substr(line.valueBegin));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void CIniText::Clear()
{
    m_bytes.clear();
    m_sections.assign(1, SSection{});
    m_sectionIndex.Clear();
}

void CIniText::IndexKeys(SSection& block) const
{
    block.keys.Clear();
    for (size_t i = block.hasHeader ? 1 : 0; i < block.lines.size(); ++i) {
        block.lines[i].shadowed = false;
        if (block.lines[i].kind == EKind::Key)
            block.keys.Add(CNameIndex::FoldedHash(NameOf(block.lines[i])), i);
    }
    block.keys.Sort();
    block.keys.ForEachRepeat([&](size_t a, size_t b) { return NamesEqual(NameOf(block.lines[a]), NameOf(block.lines[b])); },
                             [&](size_t later) { block.lines[later].shadowed = true; });
}

void CIniText::IndexSections()
{
    m_sectionIndex.Clear();
    m_sectionIndex.Reserve(m_sections.size() - 1);
    for (size_t i = 1; i < m_sections.size(); ++i)
        m_sectionIndex.Add(CNameIndex::FoldedHash(NameOf(m_sections[i].lines.front())), i);
    m_sectionIndex.Sort();
}

void CIniText::Parse(std::string_view bytes)
{
    // The bytes may be the text's own.
    Adopt(std::string(bytes));
}

void CIniText::Adopt(std::string bytes)
{
    Clear();
    m_bytes = std::move(bytes);
    const std::string_view all(m_bytes);
    for (size_t begin = 0; begin < all.size();) {
        const size_t lf = all.find('\n', begin);
        size_t end = lf == npos ? all.size() : lf;
        EEnd ending = EEnd::None;
        if (lf != npos) {
            ending = EEnd::Lf;
            if (end > begin && all[end - 1] == '\r') {
                --end;
                ending = EEnd::CrLf;
            }
        }
        SLine line = MakeLine(all.substr(begin, end - begin));
        line.begin = begin;
        line.length = end - begin;
        line.end = ending;
        if (line.kind == EKind::Section)
            m_sections.emplace_back().hasHeader = true;
        m_sections.back().lines.push_back(std::move(line));
        begin = lf == npos ? all.size() : lf + 1;
    }
    // Keys before the first header belong to no section.
    for (size_t i = 1; i < m_sections.size(); ++i)
        IndexKeys(m_sections[i]);
    IndexSections();
}

std::string CIniText::ToBytes() const
{
    auto endOf = [](EEnd end) {
        return end == EEnd::CrLf ? std::string_view("\r\n") : end == EEnd::Lf ? std::string_view("\n") : std::string_view();
    };
    size_t size = 0;
    for (const SSection& block : m_sections) {
        for (const SLine& line : block.lines)
            size += line.length + endOf(line.end).size();
    }
    std::string bytes;
    bytes.reserve(size);
    for (const SSection& block : m_sections) {
        for (const SLine& line : block.lines) {
            bytes += TextOf(line);
            bytes += endOf(line.end);
        }
    }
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

bool CIniText::WriteFile(const std::string& path)
{
    // Write through a symbolic link to the file it names instead of replacing the link.
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == npos ? "." : (slash == 0 ? "" : target.substr(0, slash));
    const std::string base = slash == npos ? target : target.substr(slash + 1);
    const bool existed = ::stat(target.c_str(), &st) == 0;

    std::string temporary;
    const int fd = CreateSibling(folder.empty() ? "/" : folder, base, temporary);
    if (fd < 0)
        return false;
    // The bytes reach the disk before the rename only where old contents are at stake: a crash
    // after renaming over an existing file must not leave it empty. A new file has nothing to
    // lose, and its sync would cost more than all of its writing.
    bool ok = (!existed || ::fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, ToBytes())
              && (!existed || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int savedErrno = errno;
        ::unlink(temporary.c_str());
        errno = savedErrno;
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
    return std::string(TrimBlanks(Replaced(section, kSectionReplaced)));
}

std::string CIniText::CleanKeyName(std::string_view key)
{
    std::string name(TrimBlanks(Replaced(key, kKeyReplaced)));
    // A key line must not read as a section header.
    while (!name.empty() && name.front() == '[')
        name = std::string(TrimBlanks(std::string_view(name).substr(1)));
    return name;
}

bool CIniText::IsEmptyKeyName(std::string_view key)
{
    std::string storage;
    return CleanedName(key, true, storage).empty();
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
    return m_sectionIndex.Find(CNameIndex::FoldedHash(name),
                               [&](size_t i) { return NamesEqual(NameOf(m_sections[i].lines.front()), name); });
}

size_t CIniText::FindKey(const SSection& block, std::string_view key) const
{
    std::string storage;
    return FindCleanKey(block, CleanedName(key, true, storage));
}

size_t CIniText::FindCleanKey(const SSection& block, std::string_view name) const
{
    return block.keys.Find(CNameIndex::FoldedHash(name), [&](size_t i) { return NamesEqual(NameOf(block.lines[i]), name); });
}

void CIniText::InsertLine(size_t block, size_t index, std::string text)
{
    InsertLine(block, index, MakeOwnedLine(std::move(text), EEnd::CrLf));
}

void CIniText::InsertLine(size_t block, size_t index, SLine line)
{
    // A last line without its line end gets one, or the new line would join it.
    SLine* previous = nullptr;
    if (index > 0) {
        previous = &m_sections[block].lines[index - 1];
    }
    else {
        for (size_t b = block; b-- > 0 && !previous;) {
            if (!m_sections[b].lines.empty())
                previous = &m_sections[b].lines.back();
        }
    }
    if (previous && previous->end == EEnd::None)
        previous->end = EEnd::CrLf;
    std::vector<SLine>& lines = m_sections[block].lines;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void CIniText::AppendSection(std::string header)
{
    m_sections.emplace_back().hasHeader = true;
    InsertLine(m_sections.size() - 1, 0, std::move(header));
    m_sectionIndex.Insert(CNameIndex::FoldedHash(NameOf(m_sections.back().lines.front())), m_sections.size() - 1);
}

bool CIniText::HasSection(std::string_view section) const
{
    return FindSection(section) != npos;
}

std::vector<std::string> CIniText::GetSectionNames() const
{
    // A block is listed when it is the first of its name.
    std::vector<std::string> names;
    for (size_t i = 1; i < m_sections.size(); ++i) {
        const std::string_view name = NameOf(m_sections[i].lines.front());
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
    const SSection& block = m_sections[header];
    for (size_t i = 1; i < block.lines.size(); ++i) {
        // A key's first line only, so each key is listed once.
        const SLine& line = block.lines[i];
        if (line.kind == EKind::Key && !line.shadowed)
            names.emplace_back(NameOf(line));
    }
    return true;
}

bool CIniText::GetEntries(std::string_view section, std::vector<std::pair<std::string, std::string>>& entries) const
{
    entries.clear();
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    const SSection& block = m_sections[header];
    entries.reserve(block.keys.GetCount());
    for (size_t i = 1; i < block.lines.size(); ++i) {
        const SLine& line = block.lines[i];
        if (line.kind == EKind::Key && !line.shadowed)
            entries.emplace_back(NameOf(line), ValueOf(line));
    }
    return true;
}

bool CIniText::GetValue(std::string_view section, std::string_view key, std::string& value) const
{
    const size_t header = FindSection(section);
    const size_t index = header == npos ? npos : FindKey(m_sections[header], key);
    if (index == npos)
        return false;
    value = ValueOf(m_sections[header].lines[index]);
    return true;
}

bool CIniText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    size_t header = npos;
    return SetInSection(section, header, key, value);
}

bool CIniText::SetValues(std::string_view section, const std::vector<std::pair<std::string_view, std::string_view>>& entries)
{
    // The section found or made by the first key serves the others: adding keys moves no block.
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
    SSection& block = m_sections[header];
    const size_t index = FindCleanKey(block, keyName);
    if (index != npos) {
        SLine& line = block.lines[index];
        const std::string_view old = TextOf(line);
        std::string updated(old.substr(0, line.valueBegin));
        updated += text;
        if (updated == old)
            return false;
        line = MakeOwnedLine(std::move(updated), line.end != EEnd::None ? EEnd::CrLf : EEnd::None);
        return true;
    }
    // After the section's last key: only lines that are no keys follow, so no key moves.
    size_t after = 1;
    for (size_t i = block.lines.size(); i-- > 1;) {
        if (block.lines[i].kind == EKind::Key) {
            after = i + 1;
            break;
        }
    }
    // A clean name is trimmed and holds no "=" and no leading "[": the line reads back as this
    // key without being parsed.
    SLine line;
    line.own.reserve(keyName.size() + 1 + text.size());
    line.own.append(keyName).append(1, '=').append(text);
    line.owned = true;
    line.length = line.own.size();
    line.end = EEnd::CrLf;
    line.kind = EKind::Key;
    line.nameLength = keyName.size();
    line.valueBegin = keyName.size() + 1;
    InsertLine(header, after, std::move(line));
    block.keys.Insert(CNameIndex::FoldedHash(keyName), after);
    return true;
}

bool CIniText::DeleteKey(std::string_view section, std::string_view key)
{
    const size_t header = FindSection(section);
    if (header == npos)
        return false;
    SSection& block = m_sections[header];
    const std::string name = CleanKeyName(key);
    const auto before = block.lines.size();
    std::erase_if(block.lines, [this, &name](const SLine& line) {
        return line.kind == EKind::Key && NamesEqual(NameOf(line), name);
    });
    if (block.lines.size() == before)
        return false;
    IndexKeys(block);
    return true;
}

bool CIniText::DeleteSection(std::string_view section)
{
    const std::string name = CleanSectionName(section);
    const auto before = m_sections.size();
    for (size_t i = m_sections.size(); i-- > 1;) {
        if (NamesEqual(NameOf(m_sections[i].lines.front()), name))
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (m_sections.size() == before)
        return false;
    IndexSections();
    return true;
}
