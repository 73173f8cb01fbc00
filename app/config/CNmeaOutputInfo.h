// NMEA output settings of the receiver on one port, as the output screen
// edits them and Appconfig.xml keeps them (one NMEAOutputInfo element per
// receiver port).
#pragma once

#include <cstddef>

// 35 ints: port and link, then the fifteen sentence flags (0/1), then the
// fifteen rate indices of the output screen, both in sentence order
// GGA GSV RMC GLL VTG ZDA GST GRS GSA GNS RRE ALM RMB PJK PJT.
struct CNmeaOutputInfo {
    int Port;  // receiver serial port number (COM1 = 1)
    int Baud;  // receiver link [bit/s]
    int IsOutputRaw;
    int IsOutputNMEA;
    int OutputType;

    int IsOutputGGA;
    int IsOutputGSV;
    int IsOutputRMC;
    int IsOutputGLL;
    int IsOutputVTG;
    int IsOutputZDA;
    int IsOutputGST;
    int IsOutputGRS;
    int IsOutputGSA;
    int IsOutputGNS;
    int IsOutputRRE;
    int IsOutputALM;
    int IsOutputRMB;
    int IsOutputPJK;
    int IsOutputPJT;

    int OutputRateGGA;
    int OutputRateGSV;
    int OutputRateRMC;
    int OutputRateGLL;
    int OutputRateVTG;
    int OutputRateZDA;
    int OutputRateGST;
    int OutputRateGRS;
    int OutputRateGSA;
    int OutputRateGNS;
    int OutputRateRRE;
    int OutputRateALM;
    int OutputRateRMB;
    int OutputRatePJK;
    int OutputRatePJT;
};

// Gives a record its defaults; Port stays as the caller had it.
//   Baud 0, raw 0, NMEA 1, type 0;
//   on: GGA GSV RMC VTG GST GSA, off: the other nine;
//   rate GSV 3, every other rate 1.
void InitNmeaOutputInfo(CNmeaOutputInfo& info);

// One element of the record in the file: its name and field. The table
// lists all 35 in file order, which alternates flag and rate per sentence
// (IsOutputGGA, OutputRateGGA, IsOutputGSV, ...) after the first five.
struct CNmeaOutputField {
    const char16_t* element;
    int CNmeaOutputInfo::*field;
};
extern const CNmeaOutputField kNmeaOutputFields[35];
