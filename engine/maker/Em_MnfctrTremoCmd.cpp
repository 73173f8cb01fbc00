// Device-management commands of our own receivers and the getters of what
// their replies reported.
//
// Controller commands (frame kind 8):
//   SI device information 200 ms     SD battery 200 ms     SG,B0 close 200 ms
//   RG,B200 / RG,B0 board data 100 ms                      RX 200 ms
//   SS 01 06, SX block 100 ms        SJ <key> <value> device settings 200 ms
// Module commands (VS frames, 200 ms): one letter and its data, see below.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Em_Base64.h"
#include "engine/maker/Em_MnfctrTremo.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

// Counts the characters before the first NUL in a fixed-size field, or the whole field when it has
// no NUL, because the device texts need not be terminated. Example: "abc" followed by NULs in an
// 8-byte field gives 3, and eight letters give 8.
size_t TextLength(const char* text, size_t size)
{
    const void* zero = std::memchr(text, 0, size);
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
}

// Reports any byte below 0x20 or equal to 0x7F. Set_Cors_Login uses it so that a mountpoint cannot
// carry CR or LF into the request's header lines.
bool HasControl(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Radio lookups by model 1-7.
struct RadioRow {
    double upper;
    double lower;
    double spacingKhz;
    int32_t powerSettable;
    DWORD caps[3];
};
// Get_Radio_Info indexes this table by model - 1, after it checks that the model is between 1 and
// 7. powerSettable is 1 only in the rows of models 6 and 7, the same models the power commands
// accept.
const RadioRow kRadioRows[7] = {
    {467, 455, 50, 0, {0x70000000, 0x1000000, 0x3000000}},
    {430, 410, 50, 0, {0x70000000, 0x1000000, 0x3000000}},
    {470, 450, 12.5, 0, {0x70000000, 0x1000000, 0x3000000}},
    {430, 410, 12.5, 0, {0x70000000, 0x1000000, 0x3000000}},
    {450, 430, 12.5, 0, {0x70000000, 0x1000000, 0x3000000}},
    {463, 455, 25, 1, {0x10000000, 0x3000000, 0xB000000}},
    {473, 403, 12.5, 1, {0x60000000, 0x3000000, 0xB000000}},
};

}  // namespace

// ---- controller commands ----------------------------------------------------------------

