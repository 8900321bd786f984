// The desktop's beep and its test log.
#include "platform/MessageBox.h"
#include "tests/support/PlatformTest.h"

namespace
{
using MessageBoxTest = PlatformTest;

TEST_F(MessageBoxTest, EveryBeepIsLoggedWithItsTypeInOrder)
{
    EXPECT_TRUE(GetBeepLog().empty());      // each test starts with an empty log
    EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    EXPECT_TRUE(MessageBeep(MB_OK));
    EXPECT_EQ(GetBeepLog(), (std::vector<UINT>{0xFFFFFFFF, MB_ICONEXCLAMATION, MB_OK}));
    ClearBeepLog();
    EXPECT_TRUE(GetBeepLog().empty());
}
} // namespace
