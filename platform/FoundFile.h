// What the kernel's walk of a path found: the one way both programs find the file a save or a
// copy is to replace or to become.
//
// A target is opened through the kernel's own walk of the path the caller named (an O_PATH
// open), so the kernel's protection of links in shared folders holds as for the plain write;
// every later step works on the file that open found: its folder is opened by the file's own
// name and checked to hold that file, and a rename checks that the name still leads to it.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace FileReplace
{
class CFoundFile
{
public:
    enum class EDangling
    {
        MakeNamed,   // a link to a name not there gets that name made, as the plain write does
        Refuse,      // ELOOP for it
    };
    CFoundFile() = default;
    ~CFoundFile();
    CFoundFile(const CFoundFile&) = delete;
    CFoundFile& operator=(const CFoundFile&) = delete;

    // Finds what path leads to: 0, or the errno (EACCES where the kernel does not follow a link
    // for this user). A name not there is found too (Exists() false): its folder then, the
    // folder's error where that is not there.
    int Open(const std::string& path, EDangling dangling);

    bool Exists() const { return m_pathFd >= 0; }
    bool IsFile() const { return Exists() && S_ISREG(m_stat.st_mode); }
    const struct stat& Stat() const { return m_stat; }
    // The file's own name (its links resolved), absolute; for a name not there, where the new
    // file is to be made.
    const std::string& Name() const { return m_name; }
    // Its folder (open for reading where it may be) and its name there.
    int FolderFd() const { return m_folderFd; }
    const std::string& Leaf() const { return m_leaf; }
    // The found file open anew with flags (never another file): -1 with errno.
    int Reopen(int flags) const;
    // 0, or why the user may not write the file as the plain write would (EISDIR, ENXIO for a
    // device or FIFO, EACCES for a file without any write bit or one the user may not open for
    // writing).
    int WriteRefusal() const;
    // 0 when the name in the folder still leads to the found file, else EBUSY.
    int CheckName() const;
    // A path through which the system reaches the found file itself (for calls by path).
    std::string SelfPath() const;

private:
    int Walk(const std::string& path, EDangling dangling);
    void Close();

    int m_pathFd = -1;
    int m_folderFd = -1;
    struct stat m_stat = {};
    std::string m_name;
    std::string m_leaf;
};
} // namespace FileReplace
