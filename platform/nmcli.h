// NetworkManager's command-line client, nmcli: the few calls the
// connection manager makes, each one run of the program with an argument
// vector (a bare name is looked up on PATH), bounded in time, and the
// parsing of its terse output.
//
//   general   nmcli -t -f STATE,CONNECTIVITY general
//             connected:full
//   list      nmcli -t -f NAME,UUID,TYPE,AUTOCONNECT,STATE connection show
//             Wired connection 1:5b9c4f0e-2f1a-4d7e-9c61-0a8f3b2d1e47:802-3-ethernet:yes:activated
//             Mobile:0000000a-000b-000c-0d0e-0f1011121314:gsm:no:
//   up        nmcli --wait <s> connection up uuid <uuid>   (0 s: returns at once)
//   down      nmcli connection down uuid <uuid>
//
// In terse output a ':' or '\' inside a field is escaped with '\'.
// Profiles are always named by UUID after the keyword "uuid", so no
// profile name ever reaches nmcli's argument parser.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/wintypes.h"

namespace tessary {

// Lower-case UUID text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" and back.
std::string UuidText(const GUID& id);
bool UuidFromText(const std::string& text, GUID& id);

// What a profile's state word says of its link: the one reading of it
// for every caller.
enum class NmLink {
    Down,     // not active (no state), "deactivating" or "deactivated"
    Coming,   // "activating"
    Up,       // "activated"
    Unknown,  // a word this program does not know
};
NmLink LinkOf(const std::string& state);

// One connection profile as the list gives it.
struct NmProfile {
    std::string name;
    GUID id{};
    std::string type;          // "802-3-ethernet", "802-11-wireless", "gsm", "cdma", "loopback", ...
    bool autoconnect = false;  // AUTOCONNECT "yes"
    std::string state;         // "activated", "activating", "deactivating", empty when not active

    NmLink Link() const { return LinkOf(state); }
    // Active in any way (activated, activating, deactivating): something
    // a take-down would end.
    bool Active() const { return !state.empty(); }
};

// The profile of `id` in `profiles`, null when there is none.
const NmProfile* FindProfile(const std::vector<NmProfile>& profiles, const GUID& id);

// NetworkManager's overall state and connectivity.
struct NmGeneral {
    std::string state;         // "connected", "connecting", "connected (site only)", "disconnected", ...
    std::string connectivity;  // "full", "limited", "portal", "none", "unknown"
};

class Nmcli {
public:
    enum class Answer {
        Done,    // nmcli answered and its output parsed
        Failed,  // nmcli failed, timed out or printed what does not parse
        Absent,  // no NetworkManager: nmcli cannot be started or finds no daemon running
    };

    explicit Nmcli(std::string program = "nmcli", DWORD callTimeoutMs = 5000);

    Answer General(NmGeneral& general) const;
    // Lines that do not parse are skipped; Failed only when nmcli itself fails.
    Answer Profiles(std::vector<NmProfile>& profiles) const;
    // Activates the profile; waits up to `waitMs` (rounded up to whole
    // seconds) for it to come up, or not at all for 0. True when nmcli
    // reports success.
    bool Up(const GUID& id, DWORD waitMs) const;
    bool Down(const GUID& id) const;
    // Takes down those of `ids` that are active in any way (activated,
    // activating, deactivating); one the list shows inactive or does not
    // hold is left alone. When the list cannot be read every one is taken
    // down; without NetworkManager nothing is.
    void DownActive(const std::vector<GUID>& ids) const;

    // One terse line split at the ':' that are not escaped, escapes removed.
    static std::vector<std::string> SplitTerse(const std::string& line);
    static std::vector<NmProfile> ParseProfiles(const std::string& text);
    // False when the text is not one line of two fields.
    static bool ParseGeneral(const std::string& text, NmGeneral& general);

private:
    std::string m_program;
    DWORD m_callTimeoutMs;
};

}  // namespace tessary
