// A save in place as safe as a save by rename, tried as the saver and a colleague of one machine
// would meet it, on a tmpfs of the test's own: links planted in a shared folder, two saves of
// one file at once, a save killed while it writes and the next start, a put-back that fails, a
// set-ID file on a full disk, and the order of the steps.
#include "platform/AtomicFile.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "tests/support/AsUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FullDisk.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/SaveCases.h"
#include "tests/support/SharedFolder.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using FileReplace::EStep;

std::string Report(const SSaveOutcome& saved)
{
    return (saved.saved ? "1" : "0") + saved.message;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The kept copies' folder of a user run (RunAsUser's XDG_STATE_HOME).
std::string CopiesOf(const char* user)
{
    return UserStateHome(user) + "/Tessaro";
}

void MakeOwned(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode)
{
    WriteFileBytes(path, bytes);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Reads one byte from fd: the other side's word.
bool Await(int fd)
{
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

void Tell(int fd, char c = 'g')
{
    ASSERT_EQ(::write(fd, &c, 1), 1);
}

class SaveInPlaceTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        std::string problem;
        const auto saver = FindTestUser(kSaverUser, &problem);
        const auto colleague = FindTestUser(kColleagueUser, &problem);
        ASSERT_TRUE(saver && colleague) << problem;
        m_saver = *saver;
        m_colleague = *colleague;
    }
    void TearDown() override
    {
        FileReplace::SetStepHook(nullptr);
        FileReplace::SetSyncHook(nullptr);
        FileReplace::SetIdentityHook(nullptr);
        CAtomicFile::SetFault(std::nullopt);
        PlatformTest::TearDown();
    }

    // On a tmpfs of the test's own: the saver's home (0700, with its .bashrc) and a shared
    // folder of mode 1777, root's.
    struct SFolders
    {
        std::string home, shared;
    };
    SFolders MakeFolders(const std::string& root)
    {
        SFolders f{root + "/saver", root + "/shared"};
        EXPECT_EQ(::mkdir(f.home.c_str(), 0700), 0);
        EXPECT_EQ(::chown(f.home.c_str(), m_saver.uid, m_saver.gid), 0);
        EXPECT_EQ(::mkdir(f.shared.c_str(), 01777), 0);
        EXPECT_EQ(::chmod(f.shared.c_str(), 01777), 0);
        MakeOwned(f.home + "/.bashrc", "the saver's own\n", m_saver.uid, m_saver.gid, 0644);
        return f;
    }

    STestUser m_saver;
    STestUser m_colleague;
};

// A colleague's link to the saver's files in a shared folder, to one there and to one not
// there: the kernel refuses the saver's plain write through it, and so the save: nothing is
// written, nothing made.
TEST_F(SaveInPlaceTest, APlantedLinkIsRefusedAsThePlainWriteIs)
{
    const CProtectedLinks protection;
    ASSERT_TRUE(protection.IsOn());
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const SFolders f = MakeFolders(root);
        for (const auto& [name, to] : {std::pair{"report.tqd", "/.bashrc"}, std::pair{"dangling.tqd", "/.profile"}}) {
            const std::string link = f.shared + "/" + name;
            ASSERT_EQ(::symlink((f.home + to).c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), m_colleague.uid, m_colleague.gid), 0);
        }
        const std::vector<std::string> shared = Sorted(FolderEntries(f.shared));
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
            for (const char* name : {"report.tqd", "dangling.tqd"}) {
                SCOPED_TRACE(name);
                const std::string link = f.shared + "/" + name;
                // The kernel's own refusal, which the save meets.
                EXPECT_LT(::open(link.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 0);
                EXPECT_EQ(errno, EACCES);
                const SSaveOutcome saved = SaveThrough(link, "the data file");
                EXPECT_FALSE(saved.saved);
                EXPECT_EQ(saved.message, "Access denied - " + link);
                // What the file dialog's check and the other writers ask first.
                EXPECT_EQ(WriteRefusalOf(CString(link)), EACCES);
            }
        });
        EXPECT_TRUE(run.Passed());
        EXPECT_EQ(ReadFileBytes(f.home + "/.bashrc"), std::string("the saver's own\n"));
        EXPECT_EQ(Sorted(FolderEntries(f.home)), std::vector<std::string>{".bashrc"});
        EXPECT_EQ(Sorted(FolderEntries(f.shared)), shared);
    }));
}

// The colleague swaps the shared name between a file of his own and a link to the saver's
// .bashrc while the saver saves a hundred times: not one save reaches the saver's file.
TEST_F(SaveInPlaceTest, ANameSwappedWithAPlantedLinkNeverLeadsToTheSaversFile)
{
    const CProtectedLinks protection;
    ASSERT_TRUE(protection.IsOn());
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const SFolders f = MakeFolders(root);
        const std::string name = f.shared + "/report.tqd";
        const std::string stop = root + "/stop";
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            const SAsUserRun run = RunAsUser(kColleagueUser, [&](std::string&) {
                ::umask(0);
                const std::string file = f.shared + "/.c", link = f.shared + "/.l";
                bool told = false;
                for (int i = 0; ::access(stop.c_str(), F_OK) != 0; ++i) {
                    if (i % 2 == 0) {
                        WriteFileBytes(file, "the colleague's");
                        ::chmod(file.c_str(), 0666);
                        ::rename(file.c_str(), name.c_str());
                    } else {
                        ::symlink((f.home + "/.bashrc").c_str(), link.c_str());
                        ::rename(link.c_str(), name.c_str());
                    }
                    if (!told && i >= 2) {
                        told = true;
                        Tell(ready[1]);
                    }
                }
            });
            ::_exit(run.Passed() ? 0 : 1);
        }
        ASSERT_GT(swapper, 0);
        ASSERT_TRUE(Await(ready[0]));
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string& report) {
            int saved = 0;
            for (int i = 0; i < 100; ++i)
                saved += SaveThrough(name, "the saver's data file " + std::to_string(i)).saved ? 1 : 0;
            report = std::to_string(saved);
        });
        WriteFileBytes(stop, "");
        int status = 0;
        ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(run.Passed());
        EXPECT_EQ(ReadFileBytes(f.home + "/.bashrc"), std::string("the saver's own\n")) << run.report << " saved";
        EXPECT_EQ(Sorted(FolderEntries(f.home)), std::vector<std::string>{".bashrc"});
    }));
}

