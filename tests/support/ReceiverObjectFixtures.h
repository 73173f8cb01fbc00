// Fixtures of a client of the Receiver object (the component tests, the
// receiver-client tests, the latency benchmark): a sink that records every
// event as it arrives (DISPID, variant types, values, thread), NMEA
// sentences with their checksums, the scrambled single-profile file, and the
// files the component reads from the program folder.
//
// Header only; nothing of the component is linked: a program reaches it
// through registration, CoCreateInstance and the interfaces, as a client
// does (it links the object runtime, tessary_com).
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "service/ReceiverInterfaces.h"

namespace receiver_test {

// One satellite as read through IGPSConstellation during the event.
struct SatelliteRead {
    LONG prn = -1;
    ReceiverGNSSType system = GNSSGPS;
    double elevation = -1.0;
    double azimuth = -1.0;
    double snr1 = -1.0;
    double snr2 = -1.0;
    VARIANT_BOOL used = VARIANT_FALSE;
};

struct EventRecord {
    DISPID dispid = 0;
    WORD flags = 0;
    bool nullIid = false;
    bool hadResult = false;
    std::thread::id thread;
    std::vector<VARTYPE> types;     // rgvarg order: last argument first
    std::vector<CComVariant> args;  // the same; VT_DISPATCH arguments are not copied
    LONG constellationCount = -1;   // NewConstellationInformation: read during the call
    std::vector<SatelliteRead> satellites;
};

// Reads a whole constellation through its vtable.
inline LONG ReadConstellation(IGPSConstellation* c, std::vector<SatelliteRead>* out)
{
    LONG count = -1;
    if (!c || FAILED(c->get_NumberOfSatellitesInList(&count)))
        return -1;
    if (out) {
        out->clear();
        for (LONG i = 0; i < count; ++i) {
            SatelliteRead s;
            c->GetSatelliteInformation(i, &s.prn, &s.system, &s.elevation, &s.azimuth, &s.snr1, &s.snr2, &s.used);
            out->push_back(s);
        }
    }
    return count;
}

// A client sink of _IReceiverEvents with a hand-written Invoke.
class EventSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(EventSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IReceiverEvents, IDispatch)
    END_COM_MAP()

    ~EventSink() { ReleaseKept(); }
    void ReleaseKept()
    {
        std::vector<IGPSConstellation*> kept;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            kept.swap(m_kept);
        }
        for (IGPSConstellation* c : kept)
            c->Release();
    }

    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        EventRecord e;
        e.dispid = dispid;
        e.flags = flags;
        e.nullIid = riid == IID_NULL;
        e.hadResult = result != nullptr;
        e.thread = std::this_thread::get_id();
        for (UINT i = 0; i < params->cArgs; ++i) {
            const VARIANT& arg = params->rgvarg[i];
            e.types.push_back(arg.vt);
            if (arg.vt == VT_DISPATCH) {
                e.args.emplace_back();
                CComPtr<IGPSConstellation> c;
                if (arg.pdispVal &&
                    SUCCEEDED(arg.pdispVal->QueryInterface(IID_IGPSConstellation, reinterpret_cast<void**>(&c)))) {
                    e.constellationCount = ReadConstellation(c, &e.satellites);
                    if (m_keepConstellations) {
                        std::lock_guard<std::mutex> guard(m_lock);
                        m_kept.push_back(c.Detach());
                    }
                }
            } else {
                e.args.emplace_back(arg);
            }
        }
        if (onEvent)
            onEvent(e);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(std::move(e));
        }
        return m_answer.load();
    }

    std::vector<EventRecord> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }
    // Events of `dispid` so far.
    std::vector<EventRecord> Of(DISPID dispid)
    {
        std::vector<EventRecord> out;
        for (EventRecord& e : Events())
            if (e.dispid == dispid)
                out.push_back(std::move(e));
        return out;
    }
    size_t Count(DISPID dispid) { return Of(dispid).size(); }

    void Answer(HRESULT hr) { m_answer = hr; }
    // Keep a reference on every constellation handed with an event.
    void KeepConstellations(bool keep) { m_keepConstellations = keep; }
    std::vector<IGPSConstellation*> Kept()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_kept;
    }

    std::function<void(const EventRecord&)> onEvent;

private:
    std::mutex m_lock;
    std::vector<EventRecord> m_events;
    std::vector<IGPSConstellation*> m_kept;
    std::atomic<HRESULT> m_answer{S_OK};
    std::atomic<bool> m_keepConstellations{false};
};

inline CComPtr<EventSink> MakeEventSink()
{
    CComObject<EventSink>* sink = nullptr;
    CComObject<EventSink>::CreateInstance(&sink);
    return CComPtr<EventSink>(sink);
}

// --- NMEA -----------------------------------------------------------------

// "$" + body + "*" + checksum (XOR of the body bytes, two upper-case hex
// digits) + CR LF.
inline std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum & 0xFF);
    return "$" + body + tail;
}

// --- Profile --------------------------------------------------------------

// Unicore board (NMEA only) of another maker on COM7 at 115200 baud.
inline const std::string kUnicoreProfileXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Profile><Nameplate/><ProductionName>Field Rover</ProductionName><ManufacturerID>1</ManufacturerID>"
    "<OEMID>6</OEMID><Port>7</Port><Baud>115200</Baud><GSTEnable>0</GSTEnable><UseNMEA>1</UseNMEA>"
    "<IsReceiver>0</IsReceiver><IsDovel>0</IsDovel><Scale>1.0</Scale>"
    "<AutonomusSolution><Item>UNLOGALL</Item></AutonomusSolution>"
    "<CorrectedSolution><Type><Name>RTCM3</Name><Item>RTCM IN</Item></Type></CorrectedSolution></Profile>\n";

// Standard Base64 (RFC 4648) with padding.
inline std::string Base64(const std::string& bytes)
{
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The stored form of a single profile with the component's default
// substitutions (unscrambling turns '#' into '+' and '$' into '/').
inline std::string ScrambleProfile(const std::string& xml)
{
    std::string text = Base64(xml);
    for (char& c : text) {
        if (c == '/')
            c = '$';
        else if (c == '+')
            c = '#';
    }
    return text;
}

}  // namespace receiver_test
