#include "platform/connmgr.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/event.h"
#include "platform/process.h"
#include "platform/text.h"

namespace tessary {

// ---------------------------------------------------------------------------
// Identifiers as UUID text.

std::string UuidText(const GUID& id)
{
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(id.Data1),
                  static_cast<unsigned>(id.Data2), static_cast<unsigned>(id.Data3), id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

bool UuidFromText(const std::string& text, GUID& id)
{
    if (text.size() != 36)
        return false;
    uint8_t bytes[16];
    size_t b = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        int hi = com::detail::HexDigit(text[i]);
        int lo = com::detail::HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[b++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    id.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    id.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    id.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = bytes[8 + i];
    return true;
}

// ---------------------------------------------------------------------------
// NetworkManager through nmcli.
//
//   list      nmcli -t -f NAME,UUID connection show
//             The Internet:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47
//   activate  nmcli --wait 0 connection up uuid <uuid>        (returns at once)
//             nmcli --wait <s> connection up uuid <uuid>      (returns when up)
//   state     nmcli -g GENERAL.STATE connection show uuid <uuid>
//             activated | activating | deactivating | (empty: not active)
//   release   nmcli connection down uuid <uuid>
//
// Profiles are always named by UUID after the keyword "uuid", so no
// profile name ever reaches nmcli's argument parser.

NmcliConnMgrBackend::NmcliConnMgrBackend(std::string program, DWORD callTimeoutMs)
    : m_program(std::move(program)), m_callTimeoutMs(callTimeoutMs)
{
}

namespace {

ProcessResult RunNmcli(const std::string& program, std::vector<std::string> args, DWORD timeoutMs)
{
    args.insert(args.begin(), program);
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    return RunProcess(args, options);
}

// Splits one terse line at the ':' that are not escaped.
std::vector<std::string> SplitTerse(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

bool NmcliConnMgrBackend::ApiReady() { return true; }

bool NmcliConnMgrBackend::MapUrl(const std::u16string&, DWORD&) { return false; }

std::vector<ConnMgrDestination> NmcliConnMgrBackend::ParseProfileList(const std::string& text)
{
    std::vector<ConnMgrDestination> list;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields = SplitTerse(line);
        ConnMgrDestination d;
        if (fields.size() != 2 || !UuidFromText(fields[1], d.id))
            continue;
        d.description = Utf8ToUtf16(fields[0]);
        list.push_back(std::move(d));
    }
    return list;
}

DWORD NmcliConnMgrBackend::StatusFromState(const std::string& state)
{
    std::string s = state;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    if (s == "activated")
        return CONNMGR_STATUS_CONNECTED;
    if (s == "activating")
        return CONNMGR_STATUS_WAITINGCONNECTION;
    if (s.empty() || s == "deactivating" || s == "deactivated")
        return CONNMGR_STATUS_DISCONNECTED;
    return CONNMGR_STATUS_UNKNOWN;
}

std::vector<ConnMgrDestination> NmcliConnMgrBackend::Destinations()
{
    ProcessResult r = RunNmcli(m_program, {"-t", "-f", "NAME,UUID", "connection", "show"}, m_callTimeoutMs);
    if (!r.Succeeded())
        return {};
    return ParseProfileList(r.output);
}

bool NmcliConnMgrBackend::Activate(const GUID& id)
{
    return RunNmcli(m_program, {"--wait", "0", "connection", "up", "uuid", UuidText(id)}, m_callTimeoutMs)
        .Succeeded();
}

bool NmcliConnMgrBackend::ActivateAndWait(const GUID& id, DWORD timeoutMs)
{
    DWORD seconds = (timeoutMs + 999) / 1000;
    if (seconds == 0)
        seconds = 1;
    return RunNmcli(m_program, {"--wait", std::to_string(seconds), "connection", "up", "uuid", UuidText(id)},
                    timeoutMs + m_callTimeoutMs)
        .Succeeded();
}

DWORD NmcliConnMgrBackend::Status(const GUID& id)
{
    ProcessResult r =
        RunNmcli(m_program, {"-g", "GENERAL.STATE", "connection", "show", "uuid", UuidText(id)}, m_callTimeoutMs);
    if (!r.Succeeded())
        return CONNMGR_STATUS_UNKNOWN;
    return StatusFromState(r.output);
}

void NmcliConnMgrBackend::Deactivate(const GUID& id)
{
    RunNmcli(m_program, {"connection", "down", "uuid", UuidText(id)}, m_callTimeoutMs);
}

// ---------------------------------------------------------------------------
// The scripted backend.

bool FakeConnMgrBackend::LoadScript(const std::string& text, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const char* why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find(' ');
        std::string word = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (word == "ready") {
            if (rest != "yes" && rest != "no")
                return fail("ready takes yes or no");
            SetReady(rest == "yes");
        } else if (word == "map") {
            size_t sep = rest.find(' ');
            size_t used = 0;
            std::string number = sep == std::string::npos ? std::string() : rest.substr(0, sep);
            int32_t index = ParseInt(number, &used);
            if (number.empty() || used != number.size() || index < 0)
                return fail("map takes an index and a URL");
            AddMapping(Utf8ToUtf16(rest.substr(sep + 1)), static_cast<DWORD>(index));
        } else if (word == "destination") {
            size_t sep1 = rest.find(' ');
            size_t sep2 = sep1 == std::string::npos ? sep1 : rest.find(' ', sep1 + 1);
            if (sep2 == std::string::npos)
                return fail("destination takes a behaviour, a uuid and a description");
            Destination d;
            std::string behaviour = rest.substr(0, sep1);
            if (behaviour == "connected")
                d.behaviour = Behaviour::Connected;
            else if (behaviour == "pending")
                d.behaviour = Behaviour::Pending;
            else if (behaviour == "refused")
                d.behaviour = Behaviour::Refused;
            else if (behaviour == "late")
                d.behaviour = Behaviour::Late;
            else
                return fail("unknown behaviour");
            if (!UuidFromText(rest.substr(sep1 + 1, sep2 - sep1 - 1), d.id))
                return fail("bad uuid");
            d.description = Utf8ToUtf16(rest.substr(sep2 + 1));
            AddDestination(d);
        } else if (word == "journal") {
            if (rest.empty())
                return fail("journal takes a path");
            std::lock_guard<std::mutex> guard(m_lock);
            m_journalPath = rest;
        } else {
            return fail("unknown instruction");
        }
    }
    return true;
}

void FakeConnMgrBackend::SetReady(bool ready)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ready = ready;
}

void FakeConnMgrBackend::AddDestination(const Destination& destination)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_destinations.push_back(destination);
}

void FakeConnMgrBackend::AddMapping(const std::u16string& url, DWORD index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_mappings.emplace_back(url, index);
}

std::vector<std::string> FakeConnMgrBackend::Journal() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_journal;
}

