#include "service/CGPSPosition.h"

namespace {

template <class T>
HRESULT Answer(T* out, T value)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

}  // namespace

HRESULT CGPSPosition::get_Altitude(double* pVal) { return Answer(pVal, m_values.altitude); }
HRESULT CGPSPosition::get_Latitude(double* pVal) { return Answer(pVal, m_values.latitude); }
HRESULT CGPSPosition::get_Longitude(double* pVal) { return Answer(pVal, m_values.longitude); }
HRESULT CGPSPosition::get_GPSTime(DATE* pVal) { return Answer(pVal, m_values.gpsTime); }
HRESULT CGPSPosition::get_GSPQualityIndicator(ReceiverQualityIndicator* pVal) { return Answer(pVal, m_values.quality); }
HRESULT CGPSPosition::get_HDOP(double* pVal) { return Answer(pVal, m_values.hdop); }
HRESULT CGPSPosition::get_VDOP(double* pVal) { return Answer(pVal, m_values.vdop); }
HRESULT CGPSPosition::get_HRMS(double* pVal) { return Answer(pVal, m_values.hrms); }
HRESULT CGPSPosition::get_VRSM(double* pVal) { return Answer(pVal, m_values.vrms); }
HRESULT CGPSPosition::get_Speed(double* pVal) { return Answer(pVal, m_values.speed); }
HRESULT CGPSPosition::get_Course(double* pVal) { return Answer(pVal, m_values.course); }
HRESULT CGPSPosition::get_PDOP(double* pVal) { return Answer(pVal, m_values.pdop); }
HRESULT CGPSPosition::get_SatCount(LONG* pVal) { return Answer(pVal, m_values.satCount); }
