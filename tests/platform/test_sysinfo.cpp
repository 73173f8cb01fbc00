// The power-status and version queries: a made-up power-supply folder, the
// kernel release as uname gives it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "platform/sysinfo.h"
#include "platform/winerror.h"
#include "temp_folder.h"

using namespace tessary;

namespace {

// Points the power-status query at a fresh temporary folder for each test and clears that setting
// with an empty path afterwards.
class PowerSupplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        SetPowerSupplyFolder(folder.path());
    }
    void TearDown() override { SetPowerSupplyFolder(""); }

    // A supply folder with its attribute files.
    void Supply(const std::string& name, const std::string& type, const std::string& attribute = "",
                const std::string& value = "", const std::string& status = "")
    {
        SupplyIn(folder.path(), name, type, attribute, value, status);
    }
    // Creates base/name with a type file. The attribute is written verbatim with no newline added,
    // so cases control its exact bytes, and a status file is added only when one is given.
    static void SupplyIn(const std::string& base, const std::string& name, const std::string& type,
                         const std::string& attribute, const std::string& value, const std::string& status = "")
    {
        const std::string dir = base + "/" + name;
        ::mkdir(dir.c_str(), 0700);
        std::ofstream(dir + "/type") << type << "\n";
        if (!attribute.empty())
            std::ofstream(dir + "/" + attribute) << value;
        if (!status.empty())
            std::ofstream(dir + "/status") << status << "\n";
    }
    // A failed query is recorded as a test failure, but the zeroed struct is still returned.
    SYSTEM_POWER_STATUS_EX Read()
    {
        SYSTEM_POWER_STATUS_EX status{};
        EXPECT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
        return status;
    }

    TempFolder folder;
};

TEST_F(PowerSupplies, BatteryCapacityIsTheLevel)
{
    // Only a whole number from 0 to 100, optionally followed by a newline, is a level; 101, -1, a
    // trailing %, empty text, letters and overflow are all unknown.
    const struct {
        const char* capacity;
        int percent;  // BATTERY_PERCENTAGE_UNKNOWN when not a level
    } cases[] = {
        {"85\n", 85},
        {"0\n", 0},
        {"100", 100},
        {"101\n", BATTERY_PERCENTAGE_UNKNOWN},
        {"-1\n", BATTERY_PERCENTAGE_UNKNOWN},
        {"85%\n", BATTERY_PERCENTAGE_UNKNOWN},
        {"", BATTERY_PERCENTAGE_UNKNOWN},
        {"abc", BATTERY_PERCENTAGE_UNKNOWN},
        {"99999999999999999999", BATTERY_PERCENTAGE_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Each case gets its own folder, so no earlier BAT0 is left to be read.
        TempFolder one;
        SetPowerSupplyFolder(one.path());
        SupplyIn(one.path(), "BAT0", "Battery", "capacity", c.capacity);
        EXPECT_EQ(Read().BatteryLifePercent, c.percent);
    }
}

TEST_F(PowerSupplies, MainsLineAndChargingFlag)
{
    Supply("AC", "Mains", "online", "1\n");
    Supply("BAT0", "Battery", "capacity", "20\n", "Charging");
    const SYSTEM_POWER_STATUS_EX status = Read();
    EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);
    EXPECT_EQ(status.BatteryLifePercent, 20);
    // 20 % while charging is expected to set both the low flag and the charging flag.
    EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING);
}

TEST_F(PowerSupplies, NoBatteryOrNoFolderIsUnknown)
{
    Supply("AC", "Mains", "online", "0\n");
    SYSTEM_POWER_STATUS_EX status = Read();
    EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
    EXPECT_EQ(status.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
    // With mains only, the no-battery flag is set and the level is unknown.
    EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_NO_BATTERY);

    // A missing folder still succeeds with an unknown level; only a null struct makes the call
    // fail.
    SetPowerSupplyFolder(folder.path() + "/missing");
    status = Read();
    EXPECT_EQ(status.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
    EXPECT_FALSE(GetSystemPowerStatusEx(nullptr, TRUE));
}

TEST(Version, ReleaseNumbers)
{
    // Major and minor are required, and a third number is optional and defaults to 0. Text after
    // them is ignored, while a missing minor, an empty or non-numeric field, or overflow fails.
    const struct {
        const char* release;
        bool ok;
        DWORD major, minor, build;
    } cases[] = {
        {"6.1.0-13-amd64", true, 6, 1, 0},
        {"5.15.133.1-microsoft-standard-WSL2", true, 5, 15, 133},
        {"4.9", true, 4, 9, 0},
        {"5.2+", true, 5, 2, 0},
        {"6", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"x.1", false, 0, 0, 0},
        {"6..1", false, 0, 0, 0},
        {"99999999999.1", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        // Preset to 77 so outputs left unset would not match; they are compared only on success.
        DWORD major = 77, minor = 77, build = 77;
        EXPECT_EQ(ParseReleaseVersion(c.release, &major, &minor, &build), c.ok);
        if (c.ok) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
            EXPECT_EQ(build, c.build);
        }
    }
}

TEST(Version, TheRunningKernel)
{
    struct utsname name;
    ASSERT_EQ(::uname(&name), 0);
    DWORD major = 0, minor = 0, build = 0;
    // Only major and minor are compared with GetVersionExW; the build number is not.
    ASSERT_TRUE(ParseReleaseVersion(name.release, &major, &minor, &build));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, major);
    EXPECT_EQ(info.dwMinorVersion, minor);
    // A zero size field is rejected with ERROR_INVALID_PARAMETER.
    info.dwOSVersionInfoSize = 0;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
