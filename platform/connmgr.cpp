/*
 * Maps the connection-manager calls (destination enumeration, establishing, polling and releasing
 * connections) onto a backend chosen at run time: NmcliConnMgrBackend over NetworkManager,
 * FakeConnMgrBackend driven by a text script, or one installed with SetConnMgrBackend. A single
 * process-wide Layer holds the backend, a cached destination list for index-based enumeration, and
 * a map from issued handle values to destination GUIDs. The public functions validate arguments,
 * fetch the backend under the layer lock, then call it outside that lock. The backend is
 * deactivated only when the last handle to a destination is released.
 */
#include "platform/connmgr.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/event.h"
#include "platform/text.h"

namespace tessary {

// ---------------------------------------------------------------------------
// The Linux backend: the machine's own network, then NetworkManager's
// profiles.

NmcliConnMgrBackend::NmcliConnMgrBackend(std::string program, DWORD callTimeoutMs, RouteTables routes)
    : m_internet(Nmcli(program, callTimeoutMs), std::move(routes)), m_ours(Nmcli(program, callTimeoutMs))
{
}

// Always true, so the event from ConnMgrApiReadyEvent starts signalled with this backend.
bool NmcliConnMgrBackend::ApiReady() { return true; }

// No URL mapping exists here; ConnMgrMapURL therefore always answers E_FAIL.
bool NmcliConnMgrBackend::MapUrl(const std::u16string&, DWORD&) { return false; }

DWORD NmcliConnMgrBackend::StatusOf(NmLink link)
{
    switch (link) {
    case NmLink::Up: return CONNMGR_STATUS_CONNECTED;
    case NmLink::Coming: return CONNMGR_STATUS_WAITINGCONNECTION;
    case NmLink::Down: return CONNMGR_STATUS_DISCONNECTED;
    // Unknown, and any value outside the listed enumerators, falls out of the switch to
    // CONNMGR_STATUS_UNKNOWN.
    case NmLink::Unknown: break;
    }
    return CONNMGR_STATUS_UNKNOWN;
}

std::vector<ConnMgrDestination> NmcliConnMgrBackend::Destinations()
{
    // The internet link is always entry 0, so the list is never empty even when listing the
    // profiles fails.
    std::vector<ConnMgrDestination> list{{InternetLink::kDestinationId, InternetLink::kDescription}};
    std::vector<NmProfile> profiles;
    // On any answer other than Done the profiles are left out silently and only the internet entry
    // is returned.
    if (m_ours.Profiles(profiles) == Nmcli::Answer::Done)
        for (const auto& p : profiles)
            list.push_back({p.id, Utf8ToUtf16(p.name)});
    return list;
}

bool NmcliConnMgrBackend::FindProfile(const GUID& id, NmProfile& profile)
{
    std::vector<NmProfile> profiles;
    if (m_ours.Profiles(profiles) != Nmcli::Answer::Done)
        return false;
    // `profile` is written only on a match, so the caller's object is untouched on false.
    const NmProfile* p = tessary::FindProfile(profiles, id);
    if (p)
        profile = *p;
    return p != nullptr;
}

bool NmcliConnMgrBackend::Request(const GUID& id, bool wait, DWORD waitMs)
{
    NmProfile profile;
    // Short-circuits: BringUp is not attempted when the profile cannot be found or the listing
    // fails.
    return FindProfile(id, profile) && m_ours.BringUp(profile, wait, waitMs);
}

bool NmcliConnMgrBackend::Activate(const GUID& id)
{
    // The internet destination is started with no wait and a zero timeout; every other GUID goes
    // through the profile lookup.
    if (id == InternetLink::kDestinationId)
        return m_internet.BringUp(0, false);
    return Request(id, false, 0);
}

bool NmcliConnMgrBackend::ActivateAndWait(const GUID& id, DWORD timeoutMs)
{
    if (id == InternetLink::kDestinationId)
        return m_internet.BringUp(timeoutMs, true);
    return Request(id, true, timeoutMs);
}

DWORD NmcliConnMgrBackend::Status(const GUID& id)
{
    if (id == InternetLink::kDestinationId)
        return StatusOf(m_internet.Status());
    std::vector<NmProfile> profiles;
    // A failed listing gives UNKNOWN, while a listing that lacks the GUID gives DISCONNECTED.
    if (m_ours.Profiles(profiles) != Nmcli::Answer::Done)
        return CONNMGR_STATUS_UNKNOWN;
    const NmProfile* p = tessary::FindProfile(profiles, id);
    return p ? StatusOf(p->Link()) : CONNMGR_STATUS_DISCONNECTED;
}

void NmcliConnMgrBackend::Deactivate(const GUID& id)
{
    if (id == InternetLink::kDestinationId)
        m_internet.Release();
    else
        m_ours.Release(id);
}

// ---------------------------------------------------------------------------
// The scripted backend.

bool FakeConnMgrBackend::LoadScript(const std::string& text, std::string* error)
{
    // Each instruction is a word, one space, then its argument; state changes from lines before a
    // failing line stay applied.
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
        // Strips the CR of CRLF files so that "ready yes\r" still matches "yes".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and lines starting with '#' are skipped but still counted, so error line
        // numbers match the file.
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
            // sep2 stays npos when there is no first space, so both missing separators fail on the
            // next test.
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
            // The uuid is the text between the two spaces; the description is everything after the
            // second, spaces included, e.g. "destination late <uuid> Field link".
            if (!UuidFromText(rest.substr(sep1 + 1, sep2 - sep1 - 1), d.id))
                return fail("bad uuid");
            d.description = Utf8ToUtf16(rest.substr(sep2 + 1));
            AddDestination(d);
        } else if (word == "journal") {
            if (rest.empty())
                return fail("journal takes a path");
            // Held under the lock because Note reads m_journalPath while other calls run.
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

// Every caller holds m_lock; this appends to the in-memory journal and, when a path is set, opens,
// appends one line and closes the file each time. A file that cannot be opened only loses the file
// copy.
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

// Returns the first destination with that GUID; the pointer is into m_destinations and is only
// valid while the lock is held and no destination is added.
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
    // Journaled before the lookup, so unmapped URLs are recorded too.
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
    // Unknown and Refused destinations are never recorded as active.
    if (!d || d->behaviour == Behaviour::Refused)
        return false;
    // Each successful activation adds one entry, even for a GUID already active; Deactivate
    // removes one per call.
    m_active.push_back(id);
    // The late-query counter is shared by all destinations and restarts on any activation.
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
    // A Pending destination is recorded as active yet reported as not reached in time; timeoutMs
    // is only journaled.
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
    // Inactive or unknown destinations read as disconnected, whatever their behaviour.
    if (!d || !active)
        return CONNMGR_STATUS_DISCONNECTED;
    switch (d->behaviour) {
    case Behaviour::Connected: return CONNMGR_STATUS_CONNECTED;
    // Late connects on the third status query after the last activation: queries 1 and 2 wait,
    // query 3 makes the counter 3, which exceeds 2.
    case Behaviour::Late: return ++m_lateQueries > 2 ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_WAITINGCONNECTION;
    // Pending stays waiting indefinitely; Refused cannot get here since it is never made active.
    default: return CONNMGR_STATUS_WAITINGCONNECTION;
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

// One instance per process, reached through TheLayer; every field is read and written with `lock`
// held.
struct Layer {
    std::mutex lock;
    std::shared_ptr<ConnMgrBackend> backend;
    bool scripted = false;                         // chosen by TESSARY_CONNMGR_FAKE
    bool installed = false;                        // set by SetConnMgrBackend
    std::string script;                            // the script the current choice was made for
    std::vector<ConnMgrDestination> destinations;  // of the last index-0 enumeration
    // Maps each handle value to its destination; several handles can map to the same GUID.
    std::map<uintptr_t, GUID> connections;
    // Handles are successive values from here, so a closed handle's value is not handed out again
    // and zero is never issued.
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
    // The variable is read on every call, so changing it between tests switches backends without a
    // restart.
    const char* variable = std::getenv("TESSARY_CONNMGR_FAKE");
    std::string script = variable ? variable : "";
    // An unset and an empty variable compare equal, so both keep the real backend once chosen.
    if (layer.backend && script == layer.script)
        return layer.backend;
    // A new choice discards cached destinations and all open handles; handles issued before then
    // become unknown to every function.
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
        // A partially loaded script is thrown away for a fresh fake, so no instructions from a
        // faulty script take effect.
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

// Returns a shared_ptr so callers can use the backend after the lock is dropped; a backend
// replaced meanwhile stays alive until they finish.
std::shared_ptr<ConnMgrBackend> Backend()
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    return BackendLocked(layer);
}

bool ValidRequest(const CONNMGR_CONNECTIONINFO* info)
{
    // cbSize must equal the structure size exactly, and only GUID-addressed requests are accepted.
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

bool HeldLocked(const Layer& layer, const GUID& id)
{
    for (const auto& c : layer.connections)
        if (c.second == id)
            return true;
    return false;
}

// Whether a handle to the destination is open.
bool Held(const GUID& id)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    return HeldLocked(layer, id);
}

// The handle's destination: false when the handle is not open. With `last`
// given the handle is closed, and `*last` tells whether it was the last
// open handle to its destination.
bool FindConnection(HANDLE connection, GUID& id, bool* last = nullptr)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    auto it = layer.connections.find(reinterpret_cast<uintptr_t>(connection));
    if (it == layer.connections.end())
        return false;
    id = it->second;
    if (last) {
        layer.connections.erase(it);
        *last = !HeldLocked(layer, id);
    }
    return true;
}

}  // namespace

void SetConnMgrBackend(std::shared_ptr<ConnMgrBackend> backend)
{
    Layer& layer = TheLayer();
    std::lock_guard<std::mutex> guard(layer.lock);
    // Installing nullptr clears the installed flag, so the next use chooses from the environment
    // again.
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
    // Triggers the choice first so the answer reflects the current environment variable.
    BackendLocked(layer);
    return layer.scripted;
}

}  // namespace tessary