// Another program's saves by rename replace the file under its name over and over: every walk
// to the name finds the file the name leads to, never a refusal for one that went meanwhile.
TEST_F(SaveInPlaceTest, AFileReplacedUnderItsNameMeanwhileIsFoundByAnotherWalk)
{
    const std::string path = (Environment().GetWorkFolder() + "/settings.ini").Str();
    WriteFileBytes(path, "first");
    const std::string next = path + ".next";
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // System calls only: the child of a program with threads.
        for (int i = 0; i < 20000; ++i) {
            const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, "next", 4) != 4 || ::close(fd) != 0 || ::rename(next.c_str(), path.c_str()) != 0)
                ::_exit(1);
        }
        ::_exit(0);
    }
    int refused = 0;
    int walks = 0;
    for (; walks < 20000; ++walks) {
        FileReplace::CFoundFile found;
        if (found.Open(path, FileReplace::CFoundFile::EDangling::MakeNamed) != 0 || !found.IsFile()
            || found.Name() != path)
            ++refused;
        int status = 0;
        if (::waitpid(other, &status, WNOHANG) == other) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
    }
    if (walks == 20000) {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
    EXPECT_EQ(refused, 0) << "of " << walks << " walks";
}

// Root's 0666 file in the shared folder: the colleague's save in place held by the step hook
// after it began, the saver's save meanwhile waits and is refused; the file is the colleague's
// whole version, and the saver's next save makes it the saver's whole.
TEST_F(SaveInPlaceTest, TwoSavesInPlaceAtOnceLeaveOneWholeVersion)
{
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const SFolders f = MakeFolders(root);
        const std::string path = f.shared + "/shared.tqd";
        MakeOwned(path, std::string(64 << 10, 'o'), 0, 0, 0666);
        const std::string colleagues(48 << 10, 'c'), savers(32 << 10, 's');
        int held[2], go[2];
        ASSERT_EQ(::pipe(held), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        const pid_t first = ::fork();
        if (first == 0) {
            const SAsUserRun run = RunAsUser(kColleagueUser, [&](std::string&) {
                FileReplace::SetStepHook([&](EStep step, uint64_t) {
                    if (step == EStep::KeepOld) {
                        Tell(held[1]);
                        Await(go[0]);
                    }
                    return 0;
                });
                EXPECT_EQ(Report(SaveThrough(path, colleagues)), "1");
            });
            ::_exit(run.Passed() ? 0 : 1);
        }
        ASSERT_GT(first, 0);
        ASSERT_TRUE(Await(held[0]));
        SAsUserRun second = RunAsUser(kSaverUser, [&](std::string& report) { report = Report(SaveThrough(path, savers)); });
        EXPECT_TRUE(second.Passed());
        EXPECT_EQ(second.report, "0In use by another save - " + path);
        Tell(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(ReadFileBytes(path) == colleagues);
        second = RunAsUser(kSaverUser, [&](std::string& report) { report = Report(SaveThrough(path, savers)); });
        EXPECT_EQ(second.report, "1");
        EXPECT_TRUE(ReadFileBytes(path) == savers);
        EXPECT_EQ(Sorted(FolderEntries(f.shared)), std::vector<std::string>{"shared.tqd"});
    }));
}

