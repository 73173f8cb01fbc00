/*
 * Turns a receiver's option reply into one on/off byte per kOptions entry and formats them as
 * text. The constructor decodes at once and drops the buffer, so only the flag array remains.
 * FormatText pairs each option's name with its enable or disable string from the string table.
 */
#include "app/dialogs/CReceiverOptionList.h"

#include "platform/ui/StringTable.h"

// Each entry pairs a bit position within the 96 bits of the reply's three words with the string id
// of its name; the order here is the order of the formatted text.
const std::array<CReceiverOptionList::Option, CReceiverOptionList::kFlagCount> CReceiverOptionList::kOptions = {{
    // bit, string id
    {0, 305},   // cmr input
    {1, 256},   // cmr output
    {2, 257},   // rtcm input
    {3, 258},   // rtcm output
    {7, 259},   // BinaryOutputsRt17
    {8, 260},   // moving base
    {9, 261},   // Measurements10Hz
    {10, 262},  // Measurements20Hz
    {14, 263},  // event markers
    {16, 300},  // ForceRtkPosition
    {19, 264},  // DisableL2Output
    {21, 265},  // L2CsSupport
    {26, 266},  // DisableNmea
    {27, 267},  // DisableVrs
    {28, 268},  // RtcmDgpsOnly
    {29, 269},  // GPSL5SignalProcess
    {30, 270},  // SupportOmniStar
    {31, 271},  // DisablesEverestMultipath
    {32, 272},  // Glonass
    {33, 273},  // WebUiSupport
    {37, 274},  // HeadingModeOnly
    {40, 275},  // ForceCmr
    {41, 276},  // OnlyScrambledCmr
    {44, 277},  // DisableSbas
    {45, 278},  // DisableFtp
    {47, 279},  // DisableCmrxOutput
    {48, 280},  // DisableCmrxInput
    {52, 281},  // BeiDou
    {55, 282},  // Galileo
    {57, 283},  // ScrambleCmrx
    {60, 284},  // ScrambleCmrxOutput
    {62, 285},  // DisableVectorAntenna
    {66, 286},  // Qzss
    {68, 287},  // L1Rtk10Hz
}};

namespace {

constexpr size_t kFirstWordByte = 12;
constexpr size_t kWords = 3;

DWORD WordAt(const BYTE* p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) |
           static_cast<DWORD>(p[3]);
}

}  // namespace

bool CReceiverOptionList::IsOptionReply(const BYTE* data, size_t length)
{
    return data != nullptr && length >= kMinReplyLength && data[0] == kReplyStart && data[2] == kReplyType;
}

CReceiverOptionList::CReceiverOptionList(const BYTE* data, size_t length) : m_data(data), m_length(length)
{
    Decode();
    // The buffer belongs to the caller; clearing the pointer keeps the object from referring to it
    // after construction.
    m_data = nullptr;
    m_length = 0;
}

void CReceiverOptionList::Decode()
{
    // Flags are zeroed first, so a buffer that is not an option reply reads as every option
    // disabled.
    m_flags.fill(0);
    if (!IsOptionReply(m_data, m_length))
        return;
    DWORD words[kWords];
    for (size_t i = 0; i < kWords; ++i)
        words[i] = WordAt(m_data + kFirstWordByte + 4 * i);
    for (size_t i = 0; i < kFlagCount; ++i)
        m_flags[i] = TestBit(words[kOptions[i].bit / 32], kOptions[i].bit % 32);
}

BYTE CReceiverOptionList::TestBit(DWORD word, int bit)
{
    if (bit < 0 || bit > 31)
        return 0;
    return static_cast<BYTE>((word >> bit) & 1u);
}

std::u16string CReceiverOptionList::AppendFlagLine(BYTE flag)
{
    return u":" + tessary::ui::LoadUiString(flag ? kTextEnable : kTextDisable) + u"\r\n";
}

std::u16string CReceiverOptionList::FormatText() const
{
    std::u16string text;
    for (size_t i = 0; i < kFlagCount; ++i)
        text += tessary::ui::LoadUiString(kOptions[i].nameId) + AppendFlagLine(m_flags[i]);
    return text;
}
