// The device layer: one object per connected receiver. It owns the data
// engine and the port, and while the port is open runs three threads:
//
//   reader   port -> engine input buffer (raw-data callback), every 50 ms;
//            also the maker's periodic 200-data request
//   parser   engine framing and decoding (message and frame callbacks), every 40 ms
//   writer   queued commands -> port, each followed by its delay (at most
//            3000 ms); queued corrections -> port, each record followed by
//            its time on the wire at the port's baud; board and maker
//            resets with the pause handshake (device-state callback); an
//            account of how late it runs, for a drain
//
// Locks are taken in this order: the data lock, then the queue lock; the
// engine's input-buffer lock inside either or alone; the writer's account
// lock (the session's) alone.
//
// Stopping is cooperative: closing sets the session's stop flag, which ends
// every sleep and wait at once, then waits for each thread to end. A thread
// never waits for itself: closing (or destroying the object) from a callback
// that runs on one of the three threads lets that thread end on its own after
// the callback returns. A thread still inside a client callback after the
// stop bound is left to finish; the engine, the port and the queue it uses
// stay alive until it has ended.
//
// A close drops what is still queued: the writer stops after the record it
// is writing, and the port discards what it still holds. To have the board
// get everything first, Cmds_Drain waits until the writer has written the
// queue and waited the last record's delay, bounded by the port time of what
// it waits for (each record's time on the wire at the port's baud, or its
// delay when longer) and by how late the writer runs against it; it takes the
// queue and account locks only, and never waits where the writer cannot go
// on (on the writer thread, a lost port). After a drain that completed, the
// close lets the port send what it still holds (the tail of a long command
// at a low baud).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Em_Records.h"
#include "platform/wintypes.h"
#include "service/CommPort.h"

namespace Tessary2011 {
namespace VnParse {
class Em_Gnss;
}
namespace VnDevice {

class EmGnss_DeviceSession;
struct EmGnss_DeviceCore;

// Message type reported once through the message callback, from the reader
// thread, when the device behind the port is gone (the other end hung up,
// the device was unplugged); the port is closed by then. Flags are 0.
constexpr VnParse::Msg_Type EMGNSS_MSG_PORT_LOST = static_cast<VnParse::Msg_Type>(3);

// Periods of the device layer [ms]. Tests shorten them.
struct EmGnss_Timings {
    DWORD resetPollMs = 500;   // pause handshake: one poll ...
    DWORD resetPolls = 20;     // ... of this many (10 s in all)
    DWORD stopBoundMs = 5000;  // how long a close waits for each thread
    DWORD readerSleepMs = 50;
    DWORD parserSleepMs = 40;
    DWORD noReceiveSleepMs = 100;  // reader while the process-wide receive flag is off
    DWORD modeSwitchSleepMs = 100;
    DWORD drainMarginMs = 500;  // a drain's wait beyond the port time of what it waits for
};
TESSARY_EXPORT void SetEmGnssTimings(const EmGnss_Timings& timings);
TESSARY_EXPORT EmGnss_Timings GetEmGnssTimings();
// Device threads of every object in this process that have not yet ended,
// those left to finish a client callback after a close included.
TESSARY_EXPORT DWORD EmGnss_ActiveThreads();

class TESSARY_EXPORT EmGnss_Receiver {
public:
    EmGnss_Receiver(VnParse::GNSS_MANUFACTURER maker, VnParse::MAINBD_OEM_TYPE board);
    ~EmGnss_Receiver();
    EmGnss_Receiver(const EmGnss_Receiver&) = delete;
    EmGnss_Receiver& operator=(const EmGnss_Receiver&) = delete;

    void InitInstance(VnParse::GNSS_MANUFACTURER maker, VnParse::MAINBD_OEM_TYPE board);
    void ExitInstance();

