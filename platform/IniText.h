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
//
// Memory: the bytes as read plus a small record per section header and key line; a
// section's key index is made when the section is first looked up. A new key or section costs
// the same however many the text holds: a section grows into free records after it, or moves
// to the end of the records with room to grow, so no other section's records move. So even the lookups change
// the object: one object is not for use by several threads at once.
#pragma once

#include "platform/NameIndex.h"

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
    // Replaces the file with the text as a whole or not at all (CAtomicFile), so readers see
    // the old bytes or the new ones, never a mix, and a failure leaves the old file and no
    // other. An existing file keeps its mode; a symbolic link keeps pointing at the file it
    // names. On failure errno tells why, and failurePath (where given) what the failure names:
    // the folder when the folder refused the new file, else path.
    bool WriteFile(const std::string& path, std::string* failurePath = nullptr);

    // Lookups. GetKeyNames gives the distinct key names of the section in file order, spelled
    // as in the file, and false when there is no such section.
    bool HasSection(std::string_view section) const;
    // Section names as paths of parts joined by "\": true when a section is named path, or
    // path followed by "\" and more (a key of the registry that exists itself or by a subkey).
    // The paths are indexed when first asked for, so an answer costs the path's length.
    bool HasSectionPath(std::string_view path) const;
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
    using Edits = std::vector<std::pair<std::string_view, std::string_view>>;
    bool SetValues(std::string_view section, const Edits& entries);
    // The (key, value) pairs of texts (anything with Str()) whose key is not empty after
    // cleaning, as the edits of SetValues; refused: some key was.
    template <typename Entries>
    static Edits EditsOf(const Entries& entries, bool& refused)
    {
        Edits edits;
        edits.reserve(entries.size());
        refused = false;
        for (const auto& [key, value] : entries) {
            if (IsEmptyKeyName(key.Str()))
                refused = true;
            else
                edits.emplace_back(key.Str(), value.Str());
        }
        return edits;
    }
    bool DeleteKey(std::string_view section, std::string_view key);   // every line of the key in the section
    bool DeleteSection(std::string_view section);                      // every section of that name

    // The names as SetValue writes them, as lookups match them and as the parser reads them.
    static std::string CleanSectionName(std::string_view section);
    static std::string CleanKeyName(std::string_view key);
    static std::string CleanValue(std::string_view value);
    // CleanKeyName(key).empty(), without a copy.
    static bool IsEmptyKeyName(std::string_view key);

    // Case-insensitive (ASCII) comparison as used for every name.
    static bool NamesEqual(std::string_view a, std::string_view b);

private:
    enum class EKind : uint8_t { Section, Key, Gone, Free };
    enum class EEnd : uint8_t { None, Lf, CrLf };

    // One section header or key line, with the lines that are neither (comments, blanks, lines
    // before the first header) after it up to the next such line as a span of the parsed bytes:
    // a file of nothing but those costs no record. A line as read lies in the parsed bytes; a
    // line made or changed since has its text in m_owned. A deleted key whose following lines
    // stay is Gone: no text, only those lines. Names are found in the text when asked for, so
    // a record is five words. Offsets are 32-bit: a text is at most 4 GiB.
    struct SLine
    {
        uint32_t text = 0;        // begin in m_bytes, or (owned) index in m_owned
        uint32_t length = 0;      // of the text, without its end
        uint32_t gap = 0;         // the following other lines: begin in m_bytes
        uint32_t gapLength = 0;
        EKind kind = EKind::Key;
        EEnd end = EEnd::None;    // a last line may have none
        bool owned = false;
        bool gapEnded = false;    // those lines end without a line end, and one was added
    };

    struct SStamp
    {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const SStamp&) const = default;
    };

    // A section: its header and its keys, m_lines[first] to m_lines[first + count - 1]. The
    // sections lie in m_lines in any order, with Free records (of no section) between them.
    struct SSection
    {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    static SStamp StampOf(const std::string& path);
    static SStamp StampOf(const struct stat& st);
    // ReadFile, with memory running out as std::bad_alloc.
    ELoad ReadFileOnce(const std::string& path, uint64_t maxBytes);

    std::string_view TextOf(const SLine& line) const
    {
        return line.owned ? std::string_view(m_owned[line.text])
                          : std::string_view(m_bytes).substr(line.text, line.length);
    }
    // The section or key name as lookups match it; storage holds it when cleaning changed it.
    std::string_view NameOf(const SLine& line, std::string& storage) const;
    std::string_view ValueOf(const SLine& line) const;
    // The bytes of the text in order, piece by piece.
    template <typename Sink>
    void ForEachPiece(const Sink& sink) const;

    void Clear();
    void IndexSections();
    // Adds the section at that position of sections to the index of their names.
    void IndexSection(CNameIndex& index, const std::vector<SLine>& lines, const std::vector<SSection>& sections,
                      size_t position) const;
    // Room for one more record at the end of the section, in place or by moving the section.
    void MakeRoomInSection(size_t section);
    // The paths of the section's name in m_pathIndex.
    void IndexPathsOf(size_t section) const;
    // Whether the node is the one of that part below that parent; storage holds a name's copy.
    bool IsPathNode(size_t node, uint32_t parent, std::string_view part, std::string& storage) const;
    // The section's key index (folded name -> record offset in the section), made when first
    // asked for and kept up to date by the edits that keep it.
    const CNameIndex& KeysOf(size_t section) const;
    // Index of the first section with that name (cleaned already for the Clean ones), or npos.
    size_t FindSection(std::string_view section) const;
    size_t FindCleanSection(std::string_view name) const;
    // The key's first record offset in the section, or npos.
    size_t FindCleanKey(size_t section, std::string_view name) const;
    // Whether the key record at that offset of the section is the first of its name.
    bool IsFirstOfItsName(size_t section, size_t offset) const;
    // SetValue into the section at header; npos there: the section is looked up (and made when
    // missing) and header set to it.
    bool SetInSection(std::string_view section, size_t& header, std::string_view key, std::string_view value);
    // A record of its own text, for an edit.
    SLine OwnedLine(std::string text, EKind kind, EEnd end);
    void AppendSection(std::string header);

    std::string m_bytes;                     // what was parsed: the text of every line not owned
    uint32_t m_headLength = 0;               // the lines before the first header: m_bytes from 0
    bool m_headEnded = false;                // as SLine::gapEnded, for those lines
    std::vector<SLine> m_lines;              // headers and keys in file order
    std::vector<SSection> m_sections;        // in file order
    std::vector<std::string> m_owned;        // texts of the lines made or changed by edits
    CNameIndex m_sectionIndex;               // folded section name -> section
    mutable std::unordered_map<size_t, CNameIndex> m_keyIndexes;   // by section
    // Every distinct proper prefix of a section name that "\" follows, as a node of a tree: found
    // by its parent (the prefix before its last "\") and its last part, the name's bytes from
    // begin to end in the section's name. Made when HasSectionPath is first asked.
    struct SPathNode
    {
        uint32_t parent = 0;
        uint32_t section = 0;
        uint32_t begin = 0;
        uint32_t end = 0;
    };
    mutable std::vector<SPathNode> m_pathNodes;
    mutable CNameIndex m_pathIndex;
    mutable bool m_pathsIndexed = false;
    SStamp m_stamp;
};
