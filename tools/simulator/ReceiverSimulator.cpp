/*
 * Runs the simulated receiver on a worker thread. Each pass of Run sends the responder's due
 * answers and any urgent bytes, writes as much of the recorded stream as the pacing allows, then
 * waits up to one poll slice for input. Input goes into m_arrivals and m_received under m_mutex,
 * feeds the responder and the reply rules, and wakes waiters through m_changed. Once Start has
 * run, only the worker touches the stream state, so the stream is set before Start. Free functions
 * parse the command-line forms and group arrivals into pieces.
 */
#include "tools/simulator/ReceiverSimulator.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/text.h"

namespace tessary {
namespace sim {

namespace {

// Bounds how long Stop waits and how finely pacing and due answers are timed.
constexpr int kPollSliceMs = 5;

// Needs seven bytes from i; the two talker letters are not checked.
bool IsGgaAt(const Bytes& s, size_t i)
{
    // "$ttGGA," : talker of two letters, then the sentence name.
    return i + 6 < s.size() && s[i] == '$' && s[i + 3] == 'G' && s[i + 4] == 'G' && s[i + 5] == 'A' && s[i + 6] == ',';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

ReceiverSimulator::ReceiverSimulator() = default;

// Joins the worker before members are destroyed, because Run uses this object.
ReceiverSimulator::~ReceiverSimulator() { Stop(); }

bool ReceiverSimulator::Open(std::string* error)
{
    if (m_pty.Open())
        return true;
    if (error)
        *error = "no pseudo-terminal could be created";
    return false;
}

void ReceiverSimulator::SetStream(Bytes bytes, Pacing pacing, bool loop)
{
    m_stream = std::move(bytes);
    m_pacing = pacing;
    m_loop = loop;
    // Epochs are recomputed here, so epoch pacing always follows the current stream.
    m_epochs = EpochStarts(m_stream);
}

bool ReceiverSimulator::LoadStream(const std::string& path, Pacing pacing, bool loop, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    // Reads the whole file as raw bytes; an empty file gives an empty stream, which Start marks
    // done at once.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetStream(std::move(bytes), pacing, loop);
    return true;
}

void ReceiverSimulator::AddReply(Bytes match, Bytes reply)
{
    // An empty match would be found at every position, so it is ignored.
    if (match.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searching starts at the current received size, so bytes that arrived before the rule was
    // added never trigger it.
    m_replies.push_back(ReplyRule{std::move(match), std::move(reply), m_received.size()});
}

void ReceiverSimulator::SetResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

void ReceiverSimulator::Start()
{
    // Starts only once, and only with an open terminal.
    if (m_thread.joinable() || !m_pty.IsOpen())
        return;
    m_stop = false;
    m_streamPos = 0;
    m_streamSent = 0;
    // An empty stream counts as done at once, so WaitForStreamDone does not block.
    m_streamDone = m_stream.empty();
    m_thread = std::thread([this] { Run(); });
}

void ReceiverSimulator::Stop()
{
    // The worker checks m_stop on each pass, so the join ends within about one poll slice.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ReceiverSimulator::Send(const Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The worker writes queued bytes on its next pass, ahead of that pass's stream bytes.
    m_urgent.insert(m_urgent.end(), bytes.begin(), bytes.end());
}

std::vector<Arrival> ReceiverSimulator::Arrivals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
}

Bytes ReceiverSimulator::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

size_t ReceiverSimulator::ReceivedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

void ReceiverSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrivals.clear();
    m_received.clear();
    // m_received starts again from empty, so each rule searches from its start.
    for (auto& rule : m_replies)
        rule.searchFrom = 0;
}

bool ReceiverSimulator::WaitForReceived(size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns true if the count was reached within the bound and false on timeout.
    return m_changed.wait_for(lock, bound, [&] { return m_received.size() >= count; });
}

bool ReceiverSimulator::WaitForStreamDone(std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_streamDone.load(); });
}

// For a stream "$GPGSV…\n$GPGGA…\n$GPRMC…\n$GPGGA…" the result is {0, first GGA, second GGA}. A
// GGA at offset 0 is not added twice.
std::vector<size_t> ReceiverSimulator::EpochStarts(const Bytes& stream)
{
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < stream.size(); ++i) {
        bool lineStart = i == 0 || stream[i - 1] == '\n';
        if (lineStart && IsGgaAt(stream, i) && i != 0)
            starts.push_back(i);
    }
    return starts;
}

