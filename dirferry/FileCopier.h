// Copies one file of the source directory to its target path, streaming in large chunks so any
// size works. Only regular files are copied (symbolic links are followed); directories, FIFOs
// and devices are skipped without ever being read, so none of them can block the tool.
//
// A copy that fails leaves an older target as it was and nothing beside it. Where a new file can
// carry all the older target has (its owner, group, mode, access control list and extended
// attributes, given and then checked) and the older target has one name only, the bytes go into
// a new file beside it, which takes its name once complete. Otherwise (another user's file the
// user may write, a group the user is not in, a file with several names, a folder that takes no
// new file) they go into the older target itself (FileReplace::CInPlaceWrite): locked against
// other saves, its older bytes kept in a synced copy that survives a restart, its new size
// reserved, and every older byte put back if the write fails part-way. The target is what the
// kernel's own walk of its name finds: a link the kernel does not follow for this user is
// refused. A target name that is a symbolic link stays one (the file it names gets the bytes),
// but a link to nothing is refused rather than written through.
//
// A copy is one version of its source: a source whose size or change time after the copy
// differs from before is not copied (Changed), its target kept as it was. A new target gets the
// plain write's mode (0666 under the umask, or the folder's default ACL) without any bit the
// source lacks, so a private file stays private; a replaced one keeps its own. The source's
// holes stay holes. A new target is put in place unsynced, its file system synced once for all
// of them by SyncWritten; a hidden new file that a killed copy left in a target folder is
// removed at the first copy into it. A target that another writer replaced while it was copied
// onto is found anew once and the copy made again there; a name that moves again fails
// ("<target> was replaced while it was copied"). A copy asked to stop (StopWhen) ends at its
// next step with its target as it was: the new file dropped, a write in place put back at once.
#pragma once

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace FileReplace
{
class CFoundFile;
}

class CFileCopier
{
public:
    CFileCopier() = default;
    ~CFileCopier();
    CFileCopier(const CFileCopier&) = delete;
    CFileCopier& operator=(const CFileCopier&) = delete;

    enum class Result
    {
        Copied,  // the target holds the source's bytes
        Skipped, // not a regular file, or empty: nothing was touched
        Failed,  // Error() tells why; the target is as it was, nothing is left beside it
        Changed,     // the source changed while it was copied; the target is as it was
        Interrupted, // stopped (StopWhen); the target is as it was
    };

    // The copy under way stops once *flag is not 0 (set by a signal handler).
    void StopWhen(const volatile std::sig_atomic_t* flag) { m_stop = flag; }

    Result Copy(const std::string& source, const std::string& target);

    // The source as it is now is the version that was opened: the same size, and the same
    // change time to the nanosecond (a rewrite in the same second shows only there).
    static bool SameVersion(const struct stat& opened, const struct stat& now);

    // One line, without line end, describing the last failure.
    const std::string& Error() const { return m_error; }

    // A new target is put in place unsynced: this syncs each file system new targets went to,
    // once (a replaced target is synced before it takes the older one's place). "" or, for each
    // that failed, a line without line end.
    std::string SyncWritten();

private:
    void SetError(const char* what, const std::string& path);
    Result Fail(const char* what, const std::string& path);
    Result Fail(std::string message);
    bool Stopped() const { return m_stop && *m_stop != 0; }
    bool SourceChanged() const;
    Result CopyTo(const std::string& source, const std::string& target);
    Result CopyToFound(const FileReplace::CFoundFile& found, const std::string& source, const std::string& target);
    Result CopyFailed(int error, bool readFailed, const std::string& source, const std::string& target);
    Result NewFile(const FileReplace::CFoundFile& found, const std::string& source, const std::string& target);
    bool ReplaceWhole(const FileReplace::CFoundFile& found, const std::string& source, const std::string& target,
                      Result& result);
    Result WriteInPlace(const FileReplace::CFoundFile& found, bool readable, const std::string& source,
                        const std::string& target);

    void NoteFolder(const FileReplace::CFoundFile& found);
    int NoteFileSystem(const FileReplace::CFoundFile& found, int newFd);

    const volatile std::sig_atomic_t* m_stop = nullptr;
    int m_sourceFd = -1;           // the source of the copy under way
    struct stat m_source = {};     // as it was when opened
    const FileReplace::CFoundFile* m_found = nullptr;   // the target of the copy under way
    struct SWritten
    {
        dev_t device;
        int fd;               // a new target's, for the sync of its file system
        std::string folder;   // where it went
    };
    std::vector<SWritten> m_written;
    std::vector<std::string> m_syncedFolders;   // target folders whose file system is in m_written
    std::vector<std::string> m_folders;         // target folders seen by this copier
    bool m_replaced = false;       // its name led to another file when the copy was to go there
    std::string m_error;
};
