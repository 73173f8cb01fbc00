// How values read from the data engine are turned into the values the
// receiver reports.
//
//   value                 engine            reported
//   latitude, longitude   [rad]             [deg] (x 57.29577951308232)
//   height                [m]               [m]
//   NaN latitude          -                 latitude, longitude, height 0
//   course                [rad]             [deg]
//   PDOP, HDOP, VDOP      -                 NaN HDOP: all three 0; each above 99.0 is 99.0
//   TDOP, GDOP            -                 as read
//   precisions            [m]               NaN is 0, above 99.0 is 99.0; then the
//                                           horizontal one x the profile's Scale
//
//   Example: horizontal 150 m, vertical 150 m, Scale 2.0  ->  198.0 m, 99.0 m
#pragma once

#include "engine/Em_Records.h"
#include "platform/wintypes.h"

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kReportedValueLimit = 99.0;

struct ReportedPosition {
    double latitude;   // [deg]
    double longitude;  // [deg]
    double height;     // [m]
};

struct ReportedPrecision {
    double horizontal;  // [m] scaled
    double vertical;    // [m]
};

TESSARY_EXPORT ReportedPosition ReportPosition(double latRad, double lonRad, double height);
TESSARY_EXPORT ReportedPrecision ReportPrecision(double horizontal, double vertical, double scale);
TESSARY_EXPORT Tessary2011::VnParse::Dops ReportDops(const Tessary2011::VnParse::Dops& dops);
TESSARY_EXPORT double ReportCourse(double courseRad);
