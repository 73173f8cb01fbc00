// Fixtures of the data forwarding tests: a port name of the registry store
// that leads to a pseudo-terminal (or to a device that is not there), and
// the frames of the recorded receiver streams.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace forward_test {

// COMn -> `device` in the registry store of the test.
inline bool MapPort(const char16_t* name, const std::string& device) {
  return tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", name,
                               tessary::Utf8ToUtf16(device)) == ERROR_SUCCESS;
}

// CRC-32 (reflected, 0xEDB88320), as the .expect files carry it.
inline uint32_t Crc32(const char* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct RecordedFrame {
  bool nmea;  // the .expect gives a message id; binary frames have -1
  std::string bytes;
};

// The frames of a recorded stream, found in it by the length and CRC-32 its
// .expect lists (the stream also holds noise and damaged frames).
inline std::vector<RecordedFrame> RecordedFrames(const std::string& family) {
  const std::string base = std::string(TESSARY_TEST_DATA) + "/framing/" + family;
  std::ifstream in(base + ".bin", std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ifstream expect(base + ".expect");
  std::vector<RecordedFrame> frames;
  size_t from = 0;
  for (std::string line; std::getline(expect, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    long id = 0;
    size_t length = 0;
    std::string crcHex;
    fields >> id >> length >> crcHex;
    const uint32_t crc = static_cast<uint32_t>(std::stoul(crcHex, nullptr, 16));
    size_t at = from;
    while (at + length <= stream.size() && Crc32(stream.data() + at, length) != crc) ++at;
    if (at + length > stream.size()) return {};  // not found: the caller sees too few frames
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
inline std::string Passed(const std::vector<RecordedFrame>& frames, const DataType& type) {
  std::string bytes;
  for (const RecordedFrame& f : frames)
    if (f.nmea ? type.nmea : type.binary) bytes += f.bytes;
  return bytes;
}

}  // namespace forward_test
