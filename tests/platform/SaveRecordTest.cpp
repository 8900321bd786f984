// The record of a write in place and the start's check of a file against it, at the unit's
// level: a save killed inside a piece (its write cut short part-way through the seam, then the
// process gone) or at a step, then each later writer; two killed saves of one file; a file out
// of reach at one start and back at the next; the names of kept copies; and the guards of the
// mode, the room and the folders that only a planted fault reaches.
#include "platform/AtomicFile.h"
#include "platform/FileReplace.h"
#include "tests/support/AsUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformTest.h"
#include "tests/support/SaveCases.h"
#include "tests/support/SharedFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using FileReplace::ECall;
using FileReplace::EStep;
using FileReplace::SInterruptedSave;

constexpr uint64_t kMiB = uint64_t(1) << 20;

// Where a killed save ends: inside a piece (its write into the file cut at tearAt, the process
// gone at its next write there), or at a step once bytes were written.
struct SKill
{
    const char* what;
    uint64_t tearAt;   // 0: at the step
    EStep step;
    uint64_t bytes;
};

// A save in place of newBytes over path, in a child ended as by a kill where kill says: nothing
// of it is undone.
void LeaveKilledSave(const std::string& path, const std::string& newBytes, const SKill& kill)
{
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    if (saver == 0) {
        FileReplace::CFoundFile found;
        FileReplace::CInPlaceWrite write;
        if (found.Open(path, FileReplace::CFoundFile::EDangling::MakeNamed) != 0 || write.Begin(found) != 0)
            ::_exit(2);
        const int target = write.Fd();
        bool torn = false;
        FileReplace::SetCallHook([&](FileReplace::SCall& call) {
            if (kill.tearAt == 0 || call.call != ECall::Write || call.fd != target)
                return 0;
            if (torn)
                ::_exit(0);
            if (call.offset < kill.tearAt && call.offset + call.length > kill.tearAt) {
                call.length = kill.tearAt - call.offset;
                torn = true;
            }
            return 0;
        });
        FileReplace::SetStepHook([&](EStep step, uint64_t bytes) {
            if (kill.tearAt == 0 && step == kill.step && bytes >= kill.bytes)
                ::_exit(0);
            return 0;
        });
        if (write.KeepOld() != 0 || write.Reserve(newBytes.size()) != 0 ||
            write.Write(newBytes.data(), newBytes.size()) != 0 || write.Finish() != 0)
            ::_exit(3);
        ::_exit(4);   // never killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save came so far: " << WEXITSTATUS(status);
}

// old and new bytes that differ in every page, and from every later writer's.
std::string Bytes(uint64_t size, char fill)
{
    std::string bytes(size, fill);
    for (uint64_t at = 0; at < size; at += 997)
        bytes[at] = static_cast<char>(fill + 1 + at % 7);
    return bytes;
}

uint64_t SizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A save in place of newBytes that goes through whole, as a colleague's own save would.
void SaveInPlace(const std::string& path, const std::string& newBytes)
{
    FileReplace::CFoundFile found;
    FileReplace::CInPlaceWrite write;
    ASSERT_EQ(found.Open(path, FileReplace::CFoundFile::EDangling::MakeNamed), 0);
    ASSERT_EQ(write.Begin(found), 0);
    ASSERT_EQ(write.KeepOld(), 0);
    ASSERT_EQ(write.Reserve(newBytes.size()), 0);
    ASSERT_EQ(write.Write(newBytes.data(), newBytes.size()), 0);
    ASSERT_EQ(write.Finish(), 0);
}

std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names = FolderEntries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Told(const std::vector<SInterruptedSave>& found)
{
    std::vector<std::string> lines;
    for (const SInterruptedSave& save : found)
        lines.push_back(FileReplace::InterruptedSaveText(save));
    return lines;
}

// The old bytes of a 100,000-byte file at path whose save of another 100,000 was torn
// two pages into its first piece and killed.
std::string LeaveTornSave(const std::string& path)
{
    const std::string old = Bytes(100000, 'o');
    WriteFileBytes(path, old);
    LeaveKilledSave(path, Bytes(100000, 'n'), {"torn", 8192, EStep::Write, 0});
    return old;
}

class SaveRecordTest : public PlatformTest
{
protected:
    void TearDown() override
    {
        FileReplace::SetStepHook(nullptr);
        FileReplace::SetCallHook(nullptr);
        FileReplace::SetIdentityHook(nullptr);
        PlatformTest::TearDown();
    }
    std::string Work(const std::string& name) { return (Environment().GetWorkFolder() + "/").Str() + name; }
    void EmptyCopies()
    {
        const std::string copies = FileReplace::SaveCopyFolder();
        for (const std::string& name : FolderEntries(copies))
            ::unlink((copies + "/" + name).c_str());
    }
};

// What is written into the file after the killed save: the later version the next start must
// leave whole. underWay: where the piece under way at the kill begins.
struct SLaterWrite
{
    const char* what;
    std::function<void(const std::string& path, uint64_t oldSize, uint64_t underWay)> write;   // none: nothing since
};

TEST_F(SaveRecordTest, AKilledSaveIsPutBackOnlyIntoTheFileAsItLeftItByteForByte)
{
    struct SSize
    {
        const char* what;
        uint64_t oldSize, newSize;
        std::vector<SKill> kills;
    };
    const SSize sizes[] = {
        {"a small file, one piece", 40000, 60001,
         {{"torn inside its piece", 8192, EStep::Write, 0},
          {"before its piece", 0, EStep::Write, 0},
          {"before the cut", 0, EStep::Cut, 0},
          {"before the sync", 0, EStep::Sync, 0}}},
        {"a large file", 3 * kMiB + 5, 4 * kMiB + 7,
         {{"torn inside its second piece", kMiB + 12288, EStep::Write, 0},
          {"torn inside its last piece, past the old end", 3 * kMiB + 8192, EStep::Write, 0},
          {"before its third piece", 0, EStep::Write, 2 * kMiB},
          {"before the cut", 0, EStep::Cut, 0},
          {"before the sync", 0, EStep::Sync, 0}}},
    };
    const std::string later8 = "LATER-WR";
    const SLaterWrite writers[] = {
        {"none", nullptr},
        {"another version of the same size, by cp",
         [](const std::string& p, uint64_t, uint64_t) { EXPECT_TRUE(WriteBytesAt(p, -1, Bytes(SizeOf(p), 'c'), O_TRUNC)); }},
        {"a shorter version, by cp",
         [](const std::string& p, uint64_t, uint64_t) { EXPECT_TRUE(WriteBytesAt(p, -1, Bytes(SizeOf(p) / 2 + 3, 'c'), O_TRUNC)); }},
        {"a longer version, by cp",
         [](const std::string& p, uint64_t, uint64_t) { EXPECT_TRUE(WriteBytesAt(p, -1, Bytes(SizeOf(p) + 5000, 'c'), O_TRUNC)); }},
        {"8 bytes into the piece under way",
         [&](const std::string& p, uint64_t, uint64_t underWay) { EXPECT_TRUE(WriteBytesAt(p, static_cast<off_t>(underWay + 100), later8)); }},
        {"8 bytes into the part written", [&](const std::string& p, uint64_t, uint64_t) { EXPECT_TRUE(WriteBytesAt(p, 100, later8)); }},
        {"8 bytes into the old part",
         [&](const std::string& p, uint64_t oldSize, uint64_t) {
             EXPECT_TRUE(WriteBytesAt(p, static_cast<off_t>(std::min(oldSize, SizeOf(p)) - 200), later8));
         }},
        {"its last byte", [](const std::string& p, uint64_t, uint64_t) { EXPECT_TRUE(WriteBytesAt(p, static_cast<off_t>(SizeOf(p) - 1), "L")); }},
        {"a line appended", [](const std::string& p, uint64_t, uint64_t) { EXPECT_TRUE(WriteBytesAt(p, -1, "a line\n", O_APPEND)); }},
        {"cut shorter", [](const std::string& p, uint64_t, uint64_t) { ASSERT_EQ(::truncate(p.c_str(), SizeOf(p) - 1000), 0); }},
        {"cut longer", [](const std::string& p, uint64_t, uint64_t) { ASSERT_EQ(::truncate(p.c_str(), SizeOf(p) + 1000), 0); }},
        {"the colleague's own save in place",
         [](const std::string& p, uint64_t, uint64_t) { SaveInPlace(p, Bytes(50000, 'k')); }},
    };
    const std::string path = Work("scan.tqd");
    const std::string copies = FileReplace::SaveCopyFolder();
    for (const SSize& size : sizes) {
        for (const SKill& kill : size.kills) {
            for (const SLaterWrite& writer : writers) {
                SCOPED_TRACE(std::string(size.what) + ", killed " + kill.what + ", then written: " + writer.what);
                const std::string old = Bytes(size.oldSize, 'o');
                WriteFileBytes(path, old);
                EmptyCopies();
                LeaveKilledSave(path, Bytes(size.newSize, 'n'), kill);
                if (HasFatalFailure())
                    return;
                const uint64_t underWay = kill.tearAt != 0 ? kill.tearAt / kMiB * kMiB : kill.bytes;
                if (writer.write)
                    writer.write(path, size.oldSize, underWay);
                const std::optional<std::string> later = ReadFileBytes(path);
                const std::vector<SInterruptedSave> found = FileReplace::PutBackInterruptedSaves();
                EXPECT_EQ(FileReplace::PutBackInterruptedSaves().size(), 0u) << "told once";
                ASSERT_EQ(found.size(), 1u);
                if (!writer.write) {
                    EXPECT_EQ(Told(found), std::vector<std::string>{"The save of " + path +
                                                                    " was interrupted; its earlier version was put back."});
                    EXPECT_TRUE(ReadFileBytes(path) == old) << SizeOf(path) << " bytes";
                    EXPECT_EQ(FolderEntries(copies), std::vector<std::string>{});
                    continue;
                }
                EXPECT_TRUE(ReadFileBytes(path) == later) << "the later version whole";
                EXPECT_EQ(Told(found), std::vector<std::string>{"The save of " + path + " was interrupted; the file has "
                                                                "changed since, so its earlier version is kept in " +
                                                                found[0].copy + "."});
                EXPECT_TRUE(ReadFileBytes(found[0].copy) == old);
            }
        }
    }
}

// Two saves of one file, each killed inside a piece, the second over what the first left: the
// start takes the later one first whatever their names, and the file gets its first bytes back.
TEST_F(SaveRecordTest, TwoKilledSavesOfOneFileArePutBackNewestFirst)
{
    const std::string path = Work("scan.tqd");
    const std::string copies = FileReplace::SaveCopyFolder();
    for (const bool laterNamedFirst : {false, true}) {
        SCOPED_TRACE(laterNamedFirst ? "the later save's record named first" : "the earlier save's record named first");
        const std::string old = Bytes(3 * kMiB, 'o');
        WriteFileBytes(path, old);
        EmptyCopies();
        // Each save's copy and record under a stem that sorts where the case wants it.
        const auto renameStem = [&](const std::string& to) {
            for (const std::string& name : FolderEntries(copies)) {
                if (name.rfind("save-", 0) != 0)
                    continue;
                const std::string end = name.substr(name.find('.'));
                ASSERT_EQ(::rename((copies + "/" + name).c_str(), (copies + "/" + to + end).c_str()), 0);
            }
        };
        LeaveKilledSave(path, Bytes(4 * kMiB, 'n'), {"torn", kMiB + 8192, EStep::Write, 0});
        renameStem(laterNamedFirst ? "z-earlier" : "a-earlier");
        LeaveKilledSave(path, Bytes(2 * kMiB, 'm'), {"torn", 4096 * 3, EStep::Write, 0});
        renameStem(laterNamedFirst ? "a-later" : "z-later");
        if (HasFatalFailure())
            return;
        // Renamed past what a start looks at, then back.
        for (const std::string& name : FolderEntries(copies)) {
            if (name.rfind("a-", 0) == 0 || name.rfind("z-", 0) == 0) {
                ASSERT_EQ(::rename((copies + "/" + name).c_str(), (copies + "/save-" + name).c_str()), 0);
            }
        }
        const std::string put = "The save of " + path + " was interrupted; its earlier version was put back.";
        EXPECT_EQ(Told(FileReplace::PutBackInterruptedSaves()), (std::vector<std::string>{put, put}));
        EXPECT_TRUE(ReadFileBytes(path) == old) << "the first bytes whole";
        EXPECT_EQ(FolderEntries(copies), std::vector<std::string>{});
    }
}

// A file whose folder is gone at one start (renamed, as a folder not mounted yet): its record
// and copy stay, told as such; the next start, the folder back, puts the old bytes back.
TEST_F(SaveRecordTest, AFileOutOfReachIsPutBackByALaterStart)
{
    const std::string folder = Work("project"), away = Work("project.away");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/scan.tqd";
    const std::string old = Bytes(2 * kMiB, 'o');
    WriteFileBytes(path, old);
    LeaveKilledSave(path, Bytes(2 * kMiB, 'n'), {"torn", kMiB + 4096, EStep::Write, 0});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(::rename(folder.c_str(), away.c_str()), 0);
    const std::vector<SInterruptedSave> first = FileReplace::PutBackInterruptedSaves();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Told(first), std::vector<std::string>{"The save of " + path + " was interrupted; " + path +
                                                    " cannot be reached now (No such file or directory), so its earlier "
                                                    "version stays in " + first[0].copy + " for a later start"});
    EXPECT_TRUE(ReadFileBytes(first[0].copy) == old);
    ASSERT_EQ(::rename(away.c_str(), folder.c_str()), 0);
    EXPECT_EQ(Told(FileReplace::PutBackInterruptedSaves()),
              std::vector<std::string>{"The save of " + path + " was interrupted; its earlier version was put back."});
    EXPECT_TRUE(ReadFileBytes(path) == old);
    EXPECT_EQ(FolderEntries(FileReplace::SaveCopyFolder()), std::vector<std::string>{});
}

