// The byte copier and the new file at the level of their system calls, through the call seam:
// how often a copy asks where a source's data lies, and what a failed or interrupted call of
// the new file or the copier leaves.
#include "platform/FileReplace.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlatformTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using FileReplace::ECall;

constexpr uint64_t kMiB = uint64_t(1) << 20;

// A source of data stretches (offset, length) and holes between them, its size the end of the
// last; its bytes a pattern that tells each place from the others.
struct SLayout
{
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> stretches;
};

std::string PatternAt(uint64_t offset, uint64_t length)
{
    std::string bytes(static_cast<size_t>(length), '\0');
    for (uint64_t i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>('a' + (offset + i) / 4096 % 26);
    return bytes;
}

// The bytes the source reads as, holes as zeros.
std::string Expected(const SLayout& layout)
{
    const auto& last = layout.stretches.back();
    std::string bytes(static_cast<size_t>(last.first + last.second), '\0');
    for (const auto& [offset, length] : layout.stretches)
        bytes.replace(static_cast<size_t>(offset), static_cast<size_t>(length), PatternAt(offset, length));
    return bytes;
}

class CopyDataTest : public PlatformTest
{
protected:
    void TearDown() override
    {
        FileReplace::SetCallHook(nullptr);
        FileReplace::SetUnnamedFiles(true);
        PlatformTest::TearDown();
    }

    std::string Work(const char* name) { return Environment().GetWorkFolder().Str() + "/" + name; }

    // The source made with the layout's holes, open for reading: -1 where it cannot be.
    int MakeSource(const SLayout& layout)
    {
        const std::string path = Work("source.dat");
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        for (const auto& [offset, length] : layout.stretches) {
            const std::string bytes = PatternAt(offset, length);
            if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size())) {
                ::close(fd);
                return -1;
            }
        }
        return fd;
    }

    // Whether the work folder's file system tells the holes of the source as they were made.
    static bool TellsHoles(int fd, const SLayout& layout)
    {
        for (const auto& [offset, length] : layout.stretches) {
            if (::lseek(fd, static_cast<off_t>(offset), SEEK_DATA) != static_cast<off_t>(offset) ||
                ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE) != static_cast<off_t>(offset + length))
                return false;
        }
        return true;
    }

    // The entries of the copies' folder that are records of new files.
    static std::vector<std::string> NewFileRecords()
    {
        std::vector<std::string> records;
        for (const std::string& name : FolderEntries(FileReplace::SaveCopyFolder()))
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".newfile") == 0)
                records.push_back(name);
        return records;
    }

    struct SSaved
    {
        int error = 0;
        bool readFailed = false;
    };
    // A new file at target with the first size bytes of source, placed as place says.
    static SSaved SaveNew(const std::string& target, int source, uint64_t size,
                          FileReplace::CNewFile::EPlace place = FileReplace::CNewFile::EPlace::Replace)
    {
        SSaved saved;
        FileReplace::CFoundFile found;
        if ((saved.error = found.Open(target, FileReplace::CFoundFile::EDangling::MakeNamed)) != 0)
            return saved;
        FileReplace::CNewFile file;
        if ((saved.error = file.Create(found, 0644)) != 0)
            return saved;
        if ((saved.error = FileReplace::CopyData(source, file.Fd(), size, nullptr, saved.readFailed)) != 0)
            return saved;
        saved.error = file.Commit(place);
        return saved;
    }
};

const SLayout kLayouts[] = {
    {"one stretch of five pieces", {{0, 5 * kMiB}}},
    {"one stretch, not whole pieces", {{0, 5 * kMiB + 12345}}},
    {"three stretches", {{0, kMiB}, {3 * kMiB, 2 * kMiB}, {6 * kMiB, kMiB}}},
    {"four stretches after a hole", {{2 * kMiB, kMiB}, {4 * kMiB, 3 * kMiB}, {8 * kMiB, 4096}, {9 * kMiB, kMiB}}},
};

// Two stretches of data with a hole between, each taking more than one piece.
const SLayout kTwoStretches = {"two stretches", {{0, 2 * kMiB}, {3 * kMiB, kMiB + 100}}};

