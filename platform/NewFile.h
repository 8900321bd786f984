// The new file of a save or a copy, the one way both programs make and place a new file.
#pragma once

#include "platform/FileReplaceSeam.h"

#include <string>
#include <sys/types.h>

namespace FileReplace
{
class CFoundFile;

// The new file of a save or a copy, in the folder of the file it is to replace or to become
// (CFoundFile: what the target's name led to). It is unnamed where the file system has such
// files, so a kill leaves nothing; else it has a hidden name of its own, made exclusively, which
// every failure, Abort and the destructor remove. Commit syncs it, gives it the target's name
// once (linked straight under a name not there, else linked under a temporary name and renamed
// at once over the file that was found, while its name still leads to it) and syncs the folder.
//
// What a kill may leave is a hidden name of the program's own pattern (".<target>.<program>-"
// and eight letters): a named new file the whole time it is there, and an unnamed one between its
// link under the temporary name and the rename. A named new file is written down in the
// program's copies' folder before it is made, and its record goes once the file has its name or
// is gone, so the program's next start removes what a killed one left (RemoveLeftNewFiles).
// While a new file is open its process holds a lock on it, so that a hidden name of the pattern
// that nobody holds is known to be left by a process that is gone (RemoveLeftHiddenNames).
class CNewFile
{
public:
    enum class EPlace
    {
        Replace,     // over the found file; a name free when found takes a file come meanwhile
        CreateNew,   // only under a name that is still free
    };
    enum class ESync
    {
        Now,     // the file synced before it has its name, the folder once it has it
        Later,   // neither: the caller syncs the file system (SyncFileSystem) before it is done
    };
    CNewFile() = default;
    ~CNewFile();   // removes the file unless committed
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // The object's own step hook (SyncNew, Rename, SyncFolder), run before the global one.
    void SetOwnHook(StepHook hook) { m_ownHook = std::move(hook); }

    // A new, empty file beside target, open for reading and writing, with mode as the plain
    // write gives it (under the umask, or the folder's default ACL). target must outlive the
    // object. 0 or the errno.
    int Create(const CFoundFile& target, mode_t mode);
    int Fd() const { return m_fd; }
    bool IsUnnamed() const { return m_unnamed; }
    // Syncs the file, puts it in the target's place and syncs the folder (as sync says): 0 or
    // the errno. A failure before the file is in place removes it; IsCommitted tells whether it
    // is in place (only the folder's sync failed).
    int Commit(EPlace place, ESync sync = ESync::Now);
    bool IsCommitted() const { return m_committed; }
    // Removes the file now, unless committed.
    void Abort();

private:
    int PutInPlace(EPlace place);
    int LinkUnder(const std::string& name) const;
    void Remember(const std::string& name);
    void Forget();

    StepHook m_ownHook;
    const CFoundFile* m_target = nullptr;
    int m_fd = -1;
    std::string m_tempName;   // the name the file has in the folder now; "" none
    bool m_unnamed = false;
    bool m_committed = false;
    int m_recordFolderFd = -1;   // the copies' folder, while a named file's record is there
    int m_recordFd = -1;         // the record, locked while the file is there
    std::string m_recordName;
};

// The hidden names of this program's pattern in the folder that a killed save or copy left: the
// user's own files with one name that no process holds, removed. For a save into the folder.
void RemoveLeftHiddenNames(int folderFd);

// At a program's start: what killed saves and copies of this program left of their named new
// files, as each record in the copies' folder names it, removed (only a hidden file of exactly
// that name, the user's own, that no process holds), and the records with them. A record whose
// folder cannot be reached now stays for a later start.
void RemoveLeftNewFiles();
} // namespace FileReplace
