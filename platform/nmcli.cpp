/*
 * Runs nmcli as a child process with a time limit and parses its terse output. Every call goes
 * through Run and Outcome, which fold a program that cannot start, or the daemon-not-running exit
 * status, into Absent. NmOwnProfiles builds on Nmcli: it numbers each request so that a list read
 * while a request is under way does not make it forget a profile just asked for. It takes down
 * only profiles it still counts as its own.
 */
#include "platform/nmcli.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/process.h"

namespace tessary {

namespace {

// nmcli's exit status when the daemon is not running.
constexpr int kNotRunning = 8;

ProcessResult Run(const std::string& program, std::vector<std::string> args, DWORD timeoutMs)
{
    // The program name becomes argv[0]. The output is capped at 256 KiB.
    args.insert(args.begin(), program);
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    options.outputLimit = 256 * 1024;
    return RunProcess(args, options);
}

Nmcli::Answer Outcome(const ProcessResult& r)
{
    if (r.outcome == ProcessOutcome::NotStarted)
        return Nmcli::Answer::Absent;
    // Exit status 8 counts as no NetworkManager, like a program that never started; any other
    // unsuccessful run is Failed.
    if (r.outcome == ProcessOutcome::Exited && r.exitCode == kNotRunning)
        return Nmcli::Answer::Absent;
    return r.Succeeded() ? Nmcli::Answer::Done : Nmcli::Answer::Failed;
}

std::string WithoutLineEnd(std::string line)
{
    // std::getline already drops '\n'; this also strips a trailing '\r'.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

}  // namespace

std::string UuidText(const GUID& id)
{
    // 32 hex digits, 4 dashes and the NUL.
    char text[37];
    std::snprintf(text,
                  sizeof text,
                  "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(id.Data1),
                  static_cast<unsigned>(id.Data2),
                  static_cast<unsigned>(id.Data3),
                  id.Data4[0],
                  id.Data4[1],
                  id.Data4[2],
                  id.Data4[3],
                  id.Data4[4],
                  id.Data4[5],
                  id.Data4[6],
                  id.Data4[7]);
    return text;
}

bool UuidFromText(const std::string& text, GUID& id)
{
    // The length check lets text[i + 1] stay in range: pairs never start at a dash position.
    if (text.size() != 36)
        return false;
    uint8_t bytes[16];
    size_t b = 0;
    for (size_t i = 0; i < 36;) {
        // Dashes must sit at positions 8, 13, 18 and 23; the 32 hex digits between them fill the
        // 16 bytes two by two.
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
    // Read most significant byte first, as written: "5b9c4f0e" becomes Data1 0x5b9c4f0e.
    id.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    id.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    id.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = bytes[8 + i];
    return true;
}

NmLink LinkOf(const std::string& state)
{
    if (state == "activated")
        return NmLink::Up;
    if (state == "activating")
        return NmLink::Coming;
    // An empty state is an inactive profile. Words not listed here map to Unknown, not Down.
    if (state.empty() || state == "deactivating" || state == "deactivated")
        return NmLink::Down;
    return NmLink::Unknown;
}

Nmcli::Nmcli(std::string program, DWORD callTimeoutMs) : m_program(std::move(program)), m_callTimeoutMs(callTimeoutMs)
{
}

std::vector<std::string> Nmcli::SplitTerse(const std::string& line)
{
    // The first field exists from the start, so an empty line yields one empty field. "a\:b:c"
    // gives "a:b" and "c"; a lone backslash at the end is kept as it is.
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

std::vector<NmProfile> Nmcli::ParseProfiles(const std::string& text)
{
    std::vector<NmProfile> list;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields = SplitTerse(WithoutLineEnd(line));
        NmProfile p;
        // Exactly five fields are needed. An inactive profile's line ends in ':' and still gives
        // five, the last one empty.
        if (fields.size() != 5 || !UuidFromText(fields[1], p.id))
            continue;
        // Any AUTOCONNECT value other than yes or no marks the line as unparseable, and it is
        // skipped.
        if (fields[3] != "yes" && fields[3] != "no")
            continue;
        p.name = fields[0];
        p.type = fields[2];
        p.autoconnect = fields[3] == "yes";
        p.state = fields[4];
        list.push_back(std::move(p));
    }
    return list;
}

bool Nmcli::ParseGeneral(const std::string& text, NmGeneral& general)
{
    std::string line = WithoutLineEnd(text);
    // Trailing line ends are already gone, so any remaining newline means more than one line.
    if (line.find('\n') != std::string::npos)
        return false;
    std::vector<std::string> fields = SplitTerse(line);
    if (fields.size() != 2 || fields[0].empty() || fields[1].empty())
        return false;
    general.state = fields[0];
    general.connectivity = fields[1];
    return true;
}

Nmcli::Answer Nmcli::General(NmGeneral& general) const
{
    ProcessResult r = Run(m_program, {"-t", "-f", "STATE,CONNECTIVITY", "general"}, m_callTimeoutMs);
    Answer answer = Outcome(r);
    // On Failed or Absent, `general` is left untouched.
    if (answer != Answer::Done)
        return answer;
    return ParseGeneral(r.output, general) ? Answer::Done : Answer::Failed;
}

Nmcli::Answer Nmcli::Profiles(std::vector<NmProfile>& profiles) const
{
    ProcessResult r =
        Run(m_program, {"-t", "-f", "NAME,UUID,TYPE,AUTOCONNECT,STATE", "connection", "show"}, m_callTimeoutMs);
    Answer answer = Outcome(r);
    // The caller's vector is replaced only on Done; otherwise it keeps what it held.
    if (answer == Answer::Done)
        profiles = ParseProfiles(r.output);
    return answer;
}

const NmProfile* FindProfile(const std::vector<NmProfile>& profiles, const GUID& id)
{
    for (const auto& p : profiles)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool Nmcli::Up(const GUID& id, DWORD waitMs) const
{
    // Rounds up to whole seconds: 1500 ms gives 2 s, 1 ms gives 1 s and 0 gives 0. The process
    // limit adds the call timeout on top (2000 + 5000 ms by default), so nmcli's own wait runs out
    // first.
    DWORD seconds = waitMs / 1000 + (waitMs % 1000 != 0);
    return Run(m_program,
               {"--wait", std::to_string(seconds), "connection", "up", "uuid", UuidText(id)},
               seconds * 1000 + m_callTimeoutMs)
        .Succeeded();
}

bool Nmcli::Down(const GUID& id) const
{
    return Run(m_program, {"connection", "down", "uuid", UuidText(id)}, m_callTimeoutMs).Succeeded();
}

void Nmcli::DownActive(const std::vector<GUID>& ids) const
{
    if (ids.empty())
        return;
    std::vector<NmProfile> profiles;
    const Answer listed = Profiles(profiles);
    if (listed == Answer::Absent)
        return;
    for (const GUID& id : ids) {
        const NmProfile* p = FindProfile(profiles, id);
        if (listed == Answer::Failed || (p && p->Active()))
            Down(id);
    }
}

NmOwnProfiles::NmOwnProfiles(Nmcli nmcli) : m_nmcli(std::move(nmcli)) {}

Nmcli::Answer NmOwnProfiles::Profiles(std::vector<NmProfile>& profiles)
{
    // Counts the requests made before the read. Only profiles last asked for by then can be
    // forgotten because the list shows them inactive.
    uint64_t before = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        before = m_requests;
    }
    const Nmcli::Answer answer = m_nmcli.Profiles(profiles);
    if (answer != Nmcli::Answer::Done)
        return answer;
    // A request made while the list was being read may not show in it yet.
    std::lock_guard<std::mutex> guard(m_lock);
    m_own.erase(std::remove_if(m_own.begin(),
                               m_own.end(),
                               [&](const Own& own) {
                                   const NmProfile* p = FindProfile(profiles, own.id);
                                   // For example, with before = 3, a profile requested as number 4
                                   // during the read is kept. One requested as number 2 that the
                                   // list lacks or shows inactive is dropped.
                                   return own.request <= before && (!p || !p->Active());
                               }),
                m_own.end());
    return answer;
}

bool NmOwnProfiles::BringUp(const NmProfile& profile, bool wait, DWORD waitMs)
{
    const NmLink link = profile.Link();
    // An Up profile, or a Coming one for a caller that does not wait, returns true without running
    // nmcli.
    if (link == NmLink::Up || (link == NmLink::Coming && !wait))
        return true;
    // A profile already coming up is only waited for. It gets no new request number and is not
    // added to ours.
    if (link != NmLink::Coming) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Asking again for a profile already ours gives it a new number but keeps its place, so
        // Ids stays in first-asked order.
        const uint64_t request = ++m_requests;
        auto it = std::find_if(m_own.begin(), m_own.end(), [&](const Own& own) { return own.id == profile.id; });
        if (it == m_own.end())
            m_own.push_back({profile.id, request});
        else
            it->request = request;
    }
    // A waiting caller gets at least 1 ms, which Up rounds to 1 s; a 0 would not wait at all.
    return m_nmcli.Up(profile.id, wait ? std::max<DWORD>(waitMs, 1) : 0);
}

const NmProfile* NmOwnProfiles::FirstActive(const std::vector<NmProfile>& profiles) const
{
    // A profile that is up wins over an earlier one in m_own that is only coming up.
    const NmProfile* coming = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Own& own : m_own) {
        const NmProfile* p = FindProfile(profiles, own.id);
        if (p && p->Link() == NmLink::Up)
            return p;
        if (p && !coming && p->Link() == NmLink::Coming)
            coming = p;
    }
    return coming;
}

void NmOwnProfiles::Release(const GUID& id)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = std::find_if(m_own.begin(), m_own.end(), [&](const Own& own) { return own.id == id; });
        if (it == m_own.end())
            return;
        m_own.erase(it);
    }
    // nmcli runs after the lock is released, so other threads are not blocked on a process.
    m_nmcli.DownActive({id});
}

void NmOwnProfiles::ReleaseAll()
{
    std::vector<GUID> ids;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Own& own : m_own)
            ids.push_back(own.id);
        // Ours is emptied before any take-down, so none is ours afterwards, even when nmcli fails.
        m_own.clear();
    }
    m_nmcli.DownActive(ids);
}

std::vector<GUID> NmOwnProfiles::Ids() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<GUID> ids;
    for (const Own& own : m_own)
        ids.push_back(own.id);
    return ids;
}

}  // namespace tessary
