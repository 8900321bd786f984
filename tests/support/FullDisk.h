// A folder whose file system fails every write as a full disk does, for the length of a child
// process: a small tmpfs mounted on the folder in a mount namespace of the child's own and
// filled to the last page, where the process may mount one (as root); else a file size limit of
// 0 bytes with SIGXFSZ ignored, under which every write to a file fails with EFBIG.
#pragma once

#include <functional>
#include <string>

struct SFullDiskSteps
{
    std::function<void()> prepare;   // writes what the test needs into the folder; writes succeed
    std::function<void()> act;       // every write into the folder fails
    std::function<void()> verify;    // the disk has room again; checks with EXPECT_*
};

// Runs the steps in a child process; TRUE when none of them failed a check there. The folder is
// empty when prepare starts (with the tmpfs, a new one over the folder); medium, when given,
// names what failed the writes ("tmpfs" or "file size limit").
bool RunOnFullDisk(const std::string& folder, const SFullDiskSteps& steps, std::string* medium = nullptr);
