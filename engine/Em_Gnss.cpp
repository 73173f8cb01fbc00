#include "engine/Em_Gnss.h"

#include "engine/Em_Record.h"

#include <cstring>

#include "engine/Em_Mnfctr.h"
#include "engine/maker/Em_MnfctrTremo.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// Key bytes of the device settings of our own receivers.
constexpr BYTE kKeyMask = 0x32;
constexpr BYTE kKeyRecordType = 0x2A;
constexpr BYTE kKeyRecordTime = 0x2B;
constexpr BYTE kKeyRecordRate = 0x31;
constexpr BYTE kKeyOutput = 0x28;
constexpr BYTE kKeyStartType = 0x60;
constexpr BYTE kKeyTransmitPort = 0x3E;
constexpr BYTE kKeyTransmitFormat = 0x3F;
}  // namespace

// ---- construction, wiring and data path ---------------------------------------

Em_Gnss::Em_Gnss(GNSS_MANUFACTURER maker, MAINBD_OEM_TYPE board) : m_mnfctr(Em_Mnfctr::Create(maker))
{
    m_mnfctr->Reset_GnsMd(board);
}

Em_Gnss::~Em_Gnss() { Em_Record::CloseForObject(&m_rawRecord); }

Em_Parser* Em_Gnss::Parser() { return m_mnfctr ? m_mnfctr->Parser() : nullptr; }

Em_MnfctrTremo* Em_Gnss::Maker()
{
    return m_mnfctr && m_mnfctr->Kind() == GNSS_MANUFACTURER_TREMO ? static_cast<Em_MnfctrTremo*>(m_mnfctr.get())
                                                                   : nullptr;
}

Em_Critcal_Section* Em_Gnss::DataLock()
{
    Em_Parser* parser = Parser();
    return parser != nullptr ? parser->DataLock() : nullptr;
}

void Em_Gnss::ApplyPortWord()
{
    Em_Cmd* cmd = m_mnfctr ? m_mnfctr->Cmd() : nullptr;
    if (cmd == nullptr) {
        return;
    }
    const bool trimble = m_mnfctr->Board()->GetType() == MAINBD_TRIMBLE;
    cmd->SetPort(m_port == 5 && trimble ? 1 : m_port);
}

void Em_Gnss::Reset_Mnfctr(GNSS_MANUFACTURER maker)
{
    const Com_Status status = m_mnfctr ? m_mnfctr->GetComStatus() : COM_STATUS_CABLE;
    const Em_Cmd* oldCmd = m_mnfctr ? m_mnfctr->Cmd() : nullptr;
    const DWORD port = oldCmd != nullptr ? oldCmd->GetPort() : 0;
    m_mnfctr.reset();
    m_mnfctr = Em_Mnfctr::Create(maker);
    m_mnfctr->SetComStatus(status);
    if (Em_Cmd* cmd = m_mnfctr->Cmd()) {
        cmd->SetPort(port == 5 && m_mnfctr->Board()->GetType() == MAINBD_TRIMBLE ? 1 : port);
    }
}

bool Em_Gnss::Reset_GnsMd(MAINBD_OEM_TYPE board) { return m_mnfctr ? m_mnfctr->Reset_GnsMd(board) : false; }

GNSS_MANUFACTURER Em_Gnss::Get_Mnfctr()
{
    return m_mnfctr ? static_cast<GNSS_MANUFACTURER>(m_mnfctr->Kind()) : static_cast<GNSS_MANUFACTURER>(0);
}

MAINBD_OEM_TYPE Em_Gnss::Get_GnsMd()
{
    Em_Board* board = m_mnfctr ? m_mnfctr->Board() : nullptr;
    return board != nullptr ? board->GetType() : MAINBD_UNKNOWN;
}

MAINBD_OEM_TYPE Em_Gnss::GetMainBdType() { return Get_GnsMd(); }

void Em_Gnss::Reg_Callbacks(const _CALLBACKS_RECEIVER* callbacks, const void* context)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (callbacks != nullptr) {
        m_callbacks = *callbacks;
    }
    if (context != nullptr) {
        m_context = const_cast<void*>(context);
    }
}

