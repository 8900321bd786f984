// CIniText: the bytes of one profile (INI) file as lines, with the lookups and edits of the
// profile-file functions and the file's reading and atomic writing. The profile store and the
// registry store both keep their files through it.
//
// Format: a line "[name]" opens a section; inside a section a line "key=value" is a key.
// Section and key names are matched without regard to ASCII case and with surrounding blanks
// (space, tab) trimmed; the first matching section, and in it the first matching key, wins, so
// later duplicates are shadowed. One naming rule holds for names read from the file, names
// looked up and names written (CleanSectionName, CleanKeyName): what a listing shows is found
// by that name and writes back to the same line; a key line whose name cleans to empty is no
// key. Values read back with surrounding blanks trimmed, then without a pair of equal quotes
// (' or ") that encloses the whole value; a lone or unmatched quote stays. Values are written
// as given. Lines end with LF or CR LF when read; every line this class writes ends with CR LF.
// Lines it does not change keep their bytes, so a file survives a round trip as it was.
#pragma once

#include "platform/NameIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct stat;

class CIniText
{
public:
    enum class ELoad
    {
        Loaded,     // the file was read
        Missing,    // no file: the text is empty
        Failed,     // the file exists but could not be read: the text is empty
        TooLarge,   // the file is larger than the limit and was not read: the text is empty
        NoMemory,   // memory ran out while reading it: the text is empty
    };

    CIniText() { Clear(); }
    explicit CIniText(std::string_view bytes) { Parse(bytes); }

    // Replaces the text by these bytes; the file stamp is left alone. Adopt keeps the bytes
    // given instead of a copy.
    void Parse(std::string_view bytes);
    void Adopt(std::string bytes);
    std::string ToBytes() const;

    // Reads the file and remembers its stamp, so IsStale can tell a change on disk. Anything
    // but a regular file fails without being read (a FIFO without waiting for it). A file of
    // more than maxBytes is refused by its size before a byte is read (also one that grows past
    // it while it is read); an allocation that fails on the way is a failed read, not an
    // exception.
    ELoad ReadFile(const std::string& path, uint64_t maxBytes);
    // true when the file's identity, size or times differ from those seen at the last read or
    // write (also when it appeared or disappeared since).
    bool IsStale(const std::string& path) const;
    // Writes the text to a temporary file in the file's folder and renames it over the file, so
    // readers see the old bytes or the new ones, never a mix; bytes replacing an existing file
    // reach the disk before the rename, those of a new file are not synced. An existing file
    // keeps its mode; a symbolic link keeps pointing at the file it names. On failure errno
    // tells why and the file is untouched.
    bool WriteFile(const std::string& path);

    // Lookups. GetKeyNames gives the distinct key names of the section in file order, spelled
    // as in the file, and false when there is no such section.
    bool HasSection(std::string_view section) const;
    std::vector<std::string> GetSectionNames() const;   // distinct, file order
    bool GetKeyNames(std::string_view section, std::vector<std::string>& names) const;
    bool GetValue(std::string_view section, std::string_view key, std::string& value) const;
    // The distinct keys of the section in file order with the values GetValue gives for them;
    // false when there is no such section.
    bool GetEntries(std::string_view section, std::vector<std::pair<std::string, std::string>>& entries) const;

    // Edits; each returns whether the bytes changed. SetValue updates the key's line in place
    // (keeping the file's spelling of the key), else adds the key after the section's last key,
    // else adds the section at the end. CR and LF in the section name, the key and the value,
    // "]" in the section name, and "=" and a leading "[" in the key become blanks, so no name or
    // value can break the file or read back as another. A key that is empty after that is
    // refused (false, nothing changes).
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // SetValue of every key in turn into one section, looked up once.
    bool SetValues(std::string_view section, const std::vector<std::pair<std::string_view, std::string_view>>& entries);
    bool DeleteKey(std::string_view section, std::string_view key);   // every line of the key in the section
    bool DeleteSection(std::string_view section);                      // every section of that name

    // The names as SetValue writes them, as lookups match them and as the parser reads them.
    static std::string CleanSectionName(std::string_view section);
    static std::string CleanKeyName(std::string_view key);
    static std::string CleanValue(std::string_view value);
    // CleanKeyName(key).empty(), mostly without a copy.
    static bool IsEmptyKeyName(std::string_view key);

    // Case-insensitive (ASCII) comparison as used for every name.
    static bool NamesEqual(std::string_view a, std::string_view b);

private:
    enum class EKind : uint8_t { Other, Section, Key };
    enum class EEnd : uint8_t { None, Lf, CrLf };

    // One line. A line as read lies in the parsed bytes (m_bytes, length bytes from begin); a
    // line made or changed since holds its own text.
    struct SLine
    {
        size_t begin = 0, length = 0;
        size_t nameBegin = 0, nameLength = 0;   // the trimmed section or key name in the text
        size_t valueBegin = 0;                  // Key: first byte after "="
        EKind kind = EKind::Other;
        EEnd end = EEnd::None;                  // a last line may have none
        bool owned = false;                     // the text is in own
        bool cleaned = false;                   // the name in the text needed cleaning: see cleanName
        bool shadowed = false;                  // Key: an earlier key of its block has its name
        std::string own;
        std::string cleanName;
    };

    struct SStamp
    {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const SStamp&) const = default;
    };

    // The lines from one section header up to the next; the first block holds the lines before
    // any header and has none. Each block indexes its keys, the text its section names, so a
    // lookup costs no walk over the text.
    struct SSection
    {
        std::vector<SLine> lines;
        bool hasHeader = false;
        CNameIndex keys;   // folded key name -> line index
    };

    // A line of that text (without its end): kind and name.
    static SLine MakeLine(std::string_view text);
    // A line of its own text, for an edit.
    static SLine MakeOwnedLine(std::string text, EEnd end);
    static SStamp StampOf(const std::string& path);
    // ReadFile, with memory running out as std::bad_alloc.
    ELoad ReadFileOnce(const std::string& path, uint64_t maxBytes);
    static SStamp StampOf(const struct stat& st);

    std::string_view TextOf(const SLine& line) const
    {
        return line.owned ? std::string_view(line.own) : std::string_view(m_bytes).substr(line.begin, line.length);
    }
    std::string_view NameOf(const SLine& line) const
    {
        return line.cleaned ? std::string_view(line.cleanName) : TextOf(line).substr(line.nameBegin, line.nameLength);
    }
    std::string_view ValueOf(const SLine& line) const;

    void Clear();
    void IndexKeys(SSection& block) const;
    void IndexSections();
    // Index of the first section block with that name (cleaned already for the Clean ones),
    // or npos.
    size_t FindSection(std::string_view section) const;
    size_t FindCleanSection(std::string_view name) const;
    // The key's first line index in the block, or npos.
    size_t FindKey(const SSection& block, std::string_view key) const;
    size_t FindCleanKey(const SSection& block, std::string_view name) const;
    // SetValue into the block at header; npos there: the section is looked up (and made when
    // missing) and header set to it.
    bool SetInSection(std::string_view section, size_t& header, std::string_view key, std::string_view value);
    // Inserts a CR LF line into the block before index.
    void InsertLine(size_t block, size_t index, std::string text);
    void InsertLine(size_t block, size_t index, SLine line);
    void AppendSection(std::string header);

    std::string m_bytes;                // what was parsed: the text of every line not owned
    std::vector<SSection> m_sections;   // never empty: the first is the header-less block
    CNameIndex m_sectionIndex;          // folded section name -> block index
    SStamp m_stamp;
};
