// Replacing a file whole or not at all: the new file beside the target (unnamed where the file
// system has them, else named), its mode, links, the steps in their order, and failures that
// leave the old file and nothing else.
#include "platform/AtomicFile.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "tests/support/AsUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformTest.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::pair<CAtomicFile::EStep, uint64_t>> g_steps;

void RecordStep(CAtomicFile::EStep step, uint64_t bytes)
{
    g_steps.emplace_back(step, bytes);
}

class AtomicFileTest : public PlatformTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        CAtomicFile::SetUnnamedFiles(Unnamed());
    }
    void TearDown() override
    {
        CAtomicFile::SetFault(std::nullopt);
        CAtomicFile::SetStepHook(nullptr);
        CAtomicFile::SetUnnamedFiles(TRUE);
        PlatformTest::TearDown();
    }

    // Unnamed files where the work folder's file system has them.
    bool Unnamed()
    {
        if (!GetParam())
            return false;
        const int fd = ::open(Environment().GetWorkFolder().GetString(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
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

TEST_P(AtomicFileTest, ReplacesTheFileKeepingItsModeAndLinks)
{
    WriteFileBytes(Work("data.tqd").Str(), "old");
    ::chmod(Work("data.tqd").GetString(), 0640);
    ASSERT_EQ(::symlink("data.tqd", Work("link.tqd").GetString()), 0);
    g_steps.clear();
    CAtomicFile::SetStepHook(&RecordStep);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Begin(Work("link.tqd")));
        EXPECT_EQ(file.IsUnnamed() != FALSE, Unnamed());
        EXPECT_EQ(file.GetTargetPath(), Work("data.tqd"));
        // The new file is in the target's folder: named or not, it is all that was added.
        EXPECT_EQ(EntryCount(), Unnamed() ? 2 : 3);
        const std::string big(CAtomicFile::kChunkBytes, 'b');
        ASSERT_TRUE(file.Write("text|", 5));
        file.Stream() << big << "binary" << std::flush;
        ASSERT_TRUE(file.Commit());
    }
    CAtomicFile::SetStepHook(nullptr);
    EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), "text|" + std::string(CAtomicFile::kChunkBytes, 'b') + "binary");
    EXPECT_EQ(Mode(Work("data.tqd")), 0640u);
    struct stat st;
    ASSERT_EQ(::lstat(Work("link.tqd").GetString(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(EntryCount(), 2);
    using Steps = std::vector<std::pair<CAtomicFile::EStep, uint64_t>>;
    const uint64_t all = 5 + CAtomicFile::kChunkBytes + 6;
    EXPECT_EQ(g_steps, Steps({{CAtomicFile::kCreate, 0}, {CAtomicFile::kWrite, CAtomicFile::kChunkBytes},
                              {CAtomicFile::kWrite, all}, {CAtomicFile::kSync, 0}, {CAtomicFile::kRename, 0},
                              {CAtomicFile::kSyncFolder, 0}}));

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
    EXPECT_EQ(ReadFileBytes(Work("new.tqd").Str()), std::string("n"));
    EXPECT_EQ(EntryCount(), 3);
}

TEST_P(AtomicFileTest, EveryFailureLeavesTheOldFileAndNoTemporaryFile)
{
    struct SCase
    {
        CAtomicFile::EStep step;
        uint64_t afterBytes;
    };
    const SCase cases[] = {{CAtomicFile::kCreate, 0}, {CAtomicFile::kWrite, 0},  {CAtomicFile::kWrite, 70000},
                           {CAtomicFile::kSync, 0},   {CAtomicFile::kRename, 0}};
    WriteFileBytes(Work("data.tqd").Str(), "old");
    const std::string big(100000, 'b');
    // Over a file that is there and in place of one that is not.
    for (const char* target : {"data.tqd", "new.tqd"}) {
        for (const SCase& c : cases) {
            CAtomicFile::SetFault(CAtomicFile::SFault{c.step, c.afterBytes});
            bool ok;
            {
                CAtomicFile file;
                ok = file.Begin(Work(target)) && file.Write(big.data(), big.size()) && file.Commit();
            }
            EXPECT_FALSE(ok) << target << " " << c.step;
            EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), std::string("old")) << target << " " << c.step;
            EXPECT_EQ(EntryCount(), 1) << target << " " << c.step;
        }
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

// What may not be replaced is refused before anything is made, and each refusal says why.
TEST_P(AtomicFileTest, RefusesWhatItMayNotReplaceAndSaysWhy)
{
    WriteFileBytes(Work("data.tqd").Str(), "old");
    ASSERT_EQ(::mkdir(Work("folder").GetString(), 0755), 0);
    ASSERT_EQ(::mkfifo(Work("fifo").GetString(), 0644), 0);
    ASSERT_EQ(::symlink("nowhere", Work("dangling").GetString()), 0);
    const struct
    {
        CString target;
        CAtomicFile::EPlace place;
        EFileFailure failure;
        const char* text;
    } cases[] = {
        {Work("folder"), CAtomicFile::kReplace, EFileFailure::Folder, "A folder, not a file - "},
        {Work("fifo"), CAtomicFile::kReplace, EFileFailure::NotAFile, "Not an ordinary file - "},
        {"/dev/null", CAtomicFile::kReplace, EFileFailure::NotAFile, "Not an ordinary file - "},
        {Work("missing/data.tqd"), CAtomicFile::kReplace, EFileFailure::NoFolder, "Folder not found - "},
        {Work("data.tqd"), CAtomicFile::kCreateNew, EFileFailure::Exists, "File exists - "},
        {Work("dangling"), CAtomicFile::kCreateNew, EFileFailure::Exists, "File exists - "},
    };
    for (const auto& c : cases) {
        CAtomicFile file;
        EXPECT_FALSE(file.Begin(c.target, c.place)) << c.target;
        EXPECT_EQ(file.GetFailure(), c.failure) << c.target;
        EXPECT_EQ(FileFailureText(file.GetFailure(), c.target), c.text + c.target);
        EXPECT_EQ(EntryCount(), 4) << c.target;
    }
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::lstat(Work("fifo").GetString(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), std::string("old"));
}

// A file the user may not write is refused at Begin, whoever the user is: nothing is made
// beside it, and it keeps its bytes, mode and owner. Through a link too. As the user who runs
// the test, and as a user of the machine in a folder of the user's own.
TEST_P(AtomicFileTest, RefusesAReadOnlyFileForEveryUser)
{
    const auto refuse = [](const std::string& folder) {
        const struct
        {
            const char* name;
            mode_t mode;
        } cases[] = {{"r.dat", 0444}, {"none.dat", 0000}, {"exec.dat", 0555}, {"link.dat", 0444}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const CString file(folder + "/kept.dat");
            WriteFileBytes(file.Str(), "old");
            ASSERT_EQ(::chmod(file.GetString(), c.mode), 0);
            CString target = file;
            if (std::string(c.name) == "link.dat") {
                target = CString(folder + "/" + c.name);
                ASSERT_EQ(::symlink("kept.dat", target.GetString()), 0);
            }
            struct stat before;
            ASSERT_EQ(::stat(file.GetString(), &before), 0);
            const std::vector<std::string> entries = FolderEntries(folder);
            {
                CAtomicFile atomic;
                EXPECT_FALSE(atomic.Begin(target));
                EXPECT_EQ(atomic.GetFailure(), EFileFailure::AccessDenied);
                EXPECT_EQ(FolderEntries(folder), entries);
                EXPECT_FALSE(atomic.Write("new", 3) && atomic.Commit());
            }
            struct stat after;
            ASSERT_EQ(::stat(file.GetString(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            ::chmod(file.GetString(), 0644);
            EXPECT_EQ(ReadFileBytes(file.Str()), std::string("old"));
            EXPECT_EQ(FolderEntries(folder), entries);
            ::unlink(target.GetString());
            ::unlink(file.GetString());
        }
    };
    refuse(Environment().GetWorkFolder().Str());

    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    const std::string mine = Work("mine").Str();
    ASSERT_EQ(::mkdir(mine.c_str(), 0755), 0);
    ASSERT_EQ(::chown(mine.c_str(), saver->uid, saver->gid), 0);
    ASSERT_TRUE(OpenWayTo(mine));
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) { refuse(mine); });
    EXPECT_TRUE(run.Passed());
}

// Another user's file in a folder everyone may write: the rename would replace it, the plain
// write would have been refused, so Begin refuses it; a file open to all in the same folder is
// not refused.
TEST_P(AtomicFileTest, RefusesAnotherUsersFileInASharedFolder)
{
    const std::optional<STestUser> colleague = FindTestUser(kColleagueUser);
    ASSERT_TRUE(colleague);
    const std::string shared = Work("shared").Str();
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_TRUE(OpenWayTo(shared));
    const std::string theirs = shared + "/theirs.dat";
    const std::string open = shared + "/open.dat";
    WriteFileBytes(theirs, "old");
    WriteFileBytes(open, "old");
    ASSERT_EQ(::chown(theirs.c_str(), colleague->uid, colleague->gid), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
        CAtomicFile file;
        EXPECT_FALSE(file.Begin(CString(theirs)));
        EXPECT_EQ(file.GetFailure(), EFileFailure::AccessDenied);
        CAtomicFile other;
        EXPECT_TRUE(other.Begin(CString(open)));
        other.Abort();   // _exit runs no destructor
    });
    EXPECT_TRUE(run.Passed());
    struct stat st;
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, colleague->uid);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFileBytes(theirs), std::string("old"));
    std::vector<std::string> entries = FolderEntries(shared);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"open.dat", "theirs.dat"}));
}

