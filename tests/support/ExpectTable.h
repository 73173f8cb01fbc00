// The .expect table of a recorded stream (tests/data): what the system must
// make of the stream. Comment lines start with "#"; the first other line
// names the columns, each following line is one row of them, "-" where a
// row checks nothing:
//
//   kind    frame (one frame reported, in order), reply (a message callback
//           with no frame of its own) or value (read back after the stream)
//   key     frame: the id the frame callback gives (NMEA sentence number, -1
//           for binary frames); value: the value's name
//   arg     value: what it is read for ("gps", "gps:5", an index ...)
//   length  frame: its length in bytes
//   crc32   frame: CRC-32 (zlib) of its bytes, hex
//   flags   frame or reply: status word of the message callback after it
//   value   value: the number expected
//   within  value: the tolerance, "-" for an exact match
//
// tools/streams/expect_table.py writes the tables for the stream writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessary::test {

struct ExpectRow {
    std::string kind, key, arg, length, crc32, flags, value, within;
};

struct ExpectTable {
    std::vector<ExpectRow> frames;  // frame and reply rows, in order
    std::vector<ExpectRow> values;
    std::string error;  // empty when the whole file was read
};

// CRC-32 as the crc32 column carries it (zlib's: reflected 0xEDB88320,
// initial and final XOR all ones).
uint32_t ExpectCrc32(const void* data, size_t length);

// Reads the table at `path`; a missing file, a header naming other columns,
// a row of another width or an unknown kind is reported in `error`.
ExpectTable LoadExpectTable(const std::string& path);

}  // namespace tessary::test
