// CProfileSection: one open profile (INI) file, switched from section to section by name. The
// keys and values of the current section are cached in file order; reads come from the cache,
// writes go to the file's image and update the cache.
//
// The cache holds exactly what was written after "key=" (CR and LF become blanks, and CR, LF
// and "=" in a key; a key or value read from the file is cut to the length of a text value)
// and compares keys with case, while the file matches names without case:
// writing "a" updates a file line "A=1" in place but adds a second cache entry until the section
// is loaded again. Writes reach the disk at Flush and when the section is deleted, so flush
// or delete it before the file is written by other means (a binary tail, for instance), or the
// pending text would be written over that. A failed write or flush leaves the error flag set
// for the rest of the section's life.
#pragma once

#include "core/StringValue.h"
#include "platform/NameIndex.h"
#include "platform/ProfileStore.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CProfileSection
{
public:
    // The path is kept as given; a relative one resolves against the current directory now.
    // The first current section is the path without its last 4 characters (the extension).
    // A file larger than maxFileBytes is not read (GetLoadError).
    explicit CProfileSection(const CStringValue& filePath, uint64_t maxFileBytes = CProfileStore::kMaxFileBytes);
    // A profile that lives in memory only under the path (CProfileStore::kInMemory): its text
    // goes into a file by other means (GetText); text: that of a file read by other means, held
    // from the start.
    CProfileSection(const CStringValue& filePath, CProfileStore::EInMemory, std::string text = {});
    // Flushes the file, so its text is on disk before the file is opened by other means.
    virtual ~CProfileSection();

    CProfileSection(const CProfileSection&) = delete;
    CProfileSection& operator=(const CProfileSection&) = delete;

    CStringValue GetFileName() const { return m_filePath; }
    // Why the file, though it is there, has no text here, naming it as given: "File larger
    // than 64 MiB - <path>" (the limit given), or NoMemoryText; empty when it was read or is
    // missing, and for a file the system would not let be read (it reads as empty).
    CStringValue GetLoadError() const;
    // The message of a load of that file that ran out of memory.
    static CStringValue NoMemoryText(const CStringValue& filePath);
    // TRUE for a missing file; for an existing one only when it is an ordinary file with a
    // write permission bit that the process may write.
    BOOL IsWritable() const;
    // Why the first write or flush through the section that failed did so, as it was at that
    // failure, naming the file as given (the folder where the folder refused the file): "Access
    // denied - <path>" and the like, or GetLoadError for a file that is there but was not read;
    // while none failed, why the file's last write failed, else why IsWritable is FALSE; empty
    // when it is TRUE.
    CStringValue GetWriteError() const;

    // Makes the section current and loads its cache; nothing when the name equals the current
    // one without regard to case (the cache is not reloaded then).
    void SetSection(const CStringValue& name);

    // The cached value of the first cached key equal to key with case; the default otherwise.
    CStringValue GetValue(const CStringValue& key, const CStringValue& defaultValue = CStringValue()) const;
    // The values of prefix + "0" up to prefix + (count - 1) that are not empty, each with its
    // number, in that order: a list's entries read at once while its section is current, so
    // that visiting them, which switches sections, never loads the list's section again.
    std::vector<std::pair<WORD, CStringValue>> GetNumberedValues(const char* prefix, WORD count) const;
    // Writes the key into the current section. An empty value keeps "key=" in the file and
    // drops the key from the cache; an empty value for a key not in the cache writes nothing.
    // FALSE when the write failed (cache unchanged, error flag set).
    BOOL SetValue(const CStringValue& key, const CStringValue& value) { return Write(key, value, FALSE); }
    // The same, except that an empty value is written as "key=" and cached as such even for a
    // key not in the cache: for lists whose empty entries count (a data set's infos).
    BOOL SetValueKeepEmpty(const CStringValue& key, const CStringValue& value) { return Write(key, value, TRUE); }
    BOOL DeleteKey(const CStringValue& key) { return SetValue(key, CStringValue()); }
    // SetValue of every pair in turn, the file's image edited once with one write check.
    void SetValues(const std::vector<std::pair<CStringValue, CStringValue>>& entries);

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    // Copies of the cached key or value at index (file order); the empty text past the end.
    CStringValue GetKeyAt(WORD index) const;
    CStringValue GetValueAt(WORD index) const;

    // Writes what is pending to disk. FALSE when that fails or when any earlier write or flush
    // through this section failed.
    BOOL Flush();
    BOOL HasWriteError() const { return m_writeError; }
    // The file's text with every write so far.
    std::string GetText() const { return m_store.GetText(); }

    // While one lives, the writes through the section share one check that the file can be
    // written (CProfileStore::HoldWriteCheck): for the keys of one description, written with
    // nothing of the program's own in between.
    class CWriteBurst
    {
    public:
        explicit CWriteBurst(CProfileSection& section) : m_section(section) { m_section.m_store.HoldWriteCheck(TRUE); }
        ~CWriteBurst() { m_section.m_store.HoldWriteCheck(FALSE); }
        CWriteBurst(const CWriteBurst&) = delete;
        CWriteBurst& operator=(const CWriteBurst&) = delete;

    private:
        CProfileSection& m_section;
    };

private:
    struct SEntry
    {
        CStringValue key;
        CStringValue value;
    };

    BOOL Write(const CStringValue& key, const CStringValue& value, BOOL keepEmpty);
    // The store refused a write or a flush: the error flag, and the first failure's text.
    void StoreFailed();
    // The store's last write error in the operator's words (see GetWriteError).
    CStringValue StoreFailureText() const;
    // The value into the cache: at index, or a new entry of that key when index is negative.
    void CacheValue(int index, CStringValue key, CStringValue value);
    void LoadSection();
    // After a write through the section: no cache is taken for the file's text any more.
    void WrittenThrough();
    void ClearCache();
    void IndexCache();
    // The entry at index into the key index.
    void IndexEntry(size_t index);
    int FindCachedKey(const CStringValue& key) const;

    // A section's cache kept when another is made current, while the file's text is what it
    // was read from: a section visited again and again (each entry of a long list coming back
    // to it) is then read once.
    struct SParked
    {
        std::vector<SEntry> entries;
        CNameIndex keyIndex;
        uint64_t generation = 0;
    };
    // Keeps the current cache when it is worth keeping and still that of the file's text.
    void ParkCache();
    // The current cache from a kept one of the section, if it still holds; FALSE otherwise.
    BOOL UnparkCache();

    std::vector<SEntry> m_entries;   // the cache, in file order
    CNameIndex m_keyIndex;           // cached key -> its first index
    // The store's generation the cache was read at; kNoGeneration once written through.
    static constexpr uint64_t kNoGeneration = UINT64_MAX;
    // The least section kept when another is made current.
    static constexpr size_t kParkedMinEntries = 64;
    uint64_t m_cacheGeneration = kNoGeneration;
    std::unordered_map<std::string, SParked> m_parked;   // by section name without case
    CStringValue m_section;
    CStringValue m_filePath;
    CProfileStore m_store;
    uint64_t m_maxFileBytes = CProfileStore::kMaxFileBytes;
    BOOL m_writeError = FALSE;
    CStringValue m_failure;   // GetWriteError's text of the first failure; empty: none
};
