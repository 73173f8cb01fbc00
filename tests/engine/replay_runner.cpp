/*
 * Replays a recorded byte stream into a fresh target and compares what it reports with the
 * expectation table stored beside the stream. RunReplay loads the table, then feeds the stream
 * whole and once for each configured block size, optionally a second time into the same target and
 * doubled into a fresh one. Check renders the expected rows and the seen frames as the same kind
 * of text, so one EXPECT_EQ compares the whole list, and then reads each value row through the
 * target's Value. EngineTarget turns the engine feed's events into frames, while NmeaBaseTarget
 * feeds sentences one at a time and counts them itself.
 */
#include "tests/engine/replay_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/ExpectTable.h"

namespace replay_test {

namespace {

using tessary::test::ExpectRow;

// Zero-padded lowercase hex, so Hex(0x1a, 8) gives "0000001a"; snprintf never writes past the
// 16-byte buffer.
std::string Hex(uint32_t v, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, v);
    return text;
}

// A frame as text, with the cells the table row checks; "-" where it checks
// nothing. Numbers are written one way whatever the table's spelling.
std::string Expected(const ExpectRow& row)
{
    // A table cell is parsed as base 16 and rewritten to eight digits, so "1A" in a table matches
    // the "0000001a" that Seen prints; "-" passes through unchanged.
    auto hex = [](const std::string& c) {
        return c == "-" ? c : Hex(static_cast<uint32_t>(std::stoul(c, nullptr, 16)), 8);
    };
    // Reply rows print "-" in the key column, because Seen prints every reply as "reply -" with no
    // id.
    return row.kind + " " + (row.kind == "reply" ? "-" : row.key) + " " + row.length + " " + hex(row.crc32) + " " +
           hex(row.flags);
}

// Seen mirrors Expected's layout; where the pattern row leaves a cell "-", the seen value is
// hidden too, so unchecked cells cannot cause a mismatch. Frame rows must use the kind "frame" and
// the decimal id as key to match.
std::string Seen(const SeenFrame& f, const ExpectRow* pattern)
{
    // Past the table's rows every cell is shown.
    auto shown = [&](std::string ExpectRow::*cell) { return pattern == nullptr || pattern->*cell != "-"; };
    return std::string(f.reply ? "reply -" : "frame " + std::to_string(f.id)) + " " +
           (shown(&ExpectRow::length) ? std::to_string(f.length) : "-") + " " +
           (shown(&ExpectRow::crc32) ? Hex(f.crc32, 8) : "-") + " " +
           (shown(&ExpectRow::flags) ? Hex(f.flags, 8) : "-");
}

uint32_t ZlibCrc32(const Bytes& d) { return tessary::test::ExpectCrc32(d.data(), d.size()); }

// "gps", "glonass", "bds", "sbas", "galileo", then ":<number>" when given.
bool SystemAndNumber(const std::string& arg, int* system, int* number)
{
    static const char* const names[] = {"gps", "glonass", "bds", "sbas", "galileo"};
    // Without ':' find returns npos, so substr keeps the whole argument. For example, "glonass:7"
    // gives system 2 and number 7, and "bds" gives system 3 and number -1.
    const std::string name = arg.substr(0, arg.find(':'));
    *system = 0;
    for (int i = 0; i < EM_SYS_COUNT; ++i)
        if (name == names[i])
            *system = i + 1;
    *number = arg.find(':') == std::string::npos ? -1 : std::atoi(arg.c_str() + arg.find(':') + 1);
    // System numbers are the name's position plus one, so 0 means no name matched and the caller
    // reports an unknown value.
    return *system != 0;
}

// The NaN it returns also fails the later comparison in Check, because NaN is neither equal to nor
// near any expected value.
double Unknown(const std::string& name, const std::string& arg)
{
    ADD_FAILURE() << "no value " << name << " " << arg;
    return NAN;
}

void Check(ReplayTarget& target, const Bytes& stream, const std::vector<ExpectRow>& frames, size_t copies,
           const std::vector<ExpectRow>& values)
{
    std::vector<std::string> expected;
    // The frame rows are repeated `copies` times, because a doubled stream must report the table's
    // frames twice, in order.
    for (size_t k = 0; k < copies; ++k)
        for (const ExpectRow& row : frames)
            expected.push_back(Expected(row));
    const std::vector<SeenFrame>& seen = target.LastFrames();
    std::vector<std::string> got;
    // A table with no frame rows skips the frame comparison entirely; only its values are checked.
    if (!frames.empty()) {
        for (size_t i = 0; i < seen.size(); ++i)
            got.push_back(Seen(seen[i], i < expected.size() ? &frames[i % frames.size()] : nullptr));
        EXPECT_EQ(got, expected);
    }
    for (const ExpectRow& row : values) {
        const double want = std::strtod(row.value.c_str(), nullptr);
        // "bytes" is the stream length per copy. For example, a 4096-byte doubled stream checked
        // with copies 2 gives 2048. Every other key goes to the target.
        const double actual =
            row.key == "bytes" ? static_cast<double>(stream.size()) / copies : target.Value(row.key, row.arg);
        // A "-" in the within column demands an exact match; otherwise the column gives the
        // allowed difference.
        if (row.within == "-")
            EXPECT_EQ(actual, want) << row.key << " " << row.arg;
        else
            EXPECT_NEAR(actual, want, std::strtod(row.within.c_str(), nullptr)) << row.key << " " << row.arg;
    }
}

}  // namespace

