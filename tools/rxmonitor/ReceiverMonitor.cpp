/*
 * Implements the receiver event sink. Invoke decodes each dispatched event's arguments and stores
 * the values under m_lock, setting m_fresh, while state changes are printed at once through
 * OnStateEvent. Satellite tables are counted per system in OnConstellation and merged into
 * m_systems. The program's own thread calls PrintValues, which consumes m_fresh and formats the
 * stored values into one line. Every console line goes through Line with m_lock held, so event
 * lines, value lines and notes never interleave.
 */
#include "tools/rxmonitor/ReceiverMonitor.h"

#include <cmath>
#include <iterator>

#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// Argument `index` in call order (rgvarg holds the last argument first),
// converted to `vt`; false when it is missing or does not convert.
bool Argument(const DISPPARAMS* params, UINT index, VARTYPE vt, CComVariant& out)
{
    // With three arguments, index 0 reads rgvarg[2] and index 2 reads rgvarg[0]. A null params, a
    // missing array or an index past cArgs gives false.
    if (!params || index >= params->cArgs || !params->rgvarg)
        return false;
    const VARIANT& arg = params->rgvarg[params->cArgs - 1 - index];
    return SUCCEEDED(out.ChangeType(vt, &arg));
}

bool Number(const DISPPARAMS* params, UINT index, double& value)
{
    CComVariant v;
    // Rejects NaN and infinities as well as arguments that do not convert to a double, so no
    // stored measurement becomes non-finite.
    if (!Argument(params, index, VT_R8, v) || !std::isfinite(v.dblVal))
        return false;
    value = v.dblVal;
    return true;
}

bool Integer(const DISPPARAMS* params, UINT index, LONG& value)
{
    CComVariant v;
    if (!Argument(params, index, VT_I4, v))
        return false;
    value = v.lVal;
    return true;
}

std::string Utf8(BSTR text) { return tessary::Utf16ToUtf8(tessary::com::BstrText(text)); }

// OnConstellation counts into m_systems[k] by the system's number, and PrintValues labels that
// entry with kSystemNames[k]. The five names match kSystems.
constexpr const char* kSystemNames[] = {"GPS", "GLO", "BDS", "SBAS", "GAL"};

}  // namespace

const char* ReceiverMonitor::GpsStatusName(LONG status)
{
    static const char* const kNames[] = {"NoOperation",
                                         "WaitingForGPSTime",
                                         "WaitingForSatellites",
                                         "CalculatingPositions",
                                         "SimulationFromFile",
                                         "HighHDOP",
                                         "HighVDOP",
                                         "HighHRMS",
                                         "HighVRMS"};
    // A status outside the table, negative or too large, gives "?" instead of reading past the
    // array; the two functions below keep the same rule.
    return status >= 0 && status < static_cast<LONG>(std::size(kNames)) ? kNames[status] : "?";
}

const char* ReceiverMonitor::QualityName(LONG quality)
{
    static const char* const kNames[] = {"Unknown", "SearchSat", "Single", "Rtd", "Dif", "Floating", "Waas", "Fix"};
    return quality >= 0 && quality < static_cast<LONG>(std::size(kNames)) ? kNames[quality] : "?";
}

const char* ReceiverMonitor::DgpsStatusName(LONG status)
{
    static const char* const kNames[] = {"NoDGPSSource", "DGPSOperating", "DGPSNotOperating"};
    return status >= 0 && status < static_cast<LONG>(std::size(kNames)) ? kNames[status] : "?";
}

