// Replacing a file whole or not at all: the temporary file beside the target, its mode, links,
// the caller's writes by path, and failures that leave the old file.
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformTest.h"

#include <dirent.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class AtomicFileTest : public PlatformTest
{
protected:
    void TearDown() override
    {
        CAtomicFile::SetFault(std::nullopt);
        PlatformTest::TearDown();
    }

    CString Work(const char* name) { return Environment().GetWorkFolder() + "/" + name; }

    int EntryCount()
    {
        int count = 0;
        if (DIR* dir = ::opendir(Environment().GetWorkFolder().GetString())) {
            while (const dirent* entry = ::readdir(dir))
                count += entry->d_name[0] != '.' || (entry->d_name[1] != '\0' && entry->d_name[1] != '.');
            ::closedir(dir);
        }
        return count;
    }

    static mode_t Mode(const CString& path)
    {
        struct stat st;
        return ::stat(path.GetString(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(AtomicFileTest, ReplacesTheFileKeepingItsModeAndLinks)
{
    WriteFileBytes(Work("data.tqd").Str(), "old");
    ::chmod(Work("data.tqd").GetString(), 0640);
    ASSERT_EQ(::symlink("data.tqd", Work("link.tqd").GetString()), 0);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Begin(Work("link.tqd")));
        EXPECT_EQ(file.GetTargetPath(), Work("data.tqd"));
        EXPECT_EQ(GetFolderOfPath(file.GetTempPath()), Environment().GetWorkFolder());
        // Written by path by someone else first, then appended to.
        WriteFileBytes(file.GetTempPath().Str(), "text|");
        ASSERT_TRUE(file.Reopen());
        file.Stream() << "binary" << std::flush;
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), std::string("text|binary"));
    EXPECT_EQ(Mode(Work("data.tqd")), 0640u);
    struct stat st;
    ASSERT_EQ(::lstat(Work("link.tqd").GetString(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(EntryCount(), 2);

    // A new file gets what the umask leaves.
    const mode_t mask = ::umask(022);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Begin(Work("new.tqd")));
        ASSERT_TRUE(file.Write("n", 1));
        ASSERT_TRUE(file.Commit());
    }
    ::umask(mask);
    EXPECT_EQ(Mode(Work("new.tqd")), 0644u);
}

TEST_F(AtomicFileTest, EveryFailureLeavesTheOldFileAndNoTemporaryFile)
{
    struct SCase
    {
        CAtomicFile::EStep step;
        uint64_t afterBytes;
    };
    const SCase cases[] = {{CAtomicFile::kCreate, 0},  {CAtomicFile::kReopen, 0}, {CAtomicFile::kWrite, 0},
                           {CAtomicFile::kWrite, 70000}, {CAtomicFile::kSync, 0},  {CAtomicFile::kRename, 0}};
    WriteFileBytes(Work("data.tqd").Str(), "old");
    const std::string big(100000, 'b');
    for (const SCase& c : cases) {
        CAtomicFile::SetFault(CAtomicFile::SFault{c.step, c.afterBytes});
        bool ok;
        {
            CAtomicFile file;
            ok = file.Begin(Work("data.tqd")) && file.Reopen() && file.Write(big.data(), big.size()) && file.Commit();
        }
        EXPECT_FALSE(ok) << c.step;
        EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), std::string("old")) << c.step;
        EXPECT_EQ(EntryCount(), 1) << c.step;
    }
    CAtomicFile::SetFault(std::nullopt);
    // Without Commit nothing changes either.
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Begin(Work("data.tqd")));
        ASSERT_TRUE(file.Write("new", 3));
    }
    EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), std::string("old"));
    EXPECT_EQ(EntryCount(), 1);
    // A folder that is not there gets no file.
    CAtomicFile file;
    EXPECT_FALSE(file.Begin(Work("missing/data.tqd")));
}
} // namespace