// The saver's save of bytes over path, killed from outside at the first step where killHere.
void KillSaveAt(const std::string& path, const std::string& bytes, const std::function<bool(EStep, uint64_t)>& killHere)
{
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    if (saver == 0) {
        ::close(held[0]);
        RunAsUser(kSaverUser, [&](std::string&) {
            FileReplace::SetStepHook([&](EStep step, uint64_t written) {
                if (killHere(step, written)) {
                    const pid_t self = ::getpid();
                    (void)!::write(held[1], &self, sizeof self);
                    ::pause();
                }
                return 0;
            });
            SaveThrough(path, bytes);
        });
        ::_exit(0);
    }
    ASSERT_GT(saver, 0);
    ::close(held[1]);
    pid_t writing = 0;
    const ssize_t got = ::read(held[0], &writing, sizeof writing);
    ::close(held[0]);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof writing)) << "the save never came so far";
    ASSERT_EQ(::kill(writing, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
}

// Two starts of the program as the user: what each told, "|" after each line.
std::string TwoStartsAs(const char* user)
{
    const SAsUserRun start = RunAsUser(user, [&](std::string& report) {
        for (int i = 0; i < 2; ++i) {
            CMessageBoxResponder box;
            PutBackInterruptedSaves();
            for (const auto& record : box.GetRecords())
                report += record.text.Str() + "|";
        }
    });
    EXPECT_TRUE(start.Passed());
    return start.report;
}

// What is written into the file after the killed save, by another than the saver: the later
// version the next start must leave whole.
struct SLaterWrite
{
    const char* what;
    uint64_t oldSize, killAt;
    std::function<void(const std::string& path)> write;   // none: nothing written since
};

// The saver's save into the colleague's file, killed from outside while its new bytes go in:
// the next start puts the old bytes back whole and says so once, no copy left; where the file
// was written since in place (the same inode), its later bytes stay, and the copy stays and is
// named once.
TEST_F(SaveInPlaceTest, AKilledSaveIsPutBackOnlyIntoTheFileAsItLeftIt)
{
    const CProtectedLinks protection;   // the colleague's file in a shared folder is written
    ASSERT_TRUE(protection.IsOn());
    const SLaterWrite cases[] = {
        {"nothing written since", 3 << 20, 1 << 20, nullptr},
        {"nothing written since, the file grown by the save", 1 << 20, 3 << 20, nullptr},
        {"the colleague writes it anew", 3 << 20, 1 << 20,
         [](const std::string& path) {
             const SAsUserRun run = RunAsUser(kColleagueUser, [&](std::string&) {
                 EXPECT_TRUE(WriteBytesAt(path, -1, "the colleague's later version\n", O_TRUNC));
             });
             EXPECT_TRUE(run.Passed());
         }},
        {"a plain write after a seek, into what the save wrote", 3 << 20, 1 << 20,
         [](const std::string& path) { EXPECT_TRUE(WriteBytesAt(path, 100, "later")); }},
        {"a plain write after a seek, into the old bytes past it", 3 << 20, 1 << 20,
         [](const std::string& path) { EXPECT_TRUE(WriteBytesAt(path, (2 << 20) + 5, "later")); }},
        {"a line appended", 3 << 20, 1 << 20, [](const std::string& path) { EXPECT_TRUE(WriteBytesAt(path, -1, "a line\n", O_APPEND)); }},
    };
    for (const SLaterWrite& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
            const SFolders f = MakeFolders(root);
            const std::string path = f.shared + "/scan.tqd";
            std::string old(c.oldSize, 'o');
            old[4321] = 'x';
            MakeOwned(path, old, m_colleague.uid, m_colleague.gid, 0666);
            for (const std::string& name : FolderEntries(CopiesOf(kSaverUser)))
                ::unlink((CopiesOf(kSaverUser) + "/" + name).c_str());
            KillSaveAt(path, std::string(4 << 20, 'n'),
                       [&c](EStep step, uint64_t written) { return step == EStep::Write && written >= c.killAt; });
            if (::testing::Test::HasFatalFailure())
                return;
            ASSERT_NE(ReadFileBytes(path), old) << "killed while the new bytes went in";
            if (c.write)
                c.write(path);
            const std::optional<std::string> later = ReadFileBytes(path);

            const std::string told = TwoStartsAs(kSaverUser);
            const std::vector<std::string> copies = FolderEntries(CopiesOf(kSaverUser));
            if (!c.write) {
                EXPECT_EQ(told, "The save of " + path + " was interrupted; its earlier version was put back.|");
                EXPECT_TRUE(ReadFileBytes(path) == old) << ReadFileBytes(path).value_or("").size() << " bytes";
                EXPECT_EQ(copies, std::vector<std::string>{});
                return;
            }
            EXPECT_TRUE(ReadFileBytes(path) == later) << "the later version whole";
            ASSERT_EQ(copies.size(), 1u);
            const std::string copy = CopiesOf(kSaverUser) + "/" + copies[0];
            EXPECT_EQ(told, "The save of " + path + " was interrupted; the file has changed since, so its earlier "
                            "version is kept in " + copy + ".|");
            EXPECT_TRUE(ReadFileBytes(copy) == old);
            ::unlink(copy.c_str());
        }));
    }
}

// A save killed at each of its steps, nothing written since: the next start puts the old bytes
// back whole where any may have changed, and tells it once; no copy is left.
TEST_F(SaveInPlaceTest, ASaveKilledAtAnyStepIsPutBackWhole)
{
    const CProtectedLinks protection;   // the colleague's file in a shared folder is written
    ASSERT_TRUE(protection.IsOn());
    for (const EStep at : {EStep::KeepOld, EStep::SyncCopy, EStep::Reserve, EStep::Write, EStep::Cut, EStep::Sync,
                           EStep::RemoveCopy}) {
        SCOPED_TRACE("killed at step " + std::to_string(static_cast<int>(at)));
        EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
            const SFolders f = MakeFolders(root);
            const std::string path = f.shared + "/scan.tqd";
            std::string old(3 << 20, 'o');
            old[4321] = 'x';
            MakeOwned(path, old, m_colleague.uid, m_colleague.gid, 0666);
            KillSaveAt(path, std::string(2 << 20, 'n'), [at](EStep step, uint64_t) { return step == at; });
            if (::testing::Test::HasFatalFailure())
                return;
            const bool anyChanged = at != EStep::KeepOld && at != EStep::SyncCopy;
            EXPECT_EQ(TwoStartsAs(kSaverUser),
                      anyChanged ? "The save of " + path + " was interrupted; its earlier version was put back.|" : "");
            EXPECT_TRUE(ReadFileBytes(path) == old);
            EXPECT_EQ(FolderEntries(CopiesOf(kSaverUser)), std::vector<std::string>{});
        }));
    }
}

// The saver's own set-ID file with two names, its save killed: the next start gives it its bytes
// and its mode back (the write dropped the set-ID bits).
TEST_F(SaveInPlaceTest, TheStartsPutBackGivesTheFileItsMode)
{
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const SFolders f = MakeFolders(root);
        const std::string path = f.home + "/tool.tqd";
        const std::string old(2 << 20, 'o');
        MakeOwned(path, old, m_saver.uid, m_saver.gid, 06755);
        ASSERT_EQ(::link(path.c_str(), (f.home + "/second.tqd").c_str()), 0);
        KillSaveAt(path, std::string(3 << 20, 'n'),
                   [](EStep step, uint64_t written) { return step == EStep::Write && written >= (1 << 20); });
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(ModeOf(path), 0755u) << "the write dropped the set-ID bits";
        EXPECT_EQ(TwoStartsAs(kSaverUser), "The save of " + path + " was interrupted; its earlier version was put back.|");
        EXPECT_TRUE(ReadFileBytes(path) == old);
        EXPECT_EQ(ModeOf(path), 06755u);
    }));
}

