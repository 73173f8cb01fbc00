#include "cellular/GPRSManager.h"

namespace {
using tessary::com::BstrText;
}  // namespace

HRESULT CGPRSManager::Connect(BSTR strURL, GPRSManagerErrorCode* ErrorCode)
{
    if (!ErrorCode)
        return E_POINTER;
    int index = m_connection.FindDestination(BstrText(strURL));
    *ErrorCode = index >= 0 && m_connection.Establish(index) ? GPRSManagerSuccess : GPRSManagerFailed;
    return S_OK;
}

HRESULT CGPRSManager::ConnectSync(BSTR strURL, GPRSManagerErrorCode* ErrorCode)
{
    if (!ErrorCode)
        return E_POINTER;
    int index = m_connection.FindDestination(BstrText(strURL));
    *ErrorCode = index >= 0 && m_connection.EstablishSync(index) ? GPRSManagerSuccess : GPRSManagerFailed;
    return S_OK;
}

HRESULT CGPRSManager::DisConnect()
{
    m_connection.Release();
    return S_OK;
}

HRESULT CGPRSManager::get_IsConnect(VARIANT_BOOL* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = m_connection.WaitConnected(m_connection.Timings().connectedMs) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
