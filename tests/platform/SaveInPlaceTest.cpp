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
#include <fcntl.h>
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

// The saver's save into the colleague's file, killed from outside while its new bytes go in:
// the next start puts the old bytes back and says so once; no copy is left.
TEST_F(SaveInPlaceTest, ASaveKilledWhileWritingIsPutBackAtTheNextStart)
{
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const SFolders f = MakeFolders(root);
        const std::string path = f.shared + "/scan.tqd";
        const std::string old(3 << 20, 'o');
        MakeOwned(path, old, m_colleague.uid, m_colleague.gid, 0666);
        int held[2];
        ASSERT_EQ(::pipe(held), 0);
        std::fflush(nullptr);
        const pid_t saver = ::fork();
        if (saver == 0) {
            RunAsUser(kSaverUser, [&](std::string&) {
                FileReplace::SetStepHook([&](EStep step, uint64_t bytes) {
                    if (step == EStep::Write && bytes >= (1u << 20)) {
                        const pid_t self = ::getpid();
                        EXPECT_EQ(::write(held[1], &self, sizeof self), static_cast<ssize_t>(sizeof self));
                        ::pause();
                    }
                    return 0;
                });
                SaveThrough(path, std::string(4 << 20, 'n'));
            });
            ::_exit(0);
        }
        ASSERT_GT(saver, 0);
        pid_t writing = 0;
        ASSERT_EQ(::read(held[0], &writing, sizeof writing), static_cast<ssize_t>(sizeof writing));
        ASSERT_EQ(::kill(writing, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ASSERT_NE(ReadFileBytes(path), old) << "killed while the new bytes went in";

        const SAsUserRun start = RunAsUser(kSaverUser, [&](std::string& report) {
            for (int i = 0; i < 2; ++i) {
                CMessageBoxResponder box;
                PutBackInterruptedSaves();
                for (const auto& record : box.GetRecords())
                    report += record.text.Str() + "|";
            }
        });
        EXPECT_TRUE(start.Passed());
        EXPECT_EQ(start.report, "The save of " + path + " was interrupted; its earlier version was put back.|");
        EXPECT_TRUE(ReadFileBytes(path) == old);
        EXPECT_EQ(FolderEntries(CopiesOf(kSaverUser)), std::vector<std::string>{});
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
// when a write fails part-way, past what had been held.
TEST_F(SaveInPlaceTest, ALargeSaveGoesInAsItComesAndIsPutBackWholeOnAFailure)
{
    const std::string path = (Environment().GetWorkFolder() + "/large.tqd").Str();
    const std::string copies = FileReplace::SaveCopyFolder();
    constexpr uint64_t kFailAt = uint64_t(40) << 20;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a write fails" : "whole");
        std::string old(size_t(36) << 20, 'o');
        old[12345] = 'x';
        WriteFileBytes(path, old);
        ::unlink((path + ".second").c_str());
        ASSERT_EQ(::link(path.c_str(), (path + ".second").c_str()), 0);
        std::vector<EStep> steps;
        FileReplace::SetStepHook([&](EStep step, uint64_t at) {
            if (steps.empty() || steps.back() != step)
                steps.push_back(step);
            return fails && step == EStep::Write && at >= kFailAt ? EIO : 0;
        });
        std::string bytes(size_t(48) << 20, 'n');
        bytes[bytes.size() - 1] = 'e';
        const SSaveOutcome saved = SaveThrough(path, bytes);
        FileReplace::SetStepHook(nullptr);
        EXPECT_EQ(saved.saved, !fails) << saved.message;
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
// A killed save whose file is another since (a new file under its name): its copy stays where
// it is, named once in the message, holding the old bytes; nothing is written into the file.
TEST_F(SaveInPlaceTest, ACopyWhoseFileChangedSinceStaysAndIsNamedOnce)
{
    const std::string path = (Environment().GetWorkFolder() + "/data.tqd").Str();
    const std::string old(100000, 'o');
    WriteFileBytes(path, old);
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    if (saver == 0) {
        FileReplace::CFoundFile found;
        FileReplace::CInPlaceWrite write;
        const bool kept = found.Open(path, FileReplace::CFoundFile::EDangling::MakeNamed) == 0 &&
                          write.Begin(found) == 0 && write.KeepOld() == 0 && write.Reserve(3) == 0 &&
                          write.Write("new", 3) == 0;
        ::_exit(kept ? 0 : 1);   // as killed: nothing of the write is undone
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    WriteFileBytes(path, "a new file since");

    std::vector<CString> told;
    for (int start = 0; start < 2; ++start) {
        CMessageBoxResponder box;
        PutBackInterruptedSaves();
        for (const auto& record : box.GetRecords())
            told.push_back(record.text);
    }
    ASSERT_EQ(told.size(), 1u);
    const std::string start = "The save of " + path + " was interrupted; the file has changed since, so its earlier "
                              "version is kept in ";
    const std::string text = told[0].Str();
    ASSERT_EQ(text.rfind(start, 0), 0u) << text;
    const std::string copy = text.substr(start.size(), text.size() - start.size() - 1);
    EXPECT_EQ(FolderEntries(FileReplace::SaveCopyFolder()), std::vector<std::string>{copy.substr(copy.rfind('/') + 1)});
    EXPECT_TRUE(ReadFileBytes(copy) == old);
    EXPECT_EQ(ReadFileBytes(path), std::string("a new file since"));
}
} // namespace
