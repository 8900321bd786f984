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
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace FileReplace
{
class CFoundFile;
}

class CFileCopier
{
public:
    enum class Result
    {
        Copied,  // the target holds the source's bytes
        Skipped, // not a regular file, or empty: nothing was touched
        Failed,  // Error() tells why; the target is as it was, nothing is left beside it
    };

    CFileCopier();

    Result Copy(const std::string& source, const std::string& target);

    // One line, without line end, describing the last failure.
    const std::string& Error() const { return m_error; }

private:
    void SetError(const char* what, const std::string& path);
    Result Fail(const char* what, const std::string& path);
    Result Fail(std::string message);
    bool Stream(int sourceFd, int targetFd, const std::string& source, const std::string& target);
    bool ReplaceWhole(int sourceFd, const struct stat& old, const FileReplace::CFoundFile& found,
                      const std::string& source, const std::string& target, Result& result);
    Result WriteInPlace(int sourceFd, const FileReplace::CFoundFile& found, bool readable, off_t newSize,
                        const std::string& source, const std::string& target);

    std::unique_ptr<char[]> m_buffer;
    std::string m_error;
};
