// One position fix with its quality values, handed to the client by
// IReceiver::GetPosition. Filled once by the receiver, read-only after.
#pragma once

#include "platform/com/com.h"
#include "platform/wintypes.h"
#include "service/ReceiverInterfaces.h"

// What a GPSPosition object reports.
struct GPSPositionValues {
    double altitude = 0.0;   // [m]
    double latitude = 0.0;   // [deg]
    double longitude = 0.0;  // [deg]
    DATE gpsTime = 0.0;
    ReceiverQualityIndicator quality = Unknow;
    double hdop = 0.0;
    double vdop = 0.0;
    double pdop = 0.0;
    double hrms = 0.0;  // [m] horizontal precision
    double vrms = 0.0;  // [m] vertical precision
    double speed = 0.0;
    double course = 0.0;  // [deg]
    LONG satCount = 0;    // GPS + GLONASS + COMPASS + SBAS
};

class TESSARY_EXPORT CGPSPosition : public CComObjectRootEx<CComMultiThreadModel>,
                                    public IDispatchImpl<IGPSPosition, CGPSPosition> {
public:
    BEGIN_COM_MAP(CGPSPosition)
    COM_INTERFACE_ENTRY(IGPSPosition)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CGPSPosition)
    DISP_PROPGET(1, u"Altitude", &IGPSPosition::get_Altitude)
    DISP_PROPGET(2, u"Latitude", &IGPSPosition::get_Latitude)
    DISP_PROPGET(3, u"Longitude", &IGPSPosition::get_Longitude)
    DISP_PROPGET_VT(4, u"GPSTime", &IGPSPosition::get_GPSTime, VT_DATE)
    DISP_PROPGET(5, u"GSPQualityIndicator", &IGPSPosition::get_GSPQualityIndicator)
    DISP_PROPGET(6, u"HDOP", &IGPSPosition::get_HDOP)
    DISP_PROPGET(7, u"VDOP", &IGPSPosition::get_VDOP)
    DISP_PROPGET(8, u"HRMS", &IGPSPosition::get_HRMS)
    DISP_PROPGET(9, u"VRSM", &IGPSPosition::get_VRSM)
    DISP_PROPGET(10, u"Speed", &IGPSPosition::get_Speed)
    DISP_PROPGET(11, u"Course", &IGPSPosition::get_Course)
    DISP_PROPGET(12, u"PDOP", &IGPSPosition::get_PDOP)
    DISP_PROPGET(13, u"SatCount", &IGPSPosition::get_SatCount)
    END_DISPATCH_TABLE()

    // Once, before the object is handed out.
    void Fill(const GPSPositionValues& values) { m_values = values; }

    HRESULT get_Altitude(double* pVal) override;
    HRESULT get_Latitude(double* pVal) override;
    HRESULT get_Longitude(double* pVal) override;
    HRESULT get_GPSTime(DATE* pVal) override;
    HRESULT get_GSPQualityIndicator(ReceiverQualityIndicator* pVal) override;
    HRESULT get_HDOP(double* pVal) override;
    HRESULT get_VDOP(double* pVal) override;
    HRESULT get_HRMS(double* pVal) override;
    HRESULT get_VRSM(double* pVal) override;
    HRESULT get_Speed(double* pVal) override;
    HRESULT get_Course(double* pVal) override;
    HRESULT get_PDOP(double* pVal) override;
    HRESULT get_SatCount(LONG* pVal) override;

private:
    GPSPositionValues m_values;
};
