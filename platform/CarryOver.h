// What says who may read and write a file, carried from the old file to the new one that takes
// its place, and the rename that puts it there.
#pragma once

#include <string>

namespace FileReplace
{
class CFoundFile;

// Gives the new file all that says who may read and write the old one: owner and group, mode
// without the set-ID bits, access control list and the other extended attributes but the
// capability and integrity ones (which belong to the bytes); takes away what it got from its
// folder that the old one has not (a default ACL); then reads it back. False when any of it
// cannot be given or does not read back as the old one has it.
bool CarryOver(int newFd, const CFoundFile& old);

// Renames the file named from in folderFd over the found file, when its name still leads to it;
// 0 or the errno.
int RenameOver(int folderFd, const std::string& from, const CFoundFile& old);
} // namespace FileReplace
