// An NTRIP source object for the tests: over a recording host, with short
// periods and a usable GGA.
#pragma once

#include <string>

#include "corrections/CInternetSettings.h"
#include "tests/corrections/ntrip_test_host.h"

// A new object with one reference (nullptr when it cannot be made); give it
// back with ReleaseTestNtripSource.
inline CComObject<CInternetSettings>* CreateTestNtripSource(RecordingHost& host, const std::string& gga)
{
    CComObject<CInternetSettings>* object = nullptr;
    if (FAILED(CComObject<CInternetSettings>::CreateInstance(&object)))
        return nullptr;
    object->AddRef();
    object->SetHost(&host);
    object->SetSourceTableTimings({2000, 500, 1});
    ntrip::StreamTimings t;
    t.connectMs = 2000;
    t.ioTimeoutMs = 5000;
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
