// The connection manager: the service that knows the handheld's data
// connections (destinations such as "The Internet" or a work network),
// brings one up on request and tells whether it is up.
//
// The calls keep the shape the system's code uses: an API-ready event,
// URL mapping, destination enumeration by index, establishing a connection
// asynchronously or with a time-out, status queries and release through a
// connection handle.
//
// Behind them sits a backend. On Linux it is NetworkManager, reached
// through `nmcli` (platform/nmcli.h), and the kernel's routes. The first
// destination is always the machine's own network, "The Internet"
// (platform/internet_link.h): connected as it is when the machine is
// online, brought up from a suitable profile when it is not, and taken down
// only when this program brought it up. Every NetworkManager profile
// follows as a destination of its own (description: the profile name,
// identifier: its UUID); an activated profile is connected as it is, and
// only a profile activated here is ever deactivated.
//
// A connection stays up while any handle to it is open: releasing a handle
// while another one to the same destination is open leaves it up.
//
// Tests install a scripted backend (FakeConnMgrBackend), either in-process
// with SetConnMgrBackend or, for a component library that links its own
// copy of this layer, through the variable TESSARY_CONNMGR_FAKE naming a
// script file (format at FakeConnMgrBackend::LoadScript), read when first
// needed and again whenever the variable names another file. Nothing else
// selects the scripted backend.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/internet_link.h"
#include "platform/nmcli.h"
#include "platform/wintypes.h"

// One destination as enumeration reports it (276 bytes).
struct CONNMGR_DESTINATION_INFO {
    GUID guid;                 // destination identifier
    WCHAR szDescription[128];  // NUL-terminated, cut to 127 characters
    BOOL fSecure;
};
static_assert(sizeof(CONNMGR_DESTINATION_INFO) == 276, "destination record is 276 bytes");

// A connection request (64 bytes, every field 32 bits). Only cbSize,
// dwParams with CONNMGR_PARAM_GUIDDESTNET and guidDestNet are looked at;
// the window-message fields are kept for the record's shape and unused.
struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    BOOL bExclusive;
    BOOL bDisabled;
    GUID guidDestNet;
    DWORD hWnd;
    UINT uMsg;
    DWORD lParam;
    ULONG ulMaxCost;
    ULONG ulMinRcvBw;
    ULONG ulMaxConnLatency;
};
static_assert(sizeof(CONNMGR_CONNECTIONINFO) == 64, "connection request record is 64 bytes");

#define CONNMGR_PARAM_GUIDDESTNET 0x1
#define CONNMGR_FLAG_PROXY_ALL 0xF
#define CONNMGR_PRIORITY_USERINTERACTIVE 0x8000

// Connection status values.
#define CONNMGR_STATUS_UNKNOWN 0x00
#define CONNMGR_STATUS_CONNECTED 0x10
#define CONNMGR_STATUS_DISCONNECTED 0x20
#define CONNMGR_STATUS_WAITINGCONNECTION 0x40

// A manual-reset event, signalled when the service answers; close it with
// CloseHandle. nullptr when no event can be made.
HANDLE ConnMgrApiReadyEvent();
// The destination index for `url`; E_FAIL when the service maps no URL.
HRESULT ConnMgrMapURL(LPCWSTR url, DWORD* index, DWORD* reserved);
// Destination `index` (0, 1, ...). Index 0 reads the list anew, the others
// read the list of the last index-0 call (or anew when there is none yet).
// E_FAIL past the last one.
HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info);
// Asks for the connection and gives its handle at once; the connection
// comes up in the background. E_FAIL when the request is refused.
HRESULT ConnMgrEstablishConnection(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection);
// As above, returning when the connection is up (S_OK, status CONNECTED)
// or `timeoutMs` has passed (E_FAIL, status DISCONNECTED: the request is
// withdrawn unless another handle holds the destination, and no handle is
// given).
HRESULT ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                       DWORD* status);
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status);
// Gives the connection up; the handle is invalid afterwards. The link is
// released at once when no other handle to the destination is open; the
// cache value is accepted for the argument list.
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);

