// The export stream: creation rules, text and binary modes, and failures reported by write,
// flush and close that leave the old file whole.
#include "platform/ExportStream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FullDisk.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/PlatformTest.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
class ExportStreamTest : public PlatformTest
{
};

TEST_F(ExportStreamTest, TextModeWritesCrLfBinaryAsItIs)
{
    CExportStream stream;
    ASSERT_TRUE(stream.Open("out.txt", TRUE));
    EXPECT_FALSE(stream.IsBinary());
    EXPECT_TRUE(stream.WriteText("a\nb\n"));
    stream.SetBinary(TRUE);
    EXPECT_TRUE(stream.Write("\n\x00\xff", 3));
    stream.SetBinary(FALSE);
    {
        GermanLocale german;
        EXPECT_TRUE(stream.Printf("%f,%.4g,%g\n", 0.5, 0.50394, 1e-5));
    }
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes("out.txt").value_or(""),
              std::string("a\r\nb\r\n\n\x00\xff", 9) + "0.500000,0.5039,1e-05\r\n");
}

TEST_F(ExportStreamTest, OverwriteOrCreateNew)
{
    WriteFileBytes("old.dat", "old contents");
    CExportStream stream;
    EXPECT_FALSE(stream.Open("old.dat", FALSE));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(ReadFileBytes("old.dat").value_or(""), "old contents");
    EXPECT_FALSE(stream.Open("no-such-folder/new.dat", TRUE));

    ASSERT_TRUE(stream.Open("old.dat", TRUE));
    EXPECT_TRUE(stream.WriteText("new"));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes("old.dat").value_or(""), "new");

    ASSERT_TRUE(stream.Open("fresh.dat", FALSE));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes("fresh.dat").value_or("missing"), "");
    EXPECT_FALSE(stream.Close());   // not open
}

// On a full disk: the write fails at the flush and for good, and the old file stays whole.
TEST_F(ExportStreamTest, FullDiskFailsAtFlushStaysFailedAndKeepsTheOldFile)
{
    const std::string folder = Environment().GetWorkFolder().Str() + "/disk";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string old = folder + "/old.dat";
    SFullDiskSteps steps;
    steps.prepare = [&] { WriteFileBytes(old, "old contents"); };
    steps.act = [&] {
        CExportStream stream;
        ASSERT_TRUE(stream.Open(old.c_str(), TRUE));
        EXPECT_TRUE(stream.WriteText("small"));   // buffered
        EXPECT_FALSE(stream.IsFailed());
        EXPECT_FALSE(stream.Flush());
        EXPECT_TRUE(stream.IsFailed());
        EXPECT_EQ(stream.GetFailure(), EFileFailure::DiskFull);
        EXPECT_FALSE(stream.WriteText("more"));
        EXPECT_FALSE(stream.Close());

        // A large write fails on its own, before any flush.
        ASSERT_TRUE(stream.Open(old.c_str(), TRUE));
        stream.SetBinary(TRUE);
        const std::string block(1 << 17, 'x');
        EXPECT_FALSE(stream.Write(block.data(), block.size()));
        EXPECT_FALSE(stream.Close());
    };
    steps.verify = [&] {
        EXPECT_EQ(ReadFileBytes(old).value_or(""), "old contents");
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"old.dat"});
    };
    std::string medium;
    EXPECT_TRUE(RunOnFullDisk(folder, steps, &medium)) << medium;
}

// A device is no file to replace; a stream never closed leaves the old file.
TEST_F(ExportStreamTest, DevicesAreRefusedAndAnUnclosedStreamWritesNothing)
{
    CExportStream stream;
    EXPECT_FALSE(stream.Open("/dev/full", TRUE));
    EXPECT_EQ(stream.GetFailure(), EFileFailure::NotAFile);
    WriteFileBytes("old.dat", "old contents");
    {
        CExportStream unclosed;
        ASSERT_TRUE(unclosed.Open("old.dat", TRUE));
        EXPECT_TRUE(unclosed.WriteText("new"));
        EXPECT_TRUE(unclosed.Flush());
    }
    EXPECT_EQ(ReadFileBytes("old.dat").value_or(""), "old contents");
    EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"old.dat"});
}
} // namespace
