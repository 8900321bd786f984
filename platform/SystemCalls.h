// The one wrapper of each system call the units of the file replacement make on files and
// folders: each goes on after EINTR and goes through the test seam first (FileReplaceSeam.h:
// CallThroughSeam), so that a test can fail, cut short or stop any of them. Not for use outside
// the units.
//
// Results as the system gives them: a descriptor or a count, -1 with errno; the others 0 or the
// errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace FileReplace::Sys
{
int Openat(int folderFd, const char* name, int flags, mode_t mode = 0);
ssize_t Pread(int fd, void* into, size_t size, uint64_t offset);
ssize_t Pwrite(int fd, const void* bytes, size_t size, uint64_t offset);
int Ftruncate(int fd, uint64_t size);
int Fallocate(int fd, int mode, uint64_t offset, uint64_t length);
int Fsync(int fd);
int Renameat(int fromFolderFd, const char* from, int toFolderFd, const char* to);
int Linkat(int fromFolderFd, const char* from, int toFolderFd, const char* to, int flags);
int Unlinkat(int folderFd, const char* name);
// The exclusive lock of the open file description, taken at once: 0 or the errno (EAGAIN or
// EACCES while another holds it).
int Lock(int fd);
int Fchmod(int fd, mode_t mode);

// Reads exactly size bytes at offset: 0, EIO where the file ends before, or the errno.
int ReadAllAt(int fd, char* into, size_t size, uint64_t offset);
// Writes all of them at offset: 0 or the errno (ENOSPC where nothing goes in).
int WriteAllAt(int fd, const char* bytes, size_t size, uint64_t offset);
} // namespace FileReplace::Sys
