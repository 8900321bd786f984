// Parameter files through the application into the five blocks of the engine: a saved file,
// loaded into a fresh engine, saves to the same bytes. The inputs are files whose values the
// blocks fit to the device's steps, where one value's steps depend on another's.
#include "app/TessaroApp.h"
#include "platform/ProfileStore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RegressionInput.h"
#include "tests/support/MessageBoxResponder.h"
#include "tests/support/app/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ParameterFileRoundTripTest : public CEngineFixture
{
protected:
    // Loads the file into a fresh engine and gives the bytes the engine then saves.
    std::string LoadAndSave(const std::string& path, const std::string& savedPath)
    {
        TearDownEngine();
        BuildEngine();
        EXPECT_TRUE(App().LoadParameters(CString(path)));
        EXPECT_TRUE(App().WriteParameters(CString(savedPath)));
        CProfileStore::DiscardAll();
        return ReadFileBytes(savedPath).value_or("<missing>");
    }
};

TEST_F(ParameterFileRoundTripTest, ASavedFileLoadsToTheValuesItHolds)
{
    CMessageBoxResponder boxes;
    for (const char* input : {"parameters/modtime-drift", "parameters/scan-time-drift"}) {
        SCOPED_TRACE(input);
        WriteFileBytes("input.tqs", RegressionInput(input));
        const std::string first = LoadAndSave("input.tqs", "first.tqs");
        const std::string second = LoadAndSave("first.tqs", "second.tqs");
        EXPECT_EQ(second, first);
    }
    EXPECT_EQ(boxes.GetCount(), 0);
}
} // namespace
