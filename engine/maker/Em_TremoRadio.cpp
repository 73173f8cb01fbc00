#include "engine/maker/Em_TremoRadio.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

struct Band {
    double upper;
    double lower;
    double spacingKhz;
};

// Index: model - 1.
const Band kBands[7] = {
    {467.0, 455.0, 50.0},
    {430.0, 410.0, 50.0},
    {470.0, 450.0, 12.5},
    {430.0, 410.0, 12.5},
    {450.0, 430.0, 12.5},
    {463.0, 455.0, 12.5},
    {473.0, 403.0, 12.5},
};

double Clamp(double f, double lo, double hi) { return f < lo ? lo : (f > hi ? hi : f); }

}  // namespace

bool Em_TremoRadio::SetModel(int32_t newModel)
{
    if (newModel < 1 || newModel > 7) {
        return false;
    }
    const Band& b = kBands[newModel - 1];
    model = newModel;
    upper = b.upper;
    lower = b.lower;
    spacingKhz = b.spacingKhz;
    spacingMhz = b.spacingKhz * 0.001;
    return true;
}

void Em_TremoRadio::StoreFrequency(double mhz)
{
    double f = static_cast<int>(mhz * 1000.0 / spacingKhz) * spacingKhz * 0.001;
    frequency = Clamp(f, lower, upper);
}

void Em_TremoRadio::DecodeChannel8(BYTE channel) { DecodeChannel16(channel, 0); }

// Models 1 and 2 count channels from the lower band limit, with bit 7 of the
// high byte as the sign; models 3-7 count from 0 MHz.
//   model 1, high 0x81 low 0x10: -272 x 0.05 + 455 = 441.4 -> clamped to 455
void Em_TremoRadio::DecodeChannel16(BYTE low, BYTE high)
{
    double f;
    if (model == 1 || model == 2) {
        int channel = low + (high & 0x7F) * 256;
        if (high & 0x80) {
            channel = -channel;
        }
        f = channel * spacingMhz + lower;
    } else {
        f = (low + high * 256) * spacingMhz;
    }
    StoreFrequency(f);
}

//   model 1, 460.000 MHz   -> 'a', channel 100   (0x64 0x00)
//   model 3, 460.0125 MHz  -> 'm', channel 36801 (0xC1 0x8F)
// Model 7 uses the 12.5 kHz channel count of models 3-6, the same count the
// radio reports its channel in.
bool Em_TremoRadio::EncodeChannel(double mhz, BYTE& letter, BYTE data[2]) const
{
    if (model < 1 || model > 7) {
        return false;
    }
    double f = static_cast<int>((mhz * 1000.0 + 0.4) / spacingKhz) * spacingKhz * 0.001;
    f = Clamp(f, lower, upper);
    DWORD channel;
    if (model == 1 || model == 2) {
        channel = static_cast<DWORD>((f - lower) * 20.0 + 0.00001);
        letter = 'a';
    } else {
        channel = static_cast<DWORD>(f / spacingKhz * 1000.0 + 0.00001);
        letter = 'm';
    }
    data[0] = static_cast<BYTE>(channel & 0xFF);
    data[1] = static_cast<BYTE>((channel / 256) & 0xFF);
    return true;
}

}  // namespace VnParse
}  // namespace Tessary2011
