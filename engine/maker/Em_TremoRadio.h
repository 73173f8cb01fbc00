// The radio module of our own receivers: model, band limits, channel
// arithmetic and the settings last reported.
//
// Band by model (upper / lower MHz, channel spacing kHz):
//   1  467 / 455  50      5  450 / 430  12.5
//   2  430 / 410  50      6  463 / 455  12.5
//   3  470 / 450  12.5    7  473 / 403  12.5
//   4  430 / 410  12.5
#pragma once

#include "engine/Em_Records.h"

namespace Tessary2011 {
namespace VnParse {

struct Em_TremoRadio {
    double frequency = 0.0;                           // [MHz] current frequency, 0 until reported
    int32_t model = 1;                                // 1-7
    Rdo_Mdl protocol = RDO_MDL_UNKNOWN;               // radio protocol
    Radio_Power power = static_cast<Radio_Power>(0);  // transmit power
    Radio_Baudrate baud = RADIO_BAUDRATE_UNKNOWN;     // air baud rate
    double upper = 467.0;                             // [MHz]
    double lower = 455.0;                             // [MHz]
    double spacingKhz = 50.0;                         // [kHz]
    double spacingMhz = 0.05;                         // [MHz]

    // Takes the band of a model 1-7 and stores the model; other values leave
    // the record as it is (false).
    bool SetModel(int32_t newModel);
    // A reported channel number into the current frequency.
    void DecodeChannel8(BYTE channel);
    void DecodeChannel16(BYTE low, BYTE high);
    // The channel command for a frequency: letter 'a' (models 1, 2) or 'm'
    // (models 3-7) and the channel, low byte first. False for an unknown model.
    bool EncodeChannel(double mhz, BYTE& letter, BYTE data[2]) const;

private:
    // Rounds down to the channel grid, clamps to the band, stores.
    void StoreFrequency(double mhz);
};

}  // namespace VnParse
}  // namespace Tessary2011