// A second save of the file while the first holds it waits for it, and then goes through.
TEST_F(SaveInPlaceTest, ASecondSaveWaitsForTheFirstAndThenGoesThrough)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    WriteFileBytes(path, std::string(50000, 'o'));
    ASSERT_EQ(::link(path.c_str(), (path + ".second").c_str()), 0);
    int held[2], go[2], done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::fflush(nullptr);
    const pid_t first = ::fork();
    if (first == 0) {
        FileReplace::SetStepHook([&](EStep step, uint64_t) {
            if (step == EStep::KeepOld) {
                Tell(held[1]);
                Await(go[0]);
            }
            return 0;
        });
        ::_exit(SaveThrough(path, "the first").saved ? 0 : 1);
    }
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Await(held[0]));
    const pid_t second = ::fork();
    if (second == 0) {
        const SSaveOutcome saved = SaveThrough(path, "the second");
        Tell(done[1], saved.saved ? '1' : '0');
        ::_exit(0);
    }
    ASSERT_GT(second, 0);
    // The second waits for the lock between its looks at it.
    const std::string syscall = "/proc/" + std::to_string(second) + "/syscall";
    EXPECT_TRUE(WaitFor([&] {
        const std::string now = ReadFileBytes(syscall).value_or("");
        return now.rfind("230 ", 0) == 0 || now.rfind("35 ", 0) == 0;   // clock_nanosleep, nanosleep
    }));
    Tell(go[1]);
    char result = 0;
    EXPECT_EQ(::read(done[0], &result, 1), 1);
    EXPECT_EQ(result, '1');
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_EQ(ReadFileBytes(path), std::string("the second"));
}

// The folder of the kept copies is the user's alone: made 0700, an own one open to others made
// so; another user's, or none to be had (no home), and the save fails before a byte changes,
// naming why.
TEST_F(SaveInPlaceTest, TheCopiesFolderIsTheUsersAlone)
{
    const CProtectedLinks protection;   // the colleague's file in a shared folder is written
    ASSERT_TRUE(protection.IsOn());
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const SFolders f = MakeFolders(root);
        const std::string path = f.shared + "/theirs.tqd";
        MakeOwned(path, "the colleague's", m_colleague.uid, m_colleague.gid, 0666);
        const std::string state = f.home + "/state";
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string&) {
            ::umask(0);
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            EXPECT_EQ(Report(SaveThrough(path, "first")), "1");
            EXPECT_EQ(ModeOf(state), 0700u);
            EXPECT_EQ(ModeOf(state + "/Tessaro"), 0700u);
            ASSERT_EQ(::chmod((state + "/Tessaro").c_str(), 0755), 0);
            EXPECT_EQ(Report(SaveThrough(path, "second")), "1");
            EXPECT_EQ(ModeOf(state + "/Tessaro"), 0700u);
            // No home to keep a copy in.
            ::unsetenv("XDG_STATE_HOME");
            ::setenv("HOME", "/nonexistent", 1);
            EXPECT_EQ(Report(SaveThrough(path, "third")),
                      "0Cannot keep a copy of " + path +
                          " while it is saved: Access denied - /nonexistent/.local/state/Tessaro");
        });
        EXPECT_TRUE(run.Passed());
        // Another user's folder.
        const std::string theirs = f.shared + "/colleagues";
        ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
        ASSERT_EQ(::mkdir((theirs + "/Tessaro").c_str(), 0777), 0);
        ASSERT_EQ(::chmod((theirs + "/Tessaro").c_str(), 0777), 0);
        ASSERT_EQ(::chown((theirs + "/Tessaro").c_str(), m_colleague.uid, m_colleague.gid), 0);
        const SAsUserRun refused = RunAsUser(kSaverUser, [&](std::string& report) {
            ::setenv("XDG_STATE_HOME", theirs.c_str(), 1);
            report = Report(SaveThrough(path, "fourth"));
        });
        EXPECT_TRUE(refused.Passed());
        EXPECT_EQ(refused.report,
                  "0Cannot keep a copy of " + path + " while it is saved: Access denied - " + theirs + "/Tessaro");
        EXPECT_EQ(ReadFileBytes(path), std::string("second"));
        EXPECT_EQ(FolderEntries(theirs + "/Tessaro"), std::vector<std::string>{});
    }));
}

// A write in place that fails part-way, and whose put-back fails too: the text says where the
// old bytes are, and they are there whole; the next start does not put them over the file.
TEST_F(SaveInPlaceTest, APutBackThatFailsNamesWhereTheOldBytesAre)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    const std::string old(200000, 'o');
    WriteFileBytes(path, old);
    ASSERT_EQ(::link(path.c_str(), (path + ".second").c_str()), 0);
    FileReplace::SetStepHook([](EStep step, uint64_t) {
        return step == EStep::Cut || step == EStep::PutBack ? EIO : 0;
    });
    const SSaveOutcome saved = SaveThrough(path, std::string(300000, 'n'));
    FileReplace::SetStepHook(nullptr);
    EXPECT_FALSE(saved.saved);
    const std::string start = "Can't write to destination file - " + path + ". Its earlier version is kept in ";
    ASSERT_EQ(saved.message.rfind(start, 0), 0u) << saved.message;
    const std::string copy = saved.message.substr(start.size());
    EXPECT_EQ(copy.rfind(FileReplace::SaveCopyFolder() + "/", 0), 0u) << copy;
    EXPECT_TRUE(ReadFileBytes(copy) == old);
    CMessageBoxResponder box;
    PutBackInterruptedSaves();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_TRUE(ReadFileBytes(copy) == old);
}

