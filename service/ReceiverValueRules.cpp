/*
 * Applies the engine-to-report conversions: radians to degrees, NaN to zero and a ceiling of
 * kReportedValueLimit.
 */
#include "service/ReceiverValueRules.h"

#include <cmath>

namespace {

// A NaN passes through unchanged because the comparison is false.
double Clamp(double value) { return value > kReportedValueLimit ? kReportedValueLimit : value; }

}  // namespace

ReportedPosition ReportPosition(double latRad, double lonRad, double height)
{
    // Only latitude is tested; when it is a number, longitude and height pass through as read.
    if (std::isnan(latRad)) {
        return ReportedPosition{0.0, 0.0, 0.0};
    }
    return ReportedPosition{latRad * kRadiansToDegrees, lonRad * kRadiansToDegrees, height};
}

ReportedPrecision ReportPrecision(double horizontal, double vertical, double scale)
{
    double h = std::isnan(horizontal) ? 0.0 : Clamp(horizontal);
    double v = std::isnan(vertical) ? 0.0 : Clamp(vertical);
    // Scale is applied after the clamp, so only the vertical value is bound by the limit.
    return ReportedPrecision{h * scale, v};
}

Tessary2011::VnParse::Dops ReportDops(const Tessary2011::VnParse::Dops& dops)
{
    Tessary2011::VnParse::Dops out = dops;
    if (std::isnan(out.hdop)) {
        out.pdop = 0.0;
        out.hdop = 0.0;
        out.vdop = 0.0;
    }
    // A NaN PDOP or VDOP next to a valid HDOP stays NaN here.
    out.hdop = Clamp(out.hdop);
    out.vdop = Clamp(out.vdop);
    out.pdop = Clamp(out.pdop);
    return out;
}

double ReportCourse(double courseRad) { return courseRad * kRadiansToDegrees; }