// A kept copy is never taken for a stray by a later start, whatever the file's name, and the
// copy of a file with a long name is kept and named; a file removed since is not made again.
TEST_F(SaveRecordTest, AKeptCopyStaysWhateverTheFilesNameAndTheStartMakesNoFile)
{
    const std::string copies = FileReplace::SaveCopyFolder();
    for (const std::string& name : {std::string("scan.part"), std::string("scan.copy"), std::string("scan.partrecord"),
                                    std::string(250, 'l') + ".tqd"}) {
        SCOPED_TRACE(name.substr(0, 20));
        const std::string path = Work(name);
        const std::string old = Bytes(100000, 'o');
        WriteFileBytes(path, old);
        EmptyCopies();
        LeaveKilledSave(path, Bytes(100000, 'n'), {"torn", 8192, EStep::Write, 0});
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(WriteBytesAt(path, 50, "LATER"));
        const std::vector<SInterruptedSave> found = FileReplace::PutBackInterruptedSaves();
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(found[0].outcome, SInterruptedSave::EOutcome::Changed);
        EXPECT_EQ(found[0].copy.rfind(copies + "/", 0), 0u) << found[0].copy;
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(FileReplace::PutBackInterruptedSaves().size(), 0u);
        EXPECT_TRUE(ReadFileBytes(found[0].copy) == old) << "still there after two later starts";
    }
    // Removed since: the start says so and leaves the name free.
    const std::string path = Work("gone.tqd");
    WriteFileBytes(path, Bytes(50000, 'o'));
    EmptyCopies();
    LeaveKilledSave(path, Bytes(50000, 'n'), {"torn", 8192, EStep::Write, 0});
    ASSERT_EQ(::unlink(path.c_str()), 0);
    const std::vector<SInterruptedSave> found = FileReplace::PutBackInterruptedSaves();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].outcome, SInterruptedSave::EOutcome::Changed);
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "no file made";
}

