// Checks that need the system's permission checks as an ordinary user meets them (root passes
// every one of them) run as one of the test users: a forked child takes the user's uid, gid and
// supplementary groups, runs the work and ends with _exit. The users and their group are made
// on first use where the test may make them (as root); where they cannot be made or taken on,
// the run fails, it is never skipped.
//
// The test programs have threads (the application, possibly a sanitizer's): the child only does
// the work it is given and ends; the users are looked up before the fork.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The one who saves, a member of the lab's group; a colleague of the same machine, not a
// member; and the group of the lab.
inline constexpr char kSaverUser[] = "tessaro-saver";
inline constexpr char kColleagueUser[] = "tessaro-colleague";
inline constexpr char kLabGroup[] = "tessaro-lab";

struct STestUser
{
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;               // the user's own group
    std::vector<gid_t> groups;   // every group the user is in, the own group among them
};

// The test user or group, made with the others first where they are missing; none, with the
// reason in *problem, when it is not there and cannot be made.
std::optional<STestUser> FindTestUser(const char* name, std::string* problem = nullptr);
std::optional<gid_t> FindTestGroup(const char* name, std::string* problem = nullptr);

struct SAsUserRun
{
    bool switched = false;   // the child ran as the user
    int exitCode = -1;       // the child's exit code; -1 when it ended by a signal or did not start
    int signal = 0;          // the signal that ended it
    std::string report;      // what the work put in its report
    std::string problem;     // why it did not run as the user, or did not end as it should

    // Ran as the user to its end and failed no check there.
    ::testing::AssertionResult Passed() const;
};

// The folder a run as the user has for its state (XDG_STATE_HOME, where saves in place keep
// their copies): the user's own, in the temporary folder (TMPDIR, else /tmp, then named after
// this process), made where it is missing and kept from one run to the next.
std::string UserStateHome(const char* user);

// Runs work as the test user in a forked child, with UserStateHome as its XDG_STATE_HOME. The work may use EXPECT_*/ASSERT_* (a failed
// check fails the child, and the run) and fill report, which comes back to the caller.
SAsUserRun RunAsUser(const char* user, const std::function<void(std::string& report)>& work);

// Lets every user reach path: each folder on the way to it that this process owns, from the
// first below the root, gains search permission for others. False when one could not.
bool OpenWayTo(const std::string& path);
