/*
 * Checks that GetLocalTime follows the system clock until SetFixedLocalTime gives it a fixed time,
 * and again once that is cleared.
 */
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(LocalTimeTest, RealTimeMatchesTheSystemsLocalTimeAndAFixedTimeHolds)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    const SLocalTime real = GetLocalTime();
    // tm counts years from 1900 and months from 0, so its December is 11 where SLocalTime has 12.
    EXPECT_EQ(real.year, parts.tm_year + 1900);
    EXPECT_EQ(real.month, parts.tm_mon + 1);
    EXPECT_GE(real.day, 1);

    const SLocalTime fixed{18, 12, 2026, 9, 5, 7};
    SetFixedLocalTime(&fixed);
    const SLocalTime got = GetLocalTime();
    EXPECT_EQ(got.day, 18);
    EXPECT_EQ(got.month, 12);
    EXPECT_EQ(got.year, 2026);
    EXPECT_EQ(got.hour, 9);
    EXPECT_EQ(got.minute, 5);
    EXPECT_EQ(got.second, 7);
    SetFixedLocalTime(nullptr);
    EXPECT_EQ(GetLocalTime().year, parts.tm_year + 1900);
}
