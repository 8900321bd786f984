// A replaced file keeps who may read and write it: the shared files of a lab saved as an
// ordinary user, the write into a file in place on a full disk, and a write in place failing
// part-way.
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/SaveCases.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kNewBytes = "the new bytes\n";

struct SFileShot
{
    ino_t ino = 0;
    nlink_t nlink = 0;
    std::string bytes;
    bool operator==(const SFileShot&) const = default;
};

SFileShot ShotOf(const std::string& path)
{
    SFileShot shot;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        shot.ino = st.st_ino;
        shot.nlink = st.st_nlink;
    }
    shot.bytes = ReadFileBytes(path).value_or(std::string("(unreadable)"));
    return shot;
}

std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names = FolderEntries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicReplaceTest : public PlatformTest
{
protected:
    void TearDown() override
    {
        CAtomicFile::SetFault(std::nullopt);
        CAtomicFile::SetUnnamedFiles(TRUE);
        PlatformTest::TearDown();
    }
    std::string Work(const char* name) { return (Environment().GetWorkFolder() + "/" + name).Str(); }
};

// With unnamed files and with named ones: a named new file that cannot carry all the old one
// has goes before the file is written in place.
TEST_F(AtomicReplaceTest, SharedFilesKeepWhoMayReadAndWriteThem)
{
    SSaveCasesWriter writer;
    writer.save = [](const std::string& path) { return SaveThrough(path, kNewBytes); };
    writer.checkBytes = [](const std::string&, const std::string& after) { EXPECT_EQ(after, kNewBytes); };
    for (const BOOL unnamed : {TRUE, FALSE}) {
        SCOPED_TRACE(unnamed ? "unnamed new files" : "named new files");
        CAtomicFile::SetUnnamedFiles(unnamed);
        RunSaveCases(writer);
    }
}

// A file with two names, saved through one of them with more bytes than the disk has room
// for: the reservation fails before a byte changes.
TEST_F(AtomicReplaceTest, InPlaceOnAFullDiskKeepsBothNamesAsTheyWere)
{
    const std::string folder = Work("full");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string first = folder + "/first.tqd";
    const std::string second = folder + "/second.tqd";
    const std::string old(20000, 'o');
    std::string medium;
    const bool passed = RunOnFullDisk(
        folder,
        {[&] {
             WriteFileBytes(first, old);
             ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
         },
         [&] {
             const SFileShot before = ShotOf(first);
             const SSaveOutcome outcome = SaveThrough(first, std::string(200000, 'n'));
             EXPECT_FALSE(outcome.saved);
             EXPECT_EQ(outcome.message, "Disk full - " + first);
             EXPECT_EQ(ShotOf(first), before);
             EXPECT_EQ(ShotOf(second), before);
         },
         [&] {
             EXPECT_EQ(ReadFileBytes(first), old);
             EXPECT_EQ(ReadFileBytes(second), old);
             EXPECT_EQ(SortedEntries(folder), (std::vector<std::string>{"first.tqd", "second.tqd"}));
         }},
        &medium);
    EXPECT_TRUE(passed);
    EXPECT_EQ(medium, "tmpfs") << "the full disk needs root to mount it";
}

// A write in place that fails at any step after the reservation puts the old bytes back, the
// file's own length among them; one that fails before changes nothing.
TEST_F(AtomicReplaceTest, AFailedWriteInPlacePutsTheOldBytesBack)
{
    const std::string first = Work("first.tqd");
    const std::string second = Work("second.tqd");
    const std::string old(100000, 'o');
    WriteFileBytes(first, old);
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    const SFileShot before = ShotOf(first);
    const struct
    {
        CAtomicFile::EStep step;
        uint64_t afterBytes;
        size_t newSize;
    } cases[] = {
        {CAtomicFile::kWrite, 0, 150000},      {CAtomicFile::kWrite, 70000, 150000}, {CAtomicFile::kWrite, 70000, 80000},
        {CAtomicFile::kSync, 0, 150000},       {CAtomicFile::kSync, 0, 10},          {CAtomicFile::kRename, 0, 150000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " after " << c.afterBytes << " of " << c.newSize);
        CAtomicFile::SetFault(CAtomicFile::SFault{c.step, c.afterBytes, EIO});
        CAtomicFile file;
        ASSERT_TRUE(file.Begin(CString(first)));
        EXPECT_TRUE(file.IsInPlace());
        const std::string bytes(c.newSize, 'n');
        // The new bytes are held until Commit: the fault is in its write.
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.GetError(), EIO);
        EXPECT_EQ(ShotOf(first), before);
        EXPECT_EQ(ShotOf(second), before);
        EXPECT_EQ(SortedEntries(Environment().GetWorkFolder().Str()),
                  (std::vector<std::string>{"first.tqd", "second.tqd"}));
    }
    CAtomicFile::SetFault(std::nullopt);
    // The same save without a fault: both names have the new bytes, shorter than the old.
    const SSaveOutcome outcome = SaveThrough(first, "short");
    EXPECT_TRUE(outcome.saved) << outcome.message;
    EXPECT_EQ(ShotOf(second), (SFileShot{before.ino, 2, "short"}));
    EXPECT_EQ(ShotOf(first), ShotOf(second));
}
} // namespace
