/*
 * Maps status values, error codes and engine position types to string ids and loads their texts
 * through ResourceLibrary::Component(). Status and error tables are indexed directly by the value
 * through Lookup, which gives 0 for any value outside the table, and Text turns id 0 into an empty
 * string without touching the library. Position types are sparse, so they go through a linear
 * search of kQualityRows instead.
 */
#include "service/ReceiverTexts.h"

#include <iterator>

#include "service/ResourceLibrary.h"

namespace {

// Id 0 is the "no text" result of Lookup and never reaches the library.
std::u16string Text(UINT id) { return id ? ResourceLibrary::Component().String(id) : std::u16string(); }

// Indexed by value.
const UINT kGPSStatusIds[] = {101, 102, 103, 104, 109, 105, 106, 107, 108};
const UINT kDGPSStatusIds[] = {117, 120, 119};
const UINT kErrorCodeIds[] = {
    121, 122, 125, 126, 127, 123, 124,  // 0-6: settings and set-up
    128, 129, 130, 131, 132,            // 7-11: NTRIP worker
    128, 129, 130, 131, 132,            // 12-16: UDP service worker
    128, 129, 130, 131, 132,            // 17-21: TCP worker
    133, 134, 136, 137,                 // 22-25: receiver and selection
};

template <size_t N>
UINT Lookup(const UINT (&ids)[N], int32_t value)
{
    // Negativity is checked before the cast to size_t, which would otherwise wrap to a huge index;
    // error code 27 against the 26 entries of kErrorCodeIds gives 0.
    return value >= 0 && static_cast<size_t>(value) < N ? ids[value] : 0;
}

struct QualityRow {
    DWORD posType;
    ReceiverQualityIndicator indicator;
    UINT stringId;
};

// Types 5 and 6 both map to Floating with the same string; no position type appears twice, so the
// first match is the only match.
const QualityRow kQualityRows[] = {
    {0, Unknow, 110},
    {3, SearchSat, 111},
    {4, Single, 112},
    {5, Floating, 113},
    {6, Floating, 113},
    {7, Waas, 114},
    {10, Dif, 115},
    {11, Fix, 116},
};

}  // namespace

UINT GPSStatusStringId(int32_t status) { return Lookup(kGPSStatusIds, status); }
UINT DGPSStatusStringId(int32_t status) { return Lookup(kDGPSStatusIds, status); }
UINT ErrorCodeStringId(int32_t code) { return Lookup(kErrorCodeIds, code); }

void GetErrorCodeString(std::u16string& text, int32_t code) { text = Text(ErrorCodeStringId(code)); }

std::u16string GPSStatusText(int32_t status) { return Text(GPSStatusStringId(status)); }
std::u16string DGPSStatusText(int32_t status) { return Text(DGPSStatusStringId(status)); }

ReceiverQualityIndicator PosTypeToQualityIndicator(DWORD posType, std::u16string& text)
{
    for (const QualityRow& row : kQualityRows)
        if (row.posType == posType) {
            text = Text(row.stringId);
            return row.indicator;
        }
    // Cleared so text from an earlier call is not left behind for an unknown type.
    text.clear();
    return Unknow;
}