using tessary::Backend;
using tessary::ValidRequest;

HANDLE ConnMgrApiReadyEvent()
{
    bool ready = Backend()->ApiReady();
    // A manual-reset event whose initial state is the readiness at this moment; the caller owns
    // the handle.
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
    // Index 0 refreshes the snapshot and later indices read it, so a walk 0, 1, 2 sees one
    // consistent list; an empty cache is refreshed on any index.
    if (index == 0 || !listed) {
        // The backend is queried without the layer lock, so a slow listing does not block other
        // calls.
        std::vector<tessary::ConnMgrDestination> list = backend->Destinations();
        std::lock_guard<std::mutex> guard(layer.lock);
        layer.destinations = std::move(list);
    }
    std::lock_guard<std::mutex> guard(layer.lock);
    // Past the end gives E_FAIL, which ends an enumeration loop.
    if (static_cast<size_t>(index) >= layer.destinations.size())
        return E_FAIL;
    const tessary::ConnMgrDestination& d = layer.destinations[static_cast<size_t>(index)];
    *info = CONNMGR_DESTINATION_INFO{};
    info->guid = d.id;
    // At most 127 characters are copied, leaving room for the terminator: a 200-character
    // description keeps its first 127.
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
        // Not up in time: the request is withdrawn, no handle is left; a
        // connection that other handles hold stays.
        if (!tessary::Held(info->guidDestNet))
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
    // An unknown or already released handle is rejected and `*status` is left unchanged.
    if (!tessary::FindConnection(connection, id))
        return E_INVALIDARG;
    *status = Backend()->Status(id);
    return S_OK;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache)
{
    (void)cache;
    GUID id{};
    bool last = false;
    // Closes the handle; releasing it a second time gives E_INVALIDARG.
    if (!tessary::FindConnection(connection, id, &last))
        return E_INVALIDARG;
    // Only the last handle to a destination deactivates it; `cache` has no effect.
    if (last)
        Backend()->Deactivate(id);
    return S_OK;
}
