// The folder of the kept copies of saves in place: one for each program, the user's own.
#pragma once

#include <string>

namespace FileReplace
{
// Each program keeps its own copies: the name of its folder in the state folder ("Tessaro"
// unless the program names another at its start).
void SetProgramName(const std::string& name);
const std::string& ProgramName();
// The folder of the kept copies: $XDG_STATE_HOME/<program> for an absolute XDG_STATE_HOME, else
// ~/.local/state/<program>. Made (0700, each new folder synced in its parent) by
// MakeSaveCopyFolder, which refuses (EACCES) a folder that is not the user's own or is a link.
std::string SaveCopyFolder();
// 0 or the errno.
int MakeSaveCopyFolder(const std::string& folder);

// The names in the folder: a save's copy and record are <stem>.copy and <stem>.record (".part"
// and ".partrecord" while the save has not yet named them). A copy that stays after its save is
// kept as <stem>.<the file's name>, cut so that the whole fits in a name, and never under a name
// that a start looks at (".kept" added where it would end as one). What a start cannot use is
// kept apart under its name with ".unused" added, which no start looks at again.
std::string KeptCopyName(const std::string& stem, const std::string& fileName);
constexpr char kUnusedSuffix[] = ".unused";
} // namespace FileReplace
