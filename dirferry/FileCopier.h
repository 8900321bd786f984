// Copies one file of the source directory to its target path, streaming in large chunks so any
// size works. Only regular files are copied (symbolic links are followed); directories, FIFOs
// and devices are skipped without ever being read, so none of them can block the tool.
// The bytes go into a new file beside the target, which takes the target's name only once it is
// complete: a copy that fails leaves an older target as it was and nothing beside it. A target
// name that is a symbolic link stays one (the file it names is replaced), but a link to nothing
// is refused rather than written through.
#pragma once

#include <memory>
#include <string>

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
    bool KeepAccess(int oldFd, const struct stat& old, int newFd, const std::string& target);

    std::unique_ptr<char[]> m_buffer;
    std::string m_error;
};
