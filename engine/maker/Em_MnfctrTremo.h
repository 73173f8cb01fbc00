// Manufacturer class of our own receivers (maker kind 2). Such a receiver
// puts a management controller between the handheld and the GNSS board:
// everything on the link is a "$$" device-management frame, except
// NovAtel-format logs of our own raw board, which may arrive directly.
//
// "$$" frame (both directions):
//   0-1    "$$"
//   2-3    code, two letters ("SI", "RG", "VS", ...)
//   4      address: 16 x link variant + frame kind
//            link variant 1 on a cable, 3 over Bluetooth
//            frame kind 11 for VL and VS, 8 for everything else
//   5      n, data bytes (0-250)
//   6..    data
//   6 + n  XOR of bytes 2 to 5 + n
//   7 + n  CR LF
//   "SI" on a cable:  24 24 53 49 18 00 02 0D 0A
//
// Module packet (data of a VS frame, to the modem and radio module):
//   0 '@'   1 letter c   2 255 - c   3-4 data length m (LE)   5.. data
//   5 + m   XOR of bytes 0 to 4 + m
//
// The class cuts the frames out of the input buffer, hands the board's own
// output (RG frames) to the board object, decodes the controller's replies
// into its records and sends board commands inside RZ frames.
#pragma once

#include <map>
#include <memory>

#include "engine/Em_Mnfctr.h"
#include "engine/maker/Em_TremoModem.h"
#include "engine/maker/Em_TremoRadio.h"

namespace Tessary2011 {
namespace VnParse {

// Device-data flags of Msg_Type 2 (and the satellite-report flag of type 1).
constexpr DWORD EM_DEV_DEBUG = 0x100;           // VY firmware debug record / satellite report done
constexpr DWORD EM_DEV_CLOSE = 0x200;           // ST close acknowledgement
constexpr DWORD EM_DEV_LIST = 0x1000;           // t mountpoint list
constexpr DWORD EM_DEV_DIFFINFO = 0x2000;       // RX
constexpr DWORD EM_DEV_POWER = 0x4000;          // v transmit power
constexpr DWORD EM_DEV_BAUD = 0x8000;           // y air baud rate
constexpr DWORD EM_DEV_AUTOCORS = 0x10000;      // l automatic caster login
constexpr DWORD EM_DEV_SETTINGS = 0x20000;      // SS
constexpr DWORD EM_DEV_SX = 0x40000;            // SX
constexpr DWORD EM_DEV_SC = 0x80000;            // SC
constexpr DWORD EM_DEV_ERROR = 0x100000;        // h error information
constexpr DWORD EM_DEV_SIGNAL = 0x200000;       // e signal quality
constexpr DWORD EM_DEV_CORSMODE = 0x400000;     // j
constexpr DWORD EM_DEV_DIAL = 0x800000;         // g dial protocol
constexpr DWORD EM_DEV_VERSION = 0x1000000;     // _ module version
constexpr DWORD EM_DEV_CHANNEL = 0x2000000;     // b, n radio channel
constexpr DWORD EM_DEV_EXTPOWER = 0x4000000;    // SD external power level
constexpr DWORD EM_DEV_GPRSSTATUS = 0x8000000;  // c
constexpr DWORD EM_DEV_MODEMINFO = 0x20000000;  // Y, s
constexpr DWORD EM_DEV_BATTERY = 0x40000000;    // SD battery grade

class Em_MnfctrTremo : public Em_Mnfctr {
public:
    using CmdList = Em_CmdList;

    static constexpr DWORD kModuleSize = 2048;
    static constexpr DWORD kFrameSize = 2048;
    static constexpr BYTE kKindPlain = 8;                  // ordinary frames
    static constexpr BYTE kKindModule = 11;                // VL and VS frames
    static constexpr DWORD kMaxData = 250;                 // data bytes of one frame
    static constexpr DWORD kMaxModuleData = kMaxData - 6;  // data of one module packet
    static constexpr DWORD kPiece = 55;                    // tunnelled bytes per frame
    static constexpr DWORD kDebugKey = 256;
    static constexpr DWORD kDiffInfoSize = 200;

    Em_MnfctrTremo();
    ~Em_MnfctrTremo() override;

