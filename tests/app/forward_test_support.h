// Fixtures of the data forwarding tests: a port name of the registry store
// that leads to a pseudo-terminal (or to a device that is not there), and
// the frames of the recorded receiver streams.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/ExpectTable.h"

namespace forward_test {

// COMn -> `device` in the registry store of the test.
inline bool MapPort(const char16_t* name, const std::string& device)
{
    return tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", name, tessary::Utf8ToUtf16(device)) ==
           ERROR_SUCCESS;
}

struct RecordedFrame {
    bool nmea;  // the .expect gives a message id; binary frames have -1
    std::string bytes;
};

// The frames of a recorded stream, found in it by the length and CRC-32 its
// .expect lists (the stream also holds noise and damaged frames).
inline std::vector<RecordedFrame> RecordedFrames(const std::string& family)
{
    const std::string base = std::string(TESSARY_TEST_DATA) + "/framing/" + family;
    std::ifstream in(base + ".bin", std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tessary::test::ExpectTable expect = tessary::test::LoadExpectTable(base + ".expect");
    if (!expect.error.empty())
        return {};  // the caller sees too few frames
    std::vector<RecordedFrame> frames;
    size_t from = 0;
    for (const tessary::test::ExpectRow& row : expect.frames) {
        const long id = std::stol(row.key);
        const size_t length = std::stoul(row.length);
        const uint32_t crc = static_cast<uint32_t>(std::stoul(row.crc32, nullptr, 16));
        size_t at = from;
        while (at + length <= stream.size() && tessary::test::ExpectCrc32(stream.data() + at, length) != crc)
            ++at;
        if (at + length > stream.size())
            return {};  // not found: the caller sees too few frames
        frames.push_back({id != -1, stream.substr(at, length)});
        from = at + length;
    }
    return frames;
}

// The data types of the forwarding screen and the frames each lets through.
struct DataType {
    const char* legend;
    int format;  // TransFormat
    bool nmea, binary;
};
constexpr DataType kDataTypes[] = {
    {"NMEA only", 0, true, false}, {"all but NMEA", 1, false, true}, {"everything", 2, true, true}};

// The bytes `type` forwards of `frames`, in order.
inline std::string Passed(const std::vector<RecordedFrame>& frames, const DataType& type)
{
    std::string bytes;
    for (const RecordedFrame& f : frames)
        if (f.nmea ? type.nmea : type.binary)
            bytes += f.bytes;
    return bytes;
}

}  // namespace forward_test
