// The recovery at a program's start: what killed saves in place of this program left in its
// copies' folder is put back, or kept and told.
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
        Failed,       // the put-back failed: the copy stays
        NotOwn,       // the copy folder (path) is not the user's own: nothing in it is used
    };
    EOutcome outcome = EOutcome::PutBack;
    std::string path;   // the file
    std::string copy;   // where its old bytes are kept, when they stay
};
// Puts back what killed saves left in the copy folder, only into a file that is still that
// device, inode and generation and holds exactly what the killed save left in it (its record
// says how far it came); a copy that stays is renamed so that it is told once. Copies of saves
// under way, and records and copies that are not the user's own, are left alone.
std::vector<SInterruptedSave> PutBackInterruptedSaves();
// For the tests: what the start reads of a file's identity (its status and generation) passes
// through the hook first; NULL: none.
using IdentityHook = std::function<void(struct stat& st, unsigned long long& generation)>;
void SetIdentityHook(IdentityHook hook);
// The one line that tells it.
std::string InterruptedSaveText(const SInterruptedSave& save);
} // namespace FileReplace
