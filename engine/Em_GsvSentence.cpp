#include "engine/Em_GsvSentence.h"

#include <algorithm>
#include <cstring>

namespace Tessary2011 {
namespace VnParse {

Em_GsvSentence::Em_GsvSentence(std::string_view sentence)
    : m_fields(sentence), m_total(m_fields.Int(1)), m_number(m_fields.Int(2)), m_inView(m_fields.Int(3))
{
}

bool Em_GsvSentence::FirstPrnIsGlonass() const
{
    return m_fields.NonEmpty(kFirstPrnField) && IsGlonassNumber(FirstPrn());
}

bool Em_GsvSentence::ReadSatellite(int k, SATLLITE_STR& sat) const
{
    const int field = PrnField(k);
    if (!m_fields.Has(field + 3))
        return false;
    sat = SATLLITE_STR{};
    sat.prn = m_fields.Int(field);
    sat.elevation = m_fields.Int(field + 1);
    sat.azimuth = static_cast<uint16_t>(m_fields.Int(field + 2));
    sat.snr_l1 = m_fields.Snr(field + 3);
    return true;
}

bool Em_GsvSentence::UpdateSatellite(int k, SATLLITE_STR& sat) const
{
    const int field = PrnField(k);
    if (!m_fields.Has(field))
        return false;
    if (m_fields.NonEmpty(field))
        sat.prn = m_fields.Int(field);
    if (m_fields.NonEmpty(field + 1))
        sat.elevation = m_fields.Int(field + 1);
    if (m_fields.NonEmpty(field + 2))
        sat.azimuth = static_cast<uint16_t>(m_fields.Int(field + 2));
    if (m_fields.NonEmpty(field + 3))
        sat.snr_l1 = m_fields.Snr(field + 3);
    return true;
}

void Em_GsvSentence::StartTable(Em_SatTable& table) const
{
    if (m_number == 1)
        std::memset(&table, 0, sizeof table);
    table.count = m_inView > 0 ? static_cast<DWORD>(m_inView) : 0;
}

template <typename Taken>
void Em_GsvSentence::Walk(Em_SatTable& table, Fill fill, Taken taken) const
{
    if (m_number < 1 || m_number > m_total)
        return;
    const int64_t first = int64_t{kSatellitesPerSentence} * (static_cast<int64_t>(m_number) - 1);
    const int64_t last = m_number == m_total ? static_cast<int64_t>(m_inView) - 1
                                             : int64_t{kSatellitesPerSentence} * static_cast<int64_t>(m_number) - 1;
    for (int k = 0; k < kSatellitesPerSentence; ++k) {
        const int64_t index = first + k;
        if (index > last || index >= EM_MAX_SAT)
            break;
        SATLLITE_STR& sat = table.sat[index];
        if (!(fill == Fill::Whole ? ReadSatellite(k, sat) : UpdateSatellite(k, sat)))
            break;
        taken(k, static_cast<int>(index));
    }
}

void Em_GsvSentence::WalkByNumber(Em_SatTable& table, Fill fill) const
{
    Walk(table, fill, [](int, int) {});
}

bool Em_GsvSentence::StartGlonassTable(Em_SatTable& table, uint32_t& nmea) const
{
    StartTable(table);
    if (m_number != 1)
        return false;
    nmea = 0;
    return true;
}

void Em_GsvSentence::WalkGlonass(Em_SatTable& table, Fill fill, uint32_t& nmea) const
{
    Walk(table, fill, [&](int k, int index) {
        if (fill == Fill::Update && !m_fields.NonEmpty(PrnField(k)))
            return;  // the record keeps its number and its mark
        const uint32_t bit = uint32_t{1} << index;
        SATLLITE_STR& sat = table.sat[index];
        if (IsGlonassNumber(sat.prn)) {
            nmea |= bit;
        } else {
            sat = SATLLITE_STR{};
            nmea &= ~bit;
        }
    });
}

void Em_GsvSentence::CompleteGlonassGroup(Em_SatTable& table, uint32_t& nmea)
{
    const int records = static_cast<int>(std::min<DWORD>(table.count, EM_MAX_SAT));
    int kept = 0;
    for (int i = 0; i < records; ++i) {
        SATLLITE_STR sat = table.sat[i];
        const bool marked = (nmea >> i) & 1u;
        if (marked && IsGlonassNumber(sat.prn))
            sat.prn -= kGlonassShift;
        else if (marked || !IsGlonassSlot(sat.prn))
            continue;
        table.sat[kept++] = sat;
    }
    std::fill(table.sat + kept, table.sat + EM_MAX_SAT, SATLLITE_STR{});
    table.count = static_cast<DWORD>(kept);
    nmea = 0;
}

}  // namespace VnParse
}  // namespace Tessary2011