void Em_MnfctrTremo::Get_DeviceInfo(CmdList& cmds) { AppendTextCmd(cmds, "SI", EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_Battery(CmdList& cmds) { AppendTextCmd(cmds, "SD", EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_CloseReceiver(CmdList& cmds) { AppendTextCmd(cmds, "SG,B0", EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_200Data(CmdList& cmds, bool on)
{
    // Board data uses the data delay rather than the device delay. Any other value than true sends
    // RG,B0, which stops the board data.
    AppendTextCmd(cmds, on ? "RG,B200" : "RG,B0", EM_DELAY_DATA);
}
void Em_MnfctrTremo::Send_Gprs_DiffInfo(CmdList& cmds) { AppendTextCmd(cmds, "RX", EM_DELAY_DEVICE); }

// Static, so it takes the link status as an argument instead of reading the object's link status.
// Unlike the Append helpers, it appends no record at all when the status gives no variant.
void Em_MnfctrTremo::Get_TmMdl(Com_Status status, CmdList& cmds, int mode)
{
    const int variant = LinkVariant(status);
    if (variant == 0) {
        return;
    }
    _STR_CMD record{};
    record.delay = EM_DELAY_DATA;
    // Only mode 1 selects the three-byte form. Every other mode, including 2, sends ST,B0.
    record.length = EncodeCmdText(mode == 1 ? "ST,B1,B254" : "ST,B0", record.data, variant, kKindPlain);
    cmds.push_back(record);
}

void Em_MnfctrTremo::Send_DevcInfo_Update_Str(CmdList& cmds)
{
    const BYTE data[2] = {0x01, 0x06};
    AppendBinaryCmd(cmds, "SS", data, sizeof data, EM_DELAY_DATA);
}

void Em_MnfctrTremo::Send_DevcInfo_Update_Crs(CmdList& cmds, int block, const BYTE* data, DWORD length)
{
    // The body is 133 bytes: three zero bytes, two block bytes and 128 data bytes. Only the low 16
    // bits of the block are sent, so block 70000 (0x11170) goes out as 0x11 0x70.
    BYTE body[133] = {};
    body[3] = static_cast<BYTE>((block >> 8) & 0xFF);
    body[4] = static_cast<BYTE>(block & 0xFF);
    if (data != nullptr) {
        // Data shorter than 128 bytes leaves the rest of the block zero from the initializer, and
        // longer data is clipped. With null data the block number goes out with 128 zero bytes.
        std::memcpy(body + 5, data, length < 128 ? length : 128);
    }
    AppendBinaryCmd(cmds, "SX", body, sizeof body, EM_DELAY_DATA);
}

void Em_MnfctrTremo::Set_DevcInfo(CmdList& cmds, BYTE key, int value)
{
    // Only the low byte of the value is sent, so 300 goes out as 44.
    const BYTE data[2] = {key, static_cast<BYTE>(value & 0xFF)};
    AppendBinaryCmd(cmds, "SJ", data, sizeof data, EM_DELAY_DEVICE);
}

// ---- modem --------------------------------------------------------------------------------

bool Em_MnfctrTremo::Send_Gprs_Version(CmdList& cmds)
{
    // The version query is built only after the system information reply has been decoded. Before
    // that the function returns false and appends nothing.
    if (!m_sysInfo) {
        return false;
    }
    AppendModuleCmd(cmds, '_', nullptr, 0, EM_DELAY_DEVICE);
    return true;
}

void Em_MnfctrTremo::Get_Gprs_Info(CmdList& cmds)
{
    // The letter follows the modem's format flag. Both 's' and 'Y' replies raise EM_DEV_MODEMINFO.
    AppendModuleCmd(cmds, m_modem->newFormat ? 's' : 'Y', nullptr, 0, EM_DELAY_DEVICE);
}
void Em_MnfctrTremo::Get_Gprs_Status(CmdList& cmds) { AppendModuleCmd(cmds, 'c', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_Gprs_Signal(CmdList& cmds) { AppendModuleCmd(cmds, 'e', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_Gprs_Eroinfo(CmdList& cmds) { AppendModuleCmd(cmds, 'h', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_Gprs_Reset(CmdList& cmds) { AppendModuleCmd(cmds, '+', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Get_Gprs_CosMdl(CmdList& cmds) { AppendModuleCmd(cmds, 'j', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Send_Gprs_GetList(CmdList& cmds) { AppendModuleCmd(cmds, 't', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Send_Gprs_DisConct(CmdList& cmds) { AppendModuleCmd(cmds, 'q', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Send_Dial_Prtl(CmdList& cmds) { AppendModuleCmd(cmds, 'g', nullptr, 0, EM_DELAY_DEVICE); }
void Em_MnfctrTremo::Send_Cors_Info_Auto(CmdList& cmds) { AppendModuleCmd(cmds, 'l', nullptr, 0, EM_DELAY_DEVICE); }

void Em_MnfctrTremo::Set_Gprs_CosMdl(CmdList& cmds, int value)
{
    const BYTE b = static_cast<BYTE>(value & 0xFF);
    AppendModuleCmd(cmds, 'i', &b, 1, EM_DELAY_DEVICE);
}

void Em_MnfctrTremo::Set_Gprs_Modle(CmdList& cmds, Gprs_Modle mode)
{
    const BYTE b = static_cast<BYTE>(mode & 0xFF);
    AppendModuleCmd(cmds, ']', &b, 1, EM_DELAY_DEVICE);
}

void Em_MnfctrTremo::Set_Dial_Prtl(CmdList& cmds, int value)
{
    const BYTE b = static_cast<BYTE>(value & 0xFF);
    AppendModuleCmd(cmds, 'f', &b, 1, EM_DELAY_DEVICE);
}

void Em_MnfctrTremo::Set_Gprs_BaseId(CmdList& cmds, const BYTE* id, DWORD length)
{
    // A null id with a nonzero length is refused. A null id with length 0 still sends an empty '^'
    // packet.
    if (id == nullptr && length > 0) {
        return;
    }
    AppendModuleCmd(cmds, '^', id, length, EM_DELAY_DEVICE);
}

// Old modems (R): four octets, port (high, low), protocol.
// New-format modems (r): address text, 0, port (high, low), protocol.
void Em_MnfctrTremo::Set_Gprs_Ip(CmdList& cmds, const IP_ADRES& address, DWORD port, Protocol_Net protocol)
{
    // The buffer holds at most EM_IP_TEXT_SIZE text bytes plus four more bytes: the NUL, two port
    // bytes and the protocol byte. Either branch therefore fits.
    BYTE data[EM_IP_TEXT_SIZE + 4];
    DWORD n = 0;
    BYTE letter;
    if (m_modem->newFormat) {
        letter = 'r';
        DWORD len = address.text_length < EM_IP_TEXT_SIZE ? address.text_length : EM_IP_TEXT_SIZE;
        len = static_cast<DWORD>(TextLength(address.text, len));
        std::memcpy(data, address.text, len);
        n = len;
        data[n++] = 0;
    } else {
        letter = 'R';
        std::memcpy(data, address.octets, 4);
        n = 4;
    }
    // The port goes out high byte first, and only its low 16 bits are used.
    data[n++] = static_cast<BYTE>((port >> 8) & 0xFF);
    data[n++] = static_cast<BYTE>(port & 0xFF);
    data[n++] = static_cast<BYTE>(protocol & 0xFF);
    AppendModuleCmd(cmds, letter, data, n, EM_DELAY_DEVICE);
}

// V: third text; X: fourth text; W: first text, 0, second text.
void Em_MnfctrTremo::Set_Gprs_SvcInfo(CmdList& cmds, const SvcInfo& info)
{
    const size_t l1 = TextLength(info.text1, sizeof info.text1);
    const size_t l2 = TextLength(info.text2, sizeof info.text2);
    const size_t l3 = TextLength(info.text3, sizeof info.text3);
    const size_t l4 = TextLength(info.text4, sizeof info.text4);
    // The records are appended in the order V, X, W. Each text is sent without a terminator.
    AppendModuleCmd(cmds, 'V', reinterpret_cast<const BYTE*>(info.text3), static_cast<DWORD>(l3), EM_DELAY_DEVICE);
    AppendModuleCmd(cmds, 'X', reinterpret_cast<const BYTE*>(info.text4), static_cast<DWORD>(l4), EM_DELAY_DEVICE);
    // The pair buffer is sized for both full fields plus the separator, so the copies cannot
    // overrun it. If l1 + 1 + l2 exceeds 244, AppendModuleCmd drops the W record.
    BYTE pair[sizeof info.text1 + 1 + sizeof info.text2];
    std::memcpy(pair, info.text1, l1);
    pair[l1] = 0;
    std::memcpy(pair + l1 + 1, info.text2, l2);
    AppendModuleCmd(cmds, 'W', pair, static_cast<DWORD>(l1 + 1 + l2), EM_DELAY_DEVICE);
}

// k: mountpoint, 0, mode ("M" 1, "m" 2, "-" other), 0, user, 0, password, 0;
// only when the three texts together are shorter than 44 characters.
void Em_MnfctrTremo::Set_Cors_Info_Auto(CmdList& cmds, const cors_info& login, int value)
{
    const size_t l1 = TextLength(login.mountpoint, sizeof login.mountpoint);
    const size_t l2 = TextLength(login.user, sizeof login.user);
    const size_t l3 = TextLength(login.password, sizeof login.password);
    // The 44-character limit keeps the data at most 43 + 5 = 48 bytes, inside the 64-byte buffer.
    // Example: texts of 10, 8 and 8 characters give n = 31.
    if (l1 + l2 + l3 >= 44) {
        return;
    }
    BYTE data[64];
    size_t n = 0;
    std::memcpy(data + n, login.mountpoint, l1);
    n += l1;
    data[n++] = 0;
    // Mode 1 becomes 'M', mode 2 becomes 'm', and any other value becomes '-'.
    data[n++] = static_cast<BYTE>(value == 1 ? 'M' : (value == 2 ? 'm' : '-'));
    data[n++] = 0;
    std::memcpy(data + n, login.user, l2);
    n += l2;
    data[n++] = 0;
    std::memcpy(data + n, login.password, l3);
    n += l3;
    data[n++] = 0;
    AppendModuleCmd(cmds, 'k', data, static_cast<DWORD>(n), EM_DELAY_DEVICE);
}

// The NTRIP request the modem sends to the caster, in VL frames of at most
// 55 characters:
//   GET /<mountpoint> HTTP/1.0\r\n
//   User-Agent: NTRIP GNSSInternetRadio/1.4.5\r\n
//   Connection: Keep-Alive\r\n
//   Accept: */*\r\n
//   Authorization: Basic[ <base64 of user:password>]\r\n\r\n
// A mountpoint with a control character (CR, LF, ...) would add header
// lines of its own: nothing is built for it. The credentials are never logged.
void Em_MnfctrTremo::Set_Cors_Login(CmdList& cmds, const cors_info& login)
{
    const size_t lm = TextLength(login.mountpoint, sizeof login.mountpoint);
    const size_t lu = TextLength(login.user, sizeof login.user);
    const size_t lp = TextLength(login.password, sizeof login.password);
    // Only the mountpoint is checked, because the user and password enter the request only as
    // base64 text.
    if (HasControl(login.mountpoint, lm)) {
        return;
    }
    std::string request = "GET /";
    request.append(login.mountpoint, lm);
    request += " HTTP/1.0\r\nUser-Agent: NTRIP GNSSInternetRadio/1.4.5\r\nConnection: Keep-Alive\r\nAccept: */*\r\n"
               "Authorization: Basic";
    // The credentials are added only when both the user and the password are non-empty. Otherwise
    // the line stays "Authorization: Basic" with nothing after it.
    if (lu > 0 && lp > 0) {
        std::string credentials(login.user, lu);
        credentials += ':';
        credentials.append(login.password, lp);
        request += ' ';
        request += Em_Base64::base64_encode(reinterpret_cast<const BYTE*>(credentials.data()),
                                            static_cast<DWORD>(credentials.size()));
        // The plain user:password copy is overwritten once it has been encoded.
        std::fill(credentials.begin(), credentials.end(), '\0');
    }
    request += "\r\n\r\n";
    // One record per 512 bytes of text; the tunnel cuts them into 55-byte pieces.
    CmdList text;
    // Example: a 600-byte request becomes records of 512 and 88 bytes. TunnelModemText then cuts
    // both into 55-byte VL pieces with delay 100 each.
    for (size_t at = 0; at < request.size(); at += EM_CMD_DATA_SIZE) {
        _STR_CMD record{};
        const size_t len = request.size() - at < EM_CMD_DATA_SIZE ? request.size() - at : EM_CMD_DATA_SIZE;
        std::memcpy(record.data, request.data() + at, len);
        record.length = static_cast<DWORD>(len);
        record.delay = EM_DELAY_DATA;
        text.push_back(record);
    }
    // The request text is wiped before tunnelling. The records in `text` still hold their copy of
    // it.
    std::fill(request.begin(), request.end(), '\0');
    TunnelModemText(text, cmds);
    // The intermediate records are cleared after tunnelling. The frames appended to cmds keep the
    // request bytes, because they are what gets sent.
    for (_STR_CMD& r : text) {
        std::memset(r.data, 0, sizeof r.data);
    }
}

// ---- radio ----------------------------------------------------------------------------------

void Em_MnfctrTremo::Set_Radio_Mdl(CmdList& cmds, Rdo_Mdl model)
{
    const BYTE b = static_cast<BYTE>(model & 0xFF);
    AppendModuleCmd(cmds, 0x60, &b, 1, EM_DELAY_DEVICE);
}

int Em_MnfctrTremo::Get_Radio_Power(CmdList& cmds)
{
    // Only radio models 6 and 7 take power commands. For any other model the function returns 0
    // without appending, and it returns 1 once the append has been made.
    if (m_radio->model != 6 && m_radio->model != 7) {
        return 0;
    }
    AppendModuleCmd(cmds, 'v', nullptr, 0, EM_DELAY_DEVICE);
    return 1;
}

int Em_MnfctrTremo::Set_Radio_Power(CmdList& cmds, Radio_Power power)
{
    if (m_radio->model != 6 && m_radio->model != 7) {
        return 0;
    }
    const BYTE b = static_cast<BYTE>(power & 0xFF);
    AppendModuleCmd(cmds, 'u', &b, 1, EM_DELAY_DEVICE);
    return 1;
}

int Em_MnfctrTremo::Get_Cmd_Radio_Baudrate(CmdList& cmds)
{
    // Only radio model 7 takes baud rate commands, both for the query here and for the setting
    // below.
    if (m_radio->model != 7) {
        return 0;
    }
    AppendModuleCmd(cmds, 'y', nullptr, 0, EM_DELAY_DEVICE);
    return 1;
}

int Em_MnfctrTremo::Set_Radio_Baudrate(CmdList& cmds, Radio_Baudrate baud)
{
    if (m_radio->model != 7) {
        return 0;
    }
    const BYTE b = static_cast<BYTE>(baud & 0xFF);
    AppendModuleCmd(cmds, 'x', &b, 1, EM_DELAY_DEVICE);
    return 1;
}

// 0 before the system information, 1 before the module version, -1 for an
// unknown radio model, 2 when the query was built.
int Em_MnfctrTremo::Get_Radio_Frq(CmdList& cmds)
{
    if (!m_sysInfo)
        return 0;
    if (!m_versionKnown)
        return 1;
    const int model = m_radio->model;
    if (model < 1 || model > 7)
        return -1;
    // Models 1 and 2 are queried with 'b' and models 3 to 7 with 'n'. The header lists both
    // letters under EM_DEV_CHANNEL.
    AppendModuleCmd(cmds, model <= 2 ? 'b' : 'n', nullptr, 0, EM_DELAY_DEVICE);
    return 2;
}

void Em_MnfctrTremo::Set_Radio_Frq(CmdList& cmds, double mhz)
{
    BYTE letter = 0;
    BYTE data[2];
    // The radio object chooses the letter and the two channel bytes. Nothing is appended when
    // EncodeChannel returns false. This command uses the data delay.
    if (m_radio->EncodeChannel(mhz, letter, data)) {
        AppendModuleCmd(cmds, letter, data, 2, EM_DELAY_DATA);
    }
}

// These getters return what the radio object holds and build no command.
double Em_MnfctrTremo::Get_Radio_Frq() { return m_radio->frequency; }
Radio_Power Em_MnfctrTremo::Get_Radio_Power() { return m_radio->power; }
Radio_Baudrate Em_MnfctrTremo::Get_Radio_Baudrate() { return m_radio->baud; }
Rdo_Mdl Em_MnfctrTremo::Get_Transmit_Mdl() { return m_radio->protocol; }

// The range is filled only when the result is 2. For 0, 1 or -1 the caller's range is left
// untouched and the code is passed through.
int Em_MnfctrTremo::Get_Radio_Range(Radio_Range& range)
{
    Radio_Info info{};
    const int result = Get_Radio_Info(info);
    if (result == 2) {
        range.upper = info.upper;
        range.lower = info.lower;
        range.spacing = info.spacing;
    }
    return result;
}

int Em_MnfctrTremo::Get_Radio_Info(Radio_Info& info)
{
    if (!m_sysInfo)
        return 0;
    if (!m_versionKnown)
        return 1;
    const int model = m_radio->model;
    if (model < 1 || model > 7)
        return -1;
    // Example: model 6 reads row 5, which gives 463 and 455, a spacing of 25 and power settable 1.
    const RadioRow& row = kRadioRows[model - 1];
    info.upper = row.upper;
    info.lower = row.lower;
    info.spacing = row.spacingKhz;
    info.model = model;
    info.power_settable = row.powerSettable;
    std::memcpy(info.caps, row.caps, sizeof info.caps);
    return 2;
}

// ---- getters ----------------------------------------------------------------------------

int Em_MnfctrTremo::Get_Battery_Grd() { return m_battery; }
// m_versionKnown is passed so that the modem object can tell whether the module version reply has
// arrived.
void Em_MnfctrTremo::GetInfo_Gprs_Info(WirelessInfo& info) { m_modem->FillWirelessInfo(info, m_versionKnown); }
int Em_MnfctrTremo::GetInfo_Gprs_Signa() { return m_modem->csq; }
gprs_status Em_MnfctrTremo::GetInfo_Gprs_Status() { return static_cast<gprs_status>(m_modem->gprsStatus); }
gprs_ero Em_MnfctrTremo::GetInfo_Gprs_Eroinfo() { return static_cast<gprs_ero>(m_modem->errorInfo); }
int Em_MnfctrTremo::GetInfo_Gprs_CosMdl() { return m_modem->corsMode; }
double Em_MnfctrTremo::GetInfo_Gprs_Version() { return m_modem->version; }
void Em_MnfctrTremo::GetInfo_DevcInfo(DEVICE_STR& info) { info = m_device; }
DWORD Em_MnfctrTremo::Get_Dial_Prtl() { return static_cast<DWORD>(m_modem->dialProtocol); }

void Em_MnfctrTremo::Get_Gprs_GetList(char* list, int* length)
{
    if (list == nullptr || length == nullptr) {
        return;
    }
    // The caller's buffer must hold at least the current list length.
    std::memcpy(list, m_modem->list, static_cast<size_t>(m_modem->listLength));
    *length = m_modem->listLength;
}

void Em_MnfctrTremo::Get_Cors_Info_Auto(cors_info& login, int& value)
{
    login = m_modem->autoCors;
    value = m_modem->autoMode;
}

void Em_MnfctrTremo::Get_Gprs_DiffInfo(BYTE* data, int* length)
{
    if (data == nullptr || length == nullptr) {
        return;
    }
    // The caller's buffer must hold at least m_diffInfoLength bytes.
    std::memcpy(data, m_diffInfo, static_cast<size_t>(m_diffInfoLength));
    *length = m_diffInfoLength;
}

// Key 256 only; the record is handed out once (all zero without a new one).
void Em_MnfctrTremo::Get_FirmWare_Db(DWORD key, FIRMWARE_DEBUG& record)
{
    // Any other key returns at once and leaves the caller's record unchanged.
    if (key != kDebugKey) {
        return;
    }
    const auto it = m_debug.find(key);
    if (it == m_debug.end()) {
        record = FIRMWARE_DEBUG{};
        return;
    }
    record = it->second;
    // The record is erased once it has been handed out, so the next call without a new VY record
    // returns an all-zero record.
    m_debug.erase(it);
}

}  // namespace VnParse
}  // namespace Tessary2011
