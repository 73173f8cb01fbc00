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

#include <cstdint>
#include <mutex>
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

// The profiles one user of nmcli brought up ("ours"): the only ones it ever
// takes down. A profile is ours from the request on, whatever nmcli
// answered (NetworkManager goes on activating a profile after nmcli has
// stopped waiting), until it is released or a reading of the list finds it
// gone down by itself (not listed, or not active): then it is no longer
// ours to take down, even when someone brings it up again. Safe to use
// from several threads.
class NmOwnProfiles {
public:
    explicit NmOwnProfiles(Nmcli nmcli);
    NmOwnProfiles(const NmOwnProfiles&) = delete;
    NmOwnProfiles& operator=(const NmOwnProfiles&) = delete;

    // The profile list (Nmcli::Profiles); a list that was read forgets
    // those of ours it finds gone down since they were asked for.
    Nmcli::Answer Profiles(std::vector<NmProfile>& profiles);
    // Brings up `profile`, as a list just read shows it. One up, or coming
    // up when the caller does not wait, is the link as it stands (true,
    // nothing asked); one coming up is waited for; any other is asked for
    // and is ours from then on. A caller that waits gives nmcli `waitMs`,
    // at least what nmcli can wait (0 would not wait at all); one that
    // does not wait only asks. True when nmcli reports it up.
    bool BringUp(const NmProfile& profile, bool wait, DWORD waitMs);
    // The first of ours that `profiles` shows up, else the first coming
    // up; null when none is.
    const NmProfile* FirstActive(const std::vector<NmProfile>& profiles) const;
    // Takes `id` down when it is ours and active or on its way
    // (Nmcli::DownActive); it is not ours afterwards.
    void Release(const GUID& id);
    // The same for every one of ours.
    void ReleaseAll();
    // Ours, in the order first asked for.
    std::vector<GUID> Ids() const;

private:
    struct Own {
        GUID id;
        uint64_t request;  // the number of the latest request for it
    };

    Nmcli m_nmcli;
    mutable std::mutex m_lock;  // guards m_own and m_requests
    std::vector<Own> m_own;
    uint64_t m_requests = 0;  // requests made so far
};

}  // namespace tessary