// Each stretch of data costs two questions, where it starts and where it ends, however many
// pieces it takes: into a new file and in place alike. On a file system that tells no holes the
// whole source is one stretch.
TEST_F(CopyDataTest, EachStretchOfDataIsAskedForOnce)
{
    for (const SLayout& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        const int source = MakeSource(layout);
        ASSERT_GE(source, 0);
        const std::string expected = Expected(layout);
        const uint64_t size = expected.size();
        const uint64_t questions = TellsHoles(source, layout) ? 2 * layout.stretches.size() : 2;
        int seeks = 0;
        FileReplace::SetCallHook([&](FileReplace::SCall& call) {
            seeks += call.call == ECall::Seek && call.fd == source;
            return 0;
        });

        EXPECT_EQ(SaveNew(Work("new.dat"), source, size).error, 0);
        EXPECT_EQ(seeks, static_cast<int>(questions)) << "into a new file";
        EXPECT_EQ(ReadFileBytes(Work("new.dat")), expected);

        WriteFileBytes(Work("kept.dat"), std::string(3 * kMiB, 'o'));
        seeks = 0;
        {
            FileReplace::CFoundFile found;
            ASSERT_EQ(found.Open(Work("kept.dat"), FileReplace::CFoundFile::EDangling::MakeNamed), 0);
            FileReplace::CInPlaceWrite write;
            bool readFailed = false;
            ASSERT_EQ(write.Begin(found), 0);
            ASSERT_EQ(write.KeepOld(), 0);
            ASSERT_EQ(write.Reserve(size), 0);
            EXPECT_EQ(write.WriteFrom(source, size, readFailed), 0);
            EXPECT_EQ(write.Finish(), 0);
        }
        EXPECT_EQ(seeks, static_cast<int>(questions)) << "in place";
        EXPECT_EQ(ReadFileBytes(Work("kept.dat")), expected);
        FileReplace::SetCallHook(nullptr);
        ::close(source);
    }
}

// A call of the new file or of the copier that fails: its error reaches the caller and nothing
// of the new file is left, beside the target or in the copies' folder. A range copy the kernel
// refuses, and a source whose holes cannot be told, are copied all the same, byte for byte.
TEST_F(CopyDataTest, AFailedCallReachesTheCallerAndLeavesNothing)
{
    const int source = MakeSource(kTwoStretches);
    ASSERT_GE(source, 0);
    const std::string expected = Expected(kTwoStretches);
    using EPlace = FileReplace::CNewFile::EPlace;
    // The new file's own open: unnamed, or under its hidden name; not the open of its record.
    const auto newFileOpen = [](const FileReplace::SCall& call) {
        return call.call == ECall::Open && call.name &&
               (std::string(call.name) == "." || std::string(call.name).rfind(".new.dat.", 0) == 0);
    };
    const auto any = [](std::vector<ECall> calls) {
        return [calls](const FileReplace::SCall& call) {
            return std::find(calls.begin(), calls.end(), call.call) != calls.end();
        };
    };
    const struct
    {
        const char* what;
        std::function<bool(const FileReplace::SCall&)> fails;
        int error;
        EPlace place;
        int expectedError;   // 0: copied all the same
        bool readFailed;
    } cases[] = {
        {"the new file's open", newFileOpen, EACCES, EPlace::Replace, EACCES, false},
        {"its link under a name still free", any({ECall::Link}), EIO, EPlace::CreateNew, EIO, false},
        {"the file's sync", any({ECall::Sync}), EIO, EPlace::Replace, EIO, false},
        {"the range copy and the plain read", any({ECall::CopyRange, ECall::Read}), EIO, EPlace::Replace, EIO, true},
        {"the plain write after the range copy", any({ECall::CopyRange, ECall::Write}), ENOSPC, EPlace::Replace, ENOSPC,
         false},
        {"the hole's punch", any({ECall::Allocate}), EIO, EPlace::Replace, EIO, false},
        {"the range copy", any({ECall::CopyRange}), EXDEV, EPlace::Replace, 0, false},
        {"the question where data lies", any({ECall::Seek}), EINVAL, EPlace::Replace, 0, false},
    };
    for (const bool unnamed : {true, false}) {
        FileReplace::SetUnnamedFiles(unnamed);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed" : ", named"));
            int failed = 0;
            FileReplace::SetCallHook([&](FileReplace::SCall& call) { return c.fails(call) ? (++failed, c.error) : 0; });
            const SSaved saved = SaveNew(Work("new.dat"), source, expected.size(), c.place);
            FileReplace::SetCallHook(nullptr);
            EXPECT_GT(failed, 0);
            EXPECT_EQ(saved.error, c.expectedError);
            EXPECT_EQ(saved.readFailed, c.readFailed);
            std::vector<std::string> entries = FolderEntries(Environment().GetWorkFolder().Str());
            std::sort(entries.begin(), entries.end());
            if (c.expectedError == 0) {
                EXPECT_EQ(entries, (std::vector<std::string>{"new.dat", "source.dat"}));
                EXPECT_EQ(ReadFileBytes(Work("new.dat")), expected);
                ::unlink(Work("new.dat").c_str());
            } else {
                EXPECT_EQ(entries, (std::vector<std::string>{"source.dat"}));
            }
            EXPECT_EQ(NewFileRecords(), std::vector<std::string>());
        }
    }
    ::close(source);
}

