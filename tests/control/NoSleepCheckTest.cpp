// The instrument-control suite runs on the manual clock: no test may let the user-interface
// thread sleep or wait for time to pass. The check covers every test of the program; a canary
// shows that the guard sees a deliberate sleep.
#include "tests/support/NoSleepGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

long g_canarySleeps = 0;

class CNoSleepCheck : public ::testing::Environment
{
public:
    void SetUp() override { m_start = GetUiSleepCount(); }
    void TearDown() override
    {
        EXPECT_EQ(GetUiSleepCount() - m_start - g_canarySleeps, 0)
            << "a test let the user-interface thread sleep or wait for time";
    }

private:
    long m_start = 0;
};

[[maybe_unused]] const ::testing::Environment* const g_check = ::testing::AddGlobalTestEnvironment(new CNoSleepCheck);

TEST(NoSleepGuardTest, SeesADeliberateSleep)
{
    const long before = GetUiSleepCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long counted = GetUiSleepCount() - before;
    EXPECT_GE(counted, 1);
    g_canarySleeps += counted;
}

} // namespace