// A new file takes a free name only: one that appeared since Begin stays as it is.
TEST_P(AtomicFileTest, CreateNewTakesOnlyAFreeName)
{
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Begin(Work("new.dat"), CAtomicFile::kCreateNew));
        ASSERT_TRUE(file.Write("mine", 4));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(Work("new.dat").Str()), std::string("mine"));
    CAtomicFile file;
    ASSERT_TRUE(file.Begin(Work("late.dat"), CAtomicFile::kCreateNew));
    ASSERT_TRUE(file.Write("mine", 4));
    WriteFileBytes(Work("late.dat").Str(), "theirs");
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.GetFailure(), EFileFailure::Exists);
    EXPECT_EQ(ReadFileBytes(Work("late.dat").Str()), std::string("theirs"));
    EXPECT_EQ(EntryCount(), 2);
}

// A step that fails keeps its own error: what the clean-up after it does, and the steps the
// caller still tries, change nothing of it.
TEST_P(AtomicFileTest, AFailedStepKeepsItsOwnError)
{
    const struct
    {
        CAtomicFile::EStep step;
        int error;
        const char* words;
    } cases[] = {
        {CAtomicFile::kCreate, EROFS, "Access denied - "},
        {CAtomicFile::kWrite, EDQUOT, "Disk full - "},
        {CAtomicFile::kSync, EIO, "Can't write to destination file - "},
        {CAtomicFile::kRename, EPERM, "Access denied - "},
        {CAtomicFile::kAccess, EACCES, "Access denied - "},
    };
    WriteFileBytes(Work("data.tqd").Str(), "old");
    for (const auto& c : cases) {
        CAtomicFile::SetFault(CAtomicFile::SFault{c.step, 0, c.error});
        CAtomicFile file;
        EXPECT_EQ(file.GetFailure(), EFileFailure::None);
        const bool begun = file.Begin(Work("data.tqd")) != FALSE;
        file.Write("new", 3);
        EXPECT_FALSE(file.Commit()) << c.step;
        EXPECT_EQ(begun, c.step != CAtomicFile::kCreate && c.step != CAtomicFile::kAccess) << c.step;
        EXPECT_EQ(file.GetError(), c.error) << c.step;
        EXPECT_EQ(FileFailureText(file.GetFailure(), Work("data.tqd")), c.words + Work("data.tqd")) << c.step;
    }
    CAtomicFile::SetFault(std::nullopt);
    EXPECT_EQ(ReadFileBytes(Work("data.tqd").Str()), std::string("old"));
    EXPECT_EQ(EntryCount(), 1);
}

