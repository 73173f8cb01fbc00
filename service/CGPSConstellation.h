// The satellite table of one satellite system, handed to the client by
// IReceiver::GetConstellationInformation and with the event
// NewConstellationInformation. Filled once by the receiver, read-only after.
//
// The table holds at most 32 satellites: a longer list is cut to its first
// 32 entries, and NumberOfSatellitesInList reports the entries held.
#pragma once

#include "engine/Em_Records.h"
#include "platform/com/com.h"
#include "platform/wintypes.h"
#include "service/ReceiverInterfaces.h"

class TESSARY_EXPORT CGPSConstellation : public CComObjectRootEx<CComMultiThreadModel>,
                                         public IDispatchImpl<IGPSConstellation, CGPSConstellation> {
public:
    using SATLLITE_STR = Tessary2011::VnParse::SATLLITE_STR;
    static constexpr DWORD kTableSize = Tessary2011::VnParse::EM_MAX_SAT;

    BEGIN_COM_MAP(CGPSConstellation)
    COM_INTERFACE_ENTRY(IGPSConstellation)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CGPSConstellation)
    DISP_PROPGET(1, u"NumberOfSatellitesInList", &IGPSConstellation::get_NumberOfSatellitesInList)
    DISP_METHOD(2, u"GetSatelliteInformation", &IGPSConstellation::GetSatelliteInformation)
    END_DISPATCH_TABLE()

    // Once, before the object is handed out: `count` entries of `table`
    // (at most 32 are taken) of satellite system `system`.
    void Fill(DWORD count, const SATLLITE_STR* table, ReceiverGNSSType system);

    DWORD Count() const { return m_count; }
    ReceiverGNSSType System() const { return m_system; }

    HRESULT get_NumberOfSatellitesInList(LONG* pVal) override;
    HRESULT GetSatelliteInformation(LONG SatelliteListIndex, LONG* nPrn, ReceiverGNSSType* SatelliteType,
                                    double* ElevationAngle, double* Azimuth, double* L1SNR, double* L2SNR,
                                    VARIANT_BOOL* IsUsed) override;

private:
    DWORD m_count = 0;
    SATLLITE_STR m_table[kTableSize] = {};
    ReceiverGNSSType m_system = GNSSGPS;
};