void Em_Gnss::Callbacks(_CALLBACKS_RECEIVER& table, void*& context)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    table = m_callbacks;
    context = m_context;
}

void Em_Gnss::RcvData(const BYTE* data, DWORD length)
{
    if (data == nullptr || length == 0 || !m_mnfctr) {
        return;
    }
    m_mnfctr->Buffer().Write(data, length);
    Em_Record::WriteRaw(&m_rawRecord, data, length);
    _CALLBACKS_RECEIVER table;
    void* context;
    Callbacks(table, context);
    if (table.rawDataCallback != nullptr) {
        table.rawDataCallback(data, length, context);
    }
}

DWORD Em_Gnss::RcvRoom() { return m_mnfctr ? m_mnfctr->Buffer().Room() : 0; }

void Em_Gnss::ParseData()
{
    if (!m_mnfctr) {
        return;
    }
    Em_BoardCallbacks callbacks;
    Callbacks(callbacks.table, callbacks.context);
    m_mnfctr->SetCallbacks(callbacks);
    while (m_mnfctr->Parse_Buffer() != 0) {
        const Msg_Type type = m_mnfctr->LastMsgType();
        const DWORD flags = m_mnfctr->LastFlags();
        if (callbacks.table.msgCallback == nullptr) {
            continue;
        }
        if ((type == MSG_TYPE_GNSS && flags != 0) || type == MSG_TYPE_DEVICE) {
            callbacks.table.msgCallback(type, flags, callbacks.context);
        }
    }
}

void Em_Gnss::Get_RevMsg(Msg_Type* type, DWORD* flags)
{
    if (!m_mnfctr) {
        return;
    }
    if (type != nullptr) {
        *type = m_mnfctr->LastMsgType();
    }
    if (flags != nullptr) {
        *flags = m_mnfctr->LastFlags();
    }
}

void Em_Gnss::Data_Clear()
{
    if (m_mnfctr) {
        m_mnfctr->Buffer().Clear();
    }
}

void Em_Gnss::IsOemChanged(bool changed)
{
    _CALLBACKS_RECEIVER table;
    void* context;
    Callbacks(table, context);
    if (table.deviceStateCallback != nullptr) {
        table.deviceStateCallback(changed, context);
    }
}

void Em_Gnss::Set_Com_Status(Com_Status status)
{
    if (m_mnfctr) {
        m_mnfctr->SetComStatus(status);
    }
}

Com_Status Em_Gnss::Get_Com_Status() { return m_mnfctr ? m_mnfctr->GetComStatus() : static_cast<Com_Status>(0); }

void Em_Gnss::SetOutputPort(DWORD port)
{
    m_port = port;
    ApplyPortWord();
}

void Em_Gnss::Set_TimeZone(int hours)
{
    Em_CrtSect_Lock lock(DataLock());
    if (Em_Parser* parser = Parser()) {
        parser->m_timeZone = hours >= 0 && hours <= 24 ? hours : 8;
    }
}

int Em_Gnss::Get_TimeZone()
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    return parser != nullptr ? parser->m_timeZone : 0;
}

void Em_Gnss::Set_GNSS_ParseNmea(bool decode)
{
    Em_CrtSect_Lock lock(DataLock());
    if (m_mnfctr) {
        m_mnfctr->Set_GNSS_ParseNmea(decode);
    }
}

// ---- parsed data ------------------------------------------------------------------