    // Port.
    void Set_PortPar(const VnComm::PARAM_COM& param);
    void Set_PortPar(const VnComm::PARAM_BT& param);
    void Set_PortPar(const VnComm::PARAM_SOCK& param);
    void Set_PortPar(const char* path);
    bool Port_Open(const VnComm::PARAM_COM& param);
    bool Port_Open(const VnComm::PARAM_BT& param);
    bool Port_Open(const VnComm::PARAM_SOCK& param);
    bool Port_Open(const char* path);
    bool Port_ReOpen(const VnComm::PARAM_COM& param);
    bool Port_ReOpen(const VnComm::PARAM_BT& param);
    bool Port_ReOpen(const VnComm::PARAM_SOCK& param);
    bool Port_ReOpen(const char* path);
    // Stops the threads; the writer ends after the record it is writing and
    // drops what is still queued (Cmds_Drain first to have it written).
    bool Port_Close();
    bool IsPortOpen();
    void Port_SetBuf(unsigned n);
    void Port_SetBaud(unsigned baud);
    bool SetBreak();
    bool ClearBreak();
    // Process-wide: while false, no reader thread reads its port.
    void IsReadData(bool on);

    // Resets carried out by the writer thread.
    void ReSetGnsMd(VnParse::MAINBD_OEM_TYPE board);
    void ReSetMnfctr(VnParse::GNSS_MANUFACTURER maker);
    void SetSupdThreads();
    bool ThrdsSupded();
    void ThrdsRusm();

    void RegisterCbs_Receiver(const VnParse::_CALLBACKS_RECEIVER* callbacks, const void* context);
    static void ThrdWrtDt_Evnt0(EmGnss_Receiver* object);
    void Cmd_WrtEnvt();

    // Queueing and writing.
    void Cmds_Write(const std::vector<VnParse::_STR_CMD>& records);
    // Waits until the writer has written every queued record and waited each
    // one's delay (or time on the wire), the last one included; true then,
    // and the open port is told to keep what it still holds at its close
    // (CommPort::KeepOutputAtClose: no transmit purge unless the line is
    // lost). The wait is bounded by the port time of what is queued and in
    // hand when it begins (EmGnss_CommandQueue::PendingTimeUs: each record's
    // time on the wire at the port's baud, or its delay, at most 3000 ms,
    // when longer) plus the timings' drainMarginMs, and grows by the writer's
    // lateness against those port times from then on (the sleeps' overshoot,
    // a fraction of a millisecond a record or more on a busy machine, and
    // the record in hand's as it runs; see
    // EmGnss_DeviceSession::WriterLatenessUs), so that a writer that is
    // merely late never makes a drain give up; a writer held outside its run
    // (a reset, a client callback) adds nothing. The lateness stretches the
    // bound by at most the bound's own length plus 20 ms for every record
    // waited for, so that a writer held in its writes by a line that takes
    // nothing (each write waits its time-out) still ends the drain. Records
    // queued meanwhile are waited for within it, and add only their
    // lateness, never their port time: a producer that keeps queuing uses
    // the bound up.
    // It does not wait where the writer cannot go on:
    //
    //   case                                              result
    //   nothing queued and nothing in hand                true, at once
    //   the port closed (before or while it waits)        false unless drained
    //   called on the writer thread (a callback)          false unless drained
    //   the port lost (unplugged, hung up), or closing    false, as soon as it is
    //   on the reader or parser thread, when the
    //     writer's reset asks that thread to pause        false, as soon as it does
    //   the bound passed                                  false
    //
    // Port_Close after it closes as always, except for what the port still
    // holds: kept after a true result, discarded after a false one (or
    // without a drain), as every close did.
    bool Cmds_Drain();
    void Send_DataToPort(const BYTE* data, unsigned length);
    // Correction data, queued behind every command, joined into records of
    // up to 512 bytes and written at the port's pace; the backlog is bounded
    // to 5 s of the port's time at its baud (see EmGnss_CommandQueue).
    // Returns the bytes dropped from the backlog.
    size_t Send_DiffDataToGnss(const BYTE* data, unsigned length);
    // Moves the queued correction data in front of whatever is queued after
    // this call, keeping the newest 1 s of the port's time; returns the bytes
    // dropped. Called before the board is sent back to autonomous positioning.
    size_t Flush_DiffData();
    // Correction bytes queued and not yet moved by Flush_DiffData.
    size_t Queued_DiffData();
    void Send_TmMdl(unsigned mode);

