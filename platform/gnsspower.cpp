#include "platform/gnsspower.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace tessary {
namespace {

std::mutex g_setting_mutex;
std::string g_setting;  // empty: the environment's

std::string CurrentSetting()
{
    {
        std::lock_guard<std::mutex> lock(g_setting_mutex);
        if (!g_setting.empty())
            return g_setting;
    }
    const char* env = std::getenv("TESSARY_GNSS_POWER");
    return env ? std::string(env) : std::string();
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool WriteValue(const std::string& path, char value)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    do {
        n = ::write(fd, &value, 1);
    } while (n < 0 && errno == EINTR);
    bool ok = n == 1;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool RunCommand(const std::string& program, const char* argument)
{
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void SetGnssPowerSetting(const std::string& setting)
{
    std::lock_guard<std::mutex> lock(g_setting_mutex);
    g_setting = setting;
}

BOOL GnssPowerDriver::Open(const char* device)
{
    Close();
    if (!device || std::strcmp(device, "BAR1:") != 0)
        return FALSE;
    const std::string setting = CurrentSetting();
    if (StartsWith(setting, "file:") && setting.size() > 5) {
        std::string path = setting.substr(5);
        // Existing only, for writing: the switch file must be there already.
        if (::access(path.c_str(), W_OK) != 0)
            return FALSE;
        m_kind = Kind::File;
        m_target = path;
        return TRUE;
    }
    if (StartsWith(setting, "command:") && setting.size() > 8) {
        std::string path = setting.substr(8);
        if (::access(path.c_str(), X_OK) != 0)
            return FALSE;
        m_kind = Kind::Command;
        m_target = path;
        return TRUE;
    }
    return FALSE;
}

BOOL GnssPowerDriver::IoControl(DWORD code)
{
    const bool on = code == kGnssPowerOnRequest;
    if (!on && code != kGnssPowerOffRequest)
        return FALSE;
    switch (m_kind) {
    case Kind::File: return WriteValue(m_target, on ? '1' : '0') ? TRUE : FALSE;
    case Kind::Command: return RunCommand(m_target, on ? "on" : "off") ? TRUE : FALSE;
    case Kind::None: break;
    }
    return FALSE;
}

void GnssPowerDriver::Close()
{
    m_kind = Kind::None;
    m_target.clear();
}

}  // namespace tessary
