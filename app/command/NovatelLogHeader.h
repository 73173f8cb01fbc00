// The header of the log/unlog board's binary logs, as far as the program
// reads it:
//
//   offset  size  field
//   0       3     sync AA 44 12
//   3       1     header length [bytes] (28)
//   4       2     message id, little-endian
//   6       ...   the rest of the header, then the log's data
//
// e.g. "AA 44 12 1C 2A 00 ..." begins log 42, "AA 44 12 1C 17 04 ..." log 1047.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

// The message id of a block that begins with a binary log header; false for
// any other block (text, another sync, fewer than 6 bytes).
bool NovatelLogId(const BYTE* data, size_t length, int* id);
