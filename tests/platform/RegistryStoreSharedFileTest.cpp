// The framework's settings saved over a lab's shared files as an ordinary user: each keeps who
// may read and write it, as every save does, with no lock file made beforehand: a settings
// folder that takes no new file saves in place or tells, never loses the write.
#include "platform/RegistryStore.h"

#include "tests/support/AsUser.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/SaveCases.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kStoreBelow[] = "Veltrion/Tessaro DFM";
const char kStoreName[] = "registry.ini";

TEST(RegistryStoreSharedFileTest, SharedFilesKeepWhoMayReadAndWriteThem)
{
    CTempEnvironment environment;
    // The saver's session has a runtime folder of its own: where the settings folder takes no
    // new file, the lock is had there.
    const std::optional<STestUser> saver = FindTestUser(kSaverUser);
    ASSERT_TRUE(saver);
    const std::string runtime = environment.GetRoot().Str() + "/saver-run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::chown(runtime.c_str(), saver->uid, saver->gid), 0);
    ASSERT_TRUE(OpenWayTo(runtime));
    SSaveCasesWriter writer;
    writer.fileName = kStoreName;
    writer.folderBelow = kStoreBelow;
    // Where the folder takes it, the lock is made beside the store as well.
    writer.mayMakeBeside = {std::string(kStoreName) + ".lock"};
    writer.save = [&runtime](const std::string& path) {
        // The settings live where the environment says: the case's root.
        const std::string home = path.substr(0, path.size() - (std::string(kStoreBelow) + "/" + kStoreName).size() - 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        CMessageBoxResponder boxes;
        SSaveOutcome outcome;
        outcome.saved = CRegistryStore(CRegistryStore::User).SetValue("Settings", "WindowPlacement", "10 20 640 480") != FALSE;
        for (const CMessageBoxResponder::SRecord& box : boxes.GetRecords())
            outcome.message += box.text.Str() + "\n";
        return outcome;
    };
    writer.checkBytes = [](const std::string& before, const std::string& after) {
        // What was there stays, and the new value is added.
        EXPECT_EQ(after.substr(0, before.size()), before);
        EXPECT_NE(after.find("[Settings]\r\nWindowPlacement=10 20 640 480\r\n", before.size()), std::string::npos);
    };
    RunSaveCases(writer);
}
} // namespace
