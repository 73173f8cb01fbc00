#include "app/command/NovatelLogHeader.h"

namespace {

constexpr BYTE kSync[] = {0xAA, 0x44, 0x12};
constexpr size_t kIdOffset = 4;
// The sync, the header length and the message id.
constexpr size_t kIdEnd = kIdOffset + 2;

}  // namespace

bool NovatelLogId(const BYTE* data, size_t length, int* id)
{
    if (length < kIdEnd || data[0] != kSync[0] || data[1] != kSync[1] || data[2] != kSync[2])
        return false;
    *id = data[kIdOffset] | (data[kIdOffset + 1] << 8);
    return true;
}