// A file that cannot be opened yields an empty vector, which RunReplay asserts against.
Bytes ReadData(const std::string& relative)
{
    std::ifstream in(std::string(TESSARY_TEST_DATA) + "/" + relative, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ReplayTarget::Feed(const Bytes& stream, size_t block)
{
    // Clearing first makes LastFrames cover only this feeding, which the "fed again" check in
    // RunReplay relies on.
    m_frames.clear();
    DoFeed(stream, block);
}

// ---- the engine ------------------------------------------------------------------

EngineTarget::EngineTarget(MAINBD_OEM_TYPE board, bool decodeNmea, bool statusWords)
    : m_feed(engine_test::FeedSetup{board, engine_test::CallbackId, decodeNmea, true, statusWords})
{
}

void EngineTarget::DoFeed(const Bytes& stream, size_t block)
{
    // Events accumulate in m_feed across feedings, so only those from the previous size onward
    // belong to this run; frames[i] pairs with events[i] by index.
    const size_t from = m_feed.events.size();
    m_feed.Run(stream, block);
    for (size_t i = from; i < m_feed.events.size(); ++i) {
        const engine_test::Event& e = m_feed.events[i];
        const Bytes& f = m_feed.frames[i];
        m_frames.push_back({e.id == engine_test::kReplyId, e.id, static_cast<DWORD>(f.size()), ZlibCrc32(f), e.flags});
    }
}

double EngineTarget::Value(const std::string& name, const std::string& arg)
{
    // Every getter is called on each lookup, so any name reads the engine's state after the latest
    // feeding.
    Em_Gnss& gnss = m_feed.gnss;
    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    Dops dops{};
    gnss.Get_Gnss_Dops(&dops);
    Precisions precision{};
    gnss.Get_Gnss_Precision(&precision);
    Time_Str time{};
    gnss.Get_Gnss_Time(&time);
    BASEINFO base{};
    gnss.Get_Gnss_Baseinfo(base);
    SAT_USE use{};
    gnss.Get_Gnss_SatUse(0, &use);
    // Members of packed records are read by value (+), never bound by reference.
    const std::map<std::string, double> plain = {
        {"lat", +pos.lat},
        {"lon", +pos.lon},
        {"hgt", +pos.hgt},
        {"postype", +pos.pos_type},
        {"week", +pos.gps_week},
        {"second", +pos.gps_second},
        {"rms", +pos.precision.rms},
        {"hprec", +pos.precision.horizontal},
        {"vprec", +pos.precision.vertical},
        {"pdop", +dops.pdop},
        {"hdop", +dops.hdop},
        {"vdop", +dops.vdop},
        {"tdop", +dops.tdop},
        {"gdop", +dops.gdop},
        {"precision.h", +precision.horizontal},
        {"precision.v", +precision.vertical},
        {"precision.rms", +precision.rms},
        {"year", +time.year},
        {"month", +time.month},
        {"day", +time.day},
        {"hour", +time.hour},
        {"minute", +time.minute},
        {"base.x", +base.x},
        {"base.y", +base.y},
        {"base.z", +base.z},
        {"elevmask", +gnss.GetInfo_Gnss_ElevMask()},
        {"used", +use.used},
    };
    // Plain names take no argument; a plain name given an argument falls through to the satellite
    // lookup below.
    if (plain.count(name) != 0 && arg == "-")
        return plain.at(name);

    // Satellite tables: "sats <system>" counts, "sat.<field> <system>:<prn>".
    int system = 0;
    int prn = 0;
    if (!SystemAndNumber(arg, &system, &prn))
        return Unknown(name, arg);
    DWORD count = 0;
    SATLLITE_STR sats[EM_MAX_SAT]{};
    gnss.Get_Gnss_SatInfo(system, &count, sats);
    if (name == "sats" && prn == -1)
        return count;
    // The loop is also bounded by EM_MAX_SAT, so a count larger than the array never reads past
    // it.
    for (DWORD i = 0; i < count && i < EM_MAX_SAT; ++i) {
        const SATLLITE_STR s = sats[i];
        if (s.prn != prn)
            continue;
        if (name == "sat.used")
            return s.used;
        if (name == "sat.elevation")
            return s.elevation;
        if (name == "sat.azimuth")
            return s.azimuth;
        if (name == "sat.snr1")
            return s.snr_l1;
        if (name == "sat.snr2")
            return s.snr_l2;
        // A satellite with the right PRN but an unrecognised field fails at once instead of
        // searching on.
        return Unknown(name, arg);
    }
    // Reached when no table entry has the PRN, and also for "sats <system>:<n>" with a PRN that is
    // absent.
    ADD_FAILURE() << "satellite " << arg << " is not in the table";
    return NAN;
}

// ---- the parser base ---------------------------------------------------------------

void NmeaBaseTarget::DoFeed(const Bytes& stream, size_t)
{
    // The block size is ignored: the stream is split into sentences, and each one is fed as a
    // whole.
    for (const std::string& s : nmea_test::Sentences(std::string(stream.begin(), stream.end()))) {
        const LONG id = nmea_test::NmeaOnlyParser::SentenceNumber(s);
        m_parser.Feed(id, s);
        // Sentences are never replies; the status word recorded is m_status as it stands right
        // after this sentence.
        m_frames.push_back(
            {false, id, static_cast<DWORD>(s.size()), ZlibCrc32(Bytes(s.begin(), s.end())), m_parser.m_status});
    }
}

double NmeaBaseTarget::Value(const std::string& name, const std::string& arg)
{
    const nmea_test::NmeaOnlyParser& p = m_parser;
    // Read by value (+), never bound by reference: the time record is packed.
    const std::map<std::string, double> plain = {
        {"lat.deg", +nmea_test::Deg(p.m_lat)},
        {"lon.deg", +nmea_test::Deg(p.m_lon)},
        {"hgt", +p.m_hgt},
        {"postype", +p.m_posType},
        {"gga.sats", +p.m_ggaSatsUsed},
        {"year", +p.m_time.year},
        {"month", +p.m_time.month},
        {"day", +p.m_time.day},
        {"hour", +p.m_time.hour},
        {"minute", +p.m_time.minute},
        {"second", +p.m_time.second},
        {"pdop", +p.m_pdop},
        {"rms", +p.m_rms},
        {"vprec", +p.m_vPrec},
    };
    if (plain.count(name) != 0 && arg == "-")
        return plain.at(name);
    if (name == "gsa.prn") {
        const int i = std::atoi(arg.c_str());
        // Indexes 0 to 11 are read; since atoi returns 0 for "-", "gsa.prn -" reads index 0.
        return i >= 0 && i < 12 ? p.m_gsaPrn[i] : Unknown(name, arg);
    }

    // Sentences of the last feeding: "sentences <id>" counts those with the
    // id, "flagged <flag>[@<id>]" those (with the id) whose status word
    // holds the flag.
    if (name == "sentences" || name == "flagged") {
        static const std::map<std::string, DWORD> flags = {{"fullfix", EM_STATUS_FULLFIX},
                                                           {"gps-sat", EM_STATUS_GPS_SAT},
                                                           {"glonass-sat", EM_STATUS_GLONASS_SAT},
                                                           {"dops", EM_STATUS_DOPS}};
        const size_t at = arg.find('@');
        const bool counted = name == "sentences";
        const std::string flag = counted ? "" : arg.substr(0, at);
        if (!counted && flags.count(flag) == 0)
            return Unknown(name, arg);
        const bool anyId = !counted && at == std::string::npos;
        // For example, "flagged dops@5" gives flag "dops" and id 5, "flagged dops" counts any id,
        // and "sentences 5" takes id 5 from the whole argument.
        const LONG id = anyId ? 0 : std::atoi(arg.c_str() + (counted ? 0 : at + 1));
        double n = 0;
        // Only m_frames is counted, so the counts cover the last feeding alone.
        for (const SeenFrame& f : m_frames)
            if ((anyId || f.id == id) && (counted || (f.flags & flags.at(flag)) != 0))
                ++n;
        return n;
    }

    // Satellite tables by slot: "sats <system>", "slot.<field> <system>:<index>".
    int system = 0;
    int slot = 0;
    if (!SystemAndNumber(arg, &system, &slot))
        return Unknown(name, arg);
    const Em_SatTable& table = p.SatTable(system);
    if (name == "sats" && slot == -1)
        return table.count;
    // This also catches slot -1, i.e. a "slot.*" name given without ":<index>".
    if (slot < 0 || slot >= static_cast<int>(EM_MAX_SAT))
        return Unknown(name, arg);
    const SATLLITE_STR s = table.sat[slot];
    if (name == "slot.prn")
        return s.prn;
    if (name == "slot.used")
        return s.used;
    if (name == "slot.elevation")
        return s.elevation;
    if (name == "slot.azimuth")
        return s.azimuth;
    if (name == "slot.snr1")
        return s.snr_l1;
    return Unknown(name, arg);
}

// ---- the runner ----------------------------------------------------------------------

void RunReplay(const ReplayStream& r)
{
    const std::string data = r.data;
    // The table path drops the data file's extension and adds ".expect", so "x/run.bin" becomes
    // "x/run.expect".
    const tessary::test::ExpectTable table = tessary::test::LoadExpectTable(
        std::string(TESSARY_TEST_DATA) + "/" + data.substr(0, data.rfind('.')) + ".expect");
    ASSERT_EQ(table.error, "");
    const Bytes stream = ReadData(data);
    ASSERT_FALSE(stream.empty()) << data;
    // The row count set in the stream description guards against a table that silently lost or
    // gained frame rows.
    ASSERT_EQ(table.frames.size(), r.frameRows) << "frame rows of the table";
    ASSERT_FALSE(table.frames.empty() && table.values.empty());

    // The first block size is the whole stream, fed in one piece.
    std::vector<size_t> blocks{stream.size()};
    blocks.insert(blocks.end(), r.pieces.begin(), r.pieces.end());
    for (size_t block : blocks) {
        SCOPED_TRACE(::testing::Message() << "blocks of " << block);
        // A new target for each block size keeps one size's parser state out of the next.
        const std::unique_ptr<ReplayTarget> target = r.target();
        target->Feed(stream, block);
        Check(*target, stream, table.frames, 1, table.values);
        if (r.again) {
            SCOPED_TRACE("fed again");
            // Feed clears the frames, so this is still checked with copies 1, and the values must
            // hold after the second pass too.
            target->Feed(stream, block);
            Check(*target, stream, table.frames, 1, table.values);
        }
        if (r.joined) {
            SCOPED_TRACE("twice in a row");
            Bytes twice = stream;
            twice.insert(twice.end(), stream.begin(), stream.end());
            const std::unique_ptr<ReplayTarget> fresh = r.target();
            // The doubled stream is fed whole when the first pass was whole, and in the same block
            // size otherwise.
            fresh->Feed(twice, block == stream.size() ? twice.size() : block);
            Check(*fresh, twice, table.frames, 2, table.values);
        }
    }
}

}  // namespace replay_test