std::string ReceiverMonitor::FormatDate(double date)
{
    SYSTEMTIME t{};
    // The conversion fails for a DATE outside its range; PrintValues then shows "time ?".
    if (!VariantTimeToSystemTime(date, &t))
        return std::string();
    return tessary::FormatNarrow(
        "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

HRESULT ReceiverMonitor::GetTypeInfoCount(UINT* count)
{
    // Reports no type information. GetTypeInfo and GetIDsOfNames return E_NOTIMPL, so callers
    // reach the sink only through Invoke with known DISPIDs.
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// Always returns S_OK. An event with missing or unconvertible arguments, or with an unknown
// DISPID, is dropped without changing any state.
HRESULT ReceiverMonitor::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    double a = 0.0, b = 0.0, c = 0.0;
    LONG code = 0;
    switch (dispid) {
    case DISPID_NewPosition:
        // All three numbers must convert before anything is stored, so latitude, longitude and
        // height never mix values from two events.
        if (Number(params, 0, a) && Number(params, 1, b) && Number(params, 2, c)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_latitude = a;
            m_longitude = b;
            m_height = c;
            m_hasPosition = m_fresh = true;
        }
        break;
    case DISPID_NewConstellationInformation: {
        // The table is taken from the first argument directly rather than through Argument,
        // because it may arrive as a dispatch pointer or by reference to one.
        if (params && params->cArgs >= 1 && params->rgvarg) {
            const VARIANT& arg = params->rgvarg[params->cArgs - 1];
            if (arg.vt == VT_DISPATCH)
                OnConstellation(arg.pdispVal);
            else if (arg.vt == (VT_BYREF | VT_DISPATCH) && arg.ppdispVal)
                OnConstellation(*arg.ppdispVal);
        }
        break;
    }
    case DISPID_NewHDOP:
    case DISPID_NewVDOP:
    case DISPID_NewHRMS:
    case DISPID_NewVRMS:
        if (Number(params, 0, a)) {
            std::lock_guard<std::mutex> guard(m_lock);
            // One case serves four events; the DISPID picks the field that receives the single
            // argument.
            double* target = dispid == DISPID_NewHDOP   ? &m_hdop
                             : dispid == DISPID_NewVDOP ? &m_vdop
                             : dispid == DISPID_NewHRMS ? &m_hrms
                                                        : &m_vrms;
            *target = a;
            m_fresh = true;
        }
        break;
    case DISPID_NewGPSTime:
        if (Number(params, 0, a)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_time = a;
            m_hasTime = m_fresh = true;
        }
        break;
    case DISPID_NewQualityIndicator:
    case DISPID_NewGPSStatus:
    case DISPID_NewDGPSStatus:
    case DISPID_NewGPSErrorCode:
        if (Integer(params, 0, code)) {
            CComVariant text;
            // The second argument, a text, is optional. When it is missing or does not convert,
            // text stays empty and words is null.
            Argument(params, 1, VT_BSTR, text);
            BSTR words = text.vt == VT_BSTR ? text.bstrVal : nullptr;
            if (dispid == DISPID_NewQualityIndicator)
                OnStateEvent("quality", dispid, code, QualityName(code), words);
            else if (dispid == DISPID_NewGPSStatus)
                OnStateEvent("status", dispid, code, GpsStatusName(code), words);
            else if (dispid == DISPID_NewDGPSStatus)
                OnStateEvent("dgps", dispid, code, DgpsStatusName(code), words);
            else
                OnStateEvent("error", dispid, code, nullptr, words);
        }
        break;
    default: break;  // course and speed, the GGA text: not shown
    }
    return S_OK;
}

void ReceiverMonitor::OnStateEvent(const char* label, DISPID dispid, LONG value, const char* name, BSTR text)
{
    // Each state kind has its own slot in m_lastState; error codes take slot 3.
    const size_t slot = dispid == DISPID_NewQualityIndicator ? 0
                        : dispid == DISPID_NewGPSStatus      ? 1
                        : dispid == DISPID_NewDGPSStatus     ? 2
                                                             : 3;
    std::lock_guard<std::mutex> guard(m_lock);
    // Quality is stored before the change test, so the value line shows it even when no state line
    // is printed.
    if (slot == 0)
        m_quality = value;
    // A repeat of the last printed value is suppressed. The slots start at -1, so the first event
    // of each kind prints unless its value is -1.
    if (m_lastState[slot] == value)
        return;
    m_lastState[slot] = value;
    // The label is padded to eight columns. Without a name, as for error codes, the number itself
    // is printed, e.g. "error    5".
    std::string line = tessary::FormatNarrow("%-8s %s", label, name ? name : std::to_string(value).c_str());
    const std::string words = Utf8(text);
    if (!words.empty())
        line += "  " + words;
    Line(line);
}

void ReceiverMonitor::OnConstellation(IDispatch* table)
{
    CComPtr<IGPSConstellation> constellation;
    // The table must answer IGPSConstellation; otherwise the event changes nothing and m_fresh
    // stays as it was.
    if (!table || FAILED(table->QueryInterface(IID_IGPSConstellation, reinterpret_cast<void**>(&constellation))))
        return;
    LONG count = 0;
    if (FAILED(constellation->get_NumberOfSatellitesInList(&count)) || count < 0)
        return;
    // Counts are built in a local array without the lock, so the interface calls run without
    // holding m_lock.
    std::array<SystemCount, kSystems> counts{};
    for (LONG i = 0; i < count; ++i) {
        LONG prn = 0;
        ReceiverGNSSType system = GNSSGPS;
        double elevation = 0, azimuth = 0, snr1 = 0, snr2 = 0;
        VARIANT_BOOL used = VARIANT_FALSE;
        // An entry whose query fails, or whose system lies outside 0..kSystems-1, is skipped and
        // not counted.
        if (FAILED(
                constellation->GetSatelliteInformation(i, &prn, &system, &elevation, &azimuth, &snr1, &snr2, &used)) ||
            system < 0 || static_cast<size_t>(system) >= kSystems)
            continue;
        SystemCount& s = counts[static_cast<size_t>(system)];
        s.seen = true;
        ++s.inView;
        if (used == VARIANT_TRUE)
            ++s.used;
    }
    // Each event carries the table of one system: the systems it holds
    // replace their earlier counts.
    std::lock_guard<std::mutex> guard(m_lock);
    // Example: a table of 8 GPS entries with 7 used sets GPS to 7/8, while GLO keeps whatever
    // count it had before.
    for (size_t k = 0; k < kSystems; ++k)
        if (counts[k].seen)
            m_systems[k] = counts[k];
    m_fresh = true;
}

bool ReceiverMonitor::PrintValues()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // When nothing has arrived since the last line, it returns false without printing, so Watch
    // tries again on its next pass instead of waiting a second.
    if (!m_fresh)
        return false;
    m_fresh = false;
    std::string line;
    // Joins the parts present with two spaces between them.
    auto add = [&line](const std::string& part) {
        if (!line.empty())
            line += "  ";
        line += part;
    };
    if (m_hasTime) {
        const std::string when = FormatDate(m_time);
        add(when.empty() ? "time ?" : when);
    }
    if (m_hasPosition)
        add(tessary::FormatNarrow("%.8f %c  %.8f %c  %.3f m",
                                  std::fabs(m_latitude),
                                  m_latitude < 0 ? 'S' : 'N',
                                  std::fabs(m_longitude),
                                  m_longitude < 0 ? 'W' : 'E',
                                  m_height));
    // Negative values are the "not yet received" marks the fields start with, so those fields are
    // left out of the line.
    if (m_quality >= 0)
        add(QualityName(m_quality));
    std::string dops;
    if (m_hdop >= 0)
        dops += tessary::FormatNarrow("HDOP %.1f", m_hdop);
    if (m_vdop >= 0)
        dops += tessary::FormatNarrow("%sVDOP %.1f", dops.empty() ? "" : " ", m_vdop);
    if (!dops.empty())
        add(dops);
    std::string rms;
    if (m_hrms >= 0)
        rms += tessary::FormatNarrow("HRMS %.3f", m_hrms);
    if (m_vrms >= 0)
        rms += tessary::FormatNarrow("%sVRMS %.3f", rms.empty() ? "" : " ", m_vrms);
    if (!rms.empty())
        add(rms + " m");
    std::string sats;
    // Only systems seen in some table are listed, each as used/in view.
    for (size_t k = 0; k < kSystems; ++k)
        if (m_systems[k].seen)
            sats += tessary::FormatNarrow(" %s %d/%d",
                                          kSystemNames[k],
                                          static_cast<int>(m_systems[k].used),
                                          static_cast<int>(m_systems[k].inView));
    if (!sats.empty())
        add("sats" + sats);
    Line(line);
    return true;
}

void ReceiverMonitor::PrintNote(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Takes the lock so that a note cannot be written in the middle of an event line or a value
    // line.
    Line("rxmonitor: " + text);
}

bool ReceiverMonitor::HasPosition()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hasPosition;
}

void ReceiverMonitor::Line(const std::string& text)
{
    // Flushes after each line so it shows at once, even when the output goes to a pipe or a file.
    std::fputs(text.c_str(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}
