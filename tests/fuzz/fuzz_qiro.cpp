// UDP correction service datagrams: the packet parse on arbitrary bytes,
// whole and split in two, with what it hands on checked against the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corrections/QiroPacket.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

void ParseAndCheck(const uint8_t* data, size_t size)
{
    const qiro::Datagram d = qiro::ParseQiroPacket(data, size);
    Check(d.type == -1 || d.type == 2 || d.type == 4 || d.type == 6 || d.type == 8);
    // Every packet carries at least 8 bytes of framing around its payload.
    Check(d.corrections.size() + 8 * d.correctionPackets <= size);
    Check(d.corrections.empty() || d.type != -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseAndCheck(data, size);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    ParseAndCheck(data, cut);
    ParseAndCheck(data + cut, size - cut);
    return 0;
}
