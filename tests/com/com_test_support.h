// Fixtures shared by the runtime's tests: a sink that records every Invoke
// as it arrives on the wire, a registry store in a temporary folder, and a
// bounded wait.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "tests/com/widget_api.h"
#include "tests/support/TempRegistryFolder.h"
#include "tests/support/Wait.h"

// One Invoke as the sink saw it: DISPID, flags, and the arguments in
// rgvarg order (last argument first) with their variant types.
struct RecordedCall {
    DISPID dispid = 0;
    WORD flags = 0;
    bool nullIid = false;
    LCID lcid = 0;
    UINT namedArgs = 0;
    bool hadResult = false;
    std::vector<VARTYPE> types;
    std::vector<CComVariant> args;  // copies; interfaces are not kept (see tableCount)
    LONG tableCount = -1;           // for a VT_DISPATCH argument: its Count read during the call
    std::vector<LONG> tablePrns;    // and GetPrn of every entry
};

// A sink that implements IDispatch by hand (no dispatch table), answering
// the widget's event interface and recording what arrives.
class RecordingSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(RecordingSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__ITestWidgetEvents, IDispatch)
    END_COM_MAP()

    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        RecordedCall call;
        call.dispid = dispid;
        call.flags = flags;
        call.nullIid = riid == IID_NULL;
        call.lcid = lcid;
        call.namedArgs = params->cNamedArgs;
        call.hadResult = result != nullptr;
        for (UINT i = 0; i < params->cArgs; ++i) {
            const VARIANT& arg = params->rgvarg[i];
            call.types.push_back(arg.vt);
            if (arg.vt == VT_DISPATCH) {
                ReadTable(arg.pdispVal, call);
                call.args.emplace_back();
            } else {
                call.args.emplace_back(arg);
            }
        }
        ++m_calls;
        if (onCall)
            onCall(call);
        if (m_keep) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_log.push_back(std::move(call));
        }
        return m_answer;
    }

    std::vector<RecordedCall> Log()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_log;
    }
    int Calls() const { return m_calls.load(); }
    void Answer(HRESULT hr) { m_answer = hr; }
    void KeepLog(bool keep) { m_keep = keep; }

    std::function<void(const RecordedCall&)> onCall;

private:
    static void ReadTable(IDispatch* table, RecordedCall& call)
    {
        if (!table)
            return;
        CComVariant count;
        if (FAILED(tessary::com::GetProperty(table, 1, &count)) || count.vt != VT_I4)
            return;
        call.tableCount = count.lVal;
        for (LONG i = 0; i < count.lVal; ++i) {
            LONG prn = -1;
            tessary::com::InvokeMethod(table, 2, nullptr, i, tessary::com::ByRef(&prn));
            call.tablePrns.push_back(prn);
        }
    }

    std::mutex m_lock;
    std::vector<RecordedCall> m_log;
    std::atomic<int> m_calls{0};
    std::atomic<HRESULT> m_answer{S_OK};
    std::atomic<bool> m_keep{true};
};

// A new sink with one reference held by the returned pointer.
inline CComPtr<RecordingSink> MakeSink()
{
    CComObject<RecordingSink>* sink = nullptr;
    CComObject<RecordingSink>::CreateInstance(&sink);
    return CComPtr<RecordingSink>(sink);
}

// A fresh registry store in a temporary folder for the lifetime of the
// object ($TESSARY_REGISTRY points into it).
using TemporaryRegistry = tessary::test::TempRegistryFolder;

using tessary::test::WaitFor;