// A failed reservation that took room past the old end and, as ext4 does, the set-ID bits: the
// file keeps its length, its blocks and its mode. The seam plays the file system.
TEST_F(SaveRecordTest, AFailedReservationGivesBackTheRoomAndTheMode)
{
    const std::string path = Work("tool.tqd");
    const std::string old = Bytes(20000, 'o');
    WriteFileBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
    ASSERT_EQ(::link(path.c_str(), Work("second.tqd").c_str()), 0);   // written in place
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    FileReplace::SetCallHook([](FileReplace::SCall& call) {
        if (call.call != ECall::Allocate)
            return 0;
        EXPECT_EQ(::fallocate(call.fd, FALLOC_FL_KEEP_SIZE, 0, 2 << 20), 0);
        EXPECT_EQ(::fchmod(call.fd, 0755), 0);
        return ENOSPC;
    });
    EXPECT_FALSE(SaveThrough(path, Bytes(3 << 20, 'n')).saved);
    FileReplace::SetCallHook(nullptr);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "the room reserved given back";
    EXPECT_EQ(after.st_mode & 07777, 06755u);
    EXPECT_TRUE(ReadFileBytes(path) == old);
}

// The write in place opens the file by its name: where the name leads to another file since the
// walk, nothing is written into that one.
TEST_F(SaveRecordTest, AWriteInPlaceNeverWritesAFileThatTookTheNameSinceTheWalk)
{
    const std::string path = Work("data.tqd");
    WriteFileBytes(path, "the found one");
    FileReplace::CFoundFile found;
    ASSERT_EQ(found.Open(path, FileReplace::CFoundFile::EDangling::MakeNamed), 0);
    WriteFileBytes(path + ".next", "another file");
    ASSERT_EQ(::rename((path + ".next").c_str(), path.c_str()), 0);
    FileReplace::CInPlaceWrite write;
    EXPECT_EQ(write.Begin(found), EBUSY);
    EXPECT_EQ(write.KeepOld(), EBADF);
    EXPECT_EQ(ReadFileBytes(path), std::string("another file"));
}

