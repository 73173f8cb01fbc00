// A receiver on the far end of a pseudo-terminal: plays a recorded byte
// stream at a chosen pace, records every byte the near end writes with its
// arrival time, and answers commands with canned replies.
//
// Pacing:
//   unpaced        as fast as the terminal takes the bytes
//   bytes/s        a steady byte rate (9600 baud is about 960 bytes/s)
//   epochs/s       NMEA recordings: one epoch per period, an epoch starting at
//                  each GGA sentence ($GPGGA, $GNGGA, ...), so a 1 Hz rover
//                  recording plays back in real time at 1 Hz
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pty.h"

namespace tessary {
namespace sim {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

struct Pacing {
    enum class Kind { Unpaced, BytesPerSecond, EpochsPerSecond };
    Kind kind = Kind::Unpaced;
    double value = 0.0;  // bytes per second or epochs per second
};

// One read at the simulator's end: the bytes and when they arrived.
struct Arrival {
    Clock::time_point time;
    Bytes bytes;
};

// Bytes that arrived close together, as one write of the near end.
struct Piece {
    Clock::time_point first;  // arrival of the first byte
    Clock::time_point last;   // arrival of the last byte
    Bytes bytes;
};

class ReceiverSimulator {
public:
    ReceiverSimulator();
    ~ReceiverSimulator();
    ReceiverSimulator(const ReceiverSimulator&) = delete;
    ReceiverSimulator& operator=(const ReceiverSimulator&) = delete;

    // Creates the pseudo-terminal; DevicePath() is the end a client opens.
    bool Open(std::string* error = nullptr);
    const std::string& DevicePath() const { return m_pty.PortPath(); }
    // The speed the port end is set to (what the client asked for).
    bool PortSpeed(unsigned& baud) const { return m_pty.PortSpeed(baud); }

    // The stream to play once Start() runs (replaces any earlier stream).
    void SetStream(Bytes bytes, Pacing pacing, bool loop);
    bool LoadStream(const std::string& path, Pacing pacing, bool loop, std::string* error = nullptr);
    // Each time the received bytes contain `match` (again), `reply` is sent.
    void AddReply(Bytes match, Bytes reply);
    // Answers worked out from the received bytes themselves (the firmware
    // upgrade's board): called with each read, gives the bytes to send back
    // (none: empty). They go out once the bytes read so far would have
    // crossed a serial line at the port's speed (ten bits a byte; at once
    // when the speed is unknown): a pseudo-terminal has no line speed, and
    // the near end's exchanges keep the pace of a real line this way.
    using Responder = std::function<Bytes(const Bytes& read)>;
    void SetResponder(Responder responder);

    void Start();
    void Stop();  // returns within one poll slice; safe to call twice

    // Sends bytes at once, ahead of the stream.
    void Send(const Bytes& bytes);

    // Recorded input.
    std::vector<Arrival> Arrivals() const;
    Bytes Received() const;
    size_t ReceivedCount() const;
    void ClearReceived();
    bool WaitForReceived(size_t count, std::chrono::milliseconds bound) const;

    // Stream progress.
    uint64_t StreamBytesSent() const { return m_streamSent.load(); }
    bool StreamDone() const { return m_streamDone.load(); }
    bool WaitForStreamDone(std::chrono::milliseconds bound) const;

    // Epoch boundaries of an NMEA stream: offsets of every GGA sentence (the
    // first epoch also holds whatever precedes the first GGA).
    static std::vector<size_t> EpochStarts(const Bytes& stream);

private:
    void Run();
    void PumpStream(Clock::time_point now);
    void ReceiveAvailable();
    size_t StreamAllowance(Clock::time_point now) const;

    PseudoTerminal m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // stream (touched by the worker only once started)
    Bytes m_stream;
    Pacing m_pacing;
    bool m_loop = false;
    std::vector<size_t> m_epochs;
    Clock::time_point m_start;
    uint64_t m_streamPos = 0;  // bytes of the (looped) stream written so far
    std::atomic<uint64_t> m_streamSent{0};
    std::atomic<bool> m_streamDone{false};

    struct ReplyRule {
        Bytes match;
        Bytes reply;
        size_t searchFrom = 0;
    };

    struct Scheduled {
        Clock::time_point due;
        Bytes bytes;
    };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ReplyRule> m_replies;
    Responder m_responder;
    Clock::time_point m_lineFree;       // the bytes read so far have crossed the line
    std::deque<Scheduled> m_scheduled;  // the responder's answers, due in order
    Bytes m_urgent;                     // replies and Send() bytes waiting to go out
    std::vector<Arrival> m_arrivals;
    Bytes m_received;
    size_t m_receivedBase = 0;  // bytes dropped from m_received by ClearReceived
};

// Groups arrivals into pieces: a new piece starts after a silence of at least `gap`.
std::vector<Piece> SplitPieces(const std::vector<Arrival>& arrivals, std::chrono::milliseconds gap);

// Command-line forms.
//   "0x2447..." or "hex:24 47 ..."  -> bytes from hex digits
//   anything else                   -> text with \r \n \t \\ \xHH escapes
bool ParseBytesSpec(const std::string& text, Bytes& out);
//   "5hz" / "5Hz" -> 5 epochs per second; "960" -> 960 bytes per second; "0" -> unpaced
bool ParsePacing(const std::string& text, Pacing& out);

}  // namespace sim
}  // namespace tessary