void FakeConnMgrBackend::Note(const std::string& line)
{
    m_journal.push_back(line);
    if (m_journalPath.empty())
        return;
    if (FILE* f = std::fopen(m_journalPath.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

const FakeConnMgrBackend::Destination* FakeConnMgrBackend::Find(const GUID& id) const
{
    for (const auto& d : m_destinations)
        if (d.id == id)
            return &d;
    return nullptr;
}

bool FakeConnMgrBackend::ApiReady()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ready;
}

bool FakeConnMgrBackend::MapUrl(const std::u16string& url, DWORD& index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Note("map " + Utf16ToUtf8(url));
    for (const auto& m : m_mappings) {
        if (m.first == url) {
            index = m.second;
            return true;
        }
    }
    return false;
}

std::vector<ConnMgrDestination> FakeConnMgrBackend::Destinations()
{
    std::lock_guard<std::mutex> guard(m_lock);
    Note("list");
    std::vector<ConnMgrDestination> list;
    for (const auto& d : m_destinations)
        list.push_back({d.id, d.description});
    return list;
}

bool FakeConnMgrBackend::Activate(const GUID& id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Note("activate " + UuidText(id));
    const Destination* d = Find(id);
    if (!d || d->behaviour == Behaviour::Refused)
        return false;
    m_active.push_back(id);
    m_lateQueries = 0;
    return true;
}

bool FakeConnMgrBackend::ActivateAndWait(const GUID& id, DWORD timeoutMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Note("activate-wait " + UuidText(id) + " " + std::to_string(timeoutMs));
    const Destination* d = Find(id);
    if (!d || d->behaviour == Behaviour::Refused)
        return false;
    m_active.push_back(id);
    m_lateQueries = 0;
    return d->behaviour != Behaviour::Pending;
}

DWORD FakeConnMgrBackend::Status(const GUID& id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Note("status " + UuidText(id));
    const Destination* d = Find(id);
    bool active = false;
    for (const auto& a : m_active)
        active = active || a == id;
    if (!d || !active)
        return CONNMGR_STATUS_DISCONNECTED;
    switch (d->behaviour) {
    case Behaviour::Connected:
        return CONNMGR_STATUS_CONNECTED;
    case Behaviour::Late:
        return ++m_lateQueries > 2 ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_WAITINGCONNECTION;
    default:
        return CONNMGR_STATUS_WAITINGCONNECTION;
    }
}

void FakeConnMgrBackend::Deactivate(const GUID& id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Note("deactivate " + UuidText(id));
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (*it == id) {
            m_active.erase(it);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// The layer: backend choice, destination list, connection handles.

namespace {

struct Layer {
    std::mutex lock;
    std::shared_ptr<ConnMgrBackend> backend;
    bool scripted = false;   // chosen by TESSARY_CONNMGR_FAKE
    bool installed = false;  // set by SetConnMgrBackend
    std::string script;      // the script the current choice was made for
    std::vector<ConnMgrDestination> destinations;  // of the last index-0 enumeration
    std::map<uintptr_t, GUID> connections;
    uintptr_t nextHandle = 0x43000001;  // never reused
};

Layer& TheLayer()
{
    static Layer layer;
    return layer;
}

// The backend in use. Unless one was installed with SetConnMgrBackend, it
// is chosen on first use and chosen again whenever TESSARY_CONNMGR_FAKE
// names another script (so that each test can bring its own). Call with the
// layer lock held.
std::shared_ptr<ConnMgrBackend> BackendLocked(Layer& layer)
{
    if (layer.backend && layer.installed)
        return layer.backend;
    const char* variable = std::getenv("TESSARY_CONNMGR_FAKE");
    std::string script = variable ? variable : "";
    if (layer.backend && script == layer.script)
        return layer.backend;
    layer.destinations.clear();
    layer.connections.clear();
    layer.script = script;
    if (!script.empty()) {
        // A test setting: a script that cannot be read or parsed gives a
        // service without destinations, never the real one.
        auto fake = std::make_shared<FakeConnMgrBackend>();
        std::ifstream in(script, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !fake->LoadScript(text.str()))
            fake = std::make_shared<FakeConnMgrBackend>();
        layer.backend = fake;
        layer.scripted = true;
    } else {
        layer.backend = std::make_shared<NmcliConnMgrBackend>();
        layer.scripted = false;
    }
    return layer.backend;
}

std::shared_ptr<ConnMgrBackend> Backend()
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    return BackendLocked(layer);
}

bool ValidRequest(const CONNMGR_CONNECTIONINFO* info)
{
    return info && info->cbSize == sizeof(CONNMGR_CONNECTIONINFO) && (info->dwParams & CONNMGR_PARAM_GUIDDESTNET);
}

HANDLE NewConnection(const GUID& id)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    uintptr_t value = layer.nextHandle++;
    layer.connections[value] = id;
    return reinterpret_cast<HANDLE>(value);
}

bool FindConnection(HANDLE connection, GUID& id, bool remove)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    auto it = layer.connections.find(reinterpret_cast<uintptr_t>(connection));
    if (it == layer.connections.end())
        return false;
    id = it->second;
    if (remove)
        layer.connections.erase(it);
    return true;
}

}  // namespace

void SetConnMgrBackend(std::shared_ptr<ConnMgrBackend> backend)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    layer.installed = backend != nullptr;
    layer.backend = std::move(backend);
    layer.scripted = false;
    layer.script.clear();
    layer.destinations.clear();
    layer.connections.clear();
}

