/*
 * Works out the user's and the program's folders from environment variables, with the account
 * entry or fixed paths behind them, and adds helpers for paths and files. The lookups rest on each
 * other: UnderHome on HomeFolder, the documents folder on a file below ConfigHome, and the private
 * runtime folder on GetTempFolder. Paths are mostly handled as plain text, and the disk is asked
 * only where a file or folder is read, checked or made. Failures come back as an empty text,
 * FALSE, an EFileFailure or an errno.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// A folder variable (the XDG ones, TMPDIR) counts only when it holds an absolute path; empty or
// relative values are ignored as the XDG base directory rules ask: a relative one would name
// another folder from every working folder.
std::string AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path)
{
    // The size test keeps the root: "/home/ann//" becomes "/home/ann", but "///" stops at "/". An
    // empty path stays empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithoutTrailingSlashes(home);
    // getpwuid_r puts the entry's strings into this buffer, so pw_dir has to be copied out before
    // the buffer goes. A result of 0 with found still NULL means that the user has no entry.
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return WithoutTrailingSlashes(found->pw_dir);
    return "/";
}

std::string UnderHome(const char* relative)
{
    const std::string home = HomeFolder();
    // A home of "/" is dropped before joining, which gives "/.config" and not "//.config".
    return (home == "/" ? std::string() : home) + "/" + relative;
}

std::string ConfigHome()
{
    const std::string configured = AbsoluteVariable("XDG_CONFIG_HOME");
    return configured.empty() ? UnderHome(".config") : WithoutTrailingSlashes(configured);
}

// A file that cannot be opened gives the same empty text as an empty one, and a read error keeps
// the bytes read so far. Callers cannot tell these cases apart.
std::string ReadSmallFile(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// The documents folder from a user-dirs.dirs file: lines XDG_DOCUMENTS_DIR="..." holding
// "$HOME/..." or an absolute path, the last valid one counting as in the shell.
std::string DocumentsFromUserDirs(const std::string& bytes)
{
    static constexpr std::string_view kName = "XDG_DOCUMENTS_DIR";
    std::string result;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        // The view points into bytes and copies nothing. A last line without a newline ends at the
        // end of the text.
        std::string_view line(bytes.data() + begin, end - begin);
        begin = end + 1;

        const size_t first = line.find_first_not_of(" \t");
        // The name must be the first thing on the line, so lines starting with "#" drop out here.
        // A longer name that merely begins the same way passes this test and fails at the "="
        // below.
        if (first == std::string_view::npos || line.compare(first, kName.size(), kName) != 0)
            continue;
        line.remove_prefix(first + kName.size());
        const size_t equals = line.find_first_not_of(" \t");
        if (equals == std::string_view::npos || line[equals] != '=')
            continue;
        const size_t quote = line.find_first_not_of(" \t", equals + 1);
        if (quote == std::string_view::npos || line[quote] != '"')
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = quote + 1; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the value.
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            value += line[i];
        }
        // A value without its closing quote is skipped, and the result of an earlier valid line
        // stands.
        if (!closed)
            continue;
        // With a home of "/home/ann", "$HOME/Papers" keeps "/Papers" from position 5 on and
        // becomes "/home/ann/Papers". The test of value[5] rejects "$HOMES/a", which then fails
        // the absolute test as well and leaves the result alone.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            result = WithoutTrailingSlashes(HomeFolder() + value.substr(5));
        else if (!value.empty() && value[0] == '/')
            result = WithoutTrailingSlashes(value);
    }
    return result;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

CString GetApplicationDirectory()
{
    std::string exe(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
        if (length < 0)
            return GetAbsolutePath(".");
        // readlink cuts a long target without an error and adds no terminator. Only a length below
        // the buffer size proves that the path is whole; a full buffer is doubled and the link
        // read again.
        if (static_cast<size_t>(length) < exe.size()) {
            exe.resize(static_cast<size_t>(length));
            break;
        }
        exe.resize(exe.size() * 2);
    }
    return GetFolderOfPath(CString(exe));
}

CString GetHomeFolder()
{
    return CString(HomeFolder());
}

CString GetPersonalDocumentsFolder()
{
    const std::string configured = DocumentsFromUserDirs(ReadSmallFile(ConfigHome() + "/user-dirs.dirs"));
    return CString(configured.empty() ? UnderHome("Documents") : configured);
}

CString GetLocalAppDataFolder()
{
    const std::string configured = AbsoluteVariable("XDG_DATA_HOME");
    return CString(configured.empty() ? UnderHome(".local/share") : WithoutTrailingSlashes(configured));
}

CString GetUserConfigFolder()
{
    return CString(ConfigHome());
}

CString GetMachineConfigFolder()
{
    // The list is separated by ":"; its first absolute entry counts.
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        std::string_view list(dirs);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            // Without a further colon, substr takes the rest of the list, and the removal below
            // then empties it and ends the loop. For "conf::/opt/xdg/:/srv" the relative and the
            // empty entry are passed over and "/opt/xdg" is returned.
            const std::string_view entry = list.substr(0, colon);
            if (!entry.empty() && entry[0] == '/')
                return CString(WithoutTrailingSlashes(std::string(entry)));
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    }
    return CString("/etc/xdg");
}

CString GetTempFolder()
{
    const std::string folder = AbsoluteVariable("TMPDIR");
    return CString(folder.empty() ? std::string("/tmp") : WithoutTrailingSlashes(folder));
}

CString GetUserRuntimeFolder(CString* refused)
{
    struct stat st;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The mask 07777 takes in the set-id and sticky bits too, so a folder of mode 01700 does not
    // count as 0700.
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 07777) == 0700)
        return CString(WithoutTrailingSlashes(runtime));
    return GetPrivateRuntimeFolder(refused);
}

// setenv changes the environment of the whole process, so this has to run while no other thread
// reads it.
void SetRuntimeFolderForToolkit()
{
    const CString chosen = GetUserRuntimeFolder();
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (chosen.IsEmpty() || (set && chosen == set))
        return;
    // The compositor's socket stays where it is.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // This must come before XDG_RUNTIME_DIR is replaced, since the socket's path is built from the
    // old folder: "wayland-0" in "/run/user/1000" becomes "/run/user/1000/wayland-0".
    if (set && set[0] == '/' && wayland && *wayland && wayland[0] != '/')
        ::setenv("WAYLAND_DISPLAY", (WithoutTrailingSlashes(set) + "/" + wayland).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", chosen.GetString(), 1);
}

CString GetPrivateRuntimeFolder(CString* refused)
{
    const uid_t user = ::getuid();
    // The user's number stands in for the name when the account has no entry or an empty name.
    std::string name = std::to_string(user);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        name = found->pw_name;
    const CString temp = GetTempFolder();
    const std::string folder = (temp == "/" ? std::string() : temp.Str()) + "/runtime-" + name;
    // An existing entry is accepted for now, whatever it is; the checks below decide whether it is
    // the user's own folder.
    const bool made = ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
    // lstat: a link planted at the fallback's name is never followed into another folder.
    struct stat st;
    // The order matters: chmod follows links, so it may run only after lstat has shown a real
    // folder owned by the user. A failing mkdir, for instance under a missing temporary folder,
    // ends here too and is reported through refused.
    if (!made || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user
        || ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)) {
        if (refused)
            *refused = CString(folder);
        return CString();
    }
    return CString(folder);
}

CString GetAbsolutePath(const CString& path)
{
    std::string full = path.Str();
    if (full.empty() || full[0] != '/') {
        std::string cwd(PATH_MAX, '\0');
        while (!::getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE)
                return path;   // no current directory to resolve against
            cwd.resize(cwd.size() * 2);
        }
        // The buffer is larger than the path, so it is cut at the terminator that getcwd wrote.
        cwd.resize(cwd.find('\0'));
        full = cwd + "/" + full;
    }
    std::string result;
    size_t begin = 0;
    // In "/home/ann", the path "./a//../b/" becomes "/home/ann/a/../b". Each kept part brings its
    // own leading "/", so no trailing one can remain, and an empty path gives the current
    // directory.
    while (begin <= full.size()) {
        size_t end = full.find('/', begin);
        if (end == std::string::npos)
            end = full.size();
        const std::string_view part(full.data() + begin, end - begin);
        if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        begin = end + 1;
    }
    return CString(result.empty() ? std::string("/") : result);
}

// Only "/" separates here, unlike in GetFileNameOfPath: "C:\cal\x.map" has the folder "" but the
// file name "x.map".
CString GetFolderOfPath(const CString& path)
{
    const int slash = path.ReverseFind('/');
    if (slash < 0)
        return CString();
    return slash == 0 ? CString("/") : path.Left(slash);
}

CString GetFileNameOfPath(const CString& path)
{
    const size_t separator = path.Str().find_last_of("/\\");
    return separator == std::string::npos ? path : CString(path.Str().substr(separator + 1));
}

CString GetFileTitleOfPath(const CString& path)
{
    const CString name = GetFileNameOfPath(path);
    // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" gives the empty text.
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

BOOL CreateFolderPath(const CString& folder)
{
    const std::string full = GetAbsolutePath(folder).Str();
    // For "/a/b" the prefixes are "/a" and then "/a/b", where find returns npos and substr takes
    // the whole path. The search starts at 1 to pass over the root's slash.
    for (size_t slash = full.find('/', 1);; slash = full.find('/', slash + 1)) {
        const std::string prefix = full.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return FALSE;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also the answer for a plain file of that name, so the last prefix still has to be
    // shown to be a folder.
    return IsFolder(full) ? TRUE : FALSE;
}

CString CreateTempFile(const CString& folder, const CString& prefix, const CString& suffix)
{
    int fd = -1;
    CString path = CreateOpenTempFile(folder, prefix, suffix, fd);
    if (fd >= 0)
        ::close(fd);
    return path;
}

CString CreateOpenTempFile(const CString& folder, const CString& prefix, const CString& suffix, int& fd)
{
    std::string name = (folder.IsEmpty() ? GetTempFolder() : folder).Str() + "/" + prefix.Str() + "XXXXXX" + suffix.Str();
    // mkostemps replaces the six X in name itself and finds them by the suffix length, so they
    // must stand directly before the suffix.
    fd = ::mkostemps(name.data(), suffix.GetLength(), O_CLOEXEC);
    if (fd < 0)
        return CString();
    // Moved, not copied: nothing can fail any more that would leave the file behind.
    return CString(std::move(name));
}

namespace
{
EFileFailure FailureOfKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return EFileFailure::Folder;
    return S_ISREG(mode) ? EFileFailure::None : EFileFailure::NotAFile;
}
} // namespace

EFileFailure CheckReadableFile(const CString& path)
{
    struct stat st;
    if (path.IsEmpty())
        return EFileFailure::NotFound;
    if (::stat(path.GetString(), &st) != 0)
        return ReadFailureOf(errno);
    if (const EFileFailure kind = FailureOfKind(st.st_mode); kind != EFileFailure::None)
        return kind;
    // Without blocking, in case the path was changed into a FIFO since its status was read.
    const int fd = ::open(path.GetString(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ReadFailureOf(errno);
    // The kind is asked again on the open descriptor, because the name may have come to lead to
    // something else between stat and open.
    const EFileFailure kind = ::fstat(fd, &st) == 0 ? FailureOfKind(st.st_mode) : EFileFailure::Unreadable;
    ::close(fd);
    return kind;
}

int WriteAllTo(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write of 0 bytes makes no progress, and repeating it could loop forever.
        if (n == 0)
            return EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}
