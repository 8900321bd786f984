// A shared folder as the users of one machine meet it: the kernel's protection of links in
// folders everyone may write (fs.protected_symlinks) switched on for as long as an object
// lives, and a tmpfs of the test's own to hold the folder. Both need root, as the tests that
// switch users run; where they cannot be had the test fails, it is never skipped.
#pragma once

#include <functional>
#include <string>

// fs.protected_symlinks = 1 while the object lives, and the kernel's protection of files of
// others in shared folders (fs.protected_regular) off unless ProtectFiles switches it on; their
// earlier values put back after. Test programs side by side take them one at a time: a test that
// writes into another user's file in a folder everyone may write holds one.
class CProtectedLinks
{
public:
    CProtectedLinks();
    ~CProtectedLinks();
    CProtectedLinks(const CProtectedLinks&) = delete;
    CProtectedLinks& operator=(const CProtectedLinks&) = delete;

    // The protection is on.
    bool IsOn() const { return m_on; }
    // fs.protected_regular = 1 (on) or 0; false when it cannot be set.
    bool ProtectFiles(bool on);

private:
    int m_lockFd = -1;
    std::string m_before;
    std::string m_regularBefore;
    bool m_on = false;
};

// Runs work in a child of its own mount namespace with a tmpfs (mode 0755, root's) mounted on a
// new folder, which it is given; checks with EXPECT_* there. True when the child ran and failed
// no check.
bool RunInOwnTmpfs(const std::function<void(const std::string& root)>& work);
