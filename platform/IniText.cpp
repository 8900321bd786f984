#include "platform/IniText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace
{
constexpr std::string_view kBlanks = " \t";
constexpr size_t npos = std::string::npos;

char FoldAscii(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

std::string Folded(std::string_view name)
{
    std::string folded(name);
    for (char& ch : folded)
        ch = FoldAscii(ch);
    return folded;
}

std::string_view TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == npos)
        return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string Replaced(std::string_view text, std::string_view chars)
{
    std::string result(text);
    for (char& ch : result) {
        if (chars.find(ch) != npos)
            ch = ' ';
    }
    return result;
}

bool EndsLine(const std::string& end)
{
    return !end.empty() && end.back() == '\n';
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

CIniText::SLine CIniText::MakeLine(std::string text, std::string end)
{
    SLine line;
    line.text = std::move(text);
    line.end = std::move(end);
    const std::string_view view(line.text);
    // A name that holds what the writer would replace (a CR that came without its LF) keeps
    // its cleaned spelling, so lookups, listings and writes agree on it.
    auto takeName = [&line, view](std::string_view name, std::string clean) {
        line.nameBegin = static_cast<size_t>(name.data() - view.data());
        line.nameLength = name.size();
        line.cleaned = clean != name;
        if (line.cleaned)
            line.cleanName = std::move(clean);
    };
    const size_t first = view.find_first_not_of(kBlanks);
    if (first != npos && view[first] == '[') {
        const size_t close = view.find(']', first + 1);
        if (close != npos) {
            const std::string_view inner = view.substr(first + 1, close - first - 1);
            const std::string_view name = TrimBlanks(inner);
            line.kind = EKind::Section;
            takeName(name.empty() ? inner.substr(0, 0) : name, CleanSectionName(name));
        }
        return line;
    }
    const size_t equals = view.find('=');
    if (equals == npos)
        return line;
    const std::string_view key = TrimBlanks(view.substr(0, equals));
    std::string clean = CleanKeyName(key);
    if (clean.empty())
        return line;
    line.kind = EKind::Key;
    takeName(key, std::move(clean));
    line.valueBegin = equals + 1;
    return line;
}

std::string_view CIniText::SLine::Value() const
{
    std::string_view value = TrimBlanks(std::string_view(text).substr(valueBegin));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void CIniText::Clear()
{
    m_sections.assign(1, SSection{});
    m_sectionIndex.clear();
}

void CIniText::SSection::IndexKeys()
{
    keys.clear();
    for (size_t i = hasHeader ? 1 : 0; i < lines.size(); ++i) {
        if (lines[i].kind == EKind::Key)
            keys.emplace(Folded(lines[i].Name()), i);
    }
}

void CIniText::IndexSections()
{
    m_sectionIndex.clear();
    for (size_t i = 1; i < m_sections.size(); ++i)
        m_sectionIndex.emplace(Folded(m_sections[i].lines.front().Name()), i);
}

void CIniText::Parse(std::string_view bytes)
{
    Clear();
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        std::string_view text = lf == npos ? bytes : bytes.substr(0, lf);
        std::string_view end;
        if (lf != npos) {
            end = "\n";
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                end = "\r\n";
            }
        }
        SLine line = MakeLine(std::string(text), std::string(end));
        if (line.kind == EKind::Section) {
            m_sections.emplace_back().hasHeader = true;
        }
        m_sections.back().lines.push_back(std::move(line));
        bytes.remove_prefix(lf == npos ? bytes.size() : lf + 1);
    }
    // Keys before the first header belong to no section.
    for (size_t i = 1; i < m_sections.size(); ++i)
        m_sections[i].IndexKeys();
    IndexSections();
}

std::string CIniText::ToBytes() const
{
    size_t size = 0;
    for (const SSection& block : m_sections) {
        for (const SLine& line : block.lines)
            size += line.text.size() + line.end.size();
    }
    std::string bytes;
    bytes.reserve(size);
    for (const SSection& block : m_sections) {
        for (const SLine& line : block.lines) {
            bytes += line.text;
            bytes += line.end;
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

CIniText::ELoad CIniText::ReadFile(const std::string& path)
{
    Clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        // An unreadable file still gets its stamp, so a later change of its mode is noticed.
        m_stamp = StampOf(path);
        return missing ? ELoad::Missing : ELoad::Failed;
    }
    struct stat st;
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        m_stamp = StampOf(st);
        bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        m_stamp = StampOf(path);
        errno = savedErrno;
        return ELoad::Failed;
    }
    Parse(bytes);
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
    return std::string(TrimBlanks(Replaced(section, "\r\n]")));
}

std::string CIniText::CleanKeyName(std::string_view key)
{
    std::string name(TrimBlanks(Replaced(key, "\r\n=")));
    // A key line must not read as a section header.
    while (!name.empty() && name.front() == '[')
        name = std::string(TrimBlanks(std::string_view(name).substr(1)));
    return name;
}

std::string CIniText::CleanValue(std::string_view value)
{
    return Replaced(value, "\r\n");
}

size_t CIniText::FindSection(std::string_view section) const
{
    const auto found = m_sectionIndex.find(Folded(CleanSectionName(section)));
    return found == m_sectionIndex.end() ? npos : found->second;
}

size_t CIniText::FindKey(const SSection& block, std::string_view key)
{
    const auto found = block.keys.find(Folded(CleanKeyName(key)));
    return found == block.keys.end() ? npos : found->second;
}

void CIniText::InsertLine(size_t block, size_t index, std::string text)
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
    if (previous && !EndsLine(previous->end))
        previous->end = "\r\n";
    std::vector<SLine>& lines = m_sections[block].lines;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), MakeLine(std::move(text), "\r\n"));
}

