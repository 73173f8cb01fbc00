// Random bytes through the NMEA decoding entry of the parser base: no input
// may crash, hang, or read or write outside a buffer, the satellite
// tables never hold more than 32 records, and a completed GLONASS group
// reports slot numbers (38-69) only. A dispatch row's field minimum
// counts every sentence's fields as the decoders' splitter does.
//
// Input layout: byte 0 picks the sentence number and the parser flags, the
// rest is split at LF into sentences that all go to one parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Em_Parser.h"

using namespace Tessary2011::VnParse;

namespace {

class FuzzParser : public Em_Parser {
public:
    DWORD Parse_Binary(const BYTE*, LONG, DWORD) override { return 0; }
};

const LONG kIds[] = {NMEA_ID_GPGGA,
                     NMEA_ID_GNGGA,
                     NMEA_ID_GPGSA,
                     NMEA_ID_GNGSA,
                     NMEA_ID_GPGST,
                     NMEA_ID_GNGST,
                     NMEA_ID_GPRMC,
                     NMEA_ID_GNRMC,
                     NMEA_ID_GPZDA,
                     NMEA_ID_GPGSV,
                     NMEA_ID_GLGSV,
                     NMEA_ID_BDGSV,
                     NMEA_ID_GBDGSV,
                     NMEA_ID_GPGLL,
                     NMEA_ID_GNGLL,
                     NMEA_ID_GAGSV};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzParser parser;
    const uint8_t control = data[0];
    parser.m_decodeNmea = control & 0x10;
    parser.SetRawPresence(control & 0x20);
    parser.m_timeZone = (control & 0x40) ? 24 : 8;
    const LONG fixedId = kIds[control % kIdCount];
    const bool perLineId = control & 0x80;

    size_t start = 1;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        if (end < size)
            ++end;  // keep the LF with its sentence
        const LONG id = perLineId ? kIds[data[start] % kIdCount] : fixedId;
        const std::string_view text(reinterpret_cast<const char*>(data + start), end - start);
        const int fields = Em_NmeaFields(text).Count();
        for (int least : {1, 3, 7, Em_NmeaFields::kMaxFields, Em_NmeaFields::kMaxFields + 1})
            if (Em_NmeaMinimum::Fields(least).MetBy(text) != (fields >= least))
                abort();
        parser.Parse_Nmea(id, data + start, static_cast<int>(end - start));
        for (int system = 1; system <= EM_SYS_COUNT; ++system)
            if (parser.SatRecords(system) > EM_MAX_SAT)
                abort();
        if (parser.m_ggaLength > static_cast<DWORD>(EM_GGA_TEXT_SIZE))
            abort();
        if (parser.GetStatusFlags() & EM_STATUS_GLONASS_SAT) {
            const Em_SatTable& glonass = parser.SatTable(EM_SYS_GLONASS);
            for (int i = 0; i < parser.SatRecords(EM_SYS_GLONASS); ++i)
                if (glonass.sat[i].prn < 38 || glonass.sat[i].prn > 69)
                    abort();
        }
        start = end;
    }
    return 0;
}
