// The replay of recorded streams (tests/data) against their .expect tables
// (tests/support/ExpectTable.h), each beside its stream under the same name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "tests/engine/engine_feed.h"
#include "tests/engine/test_nmea_util.h"

namespace replay_test {

using namespace Tessary2011::VnParse;
using Bytes = std::vector<uint8_t>;

// The bytes of a file under the test data folder.
Bytes ReadData(const std::string& relative);

// One frame (or reply) a replay target reported.
struct SeenFrame {
    bool reply;
    LONG id;
    DWORD length;
    uint32_t crc32;
    DWORD flags;
};

// What a stream is replayed into: bytes in, frames with their status words
// out, values read back by the names the tables use.
class ReplayTarget {
public:
    virtual ~ReplayTarget() = default;
    // Feeds the stream `block` bytes at a time (a target without framing
    // takes it whole); LastFrames() then holds what this feeding reported.
    void Feed(const Bytes& stream, size_t block);
    const std::vector<SeenFrame>& LastFrames() const { return m_frames; }
    // The value named in a table; a failure and NaN for an unknown name.
    virtual double Value(const std::string& name, const std::string& arg) = 0;

protected:
    virtual void DoFeed(const Bytes& stream, size_t block) = 0;
    std::vector<SeenFrame> m_frames;
};

// Em_Gnss for the generic manufacturer on one board type, every fed stream
// ended with bytes that frame as nothing. With `statusWords` false only the
// frames are recorded (their status words read 0).
class EngineTarget : public ReplayTarget {
public:
    EngineTarget(MAINBD_OEM_TYPE board, bool decodeNmea, bool statusWords);
    double Value(const std::string& name, const std::string& arg) override;

private:
    void DoFeed(const Bytes& stream, size_t block) override;
    engine_test::Feed m_feed;
};

// The parser base alone (NMEA only), fed the sentences of a recording one by
// one (comment lines dropped, each ended with CR LF again); the status word
// of a sentence is the parser's after it.
class NmeaBaseTarget : public ReplayTarget {
public:
    NmeaBaseTarget() { m_parser.m_decodeNmea = true; }
    double Value(const std::string& name, const std::string& arg) override;
    nmea_test::NmeaOnlyParser& Parser() { return m_parser; }

private:
    void DoFeed(const Bytes& stream, size_t block) override;
    nmea_test::NmeaOnlyParser m_parser;
};

// One recorded stream and how it is replayed.
struct ReplayStream {
    const char* name;  // for the test's name
    const char* data;  // file under the test data folder; the table beside it
    std::function<std::unique_ptr<ReplayTarget>()> target;
    size_t frameRows;            // frame and reply rows its table holds
    std::vector<size_t> pieces;  // block sizes fed besides the whole stream
    bool joined;                 // also fed twice in a row as one stream
    bool again;                  // also fed a second time into the same target
};

// Replays the stream every way it is set up for, each way checking the
// frames and the values of its table.
void RunReplay(const ReplayStream& stream);

}  // namespace replay_test