    // Board commands built by the engine and queued.
    void Send_Gnss_Init();
    void Send_Gnss_StartRv();
    void Send_Gnss_StartBs();
    void Send_Gnss_Reset();
    void Set_Gnss_ElevMask(unsigned degrees);
    void Set_Gnss_PosFrq(VnParse::GNSS_FRQ rate);
    void Send_Gnss_Obs(VnParse::GNSS_FRQ rate);
    void Send_Gnss_Ephemeris(VnParse::GNSS_FRQ rate);
    void Send_Gnss_EphemSat(unsigned satellite);
    void Set_Gnss_SatUse(unsigned satellite, bool use, unsigned system);
    void Send_Gnss_ElevMask();
    void Set_Gnss_Nmea(DWORD sentenceMask, VnParse::GNSS_FRQ rate);
    void Set_Gnss_RawData();
    void Send_Gnss_UnlogData();
    void Send_PassCom_Char(int port);
    void Set_GNSS_OEMBaud(unsigned baud);
    void Send_DeviceInfo();
    void Send_Battery();
    void Send_CloseReceiver();
    void Send_200Data(bool on);
    bool Send_Gprs_Version();
    void Send_Gprs_Info();
    void Send_Gprs_Signal();
    void Send_Gprs_Status();
    void Send_Gprs_Eroinfo();
    void Send_Gprs_Reset();
    void Send_Gprs_CosMdl();
    int Send_Radio_Frq();
    int Send_Radio_Power();
    int Send_Radio_Baudrate();
    int Set_Radio_Power(VnParse::Radio_Power power);
    int Set_Radio_Baudrate(VnParse::Radio_Baudrate baud);
    void Set_Radio_Frq(double mhz);
    void Set_Radio_Mdl(VnParse::Rdo_Mdl model);
    void Set_Gprs_Ip(const VnParse::IP_ADRES& address, unsigned port, VnParse::Protocol_Net protocol);
    void Set_Gprs_SvcInfo(const VnParse::SvcInfo& info);
    void Set_Gprs_Modle(VnParse::Gprs_Modle model);
    void Set_Gprs_Baseid(const BYTE* id, DWORD length);
    void Set_Cors_Login(const VnParse::cors_info& login);
    void Send_DevcInfo_Update_Str();
    void Send_DevcInfo_Update_Crs(unsigned kind, const BYTE* data, unsigned length);
    void Set_DevcInfo_Mask(unsigned value);
    void Set_DevcInfo_RrdTp(unsigned value);
    void Set_DevcInfo_RrdTime(unsigned value);
    void Set_DevcInfo_RrdFrq(unsigned value);
    void Set_DevcInfo_OutPut(unsigned value);
    void Set_DevcInfo_StrtTp(unsigned value);
    void Set_DevcInfo_TrsmtPort(unsigned value);
    void Set_DevcInfo_TrsmtFmat(unsigned value);
    void Set_Gprs_CosMdl(unsigned value);
    void Send_Dial_Prtl();
    void Set_Dial_Prtl(unsigned value);
    void Set_Cors_Info_Auto(const VnParse::cors_info& login, unsigned mode);
    void Send_Cors_Info_Auto();
    void Send_Gprs_GetList();
    void Send_Gprs_DisConct();
    void Send_Gprs_DiffInfo();
    void Get_Cors_Info_Auto(VnParse::cors_info& login, int& mode);

