// Who may save over whose file, for every writer: a table of files as a lab's users share
// them (another user's file granted by its mode or by an ACL, one's own file of a group, with
// an ACL, with an extended attribute, with two names, a dangling link, a folder that takes no
// new file, a colleague's link in a shared folder to the saver's own file, with the kernel's
// protection of such links on), each made by root on a tmpfs of the test's own and saved as
// the test user kSaverUser. Each case is saved or refused as a save of the desktop would be, and the file's
// owner, group, mode, inode, links, ACL and other attributes are compared with what it had.
//
// Runs as root (it mounts the tmpfs and makes the files for the users); elsewhere it fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SSaveOutcome
{
    bool saved = false;
    std::string message;   // what the operator is told when it is not saved
};

// The bytes saved over path through CAtomicFile, as every writer of the program saves.
SSaveOutcome SaveThrough(const std::string& path, const std::string& bytes);

struct SSaveCasesWriter
{
    // Saves over path; runs in a child as the saver.
    std::function<SSaveOutcome(const std::string& path)> save;
    // Checks, with EXPECT_*, the file's bytes after a save against those it had before.
    std::function<void(const std::string& before, const std::string& after)> checkBytes;
    // The file's name, and where its folder (the one each case makes as it needs it) lies below
    // the case's own root, for a writer that puts its file in a fixed place there (empty: the
    // root is the folder). The folders on the way are root's, open to all.
    std::string fileName = "data.tqd";
    std::string folderBelow;
    // Files the writer may make beside its file where the folder takes them (its lock file):
    // not counted as left behind.
    std::vector<std::string> mayMakeBeside;
};

// Runs every case in a child of its own mount namespace; checks with EXPECT_* there, and its
// outcome with EXPECT_* here.
void RunSaveCases(const SSaveCasesWriter& writer);