// The folder of the kept copies, for root too: another user's is refused, and so is a link
// to a folder of the user's own; neither is changed.
TEST_F(SaveRecordTest, TheCopiesFolderIsNeverALinkNorAnotherUsers)
{
    std::string problem;
    const auto colleague = FindTestUser(kColleagueUser, &problem);
    ASSERT_TRUE(colleague) << problem;
    const std::string theirs = Work("theirs"), own = Work("own"), link = Work("link");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(::chown(theirs.c_str(), colleague->uid, colleague->gid), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    EXPECT_EQ(FileReplace::MakeSaveCopyFolder(theirs), EACCES);
    EXPECT_EQ(ModeOf(theirs), 0755u);
    EXPECT_EQ(FileReplace::MakeSaveCopyFolder(link), EACCES);
    // A start finds a planted record there and puts nothing back from it.
    const std::string path = Work("data.tqd");
    WriteFileBytes(path, Bytes(50000, 'o'));
    LeaveKilledSave(path, Bytes(50000, 'n'), {"torn", 8192, EStep::Write, 0});
    const std::string copies = FileReplace::SaveCopyFolder();
    for (const std::string& name : FolderEntries(copies))
        ASSERT_EQ(::rename((copies + "/" + name).c_str(), (theirs + "/" + name).c_str()), 0);
    const std::optional<std::string> left = ReadFileBytes(path);
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string stateWas = state ? state : "";
    ASSERT_EQ(::rename(theirs.c_str(), Work("Tessaro").c_str()), 0);
    ::setenv("XDG_STATE_HOME", Work("").substr(0, Work("").size() - 1).c_str(), 1);
    const std::vector<SInterruptedSave> found = FileReplace::PutBackInterruptedSaves();
    ::setenv("XDG_STATE_HOME", stateWas.c_str(), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].outcome, SInterruptedSave::EOutcome::NotOwn);
    EXPECT_TRUE(ReadFileBytes(path) == left);
}
// The saver's own set-ID file with two names, its save failing part-way: the put-back in the
// same process gives it its bytes and its mode back (the write dropped the set-ID bits).
TEST_F(SaveRecordTest, APutBackInTheSaveGivesTheFileItsMode)
{
    std::string problem;
    const auto saver = FindTestUser(kSaverUser, &problem);
    ASSERT_TRUE(saver) << problem;
    EXPECT_TRUE(RunInOwnTmpfs([&](const std::string& root) {
        const std::string home = root + "/saver";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chown(home.c_str(), saver->uid, saver->gid), 0);
        const std::string path = home + "/tool.tqd";
        const std::string old = Bytes(2 * kMiB, 'o');
        WriteFileBytes(path, old);
        ASSERT_EQ(::chown(path.c_str(), saver->uid, saver->gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
        ASSERT_EQ(::link(path.c_str(), (home + "/second.tqd").c_str()), 0);
        const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string& report) {
            FileReplace::SetStepHook([&](EStep step, uint64_t written) {
                if (step == EStep::Write && written >= kMiB) {
                    report = std::to_string(ModeOf(path));
                    return EIO;
                }
                return 0;
            });
            EXPECT_FALSE(SaveThrough(path, Bytes(3 * kMiB, 'n')).saved);
            FileReplace::SetStepHook(nullptr);
        });
        EXPECT_TRUE(run.Passed());
        EXPECT_EQ(run.report, std::to_string(0755)) << "the write dropped the set-ID bits";
        EXPECT_TRUE(ReadFileBytes(path) == old);
        EXPECT_EQ(ModeOf(path), 06755u);
    }));
}
// A file system whose locks refuse for another reason than a save holding them (ENOLCK): the
// start takes it as the save does, a file system without locks, and puts the old bytes back.
TEST_F(SaveRecordTest, ALockRefusedForAnotherReasonIsTakenAsNoLocks)
{
    const std::string path = Work("scan.tqd");
    const std::string old = LeaveTornSave(path);
    if (HasFatalFailure())
        return;
    int refused = 0;
    FileReplace::SetCallHook([&](FileReplace::SCall& call) { return call.call == ECall::Lock ? (++refused, ENOLCK) : 0; });
    const std::vector<SInterruptedSave> found = FileReplace::PutBackInterruptedSaves();
    FileReplace::SetCallHook(nullptr);
    EXPECT_GE(refused, 2) << "the record's lock and the file's";
    EXPECT_EQ(Told(found), std::vector<std::string>{"The save of " + path + " was interrupted; its earlier version was put back."});
    EXPECT_TRUE(ReadFileBytes(path) == old);
    EXPECT_EQ(FolderEntries(FileReplace::SaveCopyFolder()), std::vector<std::string>{});
}
// A record made before a restart (another boot) whose file does not match it: after a power cut
// the file may be torn beyond the record, so the copy stays and the line says the file is not
// as that save left it, not that it was written since.
TEST_F(SaveRecordTest, AfterARestartAFileNotAsTheRecordSaysIsToldAsNotAsThatSaveLeftIt)
{
    const std::string path = Work("scan.tqd");
    const std::string old = LeaveTornSave(path);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(WriteBytesAt(path, 20000, "TORN-BEYOND"));
    const std::string copies = FileReplace::SaveCopyFolder();
    for (const std::string& name : FolderEntries(copies)) {
        if (name.size() < 7 || name.substr(name.size() - 7) != ".record")
            continue;
        std::string text = ReadFileBytes(copies + "/" + name).value_or("");
        const size_t boot = text.find("\nboot=");
        ASSERT_NE(boot, std::string::npos);
        text[boot + 6] = text[boot + 6] == '0' ? '1' : '0';   // another boot's
        WriteFileBytes(copies + "/" + name, text);
    }
    const std::vector<SInterruptedSave> found = FileReplace::PutBackInterruptedSaves();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Told(found), std::vector<std::string>{"The save of " + path + " was interrupted; the file is not as that "
                                                    "save left it, so its earlier version is kept in " + found[0].copy + "."});
    EXPECT_TRUE(ReadFileBytes(found[0].copy) == old);
}
} // namespace

