// CProfileStore: a handle on one profile (INI) file, with the profile-file functions' semantics
// (see IniText.h for the format and its matching rules).
//
// All handles on one file share one in-memory image of it, keyed by the absolute path (a
// relative path resolves against the current directory when the handle is made). Reads come from
// the image; when the image holds no unflushed changes and the file changed on disk since, the
// file is read again first. Writes change the image only; they reach the disk in one atomic
// rewrite (temporary file renamed over the file) at Flush, when the last handle on the file goes
// away, or at program end. So writing a section of many keys costs one file write.
//
// A write that could not reach the disk fails at once (FALSE, the image unchanged): the file
// exists and is not writable (IsWritable), its folder is missing, the file is not there yet and
// its folder takes no new file, or the file exists but could not be read (rewriting it would
// lose its contents). An existing writable file in a folder that takes no new file is written
// in place (CAtomicFile). A Flush that fails returns FALSE and keeps the changes for another
// try.
//
// Thread-safe; the system uses it from the user-interface thread.
#pragma once

#include "platform/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CIniText;

class CProfileStore
{
public:
    // A file larger than maxFileBytes is not read (GetLoadFailure tells): its text is empty and
    // it takes no writes. Handles on one file share the largest limit any of them gave.
    explicit CProfileStore(const CString& path, uint64_t maxFileBytes = kMaxFileBytes);
    // A profile of its own that never touches the disk: it starts empty, every write succeeds,
    // Flush writes nothing, and GetText gives the bytes a file of it would hold. For text that
    // goes into a file by other means (the text part of a data file).
    enum EInMemory
    {
        kInMemory
    };
    // bytes: held from the start, the text of a file read by other means.
    CProfileStore(const CString& path, EInMemory, std::string bytes = {});
    ~CProfileStore();   // the last handle on a file flushes it and frees its image

    CProfileStore(const CProfileStore&) = delete;
    CProfileStore& operator=(const CProfileStore&) = delete;

    // The largest file read unless a handle asks for more: the settings files.
    static constexpr uint64_t kMaxFileBytes = uint64_t{64} << 20;

    // Why the file, though it is there, gave no text when it was last read: larger than the
    // limit, memory ran out on the way, or the system refused it.
    enum class ELoadFailure
    {
        None,         // read, or no file
        TooLarge,
        NoMemory,
        Unreadable,
    };
    ELoadFailure GetLoadFailure() const;

    // The absolute path of the file.
    const CString& GetPath() const { return m_path; }
    BOOL IsInMemory() const;
    // The profile's text as its file holds it (or would hold it once flushed).
    std::string GetText() const;

    BOOL HasSection(const CString& section) const;
    // The distinct key names of the section in file order; FALSE (and no names) when the
    // section does not exist, TRUE with no names for an empty section.
    BOOL GetKeyNames(const CString& section, std::vector<CString>& names) const;
    // The key's value; FALSE (value untouched) when the key or section is absent.
    BOOL FindValue(const CString& section, const CString& key, CString& value) const;
    CString GetValue(const CString& section, const CString& key, const CString& defaultValue = CString()) const;
    // The section's keys as GetKeyNames gives them, each with its FindValue value, read at once;
    // generation, where given: GetGeneration of the text they were read from.
    BOOL GetEntries(const CString& section, std::vector<std::pair<CString, CString>>& entries,
                    uint64_t* generation = nullptr) const;
    // A number that changes whenever the file's text does, through any handle or on disk: what
    // was read at one number is still what the file holds while the number stays.
    uint64_t GetGeneration() const;

    // Writes the key (creating file, section and key as needed; an empty value keeps "key=").
    BOOL SetValue(const CString& section, const CString& key, const CString& value);
    // SetValue of every key in turn, with one write check for all: FALSE when the check fails
    // (nothing written) or when a key is empty after cleaning (the others are written).
    BOOL SetValues(const CString& section, const std::vector<std::pair<CString, CString>>& entries);
    // Removes the key's lines, or the whole section. Removing what is absent succeeds.
    BOOL DeleteKey(const CString& section, const CString& key);
    BOOL DeleteSection(const CString& section);

    // Between HoldWriteCheck(TRUE) and the matching HoldWriteCheck(FALSE) a write check that
    // passed answers for the following writes to this file, so a burst of writes costs one
    // check; a check that failed is asked again at the next write. For writes that nothing of
    // the program's own can separate, such as the keys of one description.
    void HoldWriteCheck(BOOL hold);

    // Writes unflushed changes of this file to disk; TRUE when nothing is left unwritten.
    BOOL Flush();
    BOOL HasUnflushedChanges() const;

    // Why the last write or flush of the file (through any handle) failed: 0 when it did not (a
    // write that passed its check, a flush that wrote the file; a flush with nothing to write
    // leaves what the last write said); kNotRead for a file that is there but gave no text
    // (GetLoadFailure tells why); else the system's error of the check or the call that failed
    // (EACCES for a read-only file or a folder that takes no new file, ENOENT for a missing
    // folder).
    static constexpr int kNotRead = -1;
    int GetWriteError() const;
    // What the text of that failure names: the folder when the folder refused the file (a new
    // one there, or the new file a flush makes beside it), else path (the file as the caller
    // names it).
    CString GetWriteFailurePath(const CString& path) const;

    // TRUE for a missing file; for an existing one only when it is an ordinary file the process
    // may write with a write permission bit set (mode 0444 counts as read-only also for root):
    // the check of every save (WriteRefusalOf).
    static BOOL IsWritable(const CString& path);

    // Flushes every image (called at program end); TRUE when all were written.
    static BOOL FlushAll();
    // Forgets every image without writing (test isolation). Handles still alive keep working
    // on their detached image, which never reaches the disk.
    static void DiscardAll();
    // How many times a profile file was rewritten on disk since the program started.
    static ULONG GetFileWriteCount();

    struct SImage;   // the shared image of one file (internal)

private:
    // Applies one edit to the image after checking that the file can be written.
    BOOL Write(const std::function<bool(CIniText&)>& edit);

    CString m_path;
    std::shared_ptr<SImage> m_image;
};