void CIniText::AppendSection(std::string header)
{
    m_sections.emplace_back().hasHeader = true;
    InsertLine(m_sections.size() - 1, 0, std::move(header));
    m_sectionIndex.emplace(Folded(m_sections.back().lines.front().Name()), m_sections.size() - 1);
}

bool CIniText::HasSection(std::string_view section) const
{
    return FindSection(section) != npos;
}

std::vector<std::string> CIniText::GetSectionNames() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (size_t i = 1; i < m_sections.size(); ++i) {
        const SLine& header = m_sections[i].lines.front();
        if (seen.insert(Folded(header.Name())).second)
            names.emplace_back(header.Name());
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
        // A key's first line is the one its index names, so each key is listed once.
        const SLine& line = block.lines[i];
        if (line.kind == EKind::Key && FindKey(block, line.Name()) == i)
            names.emplace_back(line.Name());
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
    for (size_t i = 1; i < block.lines.size(); ++i) {
        const SLine& line = block.lines[i];
        if (line.kind == EKind::Key && FindKey(block, line.Name()) == i)
            entries.emplace_back(line.Name(), line.Value());
    }
    return true;
}

bool CIniText::GetValue(std::string_view section, std::string_view key, std::string& value) const
{
    const size_t header = FindSection(section);
    const size_t index = header == npos ? npos : FindKey(m_sections[header], key);
    if (index == npos)
        return false;
    value = m_sections[header].lines[index].Value();
    return true;
}

bool CIniText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string keyName = CleanKeyName(key);
    if (keyName.empty())
        return false;
    const std::string text = CleanValue(value);
    size_t header = FindSection(section);
    if (header == npos) {
        std::string headerLine(1, '[');
        headerLine.append(CleanSectionName(section)).push_back(']');
        AppendSection(std::move(headerLine));
        header = m_sections.size() - 1;
    }
    SSection& block = m_sections[header];
    const size_t index = FindKey(block, keyName);
    if (index != npos) {
        SLine& line = block.lines[index];
        std::string updated = line.text.substr(0, line.valueBegin) + text;
        if (updated == line.text)
            return false;
        line = MakeLine(std::move(updated), EndsLine(line.end) ? "\r\n" : "");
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
    InsertLine(header, after, keyName + "=" + text);
    block.keys.emplace(Folded(keyName), after);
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
    std::erase_if(block.lines, [&name](const SLine& line) {
        return line.kind == EKind::Key && NamesEqual(line.Name(), name);
    });
    if (block.lines.size() == before)
        return false;
    block.IndexKeys();
    return true;
}

bool CIniText::DeleteSection(std::string_view section)
{
    const std::string name = CleanSectionName(section);
    const auto before = m_sections.size();
    for (size_t i = m_sections.size(); i-- > 1;) {
        if (NamesEqual(m_sections[i].lines.front().Name(), name))
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (m_sections.size() == before)
        return false;
    IndexSections();
    return true;
}
