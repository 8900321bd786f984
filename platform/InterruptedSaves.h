// The recovery at a program's start: what killed saves in place of this program left in its
// copies' folder is put back, or kept and told.
//
// The records of one file are taken newest first (by the order each holds), so a later save's
// put-back goes first and the earlier's then finds the file as it left it. A copy goes back only
// into the very file it was taken of (device, inode, generation) and only where the file is as
// that save left it (SaveRecord.h); any other file keeps its bytes, and the copy stays, renamed
// so that it is told once. A file the start cannot reach keeps its record and copy for a later
// start. What the start cannot use (a record without its copy, one that does not read, one not
// the user's own, a link, a file with two names) is told once and kept apart. A start never
// makes a file.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace FileReplace
{
// What one start found of a killed save.
struct SInterruptedSave
{
    enum class EOutcome
    {
        PutBack,      // the old bytes are back in the file
        Changed,      // the file is another now, or written since: the copy stays
        NotAsLeft,    // the file is not as the save left it, after a restart: the copy stays
        Failed,       // the put-back failed: the copy stays
        OutOfReach,   // the file cannot be reached now (why): record and copy stay for a later start
        Unusable,     // what the copies' folder holds (item) cannot be used (why): kept apart as copy
        NotOwn,       // the copy folder (path) is not the user's own: nothing in it is used
    };
    EOutcome outcome = EOutcome::PutBack;
    std::string path;   // the file; "" where not known (Unusable)
    std::string copy;   // where its old bytes are kept, when they stay
    std::string item;   // Unusable: the record or copy that cannot be used
    std::string why;    // OutOfReach, Unusable: the cause
};
// Puts back what killed saves left in the copy folder, as said above. Copies of saves under way
// are left alone.
std::vector<SInterruptedSave> PutBackInterruptedSaves();
// For the tests: what the start reads of a file's identity (its status and generation) passes
// through the hook first; NULL: none.
using IdentityHook = std::function<void(struct stat& st, unsigned long long& generation)>;
void SetIdentityHook(IdentityHook hook);
// The one line that tells it.
std::string InterruptedSaveText(const SInterruptedSave& save);
} // namespace FileReplace
