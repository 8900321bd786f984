// The one wrapper of each system call the units of the file replacement make on files and
// folders: each goes through the test seam first (FileReplaceSeam.h: CallThroughSeam), so that a
// test can fail, cut short or stop any of them, and is made again after EINTR, the seam's as the
// system's. Not for use outside the units. (close is made directly: after EINTR the descriptor
// is gone on Linux, and a second close could close another's.)
//
// Results as the system gives them: a descriptor or a count, -1 with errno; the others 0 or the
// errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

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
// By name in folderFd, the link followed.
int Fchmodat(int folderFd, const char* name, mode_t mode);
int Fchown(int fd, uid_t uid, gid_t gid);
int Fstat(int fd, struct stat& st);
// flags as fstatat's (AT_SYMLINK_NOFOLLOW for the link itself).
int Fstatat(int folderFd, const char* name, struct stat& st, int flags);
int Faccessat(int folderFd, const char* name, int mode, int flags);
ssize_t Readlinkat(int folderFd, const char* name, char* into, size_t size);
int Mkdirat(int folderFd, const char* name, mode_t mode);
// The extended attributes: of the file at path (where the file is open only as a path), or of
// an open file.
ssize_t Listxattr(const char* path, char* names, size_t size);
ssize_t Flistxattr(int fd, char* names, size_t size);
ssize_t Getxattr(const char* path, const char* name, void* value, size_t size);
ssize_t Fgetxattr(int fd, const char* name, void* value, size_t size);
int Fsetxattr(int fd, const char* name, const void* value, size_t size);
int Fremovexattr(int fd, const char* name);
// The generation of the file's inode (FS_IOC_GETVERSION).
int Generation(int fd, unsigned int& generation);

// Gives the file mode where it has another now: 0 or the errno.
int GiveMode(int fd, mode_t mode);

// Reads exactly size bytes at offset: 0, EIO where the file ends before, or the errno.
int ReadAllAt(int fd, char* into, size_t size, uint64_t offset);
// Writes all of them at offset: 0 or the errno (ENOSPC where nothing goes in).
int WriteAllAt(int fd, const char* bytes, size_t size, uint64_t offset);

// The new file's and the byte copier's calls.
// lseek (SEEK_DATA and SEEK_HOLE: where data or a hole starts): the offset, -1 with errno.
off_t Seek(int fd, off_t offset, int whence);
// The kernel's copy of at most size bytes of from at fromOffset to to at toOffset: the bytes
// copied (0: none, as at from's end), -1 with errno.
ssize_t CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t size);
// The file's written bytes started on their way to the disk (sync_file_range, flags as its).
int SyncFileRange(int fd, unsigned int flags);
// The shared lock of the open file description, taken at once (as Lock): for a file open only
// for reading.
int LockToRead(int fd);
// The names in the folder but "." and "..": 0 or the errno (names: those read before it).
int ReadFolder(int folderFd, std::vector<std::string>& names);
} // namespace FileReplace::Sys