    // ---- manufacturer slots ----------------------------------------------------------
    DWORD Parse_Buffer() override;
    // Boards 1-4 (anything else: a NovAtel board); always true.
    bool Reset_GnsMd(MAINBD_OEM_TYPE type) override;
    void Get_Gnss_Inite(CmdList& cmds) override;
    void Get_Gnss_StartBase(CmdList& cmds) override;
    void Get_Gnss_StartRover(CmdList& cmds) override;
    void Get_Gnss_Reset(CmdList& cmds) override;
    void Set_Gnss_ElevDgre(CmdList& cmds, DWORD degrees, double unused, int systems) override;
    void Set_Gnss_PosFrq(CmdList& cmds, GNSS_FRQ frq) override;
    void Set_Gnss_Nmea(CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq) override;
    void Get_Gnss_ElevMask(CmdList& cmds) override;
    void Send_Gnss_UnlogData(CmdList& cmds) override;
    // Correction data in VD frames of at most 55 bytes, 10 ms apart.
    void Send_DiffDataToGnss(CmdList& cmds, const BYTE* data, DWORD length) override;

    // ---- frames ---------------------------------------------------------------------
    // Link variant of a link status: 1 cable, 3 Bluetooth, 0 none (no frame).
    static int LinkVariant(Com_Status status);
    // Encodes the text notation ("SI", "RG,B200", "ST,B1,B254", "VL,S<text>"):
    //   after the two letters, a comma or blank arms the parser; then
    //   B<n> one byte, W<n> 16 bits LE, L<n> 32 bits LE, S copies the rest.
    // `length` characters are read (at most 1023; a NUL ends the text).
    // Returns the frame length (at most 259); `out` holds at least 259 bytes.
    static DWORD EncodeCmdText(const char* text, DWORD length, BYTE* out, int variant, BYTE kind);
    static DWORD EncodeCmdText(const char* text, BYTE* out, int variant, BYTE kind);
    // Two-letter code, data, address (16 x variant) OR kind. 0 (nothing
    // written) for more than 250 data bytes.
    static DWORD EncodeCmdBinary(const char* code, const BYTE* data, DWORD n, BYTE* out, int variant,
                                 BYTE kind = kKindPlain);
    // The module packet of a letter and its data as a VS frame. 0 when the
    // data do not fit one frame (more than 244 bytes).
    static DWORD BuildModulePacket(BYTE letter, const BYTE* data, DWORD n, BYTE* out, int variant);
    // Record builders on this object's link status: one record appended,
    // with length 0 when the link status gives no variant. False (nothing
    // appended) only when the content can never fit a frame.
    bool AppendTextCmd(CmdList& cmds, const char* text, DWORD delay, bool atHead = false);
    bool AppendBinaryCmd(CmdList& cmds, const char* code, const BYTE* data, DWORD n, DWORD delay);
    bool AppendModuleCmd(CmdList& cmds, BYTE letter, const BYTE* data, DWORD n, DWORD delay);
    // Rewrites a record in place as a frame of the code, its data the
    // record's bytes (RZ, VD, SS, SX, SJ); VL prefixes "VL,S" and takes the
    // text notation, frame kind 11.
    void WrapFrame(const char* code, _STR_CMD& cmd) const;
    // Records of a board command list as RZ (board) or VL (modem text)
    // frames: records below 56 bytes whole with their delay, longer ones in
    // 55-byte pieces with delay 100 each.
    void TunnelBoardCmds(const CmdList& board, CmdList& cmds) const;
    void TunnelModemText(const CmdList& text, CmdList& cmds) const;

    // ---- replies ----------------------------------------------------------------------
    // Reply id of a two-letter code (RG 128 ... VY 152; others 256 x first + second).
    static int ReplyId(BYTE first, BYTE second);
    int BoardVariant() const { return m_boardVariant; }
    bool SystemInfoReceived() const { return m_sysInfo; }
    bool ModuleVersionKnown() const { return m_versionKnown; }
    const Em_TremoRadio& Radio() const { return *m_radio; }
    const Em_TremoModem& Modem() const { return *m_modem; }
    int ExternalPower() const { return m_extPower; }
    // The last SS reply: a 32-bit value, 6 bytes and 10 bytes.
    struct Settings {
        DWORD value;
        BYTE bytes6[6];
        BYTE bytes10[10];
    };
    const Settings& SettingsReply() const { return m_settings; }
    // Per system (0 GPS, 1 GLONASS, 2 BeiDou) the last satellite report.
    struct SatReport {
        DWORD count;
        SATLLITE_STR sat[EM_MAX_SAT];
    };
    const SatReport& Report(int index) const { return m_report[index]; }