void Em_Gnss::Get_Gnss_Pos(POS_INFO* pos)
{
    if (pos == nullptr || !m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    Em_Mnfctr& m = *m_mnfctr;
    pos->lat = m.Get_Gnss_Lat();
    pos->lon = m.Get_Gnss_Lon();
    pos->hgt = m.Get_Gnss_Hgt();
    pos->pos_type = m.Get_Gnss_PosType();
    pos->diff_age = m.Get_Gnss_DiffAge();
    if (const Em_Parser* parser = Parser()) {
        pos->time = parser->m_time;
        pos->gps_week = parser->m_gpsWeek;
        pos->gps_second = parser->m_gpsSecond;
    }
    pos->precision.horizontal = m.Get_Gnss_HPrec();
    pos->precision.vertical = m.Get_Gnss_VPrec();
    pos->precision.rms = m.Get_Gnss_Rms();
}

void Em_Gnss::Get_Gnss_Time(Time_Str* time)
{
    Em_CrtSect_Lock lock(DataLock());
    const Em_Parser* parser = Parser();
    if (time != nullptr && parser != nullptr) {
        *time = parser->m_time;
    }
}

void Em_Gnss::Get_Gnss_SatInfo(int system, DWORD* count, SATLLITE_STR* sats)
{
    if (count == nullptr) {
        return;
    }
    if (system < EM_SYS_GPS || system > EM_SYS_GALILEO) {
        *count = 0;
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    const Em_Parser* parser = Parser();
    const DWORD n = parser != nullptr ? parser->SatTable(system).count : 0;
    if (n > static_cast<DWORD>(EM_MAX_SAT)) {
        *count = 0;
        return;
    }
    *count = n;
    if (n > 0 && sats != nullptr) {
        std::memcpy(m_satScratch, parser->SatTable(system).sat, n * sizeof(SATLLITE_STR));
        std::memcpy(sats, m_satScratch, n * sizeof(SATLLITE_STR));
    }
}

void Em_Gnss::Get_Gnss_SatUse(int which, SAT_USE* use)
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    if (which != 0 || use == nullptr || parser == nullptr) {
        return;
    }
    if (parser->m_satUse.tracked < parser->m_satUse.used) {
        parser->m_satUse.tracked = parser->m_satUse.used;
    }
    *use = parser->m_satUse;
}

void Em_Gnss::Get_Gnss_SatTypeNum(int& count)
{
    Em_CrtSect_Lock lock(DataLock());
    if (const Em_Parser* parser = Parser()) {
        count = parser->m_satKindCount;
    }
}

void Em_Gnss::Get_Gnss_Dops(Dops* dops)
{
    if (dops == nullptr || !m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    dops->pdop = m_mnfctr->Get_Gnss_Pdop();
    dops->hdop = m_mnfctr->Get_Gnss_Hdop();
    dops->vdop = m_mnfctr->Get_Gnss_Vdop();
    dops->tdop = m_mnfctr->Get_Gnss_Tdop();
    dops->gdop = m_mnfctr->Get_Gnss_Gdop();
}

void Em_Gnss::Get_Gnss_Precision(Precisions* precision)
{
    if (precision == nullptr || !m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    precision->horizontal = m_mnfctr->Get_Gnss_HPrec();
    precision->vertical = m_mnfctr->Get_Gnss_VPrec();
    precision->rms = m_mnfctr->Get_Gnss_Rms();
}

void Em_Gnss::Get_Gnss_Gpgga(BYTE* text, DWORD* length)
{
    if (!m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    m_mnfctr->Get_Gnss_Gpgga(false, text, length);
}

void Em_Gnss::Get_Gnss_Gprmc(double& speed, double& course)
{
    if (!m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    speed = m_mnfctr->Get_Gnss_Speed();
    course = m_mnfctr->Get_Gnss_Course();
}

void Em_Gnss::Get_Gnss_Baseinfo(BASEINFO& info)
{
    if (!m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    m_mnfctr->Get_Gnss_Baseinfo(info);
}

void Em_Gnss::Get_Gnss_Ephemeris(DWORD* system, em_eph_t* eph)
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    if (parser == nullptr || eph == nullptr) {
        return;
    }
    const int32_t sat = parser->m_lastEphSat;
    DWORD sys;
    if (sat >= 1 && sat <= 32) {
        sys = 1;
    } else if (sat >= 161 && sat <= 196) {
        sys = 4;
    } else {
        return;
    }
    if (system != nullptr) {
        *system = sys;
    }
    *eph = parser->Ephemeris()[sat - 1];
}

void Em_Gnss::Get_Gnss_Obs_t(em_obs_t* obs)
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    if (obs == nullptr || parser == nullptr) {
        return;
    }
    DWORD n = parser->m_obsCount;
    if (n > parser->m_obsCapacity) {
        n = parser->m_obsCapacity;
    }
    if (n > static_cast<DWORD>(EM_OBS_MAX)) {
        n = EM_OBS_MAX;
    }
    obs->n = n;
    std::memset(obs->data, 0, sizeof obs->data);
    if (n > 0) {
        std::memcpy(obs->data, parser->Observations(), n * sizeof(em_obsd_t));
    }
}

void Em_Gnss::Get_Gnss_Trsinfo(TRSMT_INFO& info)
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    if (parser != nullptr && parser->CorrStore() != nullptr) {
        info = parser->CorrStore()->last;
    }
}

DWORD Em_Gnss::GetInfo_Gnss_ElevMask()
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Board* board = m_mnfctr ? m_mnfctr->Board() : nullptr;
    return board != nullptr ? board->GetInfo_Gnss_ElevMask() : 0;
}

DWORD Em_Gnss::GetInfo_Gnss_Solutions()
{
    Em_CrtSect_Lock lock(DataLock());
    const Em_Parser* parser = Parser();
    return parser != nullptr ? parser->m_solution : 0;
}

void Em_Gnss::Get_PassCom_Char(PASSCOMCHAR& chars)
{
    if (!m_mnfctr) {
        return;
    }
    Em_CrtSect_Lock lock(DataLock());
    m_mnfctr->Get_PassCom_Char(chars);
}

bool Em_Gnss::GetEphemerisData(BYTE* buffer, int size, int& length)
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    return parser != nullptr && parser->GetEphemerisData(buffer, size, length);
}

bool Em_Gnss::GetEphemerisObservations(BYTE* buffer, int size, int& length)
{
    Em_CrtSect_Lock lock(DataLock());
    Em_Parser* parser = Parser();
    return parser != nullptr && parser->GetEphemerisObservations(buffer, size, length);
}

const Base_Config* Em_Gnss::Get_Gnss_BsCfg()
{
    Em_Cmd* cmd = m_mnfctr ? m_mnfctr->Cmd() : nullptr;
    return cmd != nullptr ? &cmd->BaseConfig() : nullptr;
}

const Rover_Config* Em_Gnss::Get_Gnss_RvCfg()
{
    Em_Cmd* cmd = m_mnfctr ? m_mnfctr->Cmd() : nullptr;
    return cmd != nullptr ? &cmd->RoverConfig() : nullptr;
}

void Em_Gnss::Set_Gnss_BsCfg(const Base_Config& config)
{
    if (!m_mnfctr) {
        return;
    }
    if (Em_Cmd* cmd = m_mnfctr->Cmd()) {
        cmd->BaseConfig() = config;
    }
    m_mnfctr->SetBasePort(config.port);
}

void Em_Gnss::Set_Gnss_RvCfg(const Rover_Config& config)
{
    if (Em_Cmd* cmd = m_mnfctr ? m_mnfctr->Cmd() : nullptr) {
        cmd->RoverConfig() = config;
    }
}

// ---- board commands ------------------------------------------------------------------

void Em_Gnss::Get_Gnss_Inite(CmdList& cmds)
{
    ApplyPortWord();
    if (m_mnfctr) {
        m_mnfctr->Get_Gnss_Inite(cmds);
    }
}

void Em_Gnss::Get_Gnss_StartRover(CmdList& cmds)
{
    if (m_mnfctr) {
        m_mnfctr->Get_Gnss_StartRover(cmds);
    }
}

void Em_Gnss::Get_Gnss_StartBase(CmdList& cmds)
{
    if (m_mnfctr) {
        m_mnfctr->Get_Gnss_StartBase(cmds);
    }
}

void Em_Gnss::Get_Gnss_Reset(CmdList& cmds)
{
    if (m_mnfctr) {
        m_mnfctr->Get_Gnss_Reset(cmds);
    }
}

void Em_Gnss::Set_Gnss_PosFrq(CmdList& cmds, GNSS_FRQ frq)
{
    if (m_mnfctr) {
        m_mnfctr->Set_Gnss_PosFrq(cmds, frq);
    }
}

void Em_Gnss::Send_Gnss_Obs(CmdList& cmds, GNSS_FRQ frq)
{
    if (m_mnfctr) {
        m_mnfctr->Send_Gnss_Obs(cmds, frq);
    }
}

void Em_Gnss::Send_Gnss_Ephemeris(CmdList& cmds, GNSS_FRQ frq)
{
    if (m_mnfctr) {
        m_mnfctr->Send_Gnss_Ephemeris(cmds, frq);
    }
}

void Em_Gnss::Send_Gnss_EphemSat(CmdList& cmds, int satellite)
{
    if (m_mnfctr) {
        m_mnfctr->Send_Gnss_EphemSat(cmds, satellite);
    }
}

void Em_Gnss::Set_Gnss_ElevDgre(DWORD degrees, CmdList& cmds)
{
    if (m_mnfctr) {
        m_mnfctr->Set_Gnss_ElevDgre(cmds, degrees, 5.0, 4);
    }
}

void Em_Gnss::Set_Gnss_SatUse(CmdList& cmds, int satellite, bool use, int system)
{
    if (m_mnfctr) {
        m_mnfctr->Set_Gnss_SatUse(cmds, satellite, use, system);
    }
}

void Em_Gnss::Get_Gnss_ElevMask(CmdList& cmds)
{
    if (m_mnfctr) {
        m_mnfctr->Get_Gnss_ElevMask(cmds);
    }
}

void Em_Gnss::Set_Gnss_Nmea(CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq)
{
    ApplyPortWord();
    if (m_mnfctr) {
        m_mnfctr->Set_Gnss_Nmea(cmds, sentenceMask, frq);
    }
}

void Em_Gnss::Set_Cmd_RawData(CmdList& cmds)
{
    if (m_mnfctr) {
        m_mnfctr->Set_Cmd_RawData(cmds);
    }
}

void Em_Gnss::Send_Gnss_UnlogData(CmdList& cmds)
{
    ApplyPortWord();
    if (m_mnfctr) {
        m_mnfctr->Send_Gnss_UnlogData(cmds);
    }
}

void Em_Gnss::Get_Cmd_PassCom(CmdList& cmds, DWORD port)
{
    if (m_mnfctr) {
        m_mnfctr->Get_Cmd_PassCom(cmds, port);
    }
}

void Em_Gnss::Set_GNSS_OEMBaud(CmdList& cmds, DWORD baud)
{
    if (m_mnfctr) {
        m_mnfctr->Set_GNSS_OEMBaud(cmds, baud);
    }
}

void Em_Gnss::Send_DiffDataToGnss(CmdList& cmds, const BYTE* data, DWORD length)
{
    if (m_mnfctr) {
        m_mnfctr->Send_DiffDataToGnss(cmds, data, length);
    }
}

// ---- device management of our own receivers ------------------------------------------------

bool Em_Gnss::Send_Gprs_Version(CmdList& cmds)
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr && m->Send_Gprs_Version(cmds);
}

