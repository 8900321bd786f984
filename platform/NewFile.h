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
class CNewFile
{
public:
    enum class EPlace
    {
        Replace,     // over the found file; a name free when found takes a file come meanwhile
        CreateNew,   // only under a name that is still free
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
    // Syncs the file, puts it in the target's place and syncs the folder: 0 or the errno. A
    // failure before the file is in place removes it; IsCommitted tells whether it is in place
    // (only the folder's sync failed).
    int Commit(EPlace place);
    bool IsCommitted() const { return m_committed; }
    // Removes the file now, unless committed.
    void Abort();

private:
    int PutInPlace(EPlace place);
    int LinkUnder(const std::string& name) const;

    StepHook m_ownHook;
    const CFoundFile* m_target = nullptr;
    int m_fd = -1;
    std::string m_tempName;   // the name the file has in the folder now; "" none
    bool m_unnamed = false;
    bool m_committed = false;
};
} // namespace FileReplace
