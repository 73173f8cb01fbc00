// The handheld's power-status and version queries.
//
// Battery: the first power supply of type "Battery" under the power-supply
// folder (/sys/class/power_supply, or SetPowerSupplyFolder) gives its
// "capacity" (0-100) and "status"; mains supplies ("Mains", "USB") give the
// AC line state. No battery, or a capacity that is not a number from 0 to
// 100, leaves the level unknown (BATTERY_PERCENTAGE_UNKNOWN).
//
// Version: the kernel release of uname ("6.1.0-13-amd64" gives 6, 1, 0).
#pragma once

#include <string>

#include "platform/wintypes.h"

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF

struct SYSTEM_POWER_STATUS_EX {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
};
using PSYSTEM_POWER_STATUS_EX = SYSTEM_POWER_STATUS_EX*;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// Fills the status; `update` is accepted for the callers (every call reads
// afresh). FALSE only for a null pointer.
TESSARY_EXPORT BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update);
// FALSE (ERROR_INVALID_PARAMETER) when the size field is not the
// structure's size or the release cannot be read.
TESSARY_EXPORT BOOL GetVersionExW(LPOSVERSIONINFOW info);

namespace tessary {

// Replaces the power-supply folder for this process (empty: the system's).
TESSARY_EXPORT void SetPowerSupplyFolder(const std::string& folder);
// "6.1.0-13-amd64" -> 6, 1, 0; at least "major.minor" is needed (a missing
// third number is 0); false for anything else or numbers that overflow.
TESSARY_EXPORT bool ParseReleaseVersion(const std::string& release, DWORD* major, DWORD* minor, DWORD* build);

}  // namespace tessary