size_t ReceiverSimulator::StreamAllowance(Clock::time_point now) const
{
    const uint64_t length = m_stream.size();
    // A looped stream has no end, so its cap is a very large count; otherwise the cap is the
    // stream length.
    const uint64_t unlimited = m_loop ? std::numeric_limits<uint64_t>::max() / 2 : length;
    double elapsed = std::chrono::duration<double>(now - m_start).count();
    uint64_t allowed = unlimited;
    switch (m_pacing.kind) {
    case Pacing::Kind::Unpaced: break;
    case Pacing::Kind::BytesPerSecond: allowed = static_cast<uint64_t>(elapsed * m_pacing.value); break;
    case Pacing::Kind::EpochsPerSecond: {
        // Epoch k (0-based over the looped stream) is due at k / rate.
        uint64_t due = static_cast<uint64_t>(elapsed * m_pacing.value) + 1;
        uint64_t perCycle = m_epochs.size();
        uint64_t cycles = due / perCycle;
        uint64_t rest = due % perCycle;
        allowed = cycles * length + (rest == 0 ? 0 : m_epochs[rest]);
        break;
    }
    }
    // Keeps an unlooped stream from going past its own length.
    return static_cast<size_t>(std::min(allowed, unlimited));
}

void ReceiverSimulator::PumpStream(Clock::time_point now)
{
    if (m_streamDone || m_stream.empty())
        return;
    const uint64_t allowed = StreamAllowance(now);
    const uint64_t length = m_stream.size();
    while (m_streamPos < allowed) {
        size_t offset = static_cast<size_t>(m_streamPos % length);
        // Each write stops at the end of the buffer, so a looped stream wraps with a separate
        // write from offset 0.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(allowed - m_streamPos, length - offset));
        size_t written = m_pty.WriteSome(m_stream.data() + offset, chunk);
        // Nothing written means the terminal is full; the rest waits for the next pass.
        if (written == 0)
            break;
        m_streamPos += written;
    }
    m_streamSent = m_streamPos;
    // Set under the lock, so a waiter cannot check the flag and then miss the notify.
    if (!m_loop && m_streamPos >= length) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streamDone = true;
        m_changed.notify_all();
    }
}

void ReceiverSimulator::ReceiveAvailable()
{
    uint8_t buffer[4096];
    for (;;) {
        size_t n = m_pty.ReadSome(buffer, sizeof buffer);
        if (n == 0)
            return;
        auto now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.push_back(Arrival{now, Bytes(buffer, buffer + n)});
        m_received.insert(m_received.end(), buffer, buffer + n);
        if (m_responder) {
            unsigned baud = 0;
            // Ten bits a byte: 100 bytes at 9600 baud take 100·10·1000000/9600 = 104166 µs.
            const auto wire = m_pty.PortSpeed(baud) && baud > 0
                                  ? std::chrono::microseconds(uint64_t{n} * 10 * 1000000 / baud)
                                  : std::chrono::microseconds(0);
            // Starts from the later of now and the previous line-free time, so reads close
            // together queue behind one another and due times never decrease.
            m_lineFree = std::max(m_lineFree, now) + wire;
            Bytes answer = m_responder(m_arrivals.back().bytes);
            if (!answer.empty())
                m_scheduled.push_back(Scheduled{m_lineFree, std::move(answer)});
        }
        // Each rule rescans from its own searchFrom, and several matches in one read each queue a
        // reply.
        for (auto& rule : m_replies) {
            for (;;) {
                auto begin = m_received.begin() + static_cast<std::ptrdiff_t>(rule.searchFrom);
                auto hit = std::search(begin, m_received.end(), rule.match.begin(), rule.match.end());
                if (hit == m_received.end()) {
                    // Keep the tail that may still grow into a match.
                    size_t keep = rule.match.size() - 1;
                    rule.searchFrom =
                        std::max(rule.searchFrom, m_received.size() > keep ? m_received.size() - keep : 0);
                    break;
                }
                m_urgent.insert(m_urgent.end(), rule.reply.begin(), rule.reply.end());
                // Matches do not overlap, because the next search starts just past this one.
                rule.searchFrom = static_cast<size_t>(hit - m_received.begin()) + rule.match.size();
            }
        }
        m_changed.notify_all();
    }
}

