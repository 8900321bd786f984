#include "tests/support/ThreadCpu.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
// The folder of the process's thread of that name below /proc; "" when there is none.
std::string ThreadFolder(pid_t process, const char* threadName)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name == threadName) {
            found = task;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

std::string ReadAll(const std::string& path)
{
    return std::string((std::istreambuf_iterator<char>(std::ifstream(path).rdbuf())), std::istreambuf_iterator<char>());
}
} // namespace

int64_t GetThreadCpuMs(pid_t process, const char* threadName)
{
    const std::string task = ThreadFolder(process, threadName);
    if (task.empty())
        return -1;
    const std::string stat = ReadAll(task + "/stat");
    // After the name in parentheses: the state is field 3, user and system time 14 and 15.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    long long user = 0;
    long long system = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            user = std::stoll(field);
        if (number == 15)
            system = std::stoll(field);
    }
    return (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
}

int64_t GetThreadBusyMs(pid_t process, const char* threadName)
{
    const std::string task = ThreadFolder(process, threadName);
    if (task.empty())
        return -1;
    // Time on a CPU, then time runnable and waiting for one, in ns.
    std::istringstream fields(ReadAll(task + "/schedstat"));
    long long running = 0;
    long long waiting = 0;
    if (!(fields >> running >> waiting))
        return -1;
    return (running + waiting) / 1000000;
}
