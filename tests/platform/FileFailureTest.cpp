// The operator's words for a failed read or write, from the system's error: every error a reader
// or a writer meets, as the operator reads it.
#include "platform/FileFailure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
const CString kPath = "/data/scan.tqd";

struct SWording
{
    int error;
    const char* read;    // the words before the path; nullptr: no text at all
    const char* write;
};

const SWording kWordings[] = {
    {0, nullptr, nullptr},
    {ENOENT, "File not found - ", "Folder not found - "},
    {ENOTDIR, "File not found - ", "Folder not found - "},
    {EACCES, "Access denied - ", "Access denied - "},
    {EPERM, "Access denied - ", "Access denied - "},
    {EROFS, "Can't read the file - ", "Access denied - "},
    {EISDIR, "A folder, not a file - ", "A folder, not a file - "},
    {ENXIO, "Can't read the file - ", "Not an ordinary file - "},
    {ENOSPC, "Can't read the file - ", "Disk full - "},
    {EDQUOT, "Can't read the file - ", "Disk full - "},
    {EFBIG, "Can't read the file - ", "Disk full - "},
    {EEXIST, "Can't read the file - ", "File exists - "},
    {EIO, "Can't read the file - ", "Can't write to destination file - "},
    {EINVAL, "Can't read the file - ", "Can't write to destination file - "},
};

TEST(FileFailureTest, EveryErrorOfAReadOrAWriteReadsInTheOperatorsWords)
{
    for (const SWording& w : kWordings) {
        SCOPED_TRACE(w.error);
        EXPECT_EQ(FileFailureText(ReadFailureOf(w.error), kPath), w.read ? w.read + kPath : CString());
        EXPECT_EQ(FileFailureText(WriteFailureOf(w.error), kPath), w.write ? w.write + kPath : CString());
    }
}
} // namespace
