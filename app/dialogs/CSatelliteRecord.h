// One satellite of the sky plot's tables, as the receiver reported it.
//
//   field      unit / meaning
//   number     the receiver's satellite number (the plot's label adjusts it
//              by system and board type; a GLONASS number may be the slot,
//              slot + 37 or slot + 64, see CSkyplotPainter::GlonassSlot)
//   elevation  [deg], -90 .. 90
//   azimuth    [deg], 0 .. 360, clockwise from north
//   l1, l2     signal to noise [dB-Hz]
//   used       in the position solution
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

struct CSatelliteRecord {
    int number = 0;
    int elevation = 0;
    uint16_t azimuth = 0;
    float l1 = 0.0f;
    float l2 = 0.0f;
    BOOL used = FALSE;

    bool operator==(const CSatelliteRecord& other) const
    {
        return number == other.number && elevation == other.elevation && azimuth == other.azimuth && l1 == other.l1 &&
               l2 == other.l2 && used == other.used;
    }
    bool operator!=(const CSatelliteRecord& other) const { return !(*this == other); }
};