// The colleague's 6666 file on a full disk: the save fails before a byte changes, and the
// file keeps its bytes and its mode (a cut would drop the set-ID bits).
TEST_F(SaveInPlaceTest, AColleaguesSetIdFileOnAFullDiskKeepsItsBytesAndMode)
{
    const CProtectedLinks protection;   // the colleague's file in a shared folder is written
    ASSERT_TRUE(protection.IsOn());
    const std::string folder = (Environment().GetWorkFolder() + "/full").Str();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(OpenWayTo(folder));
    const std::string path = folder + "/theirs.tqd";
    const std::string old(20000, 'o');
    std::string medium;
    EXPECT_TRUE(RunOnFullDisk(
        folder,
        {[&] {
             ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
             MakeOwned(path, old, m_colleague.uid, m_colleague.gid, 06666);
         },
         [&] {
             const SAsUserRun run =
                 RunAsUser(kSaverUser, [&](std::string& report) { report = Report(SaveThrough(path, std::string(400000, 'n'))); });
             EXPECT_TRUE(run.Passed());
             EXPECT_EQ(run.report, "0Disk full - " + path);
             EXPECT_EQ(ModeOf(path), 06666u);
         },
         [&] {
             EXPECT_TRUE(ReadFileBytes(path) == old);
             EXPECT_EQ(ModeOf(path), 06666u);
             EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"theirs.tqd"});
         }},
        &medium));
    EXPECT_EQ(medium, "tmpfs");
    EXPECT_EQ(FolderEntries(CopiesOf(kSaverUser)), std::vector<std::string>{});
}

// A save too large to be held in memory, into the colleague's set-ID file: no byte changes (a
// write drops the bits) before its whole size is reserved, so a disk full part-way through the
// reservations leaves bytes and mode as they were.
TEST_F(SaveInPlaceTest, ALargeSaveIntoASetIdFileChangesNoByteBeforeItsWholeSizeIsReserved)
{
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const std::string folder = root + "/colleague";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), m_colleague.uid, m_colleague.gid), 0);
        const std::string path = folder + "/theirs.tqd";
        const std::string old(20000, 'o');
        MakeOwned(path, old, m_colleague.uid, m_colleague.gid, 06666);
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string& report) {
            FileReplace::SetStepHook([](EStep step, uint64_t bytes) {
                return step == EStep::Reserve && bytes >= (uint64_t(36) << 20) ? ENOSPC : 0;
            });
            report = Report(SaveThrough(path, std::string(size_t(40) << 20, 'n')));
        });
        EXPECT_TRUE(run.Passed());
        EXPECT_EQ(run.report, "0Disk full - " + path);
        EXPECT_TRUE(ReadFileBytes(path) == old);
        EXPECT_EQ(ModeOf(path), 06666u);
    }));
}

// The colleague's set-ID file on ext4, which keeps what a reservation took when it fails
// part-way: the disk full in the middle of the reservation, the file keeps its length, its bytes
// and its mode.
TEST_F(SaveInPlaceTest, AColleaguesSetIdFileOnAFullExt4DiskKeepsItsLengthBytesAndMode)
{
    if (::geteuid() != 0 || ::access("/dev/loop-control", W_OK) != 0)
        GTEST_SKIP() << "a loop device for a small ext4 image needs root and /dev/loop-control";
    if (::access("/usr/sbin/mkfs.ext4", X_OK) != 0 && ::access("/sbin/mkfs.ext4", X_OK) != 0)
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    if (std::system("losetup -f >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no free loop device for a small ext4 image";
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const std::string image = root + "/ext4.img", disk = root + "/disk";
        ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
        ASSERT_EQ(std::system(("truncate -s 24M " + image + " && mkfs.ext4 -q -F " + image + " >/dev/null 2>&1").c_str()), 0);
        ASSERT_EQ(std::system(("mount -o loop " + image + " " + disk + " >/dev/null 2>&1").c_str()), 0)
            << "the ext4 image could not be mounted";
        const std::string folder = disk + "/colleague";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), m_colleague.uid, m_colleague.gid), 0);
        const std::string path = folder + "/theirs.tqd";
        const std::string old(200000, 'o');
        MakeOwned(path, old, m_colleague.uid, m_colleague.gid, 06666);
        // About 1 MiB left for the 4 MiB the save reserves.
        struct statvfs room;
        ASSERT_EQ(::statvfs(disk.c_str(), &room), 0);
        const off_t left = static_cast<off_t>(room.f_bavail * room.f_frsize) - (1 << 20);
        const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        ASSERT_EQ(::fallocate(filler, 0, 0, left), 0) << std::strerror(errno);
        ::close(filler);
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const SAsUserRun run =
            RunAsUser(kSaverUser, [&](std::string& report) { report = Report(SaveThrough(path, std::string(4 << 20, 'n'))); });
        EXPECT_TRUE(run.Passed());
        EXPECT_EQ(run.report, "0Disk full - " + path);
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode & 07777, 06666u);
        EXPECT_TRUE(ReadFileBytes(path) == old);
        EXPECT_EQ(::umount(disk.c_str()), 0) << std::strerror(errno);
    }));
}

// The steps of a save in place in their order: the old bytes copied aside and synced (the copy
// there whole, with its record, when the first new byte goes in), the new size reserved before
// the first byte, the cut and the sync after the last; the copy gone at the end. A save by
// rename syncs the new file before it takes the old one's place.
TEST_F(SaveInPlaceTest, TheStepsOfASaveComeInTheirOrder)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    const std::string old(3 << 20, 'o');
    WriteFileBytes(path, old);
    ASSERT_EQ(::link(path.c_str(), (path + ".second").c_str()), 0);
    std::vector<EStep> steps;
    std::vector<std::string> copiesAtFirstWrite;
    bool copyWhole = false;
    const std::string copies = FileReplace::SaveCopyFolder();
    FileReplace::SetStepHook([&](EStep step, uint64_t) {
        if (step == EStep::Write && std::find(steps.begin(), steps.end(), EStep::Write) == steps.end()) {
            copiesAtFirstWrite = Sorted(FolderEntries(copies));
            for (const std::string& name : copiesAtFirstWrite)
                copyWhole = copyWhole || (name.size() > 5 && name.substr(name.size() - 5) == ".copy" &&
                                          ReadFileBytes(copies + "/" + name) == old);
        }
        // The pieces of the new bytes count as one step.
        if (steps.empty() || steps.back() != step || step != EStep::Write)
            steps.push_back(step);
        return 0;
    });
    EXPECT_EQ(Report(SaveThrough(path, std::string((2 << 20) + 5, 'n'))), "1");
    const std::vector<EStep> expected = {EStep::KeepOld, EStep::SyncCopy, EStep::Reserve,   EStep::Write,
                                         EStep::Cut,     EStep::Sync,     EStep::RemoveCopy};
    EXPECT_EQ(steps, expected);
    ASSERT_EQ(copiesAtFirstWrite.size(), 2u);
    EXPECT_TRUE(copyWhole);
    EXPECT_EQ(FolderEntries(copies), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(path + ".second"), std::string((2 << 20) + 5, 'n'));

    steps.clear();
    const std::string own = (Environment().GetWorkFolder() + "/own.tqd").Str();
    WriteFileBytes(own, "old");
    EXPECT_EQ(Report(SaveThrough(own, "new")), "1");
    EXPECT_EQ(steps, (std::vector<EStep>{EStep::SyncNew, EStep::Rename, EStep::SyncFolder}));
}

