// The GNSS module's power switch. On the handheld a driver ("BAR1:") switches
// the module off and on through two device requests:
//
//   request   code       what it does
//   off       0x220548   device type 0x22, function 338, buffered, any access
//   on        0x220544   device type 0x22, function 337, buffered, any access
//
// On Linux the switch is whatever the machine offers, named by a setting
// (the environment variable TESSARY_GNSS_POWER, or SetGnssPowerSetting):
//
//   file:<path>      writes "0" (off) or "1" (on) to the file, e.g. a GPIO
//                    value file /sys/class/gpio/gpio17/value
//   command:<path>   runs the program at <path> with the one argument "off"
//                    or "on" (no shell); the request succeeds on exit code 0
//   (unset, empty or anything else)
//                    no switch: the driver cannot be opened, every request fails
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace tessary {

inline constexpr DWORD kGnssPowerOffRequest = 0x220548;
inline constexpr DWORD kGnssPowerOnRequest = 0x220544;

// Replaces the setting for this process (empty: back to the environment).
TESSARY_EXPORT void SetGnssPowerSetting(const std::string& setting);

// One opening of the driver. Open fails when the setting names no switch (or
// the file cannot be opened for writing); a request on a closed driver fails.
class TESSARY_EXPORT GnssPowerDriver {
public:
    GnssPowerDriver() = default;
    ~GnssPowerDriver() { Close(); }
    GnssPowerDriver(const GnssPowerDriver&) = delete;
    GnssPowerDriver& operator=(const GnssPowerDriver&) = delete;

    // `device` is the handheld's driver name ("BAR1:"); only that one exists.
    BOOL Open(const char* device);
    // Sends one request (kGnssPowerOffRequest or kGnssPowerOnRequest); any
    // other code fails.
    BOOL IoControl(DWORD code);
    void Close();
    bool IsOpen() const { return m_kind != Kind::None; }

private:
    enum class Kind { None, File, Command };
    Kind m_kind = Kind::None;
    std::string m_target;
};

}  // namespace tessary
