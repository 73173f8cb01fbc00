// Em_Gnss: the one class through which the rest of the system uses the
// receiver data engine. The device layer creates one per open receiver,
// feeds it the bytes read from the port (RcvData, reader thread), has it cut
// and parse frames (ParseData, parser thread), reads the parsed values
// through the getters and asks it for board commands, which come back as
// vectors of _STR_CMD records.
//
// Inside, Em_Gnss owns one manufacturer object (with the 20480-byte input
// buffer), which owns one board object, which owns a parser and a command
// builder. Almost every method forwards along that chain and answers a fixed
// neutral value (0, -1, -1.0 or nothing written) when the object that would
// answer is missing or of the other maker kind.
//
// Threads: RcvData and ParseData may run at the same time (the input buffer
// has its own lock). Getters may be called from any thread: each one copies
// its record under the parser's data lock, which the parser holds while it
// decodes a frame, so a getter never sees a half-updated record. No lock of
// the engine is held while a callback runs.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/Em_Critcal_Section.h"
#include "engine/Em_Records.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

class Em_Mnfctr;
class Em_MnfctrTremo;
class Em_Parser;

class TESSARY_EXPORT Em_Gnss {
public:
    using CmdList = std::vector<_STR_CMD>;

    // ---- construction, wiring and data path -------------------------------
    // Creates the generic manufacturer for maker 1, our own otherwise, then
    // builds the board of the given type.
    Em_Gnss(GNSS_MANUFACTURER maker, MAINBD_OEM_TYPE board);
    ~Em_Gnss();
    Em_Gnss(const Em_Gnss&) = delete;
    Em_Gnss& operator=(const Em_Gnss&) = delete;

    // Replaces the manufacturer object, keeping the link status and the
    // builder's port word.
    void Reset_Mnfctr(GNSS_MANUFACTURER maker);
    // Rebuilds the board object; false when the manufacturer does not serve
    // that type.
    bool Reset_GnsMd(MAINBD_OEM_TYPE board);
    GNSS_MANUFACTURER Get_Mnfctr();  // 1 generic, 2 ours, 0 without one
    MAINBD_OEM_TYPE Get_GnsMd();     // 0 without a board
    MAINBD_OEM_TYPE GetMainBdType();
    // Copies the four callbacks; the context only when it is not null.
    void Reg_Callbacks(const _CALLBACKS_RECEIVER* callbacks, const void* context);
    // Reader thread: appends a block to the input buffer, then hands it to
    // the raw-data callback (also when it was dropped).
    void RcvData(const BYTE* data, DWORD length);
    // Bytes the input buffer takes now without dropping anything: the reader
    // reads no more than this, and leaves the rest in the port until the
    // parser made room.
    DWORD RcvRoom();
    // Parser thread: frames and parses what the buffer holds and reports each
    // frame that changed something through the message callback.
    void ParseData();
    // Kind and status-flag word of the frame parsed last.
    void Get_RevMsg(Msg_Type* type, DWORD* flags);
    // Empties the input buffer.
    void Data_Clear();
    // Calls the device-state callback with (changed, context).
    void IsOemChanged(bool changed);
    void Set_Com_Status(Com_Status status);
    Com_Status Get_Com_Status();
    // The board port commands address; 5 addresses port 1 on Trimble boards.
    void SetOutputPort(DWORD port);
    // Hours added to parsed UTC hours: 0-24 as given, anything else 8.
    void Set_TimeZone(int hours);
    int Get_TimeZone();
    // Whether NMEA sentences raise position, precision, time and DOP bits.
    void Set_GNSS_ParseNmea(bool decode);