// A save by rename killed between its new file's two names leaves the hidden one beside the
// target: a named new file killed at its rename step, or an unnamed one whose name a file took
// meanwhile, linked under its hidden name and killed at the rename call (through the call seam).
// Once the program has started again and saved into the folder, nothing hidden is left there;
// what only looks like such a name, or is another user's, stays.
TEST_P(AtomicFileTest, AHiddenNameThatAKilledSaveLeftIsGoneOnceTheProgramStartedAgainAndSaved)
{
    const std::string folder = Environment().GetWorkFolder().Str();
    const CString target = Work("scan.tqd");
    const bool unnamed = Unnamed();
    if (!unnamed)
        WriteFileBytes(target.Str(), "older");
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        const auto die = [] { ::kill(::getpid(), SIGKILL); };
        if (unnamed) {
            FileReplace::SetCallHook([die](FileReplace::SCall& call) {
                if (call.call == FileReplace::ECall::Rename)
                    die();
                return 0;
            });
        } else {
            FileReplace::SetStepHook([die](FileReplace::EStep step, uint64_t) {
                if (step == FileReplace::EStep::Rename)
                    die();
                return 0;
            });
        }
        CAtomicFile file;
        if (file.Begin(target)) {
            if (unnamed)
                WriteFileBytes(target.Str(), "older");
            (void)(file.Write("newer", 5) && file.Commit());
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> hidden;
    for (const std::string& name : FolderEntries(folder))
        if (name[0] == '.')
            hidden.push_back(name);
    ASSERT_EQ(hidden.size(), 1u) << "the killed save's hidden name";
    EXPECT_EQ(hidden[0].rfind(".scan.tqd.", 0), 0u) << hidden[0];

    WriteFileBytes(folder + "/.notes.txt.backup01", "the user's own");
    const std::string others = folder + "/.scan.tqd.Tessaro-abcd1234";
    WriteFileBytes(others, "another user's");
    ASSERT_EQ(::chown(others.c_str(), 1234, 1234), 0);
    PutBackInterruptedSaves();
    CAtomicFile other;
    ASSERT_TRUE(other.Begin(Work("other.tqd")));
    ASSERT_TRUE(other.Write("other", 5));
    ASSERT_TRUE(other.Commit());

    std::vector<std::string> names = FolderEntries(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".notes.txt.backup01", ".scan.tqd.Tessaro-abcd1234", "other.tqd", "scan.tqd"}));
    EXPECT_EQ(ReadFileBytes(target.Str()), std::optional<std::string>("older"));
}

INSTANTIATE_TEST_SUITE_P(Files, AtomicFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });
} // namespace
