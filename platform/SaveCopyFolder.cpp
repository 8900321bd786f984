/*
 * Finds and prepares the folder where a program keeps its copies of saves in place, and names the
 * copies that stay. The path is put together at each call from the environment and the shared
 * program name, so a name set later moves the folder for later calls. Finding the path touches no
 * disk; MakeSaveCopyFolder has to run before anything is put there.
 */
#include "platform/SaveCopyFolder.h"

#include "platform/FileReplaceInternal.h"
#include "platform/SystemCalls.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileReplace
{
using namespace Internal;

namespace
{
std::string g_program = "Tessaro";
} // namespace

void SetProgramName(const std::string& name)
{
    g_program = name;
}

const std::string& ProgramName()
{
    return g_program;
}

std::string SaveCopyFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
            home = h;
        } else {
            // The entry's strings lie in this buffer, so the home path is copied out while it
            // lives.
            std::vector<char> buffer(16384);
            passwd entry;
            passwd* found = nullptr;
            if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
                home = found->pw_dir;
        }
        // "/home/a/" becomes "/home/a"; a lone "/" stays and counts as empty below, giving
        // "/.local/state" without a doubled slash.
        while (home.size() > 1 && home.back() == '/')
            home.pop_back();
        base = (home == "/" ? std::string() : home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + g_program;
}

int MakeSaveCopyFolder(const std::string& folder)
{
    // From the top down, as each folder needs its parent: "/a/b" makes "/a", then "/a/b". EEXIST
    // passes whatever has the name, so the last one is checked after the loop.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = end == std::string::npos ? folder : folder.substr(0, end);
        if (const int made = Sys::Mkdirat(AT_FDCWD, part.c_str(), 0700); made == 0) {
            // A new folder's name reaches the disk with the copy in it.
            const int parentFd = Sys::Openat(AT_FDCWD, FolderOf(part).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int error = parentFd >= 0 ? SyncFolder(parentFd) : errno;
            if (parentFd >= 0)
                ::close(parentFd);
            if (error != 0)
                return error;
        } else if (made != EEXIST) {
            return made;
        }
        if (end == std::string::npos)
            break;
    }
    struct stat st;
    if (const int error = Sys::Fstatat(AT_FDCWD, folder.c_str(), st, AT_SYMLINK_NOFOLLOW); error != 0)
        return error;
    if (!S_ISDIR(st.st_mode))
        return S_ISLNK(st.st_mode) ? EACCES : ENOTDIR;
    // The copies are the user's alone: never in a folder another may read or put a record in.
    if (st.st_uid != ::geteuid())
        return EACCES;
    // A folder that was there before may be open to others: 0755 & 0077 is 0055, so it is narrowed
    // to 0700.
    return (st.st_mode & 0077) != 0 ? Sys::Fchmodat(AT_FDCWD, folder.c_str(), 0700) : 0;
}

std::string KeptCopyName(const std::string& stem, const std::string& fileName)
{
    // As a temporary name beside a file is cut: well within a name's longest (255 bytes).
    std::string name = stem + "." + fileName.substr(0, 200);
    // Checked after the cut, which can itself leave such an ending: stem "s" and file "a.part"
    // give "s.a.part.kept".
    for (const char* looked : {".part", ".partrecord", kCopySuffix, kRecordSuffix})
        if (EndsWith(name, looked))
            return name + ".kept";
    return name;
}
} // namespace FileReplace
