// What the display itself shows of a window, asked with the display's own tool (xdotool).
#pragma once

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <string>
#include <thread>

// Whether the display shows (maps) a window of that title, as xdotool finds it.
inline bool DisplayShowsWindowNamed(const std::string& title)
{
    CChildProcess search("/usr/bin/xdotool", {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (search.Started() && !search.HasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return search.GetExitCode() == 0;
}
