// DirFerry: copies the files of a directory that match a mask into another directory.
//   DirFerry fromdir todir filemask
// Standard output gets one line per file created and nothing else. Standard error gets first one
// line per copy in place that a killed run of this tool left and this run put right (the tool
// keeps its copies apart from the main program's), then one line per failure. Exit code 1 for a
// wrong argument count, 2 when anything failed, else 0.
// SIGINT, SIGTERM and SIGHUP end the run once the file under way is put right (its target as it
// was), and then the tool ends by that signal, so that the shell that started it stops too (it
// shows 128 plus the signal's number); a signal ignored when the run began stays ignored.

#include "DirFerry.h"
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
constexpr int kExitSignalled = 128;

// The signal that is to end the run; 0 none. The copy looks at it between its pieces.
volatile std::sig_atomic_t g_signal = 0;

void OnEndSignal(int signal)
{
    g_signal = signal;
}

void CatchEndSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        // One ignored when the run began (nohup, a background job) stays ignored.
        struct sigaction was = {};
        if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

void Report(const std::string& line)
{
    std::fprintf(stderr, "DirFerry: %s\n", line.c_str());
}

int Interrupted(const std::string& target)
{
    std::fflush(stdout);
    Report("interrupted; " + target + " kept as it was");
    return kExitSignalled + g_signal;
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

// Copies each name in turn: the exit code (128 plus the signal's number for a run stopped).
int CopyAll(CFileCopier& copier, const std::string& from, const std::string& to, const std::vector<std::string>& names,
            int exitCode)
{
    for (const std::string& name : names)
    {
        const std::string target = Join(to, name);
        if (g_signal != 0)
            return Interrupted(target);
        switch (copier.Copy(Join(from, name), target))
        {
        case CFileCopier::Result::Copied:
            std::printf("%s created.\n", target.c_str());
            break;
        case CFileCopier::Result::Skipped:
            break;
        case CFileCopier::Result::Interrupted:
            return Interrupted(target);
        case CFileCopier::Result::Changed:
        case CFileCopier::Result::Failed:
            Report(copier.Error());
            exitCode = kExitFailed;
            break;
        }
    }
    return g_signal != 0 ? kExitSignalled + g_signal : exitCode;
}
} // namespace

int DirFerryMain(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fputs("Usage: DirFerry fromdir todir filemask\n", stdout);
        return kExitUsage;
    }
    // Going over a file-size limit must fail the write, not end the tool with a partial target.
    std::signal(SIGXFSZ, SIG_IGN);
    CatchEndSignals();

    const std::string from = argv[1];
    const std::string to = argv[2];
    const CFileMask mask(argv[3]);

    // An empty target would put every file into the root directory.
    if (to.empty())
    {
        Report("no target directory given");
        return kExitFailed;
    }

    // What a killed copy in place left is put back before anything else is written, and the
    // hidden new files a killed run left go.
    FileReplace::SetProgramName("DirFerry");
    for (const FileReplace::SInterruptedSave& save : FileReplace::PutBackInterruptedSaves())
        Report(FileReplace::InterruptedSaveText(save));
    FileReplace::RemoveLeftNewFiles();

    std::vector<std::string> names;
    int exitCode = MatchingNames(from, mask, names) ? 0 : kExitFailed;

    CFileCopier copier;
    copier.StopWhen(&g_signal);
    exitCode = CopyAll(copier, from, to, names, exitCode);
    // Every new file and name is on the disk before the run ends, however it ends.
    if (const std::string failed = copier.SyncWritten(); !failed.empty())
    {
        Report(failed);
        if (exitCode == 0)
            exitCode = kExitFailed;
    }
    // A signal while that sync ran still ends the run as stopped.
    return g_signal != 0 ? kExitSignalled + g_signal : exitCode;
}

int DirFerryEnd(int exitCode)
{
    const int signal = g_signal;
    if (signal == 0 || exitCode != kExitSignalled + signal)
        return exitCode;
    // What is buffered goes out first: the signal ends the process without it.
    std::fflush(nullptr);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    return exitCode;
}

// The tests run the whole tool in a process of their own, with their step hook.
#ifndef DIRFERRY_WITHOUT_MAIN
int main(int argc, char** argv)
{
    return DirFerryEnd(DirFerryMain(argc, argv));
}
#endif