    // Getters (under the data lock).
    void Get_Gnss_Pos(VnParse::POS_INFO* pos);
    void Get_Gnss_Time(VnParse::Time_Str* time);
    void Get_Gnss_SatInfo(int system, unsigned* count, VnParse::SATLLITE_STR* satellites);
    void Get_Gnss_SatUse(int which, VnParse::SAT_USE* use);
    void Get_Gnss_SatTypeNum(int& count);
    void Get_Gnss_Dops(VnParse::Dops* dops);
    void Get_Gnss_Precision(VnParse::Precisions* precisions);
    void Get_Gnss_Gpgga(BYTE* text, unsigned* length);
    void Get_Gnss_Gprmc(double& speed, double& course);
    void Get_Gnss_Baseinfo(VnParse::BASEINFO& info);
    void Get_Gnss_Data(BYTE* text, unsigned* length);
    VnParse::GNSS_MANUFACTURER Get_Gnss_Manufacturer();
    VnParse::MAINBD_OEM_TYPE Get_MAINBD_OEM_TYPE();
    const VnParse::Base_Config* Get_Gnss_BsCfg();
    void Set_Gnss_BsCfg(const VnParse::Base_Config& config);
    const VnParse::Rover_Config* Get_Gnss_RvCfg();
    void Set_Gnss_RvCfg(const VnParse::Rover_Config& config);
    VnParse::Radio_Power Get_Radio_Power();
    VnParse::Radio_Baudrate Get_Radio_Baudrate();
    VnParse::Rdo_Mdl Get_Transmit_Mdl();
    int Get_Battery_Grd();
    double Get_Radio_Frq();
    int Get_Radio_Range(VnParse::Radio_Range& range);
    int Get_Radio_Info(VnParse::Radio_Info& info);
    unsigned Get_Dial_Prtl();
    void GetInfo_DevcInfo(VnParse::DEVICE_STR& info);
    void GetInfo_Gprs_Info(VnParse::WirelessInfo& info);
    int GetInfo_Gprs_Signal();
    VnParse::gprs_status GetInfo_Gprs_Status();
    VnParse::gprs_ero GetInfo_Gprs_Eroinfo();
    int GetInfo_Gprs_CosMdl();
    double GetInfo_Gprs_Version();
    unsigned GetInfo_Gnss_ElevMask();
    DWORD GetInfo_Gnss_Solutions();
    void Set_TimeZone(int hours);
    int Get_TimeZone();

    // Without the data lock.
    void Get_Gnss_Ephemeris(unsigned* system, VnParse::em_eph_t* ephemeris);
    void Get_Gnss_Obs_t(VnParse::em_obs_t* observations);
    void Get_Gprs_GetList(char* list, int* length);
    void Get_Gprs_DiffInfo(BYTE* info, int* length);
    void Get_Gnss_Trsinfo(VnParse::TRSMT_INFO& info);
    void Get_FirmWare_Db(DWORD key, VnParse::FIRMWARE_DEBUG& debug);
    void Get_PassCom_Char(VnParse::PASSCOMCHAR& chars);
    void Set_GNSS_ParseNmea(bool on);
    bool GetEphemerisData(BYTE* buffer, int size, int& length);
    bool GetEphemerisObservations(BYTE* buffer, int size, int& length);

    // Recording.
    void Set_RcrdPPKHeadData(const char* oemType, const char* receiverId, const char* fileTime, const char* model,
                             const char* height, const char* antennaType, const char* measuredTo);
    void Set_PPKGoPoint(double p1, double p2, double p3, int n, double t, const char* pointName, double h);
    void Set_PPKStopPoint(double p1, double p2, double p3, int n, double t, const char* first, const char* second,
                          DWORD k);
    void Set_RcrdData(bool on, const char* path);
    bool Set_RcrdPPKData(bool on, const char* path);
    bool Get_IsRcrdPPKData();

private:
    bool OpenKind(int32_t kind, const void* param, const std::function<void(VnParse::Em_Gnss&)>& setUp);
    bool Port_StarThrd(VnComm::CommPort* port, int32_t kind);
    std::shared_ptr<EmGnss_DeviceSession> Session() const;
    VnParse::Em_Gnss* Engine() const;

    DWORD m_readBlock = 2048;
    VnComm::PARAM_COM m_paramCom{};
    VnComm::PARAM_BT m_paramBt{};
    VnComm::PARAM_SOCK m_paramSock{};
    char m_filePath[256] = {};
    std::atomic<int32_t> m_portKind{-1};  // -1 before the first open, then the kind last opened
    std::shared_ptr<EmGnss_DeviceCore> m_core;
    std::shared_ptr<EmGnss_DeviceSession> m_session;  // null while closed
};

}  // namespace VnDevice
}  // namespace Tessary2011
