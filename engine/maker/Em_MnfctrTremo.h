// Manufacturer class of our own receivers (maker kind 2). Such a receiver
// puts a management controller between the handheld and the GNSS board and
// wraps everything in "$$" device-management frames.
//
// This class does not speak that protocol yet: it builds the board object
// for each board type, drops the input it cannot frame, queues no
// device-management commands and answers every device query with the same
// neutral value a receiver of another maker gets.
#pragma once

#include "engine/Em_Mnfctr.h"

namespace Tessary2011 {
namespace VnParse {

class Em_MnfctrTremo : public Em_Mnfctr {
public:
    using CmdList = Em_CmdList;

    Em_MnfctrTremo();

    // Drops all unconsumed input and ends the run.
    DWORD Parse_Buffer() override;
    // Boards 1-4 (anything else: a NovAtel board); always true.
    bool Reset_GnsMd(MAINBD_OEM_TYPE type) override;
    void Send_DiffDataToGnss(CmdList& cmds, const BYTE* data, DWORD length) override;

    // Device management: nothing queued, neutral answers.
    bool Send_Gprs_Version(CmdList&) { return false; }
    void Get_Gprs_Info(CmdList&) {}
    void Get_Gprs_Signal(CmdList&) {}
    void Get_Gprs_Status(CmdList&) {}
    void Get_Gprs_Eroinfo(CmdList&) {}
    void Get_Gprs_Reset(CmdList&) {}
    void Get_Gprs_CosMdl(CmdList&) {}
    void Set_Cors_Login(CmdList&, const cors_info&) {}
    Radio_Power Get_Radio_Power() { return static_cast<Radio_Power>(0); }
    int Get_Radio_Power(CmdList&) { return 0; }
    int Get_Cmd_Radio_Baudrate(CmdList&) { return 0; }
    Radio_Baudrate Get_Radio_Baudrate() { return RADIO_BAUDRATE_UNKNOWN; }
    int Set_Radio_Baudrate(CmdList&, Radio_Baudrate) { return 0; }
    int Set_Radio_Power(CmdList&, Radio_Power) { return 0; }
    int Get_Radio_Frq(CmdList&) { return -1; }
    double Get_Radio_Frq() { return -1.0; }
    void Set_Radio_Frq(CmdList&, double) {}
    void Set_Radio_Mdl(CmdList&, Rdo_Mdl) {}
    void Set_Gprs_Ip(CmdList&, const IP_ADRES&, DWORD, Protocol_Net) {}
    void Set_Gprs_SvcInfo(CmdList&, const SvcInfo&) {}
    void Set_Gprs_Modle(CmdList&, Gprs_Modle) {}
    void Set_Gprs_BaseId(CmdList&, const BYTE*, DWORD) {}
    void Get_DeviceInfo(CmdList&) {}
    void Get_Battery(CmdList&) {}
    void Get_CloseReceiver(CmdList&) {}
    void Get_200Data(CmdList&, bool) {}
    int Get_Battery_Grd() { return -1; }
    void GetInfo_Gprs_Info(WirelessInfo&) {}
    int GetInfo_Gprs_Signa() { return -1; }
    gprs_status GetInfo_Gprs_Status() { return GPRS_STATUS_UNKNOWN; }
    gprs_ero GetInfo_Gprs_Eroinfo() { return GPRS_ERO_UNKNOWN; }
    int GetInfo_Gprs_CosMdl() { return -1; }
    double GetInfo_Gprs_Version() { return -1.0; }
    void GetInfo_DevcInfo(DEVICE_STR&) {}
    void Send_DevcInfo_Update_Str(CmdList&) {}
    void Send_DevcInfo_Update_Crs(CmdList&, int, const BYTE*, DWORD) {}
    // The eight device settings, by key byte.
    void Set_DevcInfo(CmdList&, BYTE, int) {}
    void Set_Gprs_CosMdl(CmdList&, int) {}
    void Send_Gprs_GetList(CmdList&) {}
    void Send_Gprs_DisConct(CmdList&) {}
    void Send_Cors_Info_Auto(CmdList&) {}
    void Send_Dial_Prtl(CmdList&) {}
    void Send_Gprs_DiffInfo(CmdList&) {}
    void Set_Dial_Prtl(CmdList&, int) {}
    void Set_Cors_Info_Auto(CmdList&, const cors_info&, int) {}
    void Get_Gprs_GetList(char*, int*) {}
    int Get_Radio_Range(Radio_Range&) { return -1; }
    int Get_Radio_Info(Radio_Info&) { return -1; }
    void Get_Cors_Info_Auto(cors_info&, int&) {}
    DWORD Get_Dial_Prtl() { return 0; }
    Rdo_Mdl Get_Transmit_Mdl() { return RDO_MDL_UNKNOWN; }
    void Get_Gprs_DiffInfo(BYTE*, int*) {}
    void Get_FirmWare_Db(DWORD, FIRMWARE_DEBUG&) {}
};

}  // namespace VnParse
}  // namespace Tessary2011
