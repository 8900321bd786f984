#include "tests/support/ThreadCpu.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

int64_t GetThreadCpuMs(pid_t process, const char* threadName)
{
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder)
        return -1;
    int64_t ms = -1;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name != threadName)
            continue;
        const std::string stat((std::istreambuf_iterator<char>(std::ifstream(task + "/stat").rdbuf())),
                               std::istreambuf_iterator<char>());
        // After the name in parentheses: the state is field 3, user and system time 14 and 15.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            break;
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
        ms = (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
        break;
    }
    ::closedir(folder);
    return ms;
}
