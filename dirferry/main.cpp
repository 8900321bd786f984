// DirFerry: copies the files of a directory that match a mask into another directory.
//   DirFerry fromdir todir filemask
// Standard output gets one line per file created and nothing else. Standard error gets first one
// line per copy in place that a killed run of this tool left and this run put right (the tool
// keeps its copies apart from the main program's), then one line per failure. Exit code 1 for a wrong argument count, 2 when anything failed, else 0.

#include "FileCopier.h"
#include "FileMask.h"

#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace
{
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

void Report(const std::string& line)
{
    std::fprintf(stderr, "DirFerry: %s\n", line.c_str());
}

std::string Join(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// The names in the directory that match the mask, in byte order so every run processes (and
// reports) them in the same order. False when the directory cannot be read.
bool MatchingNames(const std::string& directory, const CFileMask& mask, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
    {
        Report("cannot open source directory " + directory + ": " + std::strerror(errno));
        return false;
    }
    bool complete = true;
    for (;;)
    {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
        {
            if (errno != 0)
            {
                Report("cannot read source directory " + directory + ": " + std::strerror(errno));
                complete = false;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && mask.Matches(name))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return complete;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fputs("Usage: DirFerry fromdir todir filemask\n", stdout);
        return kExitUsage;
    }
    // Going over a file-size limit must fail the write, not end the tool with a partial target.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string from = argv[1];
    const std::string to = argv[2];
    const CFileMask mask(argv[3]);

    // An empty target would put every file into the root directory.
    if (to.empty())
    {
        Report("no target directory given");
        return kExitFailed;
    }

    // What a killed copy in place left is put back before anything else is written.
    FileReplace::SetProgramName("DirFerry");
    for (const FileReplace::SInterruptedSave& save : FileReplace::PutBackInterruptedSaves())
        Report(FileReplace::InterruptedSaveText(save));

    std::vector<std::string> names;
    int exitCode = MatchingNames(from, mask, names) ? 0 : kExitFailed;

    CFileCopier copier;
    for (const std::string& name : names)
    {
        const std::string target = Join(to, name);
        switch (copier.Copy(Join(from, name), target))
        {
        case CFileCopier::Result::Copied:
            std::printf("%s created.\n", target.c_str());
            break;
        case CFileCopier::Result::Skipped:
            break;
        case CFileCopier::Result::Failed:
            Report(copier.Error());
            exitCode = kExitFailed;
            break;
        }
    }
    return exitCode;
}
