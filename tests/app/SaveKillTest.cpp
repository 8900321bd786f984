// A saving program killed at any moment: the data file is the old one or the new one, byte for
// byte, and nothing else is left in its folder. A forked saver stops at each step of the save
// and tells the test through a pipe; the test kills it there, or lets it run on for a random
// short while first, at moments from a seeded generator.
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "platform/AtomicFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct SStepRecord
{
    int step;
    uint64_t bytes;
};

int g_toTest = -1;
int g_fromTest = -1;

// The saver's hook: it tells where it is and waits for the test's word to go on.
void StopAtStep(CAtomicFile::EStep step, uint64_t bytes)
{
    const SStepRecord record{step, bytes};
    if (::write(g_toTest, &record, sizeof record) != static_cast<ssize_t>(sizeof record))
        return;
    char go = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_fromTest, &go, 1);
}

class SaveKillTest : public TessaroTest
{
protected:
    CString Work(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
};

TEST_F(SaveKillTest, AKilledSaveLeavesTheOldOrTheNewFileAndNothingElse)
{
    // 1024 lines of 1024 samples: a save writes sixteen pieces.
    const std::string old = MegaSampleScanFile();
    WriteFileBytes(Work("scan.tqd").Str(), old);
    TessaroDoc* doc = dynamic_cast<TessaroDoc*>(App().OpenDocumentFile(Work("scan.tqd")));
    ASSERT_NE(doc, nullptr);
    // The new file: what a save of the document writes (its layout is added).
    ASSERT_TRUE(doc->OnSaveDocument(Work("expected.tqd")));
    const auto expected = ReadFileBytes(Work("expected.tqd").Str());
    ASSERT_TRUE(expected.has_value());
    ASSERT_NE(*expected, old);

    const CString folder = Work("saves");
    ASSERT_EQ(::mkdir(folder.GetString(), 0700), 0);
    const CString target = folder + "/scan.tqd";
    std::mt19937 random(20261219);
    int olds = 0, news = 0;
    for (int kill = 0; kill < 60; ++kill) {
        WriteFileBytes(target.Str(), old);
        int toTest[2], fromTest[2];
        ASSERT_EQ(::pipe(toTest), 0);
        ASSERT_EQ(::pipe(fromTest), 0);
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            ::close(toTest[0]);
            ::close(fromTest[1]);
            g_toTest = toTest[1];
            g_fromTest = fromTest[0];
            CAtomicFile::SetStepHook(&StopAtStep);
            CMessageBoxResponder box;
            doc->OnSaveDocument(target);
            ::_exit(0);
        }
        ::close(toTest[1]);
        ::close(fromTest[0]);
        // Where: at a step, or on the way from one step to the next. Not on from the step
        // that links the file in place: the link and the rename there follow each other.
        const int stopAt = static_cast<int>(random() % 22);
        const bool onTheWay = random() % 2 == 1;
        const uint32_t spins = random() % 200000;
        SStepRecord record{};
        for (int at = 0; ::read(toTest[0], &record, sizeof record) == static_cast<ssize_t>(sizeof record); ++at) {
            if (at == stopAt) {
                if (onTheWay && record.step < CAtomicFile::kRename) {
                    ASSERT_EQ(::write(fromTest[1], "g", 1), 1);
                    std::atomic<uint32_t> spun{0};
                    while (spun.fetch_add(1, std::memory_order_relaxed) < spins) {
                    }
                }
                ::kill(saver, SIGKILL);
                break;
            }
            ASSERT_EQ(::write(fromTest[1], "g", 1), 1);
        }
        ::close(toTest[0]);
        ::close(fromTest[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        const auto bytes = ReadFileBytes(target.Str());
        ASSERT_TRUE(bytes.has_value()) << kill;
        const bool isOld = *bytes == old;
        const bool isNew = *bytes == *expected;
        EXPECT_TRUE(isOld || isNew) << kill << ": " << bytes->size() << " bytes";
        olds += isOld;
        news += isNew;
        EXPECT_EQ(FolderEntries(folder.Str()), std::vector<std::string>{"scan.tqd"}) << kill << " at step " << record.step;
    }
    // Both ends were seen.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}
} // namespace
