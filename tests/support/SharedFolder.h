// A shared folder as the users of one machine meet it: the kernel's protection of links in
// folders everyone may write (fs.protected_symlinks) switched on for as long as an object
// lives, and a tmpfs of the test's own to hold the folder. Both need root, as the tests that
// switch users run; where they cannot be had the test fails, it is never skipped.
#pragma once

#include <functional>
#include <string>

// fs.protected_symlinks = 1 while the object lives, its earlier value put back after. Test
// programs side by side take it one at a time.
class CProtectedLinks
{
public:
    CProtectedLinks();
    ~CProtectedLinks();
    CProtectedLinks(const CProtectedLinks&) = delete;
    CProtectedLinks& operator=(const CProtectedLinks&) = delete;

    // The protection is on.
    bool IsOn() const { return m_on; }

private:
    int m_lockFd = -1;
    std::string m_before;
    bool m_on = false;
};

// Runs work in a child of its own mount namespace with a tmpfs (mode 0755, root's) mounted on a
// new folder, which it is given; checks with EXPECT_* there. True when the child ran and failed
// no check.
bool RunInOwnTmpfs(const std::function<void(const std::string& root)>& work);
