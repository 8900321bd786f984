#include "platform/CarryOver.h"

#include "platform/FileReplaceInternal.h"
#include "platform/FoundFile.h"
#include "platform/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace FileReplace
{
using namespace Internal;

namespace
{
// A file's extended attributes (its access control list among them) but those that belong to
// the bytes, by name; none where the file system has none. False when they cannot be read.
using Attributes = std::vector<std::pair<std::string, std::string>>;

bool IsCarried(const std::string& name)
{
    return name != "security.capability" && name != "security.ima" && name != "security.evm";
}

template <typename List, typename Get>
bool ReadAttributes(List list, Get get, Attributes& attributes)
{
    attributes.clear();
    std::string names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names.assign(static_cast<size_t>(size), '\0');
        const ssize_t got = size > 0 ? list(names.data(), names.size()) : 0;
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE)   // grown in between: ask again
            return false;
    }
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        if (name.empty() || !IsCarried(name))
            continue;
        std::string value;
        ssize_t length = get(name.c_str(), nullptr, 0);
        if (length > 0) {
            value.assign(static_cast<size_t>(length), '\0');
            length = get(name.c_str(), value.data(), value.size());
        }
        if (length < 0) {
            if (errno == ENODATA)   // gone in between
                continue;
            return false;
        }
        value.resize(static_cast<size_t>(length));
        attributes.emplace_back(name, std::move(value));
    }
    std::sort(attributes.begin(), attributes.end());
    return true;
}

bool AttributesOfPath(const std::string& path, Attributes& attributes)
{
    const char* p = path.c_str();
    return ReadAttributes([p](char* names, size_t size) { return Sys::Listxattr(p, names, size); },
                          [p](const char* name, void* value, size_t size) { return Sys::Getxattr(p, name, value, size); },
                          attributes);
}

bool AttributesOfFile(int fd, Attributes& attributes)
{
    return ReadAttributes([fd](char* names, size_t size) { return Sys::Flistxattr(fd, names, size); },
                          [fd](const char* name, void* value, size_t size) { return Sys::Fgetxattr(fd, name, value, size); },
                          attributes);
}
} // namespace

bool CarryOver(int newFd, const CFoundFile& old)
{
    Attributes oldAttributes;
    if (!AttributesOfPath(old.SelfPath(), oldAttributes))
        return false;
    const struct stat& was = old.Stat();
    const mode_t mode = was.st_mode & 07777 & ~kSetId;
    struct stat made = {};
    if (Sys::Fstat(newFd, made) != 0)
        return false;
    // The owner first: a change of owner clears the set-ID bits, which a new file never has.
    if ((made.st_uid != was.st_uid || made.st_gid != was.st_gid) && Sys::Fchown(newFd, was.st_uid, was.st_gid) != 0)
        return false;
    // What the new file got from its folder (a default ACL) and the old one has not goes.
    Attributes inherited;
    if (!AttributesOfFile(newFd, inherited))
        return false;
    for (const auto& attribute : inherited) {
        const std::string& name = attribute.first;
        const bool kept = std::any_of(oldAttributes.begin(), oldAttributes.end(),
                                      [&name](const auto& carried) { return carried.first == name; });
        if (!kept && Sys::Fremovexattr(newFd, name.c_str()) != 0)
            return false;
    }
    // The mode before the ACL: the ACL's mask is then its own, never read from group bits.
    if (Sys::Fchmod(newFd, mode) != 0)
        return false;
    for (const auto& [name, value] : oldAttributes)
        if (Sys::Fsetxattr(newFd, name.c_str(), value.data(), value.size()) != 0)
            return false;
    struct stat given = {};
    Attributes readBack;
    return Sys::Fstat(newFd, given) == 0 && given.st_uid == was.st_uid && given.st_gid == was.st_gid &&
           (given.st_mode & 07777) == mode && AttributesOfFile(newFd, readBack) && readBack == oldAttributes;
}

int RenameOver(int folderFd, const std::string& from, const CFoundFile& old)
{
    if (const int changed = old.CheckName(); changed != 0)
        return changed;
    return Sys::Renameat(folderFd, from.c_str(), old.FolderFd(), old.Leaf().c_str());
}
} // namespace FileReplace
