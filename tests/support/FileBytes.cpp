/*
 * Helpers that let tests write and read whole files and list a folder. The two stream writers
 * report no failure, while WriteBytesAt and ReadFileBytes tell the caller.
 */
#include "tests/support/FileBytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void AppendFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

bool WriteBytesAt(const std::string& path, long long at, const std::string& bytes, int flags)
{
    const int fd = ::open(path.c_str(), O_WRONLY | flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A negative at writes at the descriptor's own position: the start, or the end with O_APPEND
    // in flags. A short write counts as failure below.
    const ssize_t n = at < 0 ? ::write(fd, bytes.data(), bytes.size()) : ::pwrite(fd, bytes.data(), bytes.size(), at);
    ::close(fd);
    return n == static_cast<ssize_t>(bytes.size());
}

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    // An empty file gives an empty string, not nullopt, which is kept for a file that cannot be
    // opened.
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}
