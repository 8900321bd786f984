// A save of a data file in place killed while its new bytes go in: the program's next start
// puts the old file back and says so in one message, once; nothing of the save is left.
#include "app/TessaroApp.h"
#include "app/TessaroDoc.h"
#include "platform/FileReplace.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/TessaroTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class InterruptedSaveTest : public TessaroTest
{
protected:
    CString Work(const char* name) { return Environment().GetWorkFolder() + "/" + name; }
};

TEST_F(InterruptedSaveTest, TheNextStartPutsTheOldFileBackAndSaysSoOnce)
{
    const std::string old = MegaSampleScanFile();
    const CString path = Work("scan.tqd");
    WriteFileBytes(path.Str(), old);
    // A second name: the save writes the file in place.
    ASSERT_EQ(::link(path.GetString(), Work("second.tqd").GetString()), 0);
    TessaroDoc* doc = dynamic_cast<TessaroDoc*>(App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);

    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        FileReplace::SetStepHook([&](FileReplace::EStep step, uint64_t bytes) {
            if (step == FileReplace::EStep::Write && bytes >= (256u << 10)) {
                const char c = 'h';
                (void)!::write(held[1], &c, 1);
                ::pause();
            }
            return 0;
        });
        CMessageBoxResponder box;
        doc->OnSaveDocument(path);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ASSERT_EQ(::kill(saver, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_NE(ReadFileBytes(path.Str()), old) << "killed while the new bytes went in";

    std::vector<CString> told;
    for (int start = 0; start < 2; ++start) {
        ShutDownApplication();
        CMessageBoxResponder box;
        ASSERT_TRUE(App().StartUp(SW_HIDE));
        for (const auto& record : box.GetRecords())
            told.push_back(record.text);
    }
    EXPECT_EQ(told, std::vector<CString>{"The save of " + path + " was interrupted; its earlier version was put back."});
    EXPECT_TRUE(ReadFileBytes(path.Str()) == old);
    EXPECT_TRUE(ReadFileBytes(Work("second.tqd").Str()) == old);
    EXPECT_EQ(FolderEntries(FileReplace::SaveCopyFolder()), std::vector<std::string>{});
}
} // namespace
