/*
 * Gives NMEA output records their defaults and lists the record's 35 fields as element-name and
 * member-pointer pairs, so that one loop over kNmeaOutputFields can read or write every element of
 * an NMEAOutputInfo in file order.
 */
#include "app/config/CNmeaOutputInfo.h"

void InitNmeaOutputInfo(CNmeaOutputInfo& info)
{
    // Port is saved first because the value-initialisation below zeroes every field; each field
    // not set afterwards stays 0.
    const int port = info.Port;
    info = CNmeaOutputInfo{};
    info.Port = port;
    info.IsOutputNMEA = 1;

    info.IsOutputGGA = 1;
    info.IsOutputGSV = 1;
    info.IsOutputRMC = 1;
    info.IsOutputVTG = 1;
    info.IsOutputGST = 1;
    info.IsOutputGSA = 1;

    info.OutputRateGGA = 1;
    info.OutputRateGSV = 3;
    info.OutputRateRMC = 1;
    info.OutputRateGLL = 1;
    info.OutputRateVTG = 1;
    info.OutputRateZDA = 1;
    info.OutputRateGST = 1;
    info.OutputRateGRS = 1;
    info.OutputRateGSA = 1;
    info.OutputRateGNS = 1;
    info.OutputRateRRE = 1;
    info.OutputRateALM = 1;
    info.OutputRateRMB = 1;
    info.OutputRatePJK = 1;
    info.OutputRatePJT = 1;
}

// Each use gives two table entries, flag then rate, so the five leading fields and fifteen
// sentences make 5 + 15 × 2 = 35 entries.
#define NMEA_SENTENCE(s)                                                                                               \
    {u"IsOutput" #s, &CNmeaOutputInfo::IsOutput##s}, { u"OutputRate" #s, &CNmeaOutputInfo::OutputRate##s }

const CNmeaOutputField kNmeaOutputFields[35] = {
    {u"Port", &CNmeaOutputInfo::Port},
    {u"Baud", &CNmeaOutputInfo::Baud},
    {u"IsOutputRaw", &CNmeaOutputInfo::IsOutputRaw},
    {u"IsOutputNMEA", &CNmeaOutputInfo::IsOutputNMEA},
    {u"OutputType", &CNmeaOutputInfo::OutputType},
    NMEA_SENTENCE(GGA),
    NMEA_SENTENCE(GSV),
    NMEA_SENTENCE(RMC),
    NMEA_SENTENCE(GLL),
    NMEA_SENTENCE(VTG),
    NMEA_SENTENCE(ZDA),
    NMEA_SENTENCE(GST),
    NMEA_SENTENCE(GRS),
    NMEA_SENTENCE(GSA),
    NMEA_SENTENCE(GNS),
    NMEA_SENTENCE(RRE),
    NMEA_SENTENCE(ALM),
    NMEA_SENTENCE(RMB),
    NMEA_SENTENCE(PJK),
    NMEA_SENTENCE(PJT),
};

#undef NMEA_SENTENCE