void Em_Gnss::Get_Gprs_Info(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_Info(cmds);
    }
}

void Em_Gnss::Get_Gprs_Signal(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_Signal(cmds);
    }
}

void Em_Gnss::Get_Gprs_Status(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_Status(cmds);
    }
}

void Em_Gnss::Get_Gprs_Eroinfo(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_Eroinfo(cmds);
    }
}

void Em_Gnss::Get_Gprs_Reset(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_Reset(cmds);
    }
}

void Em_Gnss::Get_Gprs_CosMdl(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_CosMdl(cmds);
    }
}

void Em_Gnss::Set_Cors_Login(CmdList& cmds, const cors_info& login)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Cors_Login(cmds, login);
    }
}

Radio_Power Em_Gnss::Get_Radio_Power()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Power() : static_cast<Radio_Power>(0);
}

int Em_Gnss::Get_Radio_Power(CmdList& cmds)
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Power(cmds) : 0;
}

int Em_Gnss::Get_Cmd_Radio_Baudrate(CmdList& cmds)
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Cmd_Radio_Baudrate(cmds) : 0;
}

Radio_Baudrate Em_Gnss::Get_Radio_Baudrate()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Baudrate() : RADIO_BAUDRATE_UNKNOWN;
}

// For other makers the answer is 1 only for a manufacturer kind 3, which
// nothing creates.
namespace {
constexpr int32_t kRadioAnsweringKind = 3;
}  // namespace

