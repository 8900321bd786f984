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

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
    };

    CIniText() { Clear(); }
    explicit CIniText(std::string_view bytes) { Parse(bytes); }

    // Replaces the text by these bytes; the file stamp is left alone.
    void Parse(std::string_view bytes);
    std::string ToBytes() const;

    // Reads the file and remembers its stamp, so IsStale can tell a change on disk.
    ELoad ReadFile(const std::string& path);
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
    bool DeleteKey(std::string_view section, std::string_view key);   // every line of the key in the section
    bool DeleteSection(std::string_view section);                      // every section of that name

    // The names as SetValue writes them, as lookups match them and as the parser reads them.
    static std::string CleanSectionName(std::string_view section);
    static std::string CleanKeyName(std::string_view key);
    static std::string CleanValue(std::string_view value);

    // Case-insensitive (ASCII) comparison as used for every name.
    static bool NamesEqual(std::string_view a, std::string_view b);

private:
    enum class EKind : uint8_t { Other, Section, Key };

    struct SLine
    {
        std::string text;   // without its line end
        std::string end;    // "\r\n", "\n", or "" on a last line without one
        EKind kind = EKind::Other;
        size_t nameBegin = 0, nameLength = 0;   // the trimmed section or key name in text
        size_t valueBegin = 0;                  // Key: first byte after "="
        bool cleaned = false;                   // the name in text needed cleaning: see cleanName
        std::string cleanName;

        std::string_view Name() const
        {
            return cleaned ? std::string_view(cleanName) : std::string_view(text).substr(nameBegin, nameLength);
        }
        std::string_view Value() const;
    };

    struct SStamp
    {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const SStamp&) const = default;
    };

    // The lines from one section header up to the next; the first block holds the lines before
    // any header and has none. Each block indexes its keys, the text its section names (folded,
    // the first occurrence wins), so a lookup costs no walk over the text.
    struct SSection
    {
        std::vector<SLine> lines;
        bool hasHeader = false;
        std::unordered_map<std::string, size_t> keys;   // folded key name -> first line index
        void IndexKeys();
    };

    static SLine MakeLine(std::string text, std::string end);
    static SStamp StampOf(const std::string& path);
    static SStamp StampOf(const struct stat& st);

    void Clear();
    void IndexSections();
    // Index of the first section block with that name, or npos.
    size_t FindSection(std::string_view section) const;
    // The key's first line index in the block, or npos.
    static size_t FindKey(const SSection& block, std::string_view key);
    // Inserts a CR LF line into the block before index.
    void InsertLine(size_t block, size_t index, std::string text);
    void AppendSection(std::string header);

    std::vector<SSection> m_sections;   // never empty: the first is the header-less block
    std::unordered_map<std::string, size_t> m_sectionIndex;
    SStamp m_stamp;
};
