// CGPRSManager: the object behind coclass GPRSManager. No threads, events
// or connection points: every member blocks until it has its answer.
#pragma once

#include "cellular/Cellhorn.h"
#include "cellular/ConnMgrConnection.h"

class CGPRSManager : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CGPRSManager, &CLSID_GPRSManager>,
                     public IDispatchImpl<IGPRSManager, CGPRSManager> {
public:
    CGPRSManager() : m_connection(CellhornTimings::FromEnvironment()) {}

    BEGIN_COM_MAP(CGPRSManager)
    COM_INTERFACE_ENTRY(IGPRSManager)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CGPRSManager)
    DISP_METHOD_RETVAL(DISPID_GPRSManager_Connect, u"Connect", &IGPRSManager::Connect)
    DISP_METHOD(DISPID_GPRSManager_DisConnect, u"DisConnect", &IGPRSManager::DisConnect)
    DISP_PROPGET(DISPID_GPRSManager_IsConnect, u"IsConnect", &IGPRSManager::get_IsConnect)
    DISP_METHOD_RETVAL(DISPID_GPRSManager_ConnectSync, u"ConnectSync", &IGPRSManager::ConnectSync)
    END_DISPATCH_TABLE()

    // The connection comes up in the background: Success when the request
    // was accepted.
    HRESULT Connect(BSTR strURL, GPRSManagerErrorCode* ErrorCode) override;
    HRESULT DisConnect() override;
    // VARIANT_TRUE when the held connection reports connected within 30 s.
    HRESULT get_IsConnect(VARIANT_BOOL* pVal) override;
    // Success when the connection is up within 10 s.
    HRESULT ConnectSync(BSTR strURL, GPRSManagerErrorCode* ErrorCode) override;

private:
    CConnMgrConnection m_connection;
};