// A call interrupted before it was made (EINTR from the seam) is made again, the hook seeing it
// again: the new file is made, filled and placed as without it.
TEST_F(CopyDataTest, AnInterruptedCallIsMadeAgain)
{
    const int source = MakeSource(kTwoStretches);
    ASSERT_GE(source, 0);
    const std::string expected = Expected(kTwoStretches);
    const ECall interrupted[] = {ECall::Open, ECall::Stat, ECall::Seek, ECall::CopyRange, ECall::Allocate,
                                 ECall::Lock, ECall::Sync, ECall::Link, ECall::Rename, ECall::Unlink};
    for (const ECall which : interrupted) {
        SCOPED_TRACE(static_cast<int>(which));
        int interruptions = 0;
        for (const bool unnamed : {true, false}) {
            FileReplace::SetUnnamedFiles(unnamed);
            // Over a file there, and under a free name to replace or to be taken only.
            using EPlace = FileReplace::CNewFile::EPlace;
            const std::pair<bool, EPlace> placings[] = {
                {true, EPlace::Replace}, {false, EPlace::Replace}, {false, EPlace::CreateNew}};
            for (const auto& [over, place] : placings) {
                SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (over ? ", over a file" : ", a name free") +
                             (place == EPlace::Replace ? ", replace" : ", create"));
                if (over)
                    WriteFileBytes(Work("new.dat"), "old");
                // Each call of the kind is interrupted once, then made.
                bool again = false;
                FileReplace::SetCallHook([&](FileReplace::SCall& call) {
                    if (call.call != which)
                        return 0;
                    again = !again;
                    if (again) {
                        ++interruptions;
                        return EINTR;
                    }
                    return 0;
                });
                const SSaved saved = SaveNew(Work("new.dat"), source, expected.size(), place);
                FileReplace::SetCallHook(nullptr);
                EXPECT_EQ(saved.error, 0);
                EXPECT_FALSE(again) << "a call interrupted and never asked again";
                EXPECT_EQ(ReadFileBytes(Work("new.dat")), expected);
                std::vector<std::string> entries = FolderEntries(Environment().GetWorkFolder().Str());
                std::sort(entries.begin(), entries.end());
                EXPECT_EQ(entries, (std::vector<std::string>{"new.dat", "source.dat"}));
                EXPECT_EQ(NewFileRecords(), std::vector<std::string>());
                ::unlink(Work("new.dat").c_str());
            }
        }
        EXPECT_GT(interruptions, 0);
    }
    ::close(source);
}
// A range copy, a read or a write that the kernel cuts short: the copier goes on from where it
// stopped, and the new file has every byte.
TEST_F(CopyDataTest, ACopyCutShortGoesOnWhereItStopped)
{
    const int source = MakeSource(kTwoStretches);
    ASSERT_GE(source, 0);
    const std::string expected = Expected(kTwoStretches);
    for (const ECall which : {ECall::CopyRange, ECall::Read, ECall::Write}) {
        SCOPED_TRACE(static_cast<int>(which));
        int cut = 0;
        FileReplace::SetCallHook([&](FileReplace::SCall& call) {
            // The plain read and write only where the range copy is refused.
            if (which != ECall::CopyRange && call.call == ECall::CopyRange)
                return EXDEV;
            if (call.call == which && call.length > 4097) {
                call.length = 4097;
                ++cut;
            }
            return 0;
        });
        const SSaved saved = SaveNew(Work("new.dat"), source, expected.size());
        FileReplace::SetCallHook(nullptr);
        EXPECT_EQ(saved.error, 0);
        EXPECT_GT(cut, 0);
        EXPECT_EQ(ReadFileBytes(Work("new.dat")), expected);
        ::unlink(Work("new.dat").c_str());
    }
    ::close(source);
}
} // namespace
