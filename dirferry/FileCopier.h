// Copies one file of the source directory to its target path, streaming in large chunks so any
// size works. Only regular files are copied (symbolic links are followed); directories, FIFOs
// and devices are skipped without ever being read, so none of them can block the tool.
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
        Failed,  // Error() tells why; a target that was being written is removed again
    };

    CFileCopier();

    Result Copy(const std::string& source, const std::string& target);

    // One line, without line end, describing the last failure.
    const std::string& Error() const { return m_error; }

private:
    void SetError(const char* what, const std::string& path);
    Result Fail(const char* what, const std::string& path);
    Result Fail(std::string message);
    Result Discard(int targetFd, const std::string& target);
    bool Stream(int sourceFd, int targetFd, const std::string& source, const std::string& target);

    std::unique_ptr<char[]> m_buffer;
    std::string m_error;
};
