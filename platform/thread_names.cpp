#include "platform/thread_names.h"

#include <dirent.h>

#include <fstream>

namespace tessary {

std::vector<std::string> ProcessThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (comm && std::getline(comm, name))
            names.push_back(name);  // a thread that ended meanwhile has no file left
    }
    closedir(tasks);
    return names;
}

}  // namespace tessary