int Em_Gnss::Set_Radio_Baudrate(CmdList& cmds, Radio_Baudrate baud)
{
    if (Em_MnfctrTremo* m = Maker()) {
        return m->Set_Radio_Baudrate(cmds, baud);
    }
    return m_mnfctr && m_mnfctr->Kind() == kRadioAnsweringKind ? 1 : 0;
}

int Em_Gnss::Set_Radio_Power(CmdList& cmds, Radio_Power power)
{
    if (Em_MnfctrTremo* m = Maker()) {
        return m->Set_Radio_Power(cmds, power);
    }
    return m_mnfctr && m_mnfctr->Kind() == kRadioAnsweringKind ? 1 : 0;
}

int Em_Gnss::Get_Radio_Frq(CmdList& cmds)
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Frq(cmds) : -1;
}

double Em_Gnss::Get_Radio_Frq()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Frq() : -1.0;
}

void Em_Gnss::Set_Radio_Frq(CmdList& cmds, double mhz)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Radio_Frq(cmds, mhz);
    }
}

void Em_Gnss::Set_Radio_Mdl(CmdList& cmds, Rdo_Mdl model)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Radio_Mdl(cmds, model);
    }
}

void Em_Gnss::Set_Gprs_Ip(CmdList& cmds, const IP_ADRES& address, DWORD port, Protocol_Net protocol)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Gprs_Ip(cmds, address, port, protocol);
    }
}

