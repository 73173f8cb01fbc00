/*
 * Forwards each receiver call to the process-wide CReceiverClient, looked up again on every call
 * rather than cached, so the adapter follows the client whether it exists yet or not. When
 * GetInstance gives null, calls that return nothing do nothing. The others answer a neutral value:
 * FALSE, 0, LoadFailed, an empty string or a default-built record. The single adapter is a
 * function-local static handed out by Instance.
 */
#include "app/dialogs/CReceiverCalls.h"

#include "app/client/CReceiverClient.h"

namespace {

CReceiverClient* Client() { return CReceiverClient::GetInstance(); }

}  // namespace

CReceiverClientCalls& CReceiverClientCalls::Instance()
{
    // Built on the first call; C++ makes this first initialisation safe when several threads reach
    // it at once.
    static CReceiverClientCalls calls;
    return calls;
}

BOOL CReceiverClientCalls::AddListener(CReceiverListener* listener)
{
    CReceiverClient* client = Client();
    return client ? client->AddListener(listener) : FALSE;
}

BOOL CReceiverClientCalls::RemoveListener(CReceiverListener* listener)
{
    CReceiverClient* client = Client();
    return client ? client->RemoveListener(listener) : FALSE;
}

void CReceiverClientCalls::SetCommPort(ULONG port)
{
    if (CReceiverClient* client = Client())
        client->SetCommPort(port);
}

void CReceiverClientCalls::SetCommBaud(ULONG baud)
{
    if (CReceiverClient* client = Client())
        client->SetCommBaud(baud);
}

BOOL CReceiverClientCalls::IsTracking()
{
    CReceiverClient* client = Client();
    return client ? client->IsTracking() : FALSE;
}

BOOL CReceiverClientCalls::StartTracking()
{
    CReceiverClient* client = Client();
    return client ? client->StartTracking() : FALSE;
}

BOOL CReceiverClientCalls::StopTracking()
{
    CReceiverClient* client = Client();
    return client ? client->StopTracking() : FALSE;
}

int CReceiverClientCalls::GetOEMType()
{
    CReceiverClient* client = Client();
    return client ? client->GetOEMType() : 0;
}

void CReceiverClientCalls::SetDGPSSource(ReceiverDGPSSource source)
{
    if (CReceiverClient* client = Client())
        client->SetDGPSSource(source);
}

// Without a client errorText is left as the caller passed it, so only the LoadFailed result says
// the start did not happen.
ReceiverErrorCode CReceiverClientCalls::DGPSStartWork(std::u16string& errorText)
{
    CReceiverClient* client = Client();
    return client ? client->DGPSStartWork(errorText) : LoadFailed;
}

void CReceiverClientCalls::DGPSStopWork()
{
    if (CReceiverClient* client = Client())
        client->DGPSStopWork();
}

BOOL CReceiverClientCalls::IsDGPSWorking()
{
    CReceiverClient* client = Client();
    return client ? client->IsDGPSWorking() : FALSE;
}

void CReceiverClientCalls::SetNtripServer(const CCorsLoginInfo& login)
{
    if (CReceiverClient* client = Client())
        client->SetNtripServer(login);
}

// The login record is overwritten with a default one when there is no client, so the caller never
// reads what it held before.
void CReceiverClientCalls::GetNtripServer(CCorsLoginInfo& login)
{
    if (CReceiverClient* client = Client())
        client->GetNtripServer(login);
    else
        login = CCorsLoginInfo();
}

BOOL CReceiverClientCalls::LoadNtripConfig(const std::u16string& path)
{
    CReceiverClient* client = Client();
    return client ? client->LoadNtripConfig(path) : FALSE;
}

BOOL CReceiverClientCalls::SaveNtripConfig(const std::u16string& path)
{
    CReceiverClient* client = Client();
    return client ? client->SaveNtripConfig(path) : FALSE;
}

ReceiverErrorCode CReceiverClientCalls::LoadMountpoints()
{
    CReceiverClient* client = Client();
    return client ? client->LoadMountpoints() : LoadFailed;
}

ULONG CReceiverClientCalls::GetMountpointCount()
{
    CReceiverClient* client = Client();
    return client ? client->GetMountpointCount() : 0;
}

std::u16string CReceiverClientCalls::GetMountpoint(ULONG index)
{
    CReceiverClient* client = Client();
    return client ? client->GetMountpoint(index) : std::u16string();
}

void CReceiverClientCalls::SetUpdateAllStarData(BOOL on)
{
    if (CReceiverClient* client = Client())
        client->SetUpdateAllStarData(on);
}

// As in GetNtripServer, the record is cleared on the no-client path; the FALSE result tells the
// caller no position was read.
BOOL CReceiverClientCalls::GetPositionInfo(CPositionInfo& info)
{
    CReceiverClient* client = Client();
    if (client)
        return client->GetPositionInfo(info);
    info = CPositionInfo{};
    return FALSE;
}
