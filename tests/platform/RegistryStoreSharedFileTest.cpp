// The framework's settings saved over a lab's shared files as an ordinary user: each keeps who
// may read and write it, as every save does.
#include "platform/RegistryStore.h"

#include "tests/support/MessageBoxResponder.h"
#include "tests/support/SaveCases.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const char kStoreBelow[] = "Veltrion/Tessaro DFM";
const char kStoreName[] = "registry.ini";

TEST(RegistryStoreSharedFileTest, SharedFilesKeepWhoMayReadAndWriteThem)
{
    CTempEnvironment environment;
    SSaveCasesWriter writer;
    writer.fileName = kStoreName;
    writer.folderBelow = kStoreBelow;
    // The lock beside the store is there and open to all: the cases are the store's own.
    writer.beside = {std::string(kStoreName) + ".lock"};
    writer.save = [](const std::string& path) {
        // The settings live where the environment says: the case's root.
        const std::string home = path.substr(0, path.size() - (std::string(kStoreBelow) + "/" + kStoreName).size() - 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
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
    // The store's message names the file it could not write.
    writer.refusalNamesFolder = false;
    RunSaveCases(writer);
}
} // namespace