void Em_Gnss::Set_Gprs_SvcInfo(CmdList& cmds, const SvcInfo& info)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Gprs_SvcInfo(cmds, info);
    }
}

void Em_Gnss::Set_Gprs_Modle(CmdList& cmds, Gprs_Modle mode)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Gprs_Modle(cmds, mode);
    }
}

void Em_Gnss::Set_Gprs_BaseId(CmdList& cmds, const BYTE* id, DWORD length)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Gprs_BaseId(cmds, id, length);
    }
}

void Em_Gnss::Get_DeviceInfo(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_DeviceInfo(cmds);
    }
}

void Em_Gnss::Get_Battery(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Battery(cmds);
    }
}

void Em_Gnss::Get_CloseReceiver(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_CloseReceiver(cmds);
    }
}

void Em_Gnss::Get_200Data(CmdList& cmds, bool on)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_200Data(cmds, on);
    }
}

// The mode switch is a device-management frame whose address follows the
// link status alone, whatever the maker kind.
void Em_Gnss::Get_TmMdl(CmdList& cmds, int mode)
{
    if (m_mnfctr)
        Em_MnfctrTremo::Get_TmMdl(m_mnfctr->GetComStatus(), cmds, mode);
}

int Em_Gnss::Get_Battery_Grd()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Battery_Grd() : -1;
}

void Em_Gnss::GetInfo_Gprs_Info(WirelessInfo& info)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->GetInfo_Gprs_Info(info);
    }
}

int Em_Gnss::GetInfo_Gprs_Signa()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->GetInfo_Gprs_Signa() : -1;
}

gprs_status Em_Gnss::GetInfo_Gprs_Status()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->GetInfo_Gprs_Status() : GPRS_STATUS_UNKNOWN;
}

gprs_ero Em_Gnss::GetInfo_Gprs_Eroinfo()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->GetInfo_Gprs_Eroinfo() : GPRS_ERO_UNKNOWN;
}

int Em_Gnss::GetInfo_Gprs_CosMdl()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->GetInfo_Gprs_CosMdl() : -1;
}

double Em_Gnss::GetInfo_Gprs_Version()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->GetInfo_Gprs_Version() : -1.0;
}

void Em_Gnss::GetInfo_DevcInfo(DEVICE_STR& info)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->GetInfo_DevcInfo(info);
    }
}

void Em_Gnss::Send_DevcInfo_Update_Str(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_DevcInfo_Update_Str(cmds);
    }
}

void Em_Gnss::Send_DevcInfo_Update_Crs(CmdList& cmds, int kind, const BYTE* data, DWORD length)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_DevcInfo_Update_Crs(cmds, kind, data, length);
    }
}

void Em_Gnss::Set_DevcInfo_Mask(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyMask, value);
    }
}

void Em_Gnss::Set_DevcInfo_RrdTp(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyRecordType, value);
    }
}

void Em_Gnss::Set_DevcInfo_RrdTime(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyRecordTime, value);
    }
}