// A save larger than what is held in memory goes into the file as it comes, once the copy is
// synced and room reserved ahead: whole on both names when it succeeds, and every old byte back
// when a write fails part-way, past what had been held; where that put-back fails too, the text
// says where the old bytes are.
TEST_F(SaveInPlaceTest, ALargeSaveGoesInAsItComesAndIsPutBackWholeOnAFailure)
{
    const std::string path = (Environment().GetWorkFolder() + "/large.tqd").Str();
    const std::string copies = FileReplace::SaveCopyFolder();
    constexpr uint64_t kFailAt = uint64_t(40) << 20;
    for (const int fails : {0, 1, 2}) {
        SCOPED_TRACE(fails == 0 ? "whole" : fails == 1 ? "a write fails" : "a write and the put-back fail");
        std::string old(size_t(36) << 20, 'o');
        old[12345] = 'x';
        WriteFileBytes(path, old);
        ::unlink((path + ".second").c_str());
        ASSERT_EQ(::link(path.c_str(), (path + ".second").c_str()), 0);
        std::vector<EStep> steps;
        FileReplace::SetStepHook([&](EStep step, uint64_t at) {
            if (steps.empty() || steps.back() != step)
                steps.push_back(step);
            return (fails > 0 && step == EStep::Write && at >= kFailAt) || (fails == 2 && step == EStep::PutBack) ? EIO : 0;
        });
        std::string bytes(size_t(48) << 20, 'n');
        bytes[bytes.size() - 1] = 'e';
        const SSaveOutcome saved = SaveThrough(path, bytes);
        FileReplace::SetStepHook(nullptr);
        EXPECT_EQ(saved.saved, fails == 0) << saved.message;
        if (fails == 2) {
            const std::string start = "Can't write to destination file - " + path + ". Its earlier version is kept in ";
            ASSERT_EQ(saved.message.rfind(start, 0), 0u) << saved.message;
            const std::string copy = saved.message.substr(start.size());
            EXPECT_TRUE(ReadFileBytes(copy) == old);
            ::unlink(copy.c_str());
            continue;
        }
        const std::string& expected = fails ? old : bytes;
        EXPECT_TRUE(ReadFileBytes(path) == expected);
        EXPECT_TRUE(ReadFileBytes(path + ".second") == expected);
        EXPECT_EQ(FolderEntries(copies), std::vector<std::string>{});
        ASSERT_GE(steps.size(), 4u);
        // The copy synced and room reserved before the first new byte, and no more held back.
        EXPECT_EQ(std::vector<EStep>(steps.begin(), steps.begin() + 4),
                  (std::vector<EStep>{EStep::KeepOld, EStep::SyncCopy, EStep::Reserve, EStep::Write}));
        if (fails)
            EXPECT_EQ(saved.message, "Can't write to destination file - " + path);
        else
            EXPECT_EQ(steps.back(), EStep::RemoveCopy);
    }
}
} // namespace