bool ConnMgrScriptedBackendSelected()
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    BackendLocked(layer);
    return layer.scripted;
}

}  // namespace tessary

using tessary::Backend;
using tessary::ValidRequest;

HANDLE ConnMgrApiReadyEvent()
{
    bool ready = Backend()->ApiReady();
    return CreateEventW(nullptr, TRUE, ready ? TRUE : FALSE, nullptr);
}

HRESULT ConnMgrMapURL(LPCWSTR url, DWORD* index, DWORD* reserved)
{
    (void)reserved;
    if (!url || !index)
        return E_INVALIDARG;
    DWORD mapped = 0;
    if (!Backend()->MapUrl(url, mapped))
        return E_FAIL;
    *index = mapped;
    return S_OK;
}

HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info)
{
    if (!info || index < 0)
        return E_INVALIDARG;
    tessary::Layer& layer = tessary::TheLayer();
    auto backend = Backend();
    bool listed = false;
    {
        std::lock_guard<std::mutex> guard(layer.lock);
        listed = !layer.destinations.empty();
    }
    if (index == 0 || !listed) {
        std::vector<tessary::ConnMgrDestination> list = backend->Destinations();
        std::lock_guard<std::mutex> guard(layer.lock);
        layer.destinations = std::move(list);
    }
    std::lock_guard<std::mutex> guard(layer.lock);
    if (static_cast<size_t>(index) >= layer.destinations.size())
        return E_FAIL;
    const tessary::ConnMgrDestination& d = layer.destinations[static_cast<size_t>(index)];
    *info = CONNMGR_DESTINATION_INFO{};
    info->guid = d.id;
    size_t n = d.description.size() < 127 ? d.description.size() : 127;
    d.description.copy(info->szDescription, n);
    info->szDescription[n] = 0;
    info->fSecure = FALSE;
    return S_OK;
}

HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection)
{
    if (!ValidRequest(info) || !connection)
        return E_INVALIDARG;
    *connection = nullptr;
    if (!Backend()->Activate(info->guidDestNet))
        return E_FAIL;
    *connection = tessary::NewConnection(info->guidDestNet);
    return S_OK;
}

HRESULT ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                       DWORD* status)
{
    if (!ValidRequest(info) || !connection || !status)
        return E_INVALIDARG;
    *connection = nullptr;
    *status = CONNMGR_STATUS_UNKNOWN;
    auto backend = Backend();
    if (!backend->ActivateAndWait(info->guidDestNet, timeoutMs)) {
        // Not up in time: the request is withdrawn, no handle is left.
        backend->Deactivate(info->guidDestNet);
        *status = CONNMGR_STATUS_DISCONNECTED;
        return E_FAIL;
    }
    *status = CONNMGR_STATUS_CONNECTED;
    *connection = tessary::NewConnection(info->guidDestNet);
    return S_OK;
}

HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status)
{
    if (!status)
        return E_INVALIDARG;
    GUID id{};
    if (!tessary::FindConnection(connection, id, false))
        return E_INVALIDARG;
    *status = Backend()->Status(id);
    return S_OK;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache)
{
    (void)cache;
    GUID id{};
    if (!tessary::FindConnection(connection, id, true))
        return E_INVALIDARG;
    Backend()->Deactivate(id);
    return S_OK;
}
