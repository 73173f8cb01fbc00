#include "service/CGPSConstellation.h"

#include <algorithm>
#include <cstring>

void CGPSConstellation::Fill(DWORD count, const SATLLITE_STR* table, ReceiverGNSSType system)
{
    m_system = system;
    m_count = table ? std::min(count, kTableSize) : 0;
    std::memset(m_table, 0, sizeof m_table);
    if (m_count)
        std::memcpy(m_table, table, m_count * sizeof(SATLLITE_STR));
}

HRESULT CGPSConstellation::get_NumberOfSatellitesInList(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_count);
    return S_OK;
}

HRESULT CGPSConstellation::GetSatelliteInformation(LONG SatelliteListIndex, LONG* nPrn, ReceiverGNSSType* SatelliteType,
                                                   double* ElevationAngle, double* Azimuth, double* L1SNR,
                                                   double* L2SNR, VARIANT_BOOL* IsUsed)
{
    if (!nPrn || !SatelliteType || !ElevationAngle || !Azimuth || !L1SNR || !L2SNR || !IsUsed)
        return E_POINTER;
    if (SatelliteListIndex < 0 || static_cast<DWORD>(SatelliteListIndex) >= m_count)
        return S_OK;  // outside the table: the outputs stay as they were
    // Fields of the packed record are read by value.
    const SATLLITE_STR& sat = m_table[SatelliteListIndex];
    const int32_t prn = sat.prn;
    const int32_t elevation = sat.elevation;
    const uint16_t azimuth = sat.azimuth;
    const float snr1 = sat.snr_l1;
    const float snr2 = sat.snr_l2;
    const DWORD used = sat.used;
    *nPrn = prn;
    *SatelliteType = m_system;
    *ElevationAngle = static_cast<double>(elevation);
    *Azimuth = static_cast<double>(azimuth);
    *L1SNR = static_cast<double>(snr1);
    *L2SNR = static_cast<double>(snr2);
    *IsUsed = used != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