namespace
{
// A save in place of this process's user, ended as by a kill once newBytes went in: nothing of
// the write is undone.
void LeaveKilledSave(const std::string& path, const std::string& newBytes)
{
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    if (saver == 0) {
        FileReplace::CFoundFile found;
        FileReplace::CInPlaceWrite write;
        const bool kept = found.Open(path, FileReplace::CFoundFile::EDangling::MakeNamed) == 0 &&
                          write.Begin(found) == 0 && write.KeepOld() == 0 && write.Reserve(newBytes.size()) == 0 &&
                          write.Write(newBytes.data(), newBytes.size()) == 0;
        ::_exit(kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::vector<std::string> StartTold()
{
    CMessageBoxResponder box;
    PutBackInterruptedSaves();
    std::vector<std::string> told;
    for (const auto& record : box.GetRecords())
        told.push_back(record.text.Str());
    return told;
}

std::string NameEndingIn(const std::string& folder, const std::string& end)
{
    for (const std::string& name : FolderEntries(folder))
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
            return folder + "/" + name;
    return {};
}

// A killed save whose file is another since (a new file under its name): its copy stays where
// it is, named once in the message, holding the old bytes; nothing is written into the file.
TEST_F(SaveInPlaceTest, ACopyWhoseFileChangedSinceStaysAndIsNamedOnce)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    const std::string old(100000, 'o');
    WriteFileBytes(path, old);
    LeaveKilledSave(path, "new");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    WriteFileBytes(path, "a new file since");

    std::vector<std::string> told = StartTold();
    EXPECT_EQ(StartTold(), std::vector<std::string>{}) << "told once";
    ASSERT_EQ(told.size(), 1u);
    const std::string start = "The save of " + path + " was interrupted; the file has changed since, so its earlier "
                              "version is kept in ";
    const std::string text = told[0];
    ASSERT_EQ(text.rfind(start, 0), 0u) << text;
    const std::string copy = text.substr(start.size(), text.size() - start.size() - 1);
    EXPECT_EQ(FolderEntries(FileReplace::SaveCopyFolder()), std::vector<std::string>{copy.substr(copy.rfind('/') + 1)});
    EXPECT_TRUE(ReadFileBytes(copy) == old);
    EXPECT_EQ(ReadFileBytes(path), std::string("a new file since"));
}
// A state folder, a record or a copy that is not the user's own, or a link: the start puts
// nothing back from it and leaves the file as the killed save left it. A folder is named; a
// record or copy is named once, with why, and kept apart, where no later start looks again. An
// own folder that others may only read is used, and made the user's alone.
TEST_F(SaveInPlaceTest, WhatIsNotTheUsersOwnInTheCopiesFolderIsLeftAlone)
{
    struct SCase
    {
        const char* what;
        std::function<void(const std::string& folder)> make;
        const char* told;   // the folder's line, or the cause in a record's or copy's; "": put back
    };
    const uid_t colleague = m_colleague.uid;
    const SCase cases[] = {
        {"the folder another user's", [&](const std::string& d) { ASSERT_EQ(::chown(d.c_str(), colleague, 0), 0); },
         "folder"},
        {"the folder open to others' writes", [](const std::string& d) { ASSERT_EQ(::chmod(d.c_str(), 0757), 0); },
         "folder"},
        {"the folder open to its group's writes", [](const std::string& d) { ASSERT_EQ(::chmod(d.c_str(), 0770), 0); },
         "folder"},
        {"the folder a link",
         [](const std::string& d) {
             ASSERT_EQ(::rename(d.c_str(), (d + ".real").c_str()), 0);
             ASSERT_EQ(::symlink((d + ".real").c_str(), d.c_str()), 0);
         },
         "folder"},
        {"the folder others may read", [](const std::string& d) { ASSERT_EQ(::chmod(d.c_str(), 0755), 0); }, ""},
        {"a record another user's",
         [&](const std::string& d) { ASSERT_EQ(::chown(NameEndingIn(d, ".record").c_str(), colleague, 0), 0); },
         "it is not the user's own"},
        {"a copy another user's",
         [&](const std::string& d) { ASSERT_EQ(::chown(NameEndingIn(d, ".copy").c_str(), colleague, 0), 0); },
         "it is not the user's own"},
        {"a record a link",
         [](const std::string& d) {
             const std::string record = NameEndingIn(d, ".record");
             ASSERT_EQ(::rename(record.c_str(), (d + ".record-elsewhere").c_str()), 0);
             ASSERT_EQ(::symlink((d + ".record-elsewhere").c_str(), record.c_str()), 0);
         },
         "it is a link"},
        {"a copy with a second name",
         [](const std::string& d) {
             ASSERT_EQ(::link(NameEndingIn(d, ".copy").c_str(), (d + ".copy-second").c_str()), 0);
         },
         "it has more than one name"},
        {"a record without its copy", [](const std::string& d) { ASSERT_EQ(::unlink(NameEndingIn(d, ".copy").c_str()), 0); },
         "is missing"},
        {"a record that does not read",
         [](const std::string& d) { WriteFileBytes(NameEndingIn(d, ".record"), "written=12\nnot a record\n"); },
         "it is not a record of a save"},
    };
    const char* stateWas = std::getenv("XDG_STATE_HOME");
    const std::string restore = stateWas ? stateWas : "";
    int number = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string work = (Environment().GetWorkFolder() + "/case" + std::to_string(++number)).Str();
        ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
        ::setenv("XDG_STATE_HOME", (work + "/state").c_str(), 1);
        const std::string path = work + "/data.tqd";
        const std::string old(100000, 'o');
        WriteFileBytes(path, old);
        LeaveKilledSave(path, "new");
        const std::string folder = FileReplace::SaveCopyFolder();
        c.make(folder);
        const std::vector<std::string> before = Sorted(FolderEntries(folder));
        const std::optional<std::string> left = ReadFileBytes(path);
        const std::vector<std::string> told = StartTold();
        EXPECT_EQ(StartTold(), std::string(c.told) == "folder" ? told : std::vector<std::string>{}) << "told once";
        if (std::string(c.told).empty()) {
            EXPECT_EQ(told, std::vector<std::string>{"The save of " + path + " was interrupted; its earlier version was put back."});
            EXPECT_TRUE(ReadFileBytes(path) == old);
            EXPECT_EQ(ModeOf(folder), 0700u);
            continue;
        }
        EXPECT_TRUE(ReadFileBytes(path) == left) << "the file as the killed save left it";
        if (std::string(c.told) == "folder") {
            EXPECT_EQ(told, std::vector<std::string>{folder + " is not the user's own: nothing in it is put back"});
            continue;
        }
        // Each name kept apart is told with why; nothing else is left in the folder to look at.
        ASSERT_FALSE(told.empty());
        for (const std::string& line : told) {
            EXPECT_NE(line.find(" cannot be used ("), std::string::npos) << line;
            EXPECT_NE(line.find(c.told), std::string::npos) << line;
            EXPECT_NE(line.find("so it is kept apart as " + folder + "/"), std::string::npos) << line;
        }
        for (const std::string& name : FolderEntries(folder)) {
            const bool lookedAt = name.size() > 7 && (name.substr(name.size() - 7) == ".record" ||
                                                      name.substr(name.size() - 5) == ".copy");
            EXPECT_FALSE(lookedAt) << name;
        }
        EXPECT_EQ(FolderEntries(folder).size(), before.size()) << "nothing removed";
    }
    ::setenv("XDG_STATE_HOME", restore.c_str(), 1);
}

// The file replaced since by a new one holding exactly what the killed save left: another file,
// by its inode, and by its generation where a new file has the old inode number (the seam gives
// the start's walk that number).
TEST_F(SaveInPlaceTest, ANewFileIsNotTakenForTheOldOneEvenUnderItsInodeNumber)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    for (const bool sameNumber : {false, true}) {
        SCOPED_TRACE(sameNumber ? "under the old inode number" : "under a new inode number");
        const std::string old(100000, 'o');
        WriteFileBytes(path, old);
        struct stat was;
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        unsigned int generation = 0;
        const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool generations = ::ioctl(probe, FS_IOC_GETVERSION, &generation) == 0;
        ::close(probe);
        if (sameNumber && !generations)
            GTEST_SKIP() << "the work folder's file system keeps no generation of its inodes";
        LeaveKilledSave(path, "new");
        const std::string left = ReadFileBytes(path).value_or("");
        WriteFileBytes(path + ".next", left);
        ASSERT_EQ(::rename((path + ".next").c_str(), path.c_str()), 0);
        if (sameNumber)
            FileReplace::SetIdentityHook([&](struct stat& st, unsigned long long&) {
                st.st_dev = was.st_dev;
                st.st_ino = was.st_ino;
            });
        const std::vector<std::string> told = StartTold();
        FileReplace::SetIdentityHook(nullptr);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("the file has changed since, so its earlier version is kept in"), std::string::npos) << told[0];
        EXPECT_EQ(ReadFileBytes(path), left);
        for (const std::string& name : FolderEntries(FileReplace::SaveCopyFolder()))
            ::unlink((FileReplace::SaveCopyFolder() + "/" + name).c_str());
    }
}