void ReceiverSimulator::Run()
{
    // The pacing clock starts when the worker does, not when Start is called.
    m_start = Clock::now();
    while (!m_stop) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Moves answers whose time has come into m_urgent in order; a partial write leaves the
            // rest for the next pass.
            for (const auto now = Clock::now(); !m_scheduled.empty() && m_scheduled.front().due <= now;
                 m_scheduled.pop_front())
                m_urgent.insert(m_urgent.end(), m_scheduled.front().bytes.begin(), m_scheduled.front().bytes.end());
            if (!m_urgent.empty()) {
                size_t written = m_pty.WriteSome(m_urgent.data(), m_urgent.size());
                m_urgent.erase(m_urgent.begin(), m_urgent.begin() + static_cast<std::ptrdiff_t>(written));
            }
        }
        // Stream bytes go after urgent bytes, so replies always come ahead of them.
        PumpStream(Clock::now());
        // The wait also paces the loop when no input arrives.
        if (m_pty.WaitReadable(kPollSliceMs))
            ReceiveAvailable();
    }
}

// The gap is measured from the last arrival of the current piece. With a 20 ms gap, arrivals at 0,
// 10 and 40 ms give the pieces {0, 10} and {40}.
std::vector<Piece> SplitPieces(const std::vector<Arrival>& arrivals, std::chrono::milliseconds gap)
{
    std::vector<Piece> pieces;
    for (const auto& a : arrivals) {
        if (a.bytes.empty())
            continue;
        if (pieces.empty() || a.time - pieces.back().last >= gap) {
            pieces.push_back(Piece{a.time, a.time, {}});
        }
        pieces.back().last = a.time;
        pieces.back().bytes.insert(pieces.back().bytes.end(), a.bytes.begin(), a.bytes.end());
    }
    return pieces;
}

bool ParseBytesSpec(const std::string& text, Bytes& out)
{
    // Cleared first; after a failure, out holds whatever was parsed so far.
    out.clear();
    // Skips whitespace anywhere, and an odd number of digits fails.
    auto parseHex = [&](const std::string& digits) {
        int high = -1;
        for (char c : digits) {
            if (std::isspace(static_cast<unsigned char>(c)))
                continue;
            int v = HexValue(c);
            if (v < 0)
                return false;
            if (high < 0) {
                high = v;
            } else {
                out.push_back(static_cast<uint8_t>(high * 16 + v));
                high = -1;
            }
        }
        return high < 0;
    };
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
        return parseHex(text.substr(2));
    if (text.rfind("hex:", 0) == 0)
        return parseHex(text.substr(4));
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out.push_back(static_cast<uint8_t>(c));
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': {
            // \x needs two more characters.
            if (i + 2 >= text.size())
                return false;
            int h = HexValue(text[i + 1]);
            int l = HexValue(text[i + 2]);
            if (h < 0 || l < 0)
                return false;
            out.push_back(static_cast<uint8_t>(h * 16 + l));
            // Skips the two digits just used.
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

bool ParsePacing(const std::string& text, Pacing& out)
{
    std::string number = text;
    bool hz = false;
    if (number.size() > 2) {
        std::string tail = number.substr(number.size() - 2);
        if ((tail[0] == 'h' || tail[0] == 'H') && (tail[1] == 'z' || tail[1] == 'Z')) {
            hz = true;
            number.resize(number.size() - 2);
        }
    }
    size_t consumed = 0;
    double value = tessary::ParseDouble(number, &consumed);
    // The whole remaining text must be consumed, and !(value >= 0.0) rejects both negative values
    // and NaN.
    if (number.empty() || consumed != number.size() || !(value >= 0.0))
        return false;
    // Zero is unpaced with or without the hz suffix.
    if (value == 0.0) {
        out = Pacing{Pacing::Kind::Unpaced, 0.0};
    } else {
        out = Pacing{hz ? Pacing::Kind::EpochsPerSecond : Pacing::Kind::BytesPerSecond, value};
    }
    return true;
}

}  // namespace sim
}  // namespace tessary