    // ---- device management ---------------------------------------------------------
    bool Send_Gprs_Version(CmdList& cmds);
    void Get_Gprs_Info(CmdList& cmds);
    void Get_Gprs_Signal(CmdList& cmds);
    void Get_Gprs_Status(CmdList& cmds);
    void Get_Gprs_Eroinfo(CmdList& cmds);
    void Get_Gprs_Reset(CmdList& cmds);
    void Get_Gprs_CosMdl(CmdList& cmds);
    // The NTRIP request to the caster through the modem, in VL frames.
    // Nothing is built when the mountpoint holds a control character.
    void Set_Cors_Login(CmdList& cmds, const cors_info& login);
    Radio_Power Get_Radio_Power();
    int Get_Radio_Power(CmdList& cmds);
    int Get_Cmd_Radio_Baudrate(CmdList& cmds);
    Radio_Baudrate Get_Radio_Baudrate();
    int Set_Radio_Baudrate(CmdList& cmds, Radio_Baudrate baud);
    int Set_Radio_Power(CmdList& cmds, Radio_Power power);
    int Get_Radio_Frq(CmdList& cmds);
    double Get_Radio_Frq();
    void Set_Radio_Frq(CmdList& cmds, double mhz);
    void Set_Radio_Mdl(CmdList& cmds, Rdo_Mdl model);
    void Set_Gprs_Ip(CmdList& cmds, const IP_ADRES& address, DWORD port, Protocol_Net protocol);
    void Set_Gprs_SvcInfo(CmdList& cmds, const SvcInfo& info);
    void Set_Gprs_Modle(CmdList& cmds, Gprs_Modle mode);
    void Set_Gprs_BaseId(CmdList& cmds, const BYTE* id, DWORD length);
    void Get_DeviceInfo(CmdList& cmds);
    void Get_Battery(CmdList& cmds);
    void Get_CloseReceiver(CmdList& cmds);
    void Get_200Data(CmdList& cmds, bool on);
    // "ST,B1,B254" for mode 1, "ST,B0" otherwise, delay 100; nothing at all
    // for a link status without variant. Needs no object of this class.
    static void Get_TmMdl(Com_Status status, CmdList& cmds, int mode);
    int Get_Battery_Grd();
    void GetInfo_Gprs_Info(WirelessInfo& info);
    int GetInfo_Gprs_Signa();
    gprs_status GetInfo_Gprs_Status();
    gprs_ero GetInfo_Gprs_Eroinfo();
    int GetInfo_Gprs_CosMdl();
    double GetInfo_Gprs_Version();
    void GetInfo_DevcInfo(DEVICE_STR& info);
    void Send_DevcInfo_Update_Str(CmdList& cmds);
    // SX: 0 0 0, block number (high, low), 128 bytes: at most `length` of
    // the caller's, the rest zero.
    void Send_DevcInfo_Update_Crs(CmdList& cmds, int block, const BYTE* data, DWORD length);
    // The eight device settings, by key byte: SJ with the key and the
    // value's low byte.
    void Set_DevcInfo(CmdList& cmds, BYTE key, int value);
    void Set_Gprs_CosMdl(CmdList& cmds, int value);
    void Send_Gprs_GetList(CmdList& cmds);
    void Send_Gprs_DisConct(CmdList& cmds);
    void Send_Cors_Info_Auto(CmdList& cmds);
    void Send_Dial_Prtl(CmdList& cmds);
    void Send_Gprs_DiffInfo(CmdList& cmds);
    void Set_Dial_Prtl(CmdList& cmds, int value);
    void Set_Cors_Info_Auto(CmdList& cmds, const cors_info& login, int value);
    void Get_Gprs_GetList(char* list, int* length);
    int Get_Radio_Range(Radio_Range& range);
    int Get_Radio_Info(Radio_Info& info);
    void Get_Cors_Info_Auto(cors_info& login, int& value);
    DWORD Get_Dial_Prtl();
    Rdo_Mdl Get_Transmit_Mdl();
    void Get_Gprs_DiffInfo(BYTE* data, int* length);
    void Get_FirmWare_Db(DWORD key, FIRMWARE_DEBUG& record);

private:
    // Receive side of a "$$" frame or a direct log at the consumed index.
    DWORD TakeDollarFrame();
    DWORD TakeDirectLog();
    // A frame of `kind` cut at the consumed index (Em_CutFrame) and the
    // buffer generation it was cut in; an accepted frame is copied into
    // m_frame. Nothing is consumed.
    struct FrameAtHead {
        Em_FrameCut cut;
        uint32_t generation;
    };
    FrameAtHead CutFrameAtHead(Em_FrameKind kind);
    // One row per reply code: its id, its decoder (null: none) and the
    // reply flag raised after it (0: none). A code with neither, and a code
    // without a row, empties the module buffer.
    struct ReplyRow {
        char code[3];
        int id;
        void (Em_MnfctrTremo::*decode)(const BYTE* data, DWORD n);
        DWORD flag;
    };
    static const ReplyRow kReplies[];
    static const ReplyRow* FindReply(BYTE first, BYTE second);
    void DispatchReply(BYTE first, BYTE second, const BYTE* data, DWORD n);
    void IgnoreReply(const BYTE*, DWORD) {}
    void DecodeDiffInfo(const BYTE* data, DWORD n);
    void DecodeSettings(const BYTE* data, DWORD n);
    void DecodeFirmwareDebug(const BYTE* data, DWORD n);

