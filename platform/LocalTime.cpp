/*
 * Answers with the system clock in the local time zone, or with a process-wide copy of a fixed
 * time while one is set.
 */
#include "platform/LocalTime.h"

#include <ctime>
#include <optional>

namespace
{
std::optional<SLocalTime> g_fixed;
}

SLocalTime GetLocalTime()
{
    if (g_fixed)
        return *g_fixed;
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    SLocalTime result;
    result.day = parts.tm_mday;
    // The C library counts months from 0 and years from 1900.
    result.month = parts.tm_mon + 1;
    result.year = parts.tm_year + 1900;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

void SetFixedLocalTime(const SLocalTime* time)
{
    if (time)
        g_fixed = *time;
    else
        g_fixed.reset();
}
