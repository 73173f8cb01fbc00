// Parser base: data model lifecycle, correction store, used marks.
#include "engine/Em_Parser.h"

#include <algorithm>
#include <cstring>

#include "engine/Em_Codec.h"

namespace Tessary2011 {
namespace VnParse {

// The message number is ignored; any non-null, non-empty frame is accepted.
bool Em_CorrDecoder::Accept(DWORD /*msgNumber*/, const BYTE* data, int length) { return data != nullptr && length > 0; }

Em_Parser::Em_Parser()
{
    // The lock must be initialized first, because Reset below takes it.
    m_dataLock.InitializeSection();
    std::memset(m_sats, 0, sizeof m_sats);
    std::memset(&m_passCom, 0, sizeof m_passCom);
    m_diffAge = -1.0;
    m_timeZone = 0;
    m_ggaLength = 0;
    // Reset leaves the GPS week, second and raw tick alone, so they are zeroed here after it.
    Reset();
    m_gpsWeek = 0;
    m_gpsSecond = 0;
    m_rawTick = 0;
}

Em_Parser::~Em_Parser() { m_dataLock.DeleteSection(); }

void Em_Parser::Reset()
{
    Em_CrtSect_Lock lock(&m_dataLock);
    std::memset(m_sats, 0, sizeof m_sats);
    m_glonassNmea = 0;
    std::memset(m_gsaPrn, 0, sizeof m_gsaPrn);
    std::memset(m_list128, 0, sizeof m_list128);
    m_satUse = SAT_USE{};
    m_status = 0;
    m_elevMask = 0;
    m_posType = POSTYPE_UNKNOWN;
    m_nmeaSet = 0;
    m_doneGps = 0;
    m_doneGlonass = 0;
    m_solution = 0;
    m_time = Time_Str{};

    // Each store is allocated only once and reused on later resets; only its contents are cleared.
    if (!m_eph)
        m_eph.reset(new em_eph_t[EM_EPH_COUNT]);
    for (int i = 0; i < EM_EPH_COUNT; ++i) {
        std::memset(&m_eph[i], 0, sizeof(em_eph_t));
        m_eph[i].sat = 0;
        // After the memset, the issue-of-data fields are set to -1 rather than left at 0.
        m_eph[i].iode = -1;
        m_eph[i].iodc = -1;
    }
    if (!m_ephTable48)
        m_ephTable48.reset(new BYTE[EM_EPH_TABLE48_COUNT * EM_EPH_TABLE48_SIZE]);
    std::memset(m_ephTable48.get(), 0, EM_EPH_TABLE48_COUNT * EM_EPH_TABLE48_SIZE);
    if (!m_ephTable38)
        m_ephTable38.reset(new BYTE[EM_EPH_TABLE38_COUNT * EM_EPH_TABLE38_SIZE]);
    std::memset(m_ephTable38.get(), 0, EM_EPH_TABLE38_COUNT * EM_EPH_TABLE38_SIZE);

    if (!m_obs)
        m_obs.reset(new em_obsd_t[EM_OBS_KEPT]);
    std::memset(m_obs.get(), 0, sizeof(em_obsd_t) * EM_OBS_KEPT);
    m_obsCapacity = EM_OBS_KEPT;
    m_obsCount = 0;

    // A new correction store replaces the old one on every reset, which discards the last recorded
    // frame.
    m_corr.reset(new Em_CorrStore());
}

bool Em_Parser::GetEphemerisData(BYTE* /*buffer*/, int /*size*/, int& /*length*/) { return false; }

bool Em_Parser::GetEphemerisObservations(BYTE* /*buffer*/, int /*size*/, int& /*length*/) { return false; }

DWORD Em_Parser::Decode_Binary(const BYTE* frame, LONG msgId, DWORD length)
{
    // The lock is taken here, so a family's Parse_Binary runs under it without taking it itself.
    Em_CrtSect_Lock lock(&m_dataLock);
    return Parse_Binary(frame, msgId, length);
}

bool Em_Parser::Parse_CorrMsg(DWORD msgNumber, const BYTE* data, int length, int kind)
{
    // These checks come before the lock and the status clear, so a rejected call leaves the
    // previous status word in place.
    if (!data || length < 1 || !m_corr)
        return false;
    Em_CrtSect_Lock lock(&m_dataLock);
    m_status = 0;
    Em_CorrDecoder* decoder = nullptr;
    if (kind == CORR_KIND_RTCM3)
        decoder = &m_corr->rtcm3;
    else if (kind == CORR_KIND_CMR)
        decoder = &m_corr->cmr;
    else
        return false;

    // The store holds one frame of at most 2048 bytes; a longer frame is kept
    // cut to that size (the frame buffers upstream never hand out more).
    TRSMT_INFO& last = m_corr->last;
    // A 3000-byte frame is recorded as 2048 bytes. The decoder still receives the original pointer
    // and full length.
    const DWORD kept = std::min<DWORD>(static_cast<DWORD>(length), EM_TRSMT_DATA_SIZE);
    last.length = kept;
    last.msg_number = msgNumber;
    std::memcpy(last.data, data, kept);
    last.kind = kind;

    // The frame stays recorded even when the decoder refuses it; only the status bit depends on
    // Accept.
    if (!decoder->Accept(msgNumber, data, length))
        return false;
    m_status |= EM_STATUS_CORRECTION;
    return true;
}

int Em_Parser::SatRecords(int system) const
{
    // Reported counts can exceed 32, so a count of 40 gives 32.
    if (system < 1 || system > EM_SYS_COUNT)
        return 0;
    return static_cast<int>(std::min<DWORD>(m_sats[system - 1].count, EM_MAX_SAT));
}

void Em_Parser::SetRawPresence(bool present)
{
    // The general flag m_rawAny is not touched here.
    m_rawGps = present;
    m_rawGlonass = present;
    m_rawBds = present;
    m_rawSbas = present;
}

// Used mark: a satellite counts as used when it stands at least 14 degrees
// above the horizon, with an L1 signal above 30 dB-Hz and a known azimuth.
bool Em_Parser::IsSatUsed(const SATLLITE_STR& sat)
{
    // Elevation 14 counts, an SNR of exactly 30.0 does not, and azimuth 0 is treated as unknown.
    return sat.elevation >= 14 && sat.snr_l1 > 30.0f && sat.azimuth > 0;
}

void Em_Parser::MarkTable(Em_SatTable& table)
{
    const DWORD n = std::min<DWORD>(table.count, EM_MAX_SAT);
    for (DWORD i = 0; i < n; ++i)
        table.sat[i].used = IsSatUsed(table.sat[i]) ? 1 : 0;
}

void Em_Parser::MarkUsedGps() { MarkTable(m_sats[EM_SYS_GPS - 1]); }

void Em_Parser::MarkUsedGlonass() { MarkTable(m_sats[EM_SYS_GLONASS - 1]); }

void Em_Parser::MarkUsedSbas() { MarkTable(m_sats[EM_SYS_SBAS - 1]); }

void Em_Parser::MarkUsedAll()
{
    // Tables GPS through SBAS are marked, BDS included; the Galileo table (5) is not.
    for (int system = EM_SYS_GPS; system <= EM_SYS_SBAS; ++system)
        MarkTable(m_sats[system - 1]);
}

void Em_Parser::SetTimeFromGpsWeek(int week, double secondOfWeek)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    Gnss_GpsWeekToDate(week, secondOfWeek, year, month, day, hour, minute, second);
    m_time.year = year;
    m_time.month = month;
    m_time.day = day;
    // The hour is not wrapped: hour 23 with a time zone of +2 stores 25, and the day stays the
    // same.
    m_time.hour = hour + m_timeZone;
    m_time.minute = minute;
    m_time.second = second;
}

}  // namespace VnParse
}  // namespace Tessary2011