    void DecodeBoardData(const BYTE* data, DWORD n);
    void DecodeCloseAck(const BYTE* data, DWORD n);
    void DecodeBattery(const BYTE* data, DWORD n);
    void CollectSystemInfo(const BYTE* data, DWORD n);
    void DecodeSystemInfo(const BYTE* block);
    void DecodeSatReport(const BYTE* data, DWORD n);
    void DecodeSatSignals(const BYTE* r, DWORD n);
    void DecodeSatList(const BYTE* r, DWORD n);
    void DecodeSatSnr(const BYTE* r, DWORD n);
    void DecodeSatPositions(const BYTE* r, DWORD n);
    bool MergeSatSignals(int system);
    void DecodeModuleReply(const BYTE* data, DWORD n);
    // A module reply as buffered: the whole reply `b` (`count` bytes), its
    // letter and announced data length, the data buffered so far (`d`,
    // `avail` bytes) and the length of the frame that completed it.
    struct ModuleReply {
        const BYTE* b;
        DWORD count;
        BYTE letter;
        uint64_t dataLength;
        const BYTE* d;
        DWORD avail;
        DWORD frameLength;
    };
    // One row per module reply letter: the decoder runs when at least
    // `minBytes` data bytes are there (false: the reply goes on in the next
    // frame, keep it); the flag is raised in any case. Letters without a row
    // store nothing.
    struct ModuleRow {
        BYTE letter;
        DWORD minBytes;
        bool (*decode)(Em_MnfctrTremo& m, const ModuleReply& r);
        DWORD flag;
    };
    static const ModuleRow kModuleRows[];
    bool DecodeModemInfo(const ModuleReply& r);
    bool DecodeRadioChannel(const ModuleReply& r);
    void DecodeModuleVersion(const BYTE* data, DWORD n);

    // Module buffer: an append past 2048 bytes empties it instead.
    void ModuleAppend(const BYTE* data, DWORD n);
    void ModuleClear() { m_moduleCount = 0; }
    // Board commands of a slot: tunnelled for boards 1, 2, 4; board 3's own
    // builder writes straight into the caller's list.
    template <class F>
    void BoardSlot(CmdList& cmds, F&& build);
    void SetReply(DWORD flags)
    {
        m_msgType = MSG_TYPE_DEVICE;
        m_flags |= flags;
    }

    std::map<DWORD, FIRMWARE_DEBUG> m_debug;
    int m_boardVariant = 1;
    bool m_sysInfo = false;
    bool m_versionKnown = false;
    SatReport m_report[3] = {};
    int32_t m_satGroups = 0;
    Settings m_settings{};
    DEVICE_STR m_device{};
    std::unique_ptr<Em_TremoRadio> m_radio;
    std::unique_ptr<Em_TremoModem> m_modem;
    std::unique_ptr<BYTE[]> m_module;
    DWORD m_moduleCount = 0;
    BYTE m_frame[kFrameSize] = {};
    DWORD m_frameLength = 0;
    int32_t m_extPower = 1;
    int32_t m_battery = -1;
    BYTE m_diffInfo[kDiffInfoSize] = {};
    int32_t m_diffInfoLength = 0;
};

}  // namespace VnParse
}  // namespace Tessary2011