    // ---- parsed data ----------------------------------------------------------
    void Get_Gnss_Pos(POS_INFO* pos);
    void Get_Gnss_Time(Time_Str* time);
    // system 1 GPS, 2 GLONASS, 3 BDS, 4 SBAS, 5 Galileo; *count 0 for another
    // system or more than 32 satellites.
    void Get_Gnss_SatInfo(int system, DWORD* count, SATLLITE_STR* sats);
    void Get_Gnss_SatUse(int which, SAT_USE* use);
    void Get_Gnss_SatTypeNum(int& count);
    void Get_Gnss_Dops(Dops* dops);
    void Get_Gnss_Precision(Precisions* precision);
    // The latest GGA sentence (at most 400 bytes) and its length.
    void Get_Gnss_Gpgga(BYTE* text, DWORD* length);
    void Get_Gnss_Gprmc(double& speed, double& course);
    void Get_Gnss_Baseinfo(BASEINFO& info);
    // The ephemeris stored last, for GPS (system 1) and BDS (system 4) only.
    void Get_Gnss_Ephemeris(DWORD* system, em_eph_t* eph);
    void Get_Gnss_Obs_t(em_obs_t* obs);
    void Get_Gnss_Trsinfo(TRSMT_INFO& info);
    DWORD GetInfo_Gnss_ElevMask();
    DWORD GetInfo_Gnss_Solutions();
    void Get_PassCom_Char(PASSCOMCHAR& chars);
    bool GetEphemerisData(BYTE* buffer, int size, int& length);
    bool GetEphemerisObservations(BYTE* buffer, int size, int& length);
    const Base_Config* Get_Gnss_BsCfg();
    const Rover_Config* Get_Gnss_RvCfg();
    void Set_Gnss_BsCfg(const Base_Config& config);
    void Set_Gnss_RvCfg(const Rover_Config& config);

    // ---- board commands (appended to the caller's vector) -----------------------
    void Get_Gnss_Inite(CmdList& cmds);
    void Get_Gnss_StartRover(CmdList& cmds);
    void Get_Gnss_StartBase(CmdList& cmds);
    void Get_Gnss_Reset(CmdList& cmds);
    void Set_Gnss_PosFrq(CmdList& cmds, GNSS_FRQ frq);
    void Send_Gnss_Obs(CmdList& cmds, GNSS_FRQ frq);
    void Send_Gnss_Ephemeris(CmdList& cmds, GNSS_FRQ frq);
    void Send_Gnss_EphemSat(CmdList& cmds, int satellite);
    void Set_Gnss_ElevDgre(DWORD degrees, CmdList& cmds);
    void Set_Gnss_SatUse(CmdList& cmds, int satellite, bool use, int system);
    void Get_Gnss_ElevMask(CmdList& cmds);
    void Set_Gnss_Nmea(CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq);
    void Set_Cmd_RawData(CmdList& cmds);
    void Send_Gnss_UnlogData(CmdList& cmds);
    void Get_Cmd_PassCom(CmdList& cmds, DWORD port);
    void Set_GNSS_OEMBaud(CmdList& cmds, DWORD baud);
    void Send_DiffDataToGnss(CmdList& cmds, const BYTE* data, DWORD length);

