// The test server library: class Widget behind the four exported entry
// points, registered the way a component registers itself.
#include "tests/com/widget_api.h"

#include <string>

namespace {

class CTable : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ITestTable, CTable> {
public:
    BEGIN_COM_MAP(CTable)
    COM_INTERFACE_ENTRY(ITestTable)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_DISPATCH_TABLE(CTable)
    DISP_PROPGET(1, u"Count", &ITestTable::get_Count)
    DISP_METHOD(2, u"GetPrn", &ITestTable::GetPrn)
    END_DISPATCH_TABLE()

    void Fill(LONG count) { m_count = count; }

    HRESULT get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_count;
        return S_OK;
    }
    HRESULT GetPrn(LONG index, LONG* prn) override
    {
        if (!prn)
            return E_POINTER;
        if (index >= 0 && index < m_count)
            *prn = 100 + index;  // satellite i has PRN 100 + i
        return S_OK;
    }

private:
    LONG m_count = 0;
};

template <class T>
class CProxy_ITestWidgetEvents : public IConnectionPointImpl<T, &DIID__ITestWidgetEvents> {
public:
    HRESULT Fire_Position(double lat, double lon, double height)
    {
        return this->FireEvent(kEventPosition, lat, lon, height);
    }
    HRESULT Fire_Status(WidgetStatus status, BSTR text)
    {
        return this->FireEvent(kEventStatus, status, CComBSTR(SysStringLen(text), text));
    }
    HRESULT Fire_Time(DATE time) { return this->FireEvent(kEventTime, CComVariant(time, VT_DATE)); }
    HRESULT Fire_Constellation(IDispatch* table) { return this->FireEvent(kEventConstellation, table); }
};

class CWidget : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CWidget, &CLSID_TestWidget>,
                public IDispatchImpl<ITestWidget, CWidget>,
                public IConnectionPointContainerImpl<CWidget>,
                public CProxy_ITestWidgetEvents<CWidget> {
public:
    BEGIN_COM_MAP(CWidget)
    COM_INTERFACE_ENTRY(ITestWidget)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CWidget)
    CONNECTION_POINT_ENTRY(DIID__ITestWidgetEvents)
    END_CONNECTION_POINT_MAP()

    BEGIN_DISPATCH_TABLE(CWidget)
    DISP_PROPGET(1, u"Count", &ITestWidget::get_Count)
    DISP_PROPPUT(1, u"Count", &ITestWidget::put_Count)
    DISP_METHOD_RETVAL(2, u"GetLatitude", &ITestWidget::GetLatitude)
    DISP_PROPGET(3, u"Name", &ITestWidget::get_Name)
    DISP_PROPPUT(3, u"Name", &ITestWidget::put_Name)
    END_DISPATCH_TABLE()

    HRESULT get_Count(ULONG* value) override
    {
        if (!value)
            return E_POINTER;
        CComObjectLock<CWidget> lock(this);
        *value = m_count;
        return S_OK;
    }
    HRESULT put_Count(ULONG value) override
    {
        CComObjectLock<CWidget> lock(this);
        m_count = value;
        return S_OK;
    }
    HRESULT GetLatitude(double* latitude, VARIANT_BOOL* result) override
    {
        if (!latitude || !result)
            return E_POINTER;
        CComObjectLock<CWidget> lock(this);
        *result = m_hasPosition ? VARIANT_TRUE : VARIANT_FALSE;
        if (m_hasPosition)
            *latitude = m_latitude;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        CComObjectLock<CWidget> lock(this);
        *name = m_name.Copy();
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        CComObjectLock<CWidget> lock(this);
        m_name = CComBSTR(SysStringLen(name), name);
        return S_OK;
    }
    HRESULT FirePosition(double lat, double lon, double height) override
    {
        {
            CComObjectLock<CWidget> lock(this);
            m_hasPosition = true;
            m_latitude = lat;
        }
        return Fire_Position(lat, lon, height);
    }
    HRESULT FireStatus(WidgetStatus status, BSTR text) override { return Fire_Status(status, text); }
    HRESULT FireTime(DATE time) override { return Fire_Time(time); }
    HRESULT FireConstellation(LONG count) override
    {
        // The table lives for this event only, as a stack object.
        CComObjectStack<CTable> table;
        table.Fill(count);
        CComPtr<IDispatch> dispatch;
        HRESULT hr = table.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr))
            return hr;
        hr = Fire_Constellation(dispatch);
        return hr;
    }

private:
    ULONG m_count = 0;
    bool m_hasPosition = false;
    double m_latitude = 0.0;
    CComBSTR m_name;
};

const tessary::com::ClassRegistration kClasses[] = {
    tessary::com::ClassEntry<CWidget>(kWidgetProgId, kWidgetIndependentProgId, u"Widget Class"),
};

const tessary::com::ServerModule g_module({u"TessaryTest",
                                           &APPID_TestWidget,
                                           &LIBID_TestWidget,
                                           kClasses,
                                           sizeof kClasses / sizeof kClasses[0],
                                           u"TessaryTest 1.0 TypeLib",
                                           u"1.0"});

}  // namespace

extern "C" TESSARY_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
{
    return g_module.GetClassObject(clsid, iid, ppv);
}

extern "C" TESSARY_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" TESSARY_EXPORT HRESULT DllRegisterServer() { return g_module.RegisterServer(); }

extern "C" TESSARY_EXPORT HRESULT DllUnregisterServer() { return g_module.UnregisterServer(); }

extern "C" TESSARY_EXPORT HRESULT DllInstall(BOOL install, LPCOLESTR commandLine)
{
    return g_module.Install(install, commandLine);
}
