// An NTRIP source object for the tests: over a recording host, with short
// periods and a usable GGA.
#pragma once

#include <string>

#include "corrections/CInternetSettings.h"
#include "tests/corrections/ntrip_test_host.h"

// The source table's time-outs for a caster that stays silent, where nothing
// but the receive time-out can end the reads. The object's own are never
// reached by a working download, however busy the machine.
inline constexpr ntrip::SourceTableTimings kSilentCasterTimings{10000, 300, 1};

// A new object with one reference (nullptr when it cannot be made); give it
// back with ReleaseTestNtripSource.
inline CComObject<CInternetSettings>* CreateTestNtripSource(RecordingHost& host, const std::string& gga)
{
    CComObject<CInternetSettings>* object = nullptr;
    if (FAILED(CComObject<CInternetSettings>::CreateInstance(&object)))
        return nullptr;
    object->AddRef();
    object->SetHost(&host);
    object->SetSourceTableTimings({10000, 20000, 1});
    ntrip::StreamTimings t;
    t.connectMs = 10000;
    t.ioTimeoutMs = 60000;
    t.ggaPollMs = 10;
    t.pauseBeforeMs = 0;
    t.pauseAfterMs = 0;
    object->SetStreamTimings(t);
    host.SetGGA(gga);
    return object;
}

// Ends its worker and drops the reference.
inline void ReleaseTestNtripSource(CComObject<CInternetSettings>* object)
{
    if (!object)
        return;
    object->Shutdown();
    object->Release();
}