// A put-back that fails at the start: the copy stays, whole, and the start says where, once.
TEST_F(SaveInPlaceTest, APutBackThatFailsAtTheStartKeepsTheCopyAndSaysSo)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    const std::string old(100000, 'o');
    WriteFileBytes(path, old);
    LeaveKilledSave(path, "new");
    for (const EStep failing : {EStep::PutBack, EStep::SyncPutBack}) {
        FileReplace::SetStepHook([failing](EStep step, uint64_t) { return step == failing ? EIO : 0; });
        const std::vector<std::string> told = StartTold();
        FileReplace::SetStepHook(nullptr);
        if (failing == EStep::SyncPutBack) {
            EXPECT_EQ(told, std::vector<std::string>{}) << "told once";
            break;
        }
        ASSERT_EQ(told.size(), 1u);
        const std::string start = "The save of " + path + " was interrupted; its earlier version could not be put back "
                                  "and is kept in ";
        ASSERT_EQ(told[0].rfind(start, 0), 0u) << told[0];
        EXPECT_TRUE(ReadFileBytes(told[0].substr(start.size(), told[0].size() - start.size() - 1)) == old);
    }
}

// Every sync of a save goes through the one seam, each in its place: a save in place syncs the
// copy and its record, their folder, the file, and the folder again once the record is gone; a
// new folder of the copies is synced in its parent; a save by rename syncs the new file and
// its folder. Each sync that fails fails the save.
TEST_F(SaveInPlaceTest, EverySyncOfASaveGoesThroughTheSeamAndItsFailureFailsTheSave)
{
    const std::string work = Environment().GetWorkFolder().Str();
    const std::string path = work + "/data.tqd";
    const std::string state = FileReplace::SaveCopyFolder();
    const std::string stateParent = state.substr(0, state.rfind('/'));
    const auto what = [&](int fd) {
        std::string name(4096, '\0');
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.data(), name.size());
        name.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (name == path)
            return std::string("file");
        if (name == state)
            return std::string("copies");
        if (name == work)
            return std::string("folder");
        struct stat st;
        if (name.rfind(state + "/", 0) == 0)
            return std::string(::fstat(fd, &st) == 0 && st.st_size == 20000 ? "copy" : "record");
        if (name.rfind(work + "/", 0) == 0)
            return std::string("new file");
        return "folder " + name;
    };
    const auto save = [&](bool inPlace, int fail, std::vector<std::string>* synced) {
        WriteFileBytes(path, std::string(20000, 'o'));
        ::unlink((path + ".second").c_str());
        if (inPlace) {
            EXPECT_EQ(::link(path.c_str(), (path + ".second").c_str()), 0);
        }
        int count = 0;
        FileReplace::SetSyncHook([&](int fd) {
            if (synced)
                synced->push_back(what(fd));
            return count++ == fail ? EIO : 0;
        });
        const bool saved = SaveThrough(path, std::string(30000, 'n')).saved;
        FileReplace::SetSyncHook(nullptr);
        return std::pair{saved, count};
    };
    // The folders of the copies made by the save: each is synced in its parent.
    ::rmdir(state.c_str());
    ::rmdir(stateParent.c_str());
    std::vector<std::string> synced;
    EXPECT_TRUE(save(true, -1, &synced).first);
    const std::vector<std::string> inPlace = {"copy", "record", "copies", "file", "copies"};
    ASSERT_GE(synced.size(), inPlace.size() + 2);
    EXPECT_EQ(std::vector<std::string>(synced.end() - 7, synced.end() - 5),
              (std::vector<std::string>{"folder " + stateParent.substr(0, stateParent.rfind('/')), "folder " + stateParent}));
    EXPECT_EQ(std::vector<std::string>(synced.end() - 5, synced.end()), inPlace);
    ::rmdir(state.c_str());
    EXPECT_FALSE(save(true, 0, nullptr).first) << "the new folder's sync fails";
    synced.clear();
    EXPECT_TRUE(save(true, -1, &synced).first);
    EXPECT_EQ(synced, inPlace);
    for (size_t fail = 0; fail < inPlace.size(); ++fail) {
        SCOPED_TRACE("in place, the sync of " + inPlace[fail] + " fails");
        EXPECT_FALSE(save(true, static_cast<int>(fail), nullptr).first);
    }
    synced.clear();
    const int newFileSyncs = save(false, -1, &synced).second;
    EXPECT_EQ(newFileSyncs, 2);
    EXPECT_EQ(synced, (std::vector<std::string>{"new file", "folder"}));
    for (int fail = 0; fail < newFileSyncs; ++fail) {
        SCOPED_TRACE("by rename, sync " + std::to_string(fail) + " fails");
        EXPECT_FALSE(save(false, fail, nullptr).first);
    }
}
} // namespace
