// Byte streams fed through Em_Gnss as the parser thread feeds them: in blocks
// of a given size, one parse run after each block, then parse runs until
// nothing is left. The frames the board reports are recorded with the status
// word of the message callback that follows each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "engine/Em_Gnss.h"

namespace engine_test {

using namespace Tessary2011::VnParse;
using Bytes = std::vector<uint8_t>;

// A dropped or refused frame ends a parse run; the following runs go on
// after it. This many runs after the last block leave nothing behind.
constexpr int kDrainRuns = 64;

// Feeds `stream` `block` bytes at a time with a parse run after each block,
// then `drainRuns` more parse runs.
void FeedInBlocks(Em_Gnss& gnss, const Bytes& stream, size_t block, int drainRuns = kDrainRuns);

// One frame the board reported, with the status word of the message callback
// that followed it (0: none). A message callback with no frame of its own (a
// "$>J" reply) is recorded as id kReplyId; it must follow a frame that raised
// something, or it is taken for that frame's callback.
constexpr LONG kReplyId = -2;
struct Event {
    LONG id;  // what the frame is recorded as (see FrameKey), kReplyId for replies
    DWORD flags;
    bool operator==(const Event& o) const { return id == o.id && flags == o.flags; }
};
std::ostream& operator<<(std::ostream& os, const Event& e);
using Events = std::vector<Event>;

// What a reported frame is recorded as: by default the id the frame callback
// gives (NMEA sentence number, -1 for binary frames).
using FrameKey = LONG (*)(const BYTE* frame, DWORD length, LONG id);
inline LONG CallbackId(const BYTE*, DWORD, LONG id) { return id; }

// Bytes that frame as nothing on any board. The framing cuts an NMEA sentence
// or a "$>J" reply only once enough bytes follow its start (up to 300).
Bytes Trailer();

// The engine a test feeds: board type, how frames are recorded, whether NMEA
// is decoded, whether every fed stream ends with the trailer, whether the
// message callbacks are recorded (else every event's status word stays 0).
struct FeedSetup {
    MAINBD_OEM_TYPE board;
    FrameKey key = CallbackId;
    bool decodeNmea = false;
    bool trailer = false;
    bool statusWords = true;
};

// An engine for the generic manufacturer with the frame and message
// callbacks recorded.
class Feed {
public:
    explicit Feed(const FeedSetup& setup);
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // Feeds the stream (and the trailer when set up so) in blocks and drains.
    void Run(const Bytes& stream, size_t block);

    Em_Gnss gnss;
    Events events;
    std::vector<Bytes> frames;  // the bytes of each event's frame, empty for replies

private:
    FeedSetup m_setup;
};

// Runs `check` after the stream was fed whole and after it was fed in each
// of `pieces` (bytes per block); every way gives the same frames and flags.
// `prepare` runs on each fresh engine before it is fed.
void ForEachFeeding(const FeedSetup& setup, const Bytes& stream, const std::vector<size_t>& pieces,
                    const std::function<void(Feed&)>& check, const std::function<void(Feed&)>& prepare = nullptr);

}  // namespace engine_test