// Calls of the walk, the carry-over and the copies' folder, each failed or interrupted once
// through the seam, in a save through CAtomicFile: a failure reaches the caller as its errno and
// leaves the file, its folder and the copies' folder as they were (a carry-over refused leaves
// no new file and the save goes in place, as for a file the user may not give away); an EINTR
// is made again and the save goes through.
TEST_F(SaveRecordTest, ACallFailedThroughTheSeamFailsTheSaveWithItsErrnoAndEintrIsMadeAgain)
{
    enum class EFile
    {
        Own,        // the user's, one name: replaced by a new file
        TwoNames,   // written in place, its copies' folder made first
        Others,     // another owner's: the new file is given that owner
    };
    struct SCase
    {
        const char* what;
        EFile file;
        ECall call;
        const char* named;   // the call's name ends so; nullptr: any
        int error;           // EINTR: interrupted once
        int failsWith;       // 0: saved
        bool inPlace;        // saved into the file itself
    };
    const SCase cases[] = {
        {"the walk's open", EFile::Own, ECall::Open, "/data.tqd", EIO, EIO, false},
        {"the walk's open, interrupted", EFile::Own, ECall::Open, "/data.tqd", EINTR, 0, false},
        {"the walk's status, interrupted", EFile::Own, ECall::Stat, nullptr, EINTR, 0, false},
        {"the walk's reading of the file's own name, interrupted", EFile::Own, ECall::ReadLink, nullptr, EINTR, 0, false},
        {"the copies' folder made", EFile::TwoNames, ECall::MakeFolder, "/Tessaro", EROFS, EROFS, true},
        {"the copies' folder made, interrupted", EFile::TwoNames, ECall::MakeFolder, "/Tessaro", EINTR, 0, true},
        {"the copies' folder's status", EFile::TwoNames, ECall::Stat, "/Tessaro", EIO, EIO, true},
        {"the file's generation, interrupted", EFile::TwoNames, ECall::Generation, nullptr, EINTR, 0, true},
        {"the carry-over's owner", EFile::Others, ECall::Chown, nullptr, EPERM, 0, true},
        {"the carry-over's owner, interrupted", EFile::Others, ECall::Chown, nullptr, EINTR, 0, false},
        {"the carry-over's list of attributes", EFile::Others, ECall::ListAttributes, nullptr, EIO, 0, true},
        {"the carry-over's list of attributes, interrupted", EFile::Others, ECall::ListAttributes, nullptr, EINTR, 0, false},
    };
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string stateWas = state ? state : "";
    const std::string folder = Work("files"), states = Work("state");
    ASSERT_EQ(::mkdir(states.c_str(), 0700), 0);
    ::setenv("XDG_STATE_HOME", states.c_str(), 1);
    const std::string copies = FileReplace::SaveCopyFolder();
    const std::string path = folder + "/data.tqd";
    const std::string old = Bytes(30000, 'o'), saved = Bytes(40000, 'n');
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        WriteFileBytes(path, old);
        if (c.file == EFile::TwoNames) {
            ASSERT_EQ(::link(path.c_str(), (folder + "/second.tqd").c_str()), 0);
        } else if (c.file == EFile::Others) {
            ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
        }
        struct stat was;
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const std::vector<std::string> entries = SortedEntries(folder);
        int seen = 0;
        FileReplace::SetCallHook([&](FileReplace::SCall& call) {
            if (call.call != c.call)
                return 0;
            if (c.named) {
                const std::string name = call.name ? call.name : "";
                const size_t length = std::strlen(c.named);
                if (name.size() < length || name.compare(name.size() - length, length, c.named) != 0)
                    return 0;
            }
            return ++seen == 1 || c.error != EINTR ? c.error : 0;
        });
        CAtomicFile file;
        const bool done = file.Begin(CString(path)) && file.Write(saved.data(), saved.size()) && file.Commit();
        const int error = done ? 0 : file.GetError();
        FileReplace::SetCallHook(nullptr);
        EXPECT_GE(seen, c.error == EINTR ? 2 : 1) << "the call was reached (and made again)";
        EXPECT_EQ(error, c.failsWith);
        EXPECT_TRUE(ReadFileBytes(path) == (c.failsWith == 0 ? saved : old));
        EXPECT_EQ(SortedEntries(folder), entries) << "nothing left beside the file";
        EXPECT_EQ(FolderEntries(copies), std::vector<std::string>{});
        struct stat now;
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, was.st_uid);
        if (c.failsWith == 0) {
            EXPECT_EQ(now.st_ino == was.st_ino, c.inPlace) << "written in place, or a new file in its place";
        }
        if (c.file == EFile::TwoNames)
            ::unlink((folder + "/second.tqd").c_str());
        ::unlink(path.c_str());
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
        if (c.call == ECall::MakeFolder && c.failsWith != 0) {
            EXPECT_NE(::access(copies.c_str(), F_OK), 0) << "no copies' folder made";
        }
        ::rmdir(copies.c_str());
    }
    ::setenv("XDG_STATE_HOME", stateWas.c_str(), 1);
}
