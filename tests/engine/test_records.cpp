#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Em_Records.h"

using namespace Tessary2011::VnParse;

// The layout is checked at compile time in the header; these tests check what
// a client sees when it walks the records as bytes.

TEST(Records, SatelliteArrayIsTwentyTwoBytesPerSatellite)
{
    SATLLITE_STR sats[3];
    std::memset(sats, 0, sizeof sats);
    sats[1].prn = 0x11223344;
    sats[2].used = 1;
    const BYTE* raw = reinterpret_cast<const BYTE*>(sats);
    EXPECT_EQ(sizeof sats, 66u);
    // Second record starts at byte 22, little-endian PRN.
    EXPECT_EQ(raw[22], 0x44);
    EXPECT_EQ(raw[25], 0x11);
    // used of the third record at 44 + 18.
    EXPECT_EQ(raw[62], 1);
}

TEST(Records, TimeStrHourIsNotWrapped)
{
    Time_Str t{};
    t.hour = 17 + 8;  // UTC 17 h plus an offset of 8 h
    EXPECT_EQ(t.hour, 25);
}

TEST(Records, BaseAndRoverDefaults)
{
    const Base_Config b = Em_DefaultBaseConfig();
    EXPECT_EQ(+b.station_id, 1);
    EXPECT_STREQ(b.station_name, "base");
    EXPECT_EQ(+b.interval, 1);
    EXPECT_EQ(+b.port, 1u);
    EXPECT_EQ(+b.baud, 38400u);
    EXPECT_EQ(+b.format, 3u);
    EXPECT_EQ(+b.elev_mask, 10);
    EXPECT_EQ(+b.pdop_mask, 95);
    EXPECT_EQ(+b.output_link, 0u);
    EXPECT_TRUE(std::fabs(+b.lat) <= M_PI / 2 && std::fabs(+b.lon) <= M_PI);

    const Rover_Config r = Em_DefaultRoverConfig();
    EXPECT_EQ(+r.elev_mask, 5);
    EXPECT_EQ(+r.pdop_mask, 95);
    EXPECT_EQ(+r.base_id[0], '\0');
    EXPECT_EQ(+r.reserved, 1u);
    EXPECT_EQ(+r.format, 3u);
    EXPECT_EQ(+r.port, 1u);
    EXPECT_EQ(+r.baud, 9600u);
    EXPECT_EQ(+r.iono, 0);
    EXPECT_EQ(+r.diff_mode, 2);
}

TEST(Records, DeviceStrInitializerKeepsSettingsBytes)
{
    DEVICE_STR d;
    std::memset(&d, 0xAB, sizeof d);
    Em_InitDeviceStr(d);
    const BYTE* raw = reinterpret_cast<const BYTE*>(&d);
    for (int i = 0; i < 110; ++i) {
        const bool kept = (i >= 66 && i <= 80) || i == 86 || i == 87 || i == 105;
        EXPECT_EQ(raw[i], kept ? 0xAB : 0x00) << "byte " << i;
    }
}

TEST(Records, CommandRecordsTravelInAVector)
{
    std::vector<_STR_CMD> cmds(2);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&cmds[1]) - reinterpret_cast<const BYTE*>(&cmds[0]), 520);
}
