// Correction-input board commands: which lines of the device profile go to
// the board when a correction source starts, for the format it delivers.
//
// The profile's table (CorrectedSolution) is keyed by a normalised format
// name. A source names its format as the caster or the user wrote it; the
// name is normalised the same way before the look-up:
//
//   format text          key
//   RTCM 3.0             RTCM3       blanks and ".0" removed
//   RTCM 2.x             RTCM2       ".x" removed
//   RTCM 3.1             RTCM31      "." removed
//   CMR+, GPS            CMR+        cut at the first comma
//   rtcm3                RTCM3       a-z to capitals
//
// A name that is not in the table selects the table's first entry (the
// smallest key); an empty table selects nothing.
//
// Lines that start with INTERFACEMODE (any case) name the board port the
// corrections arrive on; "COM1" and "COM2" in them (exact case) become
// "THISPORT", so the line works whichever board port the handheld talks to:
//
//   INTERFACEMODE COM2 RTCMV3 NOVATEL   ->   INTERFACEMODE THISPORT RTCMV3 NOVATEL
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

using CorrectionCommandTable = std::map<std::u16string, std::vector<std::u16string>>;

// The table key for a format text (conversion through the system code page).
TESSARY_EXPORT std::u16string NormaliseCorrectionFormat(std::u16string_view format);

// The entry the format selects: its own, else the first; null for an empty table.
TESSARY_EXPORT const std::vector<std::u16string>* SelectCorrectionEntry(const CorrectionCommandTable& table,
                                                                        std::u16string_view format);

// One line as it goes to the board (INTERFACEMODE ports replaced).
TESSARY_EXPORT std::u16string AdaptCorrectionLine(std::u16string_view line);

// The lines to send, in order, for a format; empty for an empty table.
TESSARY_EXPORT std::vector<std::u16string> CorrectionCommandLines(const CorrectionCommandTable& table,
                                                                  std::u16string_view format);