namespace tessary {

struct ConnMgrDestination {
    GUID id{};
    std::u16string description;
};

// What the layer needs from the service behind it. May be called from
// several threads at once.
class ConnMgrBackend {
public:
    virtual ~ConnMgrBackend() = default;
    virtual bool ApiReady() = 0;
    // false: the URL maps to no destination.
    virtual bool MapUrl(const std::u16string& url, DWORD& index) = 0;
    virtual std::vector<ConnMgrDestination> Destinations() = 0;
    // Asks for the destination to come up: false when refused.
    virtual bool Activate(const GUID& id) = 0;
    // Brings it up: true when it is up within `timeoutMs`.
    virtual bool ActivateAndWait(const GUID& id, DWORD timeoutMs) = 0;
    virtual DWORD Status(const GUID& id) = 0;
    virtual void Deactivate(const GUID& id) = 0;
};

// The Linux backend: the internet destination, then NetworkManager's
// profiles. Every NetworkManager query is one run of nmcli (`program`, a
// bare name looked up on PATH) bounded by `callTimeoutMs`; `routes` are the
// kernel's route tables, read when NetworkManager is absent.
class NmcliConnMgrBackend : public ConnMgrBackend {
public:
    explicit NmcliConnMgrBackend(std::string program = "nmcli", DWORD callTimeoutMs = 5000,
                                 RouteTables routes = RouteTables());
    bool ApiReady() override;
    bool MapUrl(const std::u16string& url, DWORD& index) override;
    std::vector<ConnMgrDestination> Destinations() override;
    bool Activate(const GUID& id) override;
    bool ActivateAndWait(const GUID& id, DWORD timeoutMs) override;
    DWORD Status(const GUID& id) override;
    void Deactivate(const GUID& id) override;

    // A profile's link as a status value.
    static DWORD StatusOf(NmLink link);

private:
    // false when nmcli cannot list the profiles.
    bool FindProfile(const GUID& id, NmProfile& profile);
    bool Request(const GUID& id, bool wait, DWORD waitMs);

    InternetLink m_internet;
    NmOwnProfiles m_ours;  // profiles asked for as destinations of their own
};

// Scripted destinations and states for tests. Every call is written to the
// journal ("activate <uuid>", "status <uuid>", "deactivate <uuid>", ...),
// kept in memory and, when the script names one, appended to a file.
class FakeConnMgrBackend : public ConnMgrBackend {
public:
    enum class Behaviour {
        Connected,  // accepted; connected at once
        Pending,    // accepted; never connects
        Refused,    // the request is refused
        Late,       // accepted; the first two status queries after each
                    // request find it connecting, the third connected
    };
    struct Destination {
        GUID id{};
        std::u16string description;
        Behaviour behaviour = Behaviour::Connected;
    };

    FakeConnMgrBackend() = default;
    // The script, one instruction per line ('#' starts a comment line):
    //   ready no                      the service never becomes ready
    //   map <index> <url>             the URL maps to that index
    //   destination <behaviour> <uuid> <description>
    //                                 behaviour connected|pending|refused|late;
    //                                 the description is everything after
    //                                 the one blank that follows the uuid,
    //                                 leading blanks included (UTF-8)
    //   journal <path>                also append every call to this file
    // false when a line does not parse (`error` names it).
    bool LoadScript(const std::string& text, std::string* error = nullptr);

    void SetReady(bool ready);
    void AddDestination(const Destination& destination);
    void AddMapping(const std::u16string& url, DWORD index);
    std::vector<std::string> Journal() const;

    bool ApiReady() override;
    bool MapUrl(const std::u16string& url, DWORD& index) override;
    std::vector<ConnMgrDestination> Destinations() override;
    bool Activate(const GUID& id) override;
    bool ActivateAndWait(const GUID& id, DWORD timeoutMs) override;
    DWORD Status(const GUID& id) override;
    void Deactivate(const GUID& id) override;

private:
    const Destination* Find(const GUID& id) const;
    void Note(const std::string& line);

    mutable std::mutex m_lock;
    bool m_ready = true;
    std::vector<Destination> m_destinations;
    std::vector<std::pair<std::u16string, DWORD>> m_mappings;
    std::vector<GUID> m_active;
    int m_lateQueries = 0;  // status queries since the last request of a Late destination
    std::vector<std::string> m_journal;
    std::string m_journalPath;
};

// Installs a backend, kept until replaced (nullptr: back to the choice by
// TESSARY_CONNMGR_FAKE). Open connection handles are forgotten.
void SetConnMgrBackend(std::shared_ptr<ConnMgrBackend> backend);
// Whether the backend in use is the scripted one chosen by
// TESSARY_CONNMGR_FAKE (the default choice is made here if not yet made).
bool ConnMgrScriptedBackendSelected();

}  // namespace tessary