void Em_Gnss::Set_DevcInfo_RrdFrq(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyRecordRate, value);
    }
}

void Em_Gnss::Set_DevcInfo_OutPut(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyOutput, value);
    }
}

void Em_Gnss::Set_DevcInfo_StrtTp(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyStartType, value);
    }
}

void Em_Gnss::Set_DevcInfo_TrsmtPort(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyTransmitPort, value);
    }
}

void Em_Gnss::Set_DevcInfo_TrsmtFmat(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_DevcInfo(cmds, kKeyTransmitFormat, value);
    }
}

void Em_Gnss::Set_Gprs_CosMdl(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Gprs_CosMdl(cmds, value);
    }
}

void Em_Gnss::Send_Gprs_GetList(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_Gprs_GetList(cmds);
    }
}

void Em_Gnss::Send_Gprs_DisConct(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_Gprs_DisConct(cmds);
    }
}

void Em_Gnss::Send_Cors_Info_Auto(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_Cors_Info_Auto(cmds);
    }
}

void Em_Gnss::Send_Dial_Prtl(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_Dial_Prtl(cmds);
    }
}

void Em_Gnss::Send_Gprs_DiffInfo(CmdList& cmds)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Send_Gprs_DiffInfo(cmds);
    }
}

void Em_Gnss::Set_Dial_Prtl(CmdList& cmds, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Dial_Prtl(cmds, value);
    }
}

void Em_Gnss::Set_Cors_Info_Auto(CmdList& cmds, const cors_info& login, int value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Set_Cors_Info_Auto(cmds, login, value);
    }
}

void Em_Gnss::Get_Gprs_GetList(char* list, int* length)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_GetList(list, length);
    }
}

int Em_Gnss::Get_Radio_Range(Radio_Range& range)
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Range(range) : -1;
}

int Em_Gnss::Get_Radio_Info(Radio_Info& info)
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Radio_Info(info) : -1;
}

void Em_Gnss::Get_Cors_Info_Auto(cors_info& login, int& value)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Cors_Info_Auto(login, value);
    }
}

DWORD Em_Gnss::Get_Dial_Prtl()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Dial_Prtl() : 0;
}

Rdo_Mdl Em_Gnss::Get_Transmit_Mdl()
{
    Em_MnfctrTremo* m = Maker();
    return m != nullptr ? m->Get_Transmit_Mdl() : RDO_MDL_UNKNOWN;
}

void Em_Gnss::Get_Gprs_DiffInfo(BYTE* data, int* length)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_Gprs_DiffInfo(data, length);
    }
}

void Em_Gnss::Get_FirmWare_Db(DWORD key, FIRMWARE_DEBUG& record)
{
    if (Em_MnfctrTremo* m = Maker()) {
        m->Get_FirmWare_Db(key, record);
    }
}

// ---- recording ----------------------------------------------------------------------

void Em_Gnss::SetRcrdData(bool on, const char* path) { Em_Record::SetRawRecording(&m_rawRecord, on, path); }
bool Em_Gnss::SetRcrdPPKData(bool on, const char* path) { return Em_Record::SetPpkRecording(on, path); }
bool Em_Gnss::GetIsRcrdPPKData() { return Em_Record::IsPpkRecording(); }
void Em_Gnss::SetRcrdPPKHeadData(const char* oemType, const char* receiverId, const char* fileTime, const char* model,
                                 const char* high, const char* antType, const char* measureTo)
{
    Em_Record::SetPpkHead(oemType, receiverId, fileTime, model, high, antType, measureTo);
}
void Em_Gnss::SetGoInfo(double p1, double p2, double p3, int n, double t, const char* pointName, double h)
{
    Em_Record::WriteGo(p1, p2, p3, n, t, pointName, h);
}
void Em_Gnss::SetStop(double p1, double p2, double p3, int n, double t, const char* first, const char* second, DWORD k)
{
    Em_Record::WriteStop(p1, p2, p3, n, t, first, second, k);
}
bool Em_Gnss::GB2312ToUTF_8(const char* text, char* output, int outputSize, int* outLength)
{
    return Em_Record::Gb2312ToUtf8(text, output, outputSize, outLength);
}

}  // namespace VnParse
}  // namespace Tessary2011
