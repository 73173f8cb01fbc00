// Texts of the receiver's statuses, fix qualities and error codes, from the
// component's resource library (an id the library lacks gives an empty text).
//
//   GPS status   0    1    2    3    4    5    6    7    8
//   string       101  102  103  104  109  105  106  107  108
//
//   DGPS status  0    1    2
//   string       117  120  119
//
//   error code   0    1    2    3    4    5    6    7,12,17  8,13,18  9,14,19  10,15,20  11,16,21  22   23   24   25
//   string       121  122  125  126  127  123  124  128      129      130      131       132       133  134  136  137
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

// The text of a ReceiverErrorCode; empty for any other code (27 included).
TESSARY_EXPORT void GetErrorCodeString(std::u16string& text, int32_t code);

// String ids; 0 when the value has no text.
UINT GPSStatusStringId(int32_t status);
UINT DGPSStatusStringId(int32_t status);
UINT ErrorCodeStringId(int32_t code);

TESSARY_EXPORT std::u16string GPSStatusText(int32_t status);
TESSARY_EXPORT std::u16string DGPSStatusText(int32_t status);

// The fix quality of an engine position type and its text:
//   position type  0       3          4       5, 6      7     10    11
//   indicator      Unknow  SearchSat  Single  Floating  Waas  Dif   Fix
//   string         110     111        112     113       114   115   116
// Any other type gives Unknow with an empty text; Rtd is never produced.
TESSARY_EXPORT ReceiverQualityIndicator PosTypeToQualityIndicator(DWORD posType, std::u16string& text);