    // ---- device management of our own receivers -----------------------------------
    // These act only for our own receivers (maker kind 2); for others they
    // queue nothing and answer the value noted.
    bool Send_Gprs_Version(CmdList& cmds);  // false
    void Get_Gprs_Info(CmdList& cmds);
    void Get_Gprs_Signal(CmdList& cmds);
    void Get_Gprs_Status(CmdList& cmds);
    void Get_Gprs_Eroinfo(CmdList& cmds);
    void Get_Gprs_Reset(CmdList& cmds);
    void Get_Gprs_CosMdl(CmdList& cmds);
    void Set_Cors_Login(CmdList& cmds, const cors_info& login);
    Radio_Power Get_Radio_Power();                               // 0
    int Get_Radio_Power(CmdList& cmds);                          // 0
    int Get_Cmd_Radio_Baudrate(CmdList& cmds);                   // 0
    Radio_Baudrate Get_Radio_Baudrate();                         // -1
    int Set_Radio_Baudrate(CmdList& cmds, Radio_Baudrate baud);  // 0
    int Set_Radio_Power(CmdList& cmds, Radio_Power power);       // 0
    int Get_Radio_Frq(CmdList& cmds);                            // -1
    double Get_Radio_Frq();                                      // -1.0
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
    void Get_TmMdl(CmdList& cmds, int mode);
    int Get_Battery_Grd();  // -1
    void GetInfo_Gprs_Info(WirelessInfo& info);
    int GetInfo_Gprs_Signa();           // -1
    gprs_status GetInfo_Gprs_Status();  // -1
    gprs_ero GetInfo_Gprs_Eroinfo();    // -1
    int GetInfo_Gprs_CosMdl();          // -1
    double GetInfo_Gprs_Version();      // -1.0
    void GetInfo_DevcInfo(DEVICE_STR& info);
    void Send_DevcInfo_Update_Str(CmdList& cmds);
    void Send_DevcInfo_Update_Crs(CmdList& cmds, int kind, const BYTE* data, DWORD length);
    void Set_DevcInfo_Mask(CmdList& cmds, int value);
    void Set_DevcInfo_RrdTp(CmdList& cmds, int value);
    void Set_DevcInfo_RrdTime(CmdList& cmds, int value);
    void Set_DevcInfo_RrdFrq(CmdList& cmds, int value);
    void Set_DevcInfo_OutPut(CmdList& cmds, int value);
    void Set_DevcInfo_StrtTp(CmdList& cmds, int value);
    void Set_DevcInfo_TrsmtPort(CmdList& cmds, int value);
    void Set_DevcInfo_TrsmtFmat(CmdList& cmds, int value);
    void Set_Gprs_CosMdl(CmdList& cmds, int value);
    void Send_Gprs_GetList(CmdList& cmds);
    void Send_Gprs_DisConct(CmdList& cmds);
    void Send_Cors_Info_Auto(CmdList& cmds);
    void Send_Dial_Prtl(CmdList& cmds);
    void Send_Gprs_DiffInfo(CmdList& cmds);
    void Set_Dial_Prtl(CmdList& cmds, int value);
    void Set_Cors_Info_Auto(CmdList& cmds, const cors_info& login, int value);
    void Get_Gprs_GetList(char* list, int* length);
    int Get_Radio_Range(Radio_Range& range);  // -1
    int Get_Radio_Info(Radio_Info& info);     // -1
    void Get_Cors_Info_Auto(cors_info& login, int& value);
    DWORD Get_Dial_Prtl();       // 0
    Rdo_Mdl Get_Transmit_Mdl();  // -1
    void Get_Gprs_DiffInfo(BYTE* data, int* length);
    void Get_FirmWare_Db(DWORD key, FIRMWARE_DEBUG& record);

    // ---- recording ----------------------------------------------------------------------
    // Raw recording: the object's raw-record flag takes `on`. PPK recording
    // and stop-and-go records: nothing is recorded yet; the PPK calls answer false.
    void SetRcrdData(bool on, const char* path);
    bool SetRcrdPPKData(bool on, const char* path);
    bool GetIsRcrdPPKData();
    void SetRcrdPPKHeadData(const char* oemType, const char* receiverId, const char* fileTime, const char* model,
                            const char* antHigh, const char* antType, const char* measureTo);
    void SetGoInfo(double p1, double p2, double p3, int n, double t, const char* pointName, double h);
    void SetStop(double p1, double p2, double p3, int n, double t, const char* first, const char* second, DWORD k);
    bool GB2312ToUTF_8(const char* text, char* output, int outputSize, int* outLength);

private:
    Em_Parser* Parser();
    Em_MnfctrTremo* Maker();
    // The parser's data lock, or none without a board.
    Em_Critcal_Section* DataLock();
    // The builder's port word from the port word (5 is port 1 on Trimble boards).
    void ApplyPortWord();
    void Callbacks(_CALLBACKS_RECEIVER& table, void*& context);

    bool m_rawRecord = false;
    std::unique_ptr<Em_Mnfctr> m_mnfctr;
    _CALLBACKS_RECEIVER m_callbacks{};
    SATLLITE_STR m_satScratch[EM_MAX_SAT]{};
    void* m_context = nullptr;
    DWORD m_port = 0;
    std::mutex m_callbackMutex;
};

}  // namespace VnParse
}  // namespace Tessary2011
