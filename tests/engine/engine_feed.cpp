/*
 * Drives an Em_Gnss with a byte stream and records what its callbacks report. FeedInBlocks hands
 * the engine one block at a time through RcvData, runs ParseData after each block, and then runs
 * ParseData more times to drain what is left. Feed registers itself as the callback context:
 * frames become events keyed by the setup's FrameKey, and message callbacks attach status words to
 * those events. ForEachFeeding builds a fresh Feed for each block size and checks every feeding
 * against the whole-stream feeding.
 */
#include "tests/engine/engine_feed.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace engine_test {

void FeedInBlocks(Em_Gnss& gnss, const Bytes& stream, size_t block, int drainRuns)
{
    for (size_t at = 0; at < stream.size(); at += block) {
        // The last block may be short: a 10-byte stream in 4-byte blocks goes in as 4, 4 and 2
        // bytes.
        const size_t n = std::min(block, stream.size() - at);
        gnss.RcvData(stream.data() + at, static_cast<DWORD>(n));
        gnss.ParseData();
    }
    for (int run = 0; run < drainRuns; ++run)
        gnss.ParseData();
}

std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.id << ", 0x" << std::hex << e.flags << std::dec << "}";
}

Bytes Trailer() { return Bytes(320, '\n'); }

Feed::Feed(const FeedSetup& setup) : gnss(GNSS_MANUFACTURER_OTHER, setup.board), m_setup(setup)
{
    _CALLBACKS_RECEIVER cb{};
    // The lambda captures nothing, so it converts to the plain callback pointer; ctx is the Feed
    // passed to Reg_Callbacks below.
    cb.frameCallback = [](const BYTE* f, DWORD n, LONG id, void* ctx) {
        Feed* feed = static_cast<Feed*>(ctx);
        feed->events.push_back({feed->m_setup.key(f, n, id), 0});
        feed->frames.emplace_back(f, f + n);
    };
    if (setup.statusWords)
        cb.msgCallback = [](Msg_Type, DWORD flags, void* ctx) {
            Feed* feed = static_cast<Feed*>(ctx);
            Events& e = feed->events;
            // The status word joins the latest frame event only if that event is not a reply and
            // has no word yet. For frame, then 0x4, then 0x8, the events are {id, 0x4} and
            // {kReplyId, 0x8}.
            if (!e.empty() && e.back().id != kReplyId && e.back().flags == 0) {
                e.back().flags = flags;
            } else {
                e.push_back({kReplyId, flags});
                // An empty entry keeps frames index-aligned with events.
                feed->frames.emplace_back();
            }
        };
    gnss.Reg_Callbacks(&cb, this);
    if (setup.decodeNmea)
        gnss.Set_GNSS_ParseNmea(true);
}

void Feed::Run(const Bytes& stream, size_t block)
{
    if (!m_setup.trailer) {
        FeedInBlocks(gnss, stream, block);
        return;
    }
    // The trailer goes on a copy, so the caller's stream is left unchanged.
    Bytes withTrailer = stream;
    const Bytes tail = Trailer();
    withTrailer.insert(withTrailer.end(), tail.begin(), tail.end());
    FeedInBlocks(gnss, withTrailer, block);
}

void ForEachFeeding(const FeedSetup& setup, const Bytes& stream, const std::vector<size_t>& pieces,
                    const std::function<void(Feed&)>& check, const std::function<void(Feed&)>& prepare)
{
    Events whole;
    // Entry 0 is the stream's own size, so the first pass feeds it in one block and sets the
    // reference events.
    std::vector<size_t> blocks{stream.size()};
    blocks.insert(blocks.end(), pieces.begin(), pieces.end());
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i == 0 ? std::string("whole") : std::to_string(blocks[i]) + "-byte pieces");
        Feed feed(setup);
        if (prepare)
            prepare(feed);
        // A zero block would never advance FeedInBlocks' loop, so an empty stream is fed in 1-byte
        // blocks.
        feed.Run(stream, std::max<size_t>(blocks[i], 1));
        check(feed);
        if (i == 0)
            whole = feed.events;
        else
            EXPECT_EQ(feed.events, whole);
    }
}

}  // namespace engine_test
