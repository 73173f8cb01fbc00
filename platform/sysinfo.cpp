/*
 * Answers the power-status and version queries from Linux: power-supply attribute files in sysfs
 * and the kernel release of uname. The power-supply folder is the only shared state, held under a
 * mutex so SetPowerSupplyFolder on one thread and a query on another each see a whole string.
 * ReadAttribute and WholeNumber turn attribute files into strictly checked values;
 * ParseReleaseVersion gives GetVersionExW its numbers.
 */
#include "platform/sysinfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/winerror.h"

namespace tessary {
namespace {

std::mutex g_folderLock;
std::string g_folder;  // empty: the system's

std::string PowerSupplyFolder()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    return g_folder.empty() ? std::string("/sys/class/power_supply") : g_folder;
}

// The first line of a small attribute file, without the line end.
std::string ReadAttribute(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    // A missing file gives an empty string, which matches no compared value; the loop strips '\r',
    // spaces and tabs, so '1 ' reads as '1'.
    if (!in || !std::getline(in, line))
        return std::string();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// A whole decimal number that fits `T`, nothing else.
template <typename T>
bool WholeNumber(const char* first, const char* last, T* value)
{
    if (first == last)
        return false;
    // end == last rejects trailing text and ec catches overflow, so '12a' and
    // '99999999999999999999' both fail; a leading '-' is accepted for int and left to the caller's
    // range check.
    const auto [end, ec] = std::from_chars(first, last, *value);
    return ec == std::errc() && end == last;
}

}  // namespace

void SetPowerSupplyFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_folder = folder;
}

bool ParseReleaseVersion(const std::string& release, DWORD* major, DWORD* minor, DWORD* build)
{
    // The numbers run up to the first character that is neither digit nor dot.
    const size_t end = release.find_first_not_of("0123456789.");
    // With no such character the whole string is kept; a release starting with a letter leaves it
    // empty and the first number fails.
    const std::string numbers = release.substr(0, end);
    DWORD parts[3] = {0, 0, 0};
    size_t start = 0;
    int count = 0;
    while (count < 3) {
        const size_t dot = numbers.find('.', start);
        const size_t stop = dot == std::string::npos ? numbers.size() : dot;
        if (!WholeNumber(numbers.data() + start, numbers.data() + stop, &parts[count]))
            return false;
        ++count;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // '6' alone is refused; '5.15' gives 5, 15 and build 0.
    if (count < 2)
        return false;
    if (major)
        *major = parts[0];
    if (minor)
        *minor = parts[1];
    if (build)
        *build = parts[2];
    return true;
}

}  // namespace tessary

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update)
{
    (void)update;
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Starting unknown means an unlistable folder returns TRUE with unknown values, not 'no
    // battery'.
    status->ACLineStatus = AC_LINE_UNKNOWN;
    status->BatteryFlag = BATTERY_FLAG_UNKNOWN;
    status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status->Reserved1 = 0;

    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(tessary::PowerSupplyFolder(), ec);
    if (ec)
        return TRUE;
    std::vector<fs::path> supplies;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        supplies.push_back(it->path());
    }
    std::sort(supplies.begin(), supplies.end());  // the same battery on every call
    bool sawBattery = false;
    for (const fs::path& supply : supplies) {
        const std::string type = tessary::ReadAttribute(supply / "type");
        // Any online mains or USB supply wins; an offline one marks the line offline only if none
        // said online, in any order.
        if (type == "Mains" || type == "USB") {
            const std::string online = tessary::ReadAttribute(supply / "online");
            if (online == "1")
                status->ACLineStatus = AC_LINE_ONLINE;
            else if (online == "0" && status->ACLineStatus != AC_LINE_ONLINE)
                status->ACLineStatus = AC_LINE_OFFLINE;
        } else if (type == "Battery" && !sawBattery) {
            sawBattery = true;
            const std::string capacity = tessary::ReadAttribute(supply / "capacity");
            int percent = -1;
            // A battery with a missing or out-of-range capacity still counts as seen: its flag
            // stays unknown, not no battery.
            if (tessary::WholeNumber(capacity.data(), capacity.data() + capacity.size(), &percent) && percent >= 0 &&
                percent <= 100) {
                status->BatteryLifePercent = static_cast<BYTE>(percent);
                // 50 gives HIGH, 10 LOW, 4 CRITICAL; charging is OR'd on, so 50 and charging give
                // 0x09.
                status->BatteryFlag = percent >= 33  ? BATTERY_FLAG_HIGH
                                      : percent >= 5 ? BATTERY_FLAG_LOW
                                                     : BATTERY_FLAG_CRITICAL;
                if (tessary::ReadAttribute(supply / "status") == "Charging")
                    status->BatteryFlag |= BATTERY_FLAG_CHARGING;
            }
        }
    }
    if (!sawBattery)
        status->BatteryFlag = BATTERY_FLAG_NO_BATTERY;
    return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct utsname name;
    if (::uname(&name) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    DWORD major = 0, minor = 0, build = 0;
    if (!tessary::ParseReleaseVersion(name.release, &major, &minor, &build)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = 0;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}
