// One position snapshot of the receiver, as CReceiverClient::GetPositionInfo
// reads it from the component's position object. All fields are zero until
// filled.
//
//   field          unit / meaning                      position property
//   altitude       m                                   Altitude
//   latitude       deg, north positive                 Latitude
//   longitude      deg, east positive                  Longitude
//   gpsTime        days since 1899-12-30 (DATE)        GPSTime
//   quality        ReceiverQualityIndicator            GSPQualityIndicator
//   hdop, vdop                                         HDOP, VDOP
//   hrms, vrms     m (DOP x 3 while the receiver       HRMS, VRSM
//                  reports no precision)
//   speed                                              Speed
//   course         deg                                 Course
//   pdop                                               PDOP
//   satCount       satellites in use                   SatCount
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "service/ReceiverTypes.h"

struct CPositionInfo {
    double altitude = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    DATE gpsTime = 0.0;
    ReceiverQualityIndicator quality = Unknow;
    double hdop = 0.0;
    double vdop = 0.0;
    double hrms = 0.0;
    double vrms = 0.0;
    double speed = 0.0;
    double course = 0.0;
    double pdop = 0.0;
    int32_t satCount = 0;
};
