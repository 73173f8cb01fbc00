// Manufacturer objects stand between the facade Em_Gnss and the board
// object: a manufacturer owns the input buffer, cuts frames out of it on the
// parser thread, hands each to the board, remembers the kind and status-flag
// word of the frame parsed last, answers the data getters from the parser
// and forwards command requests to the board.
//
// Em_MnfctrGeneric serves boards of other makers (kind 1); Em_MnfctrTremo
// (engine/maker) serves our own receivers (kind 2).
#pragma once

#include <memory>

#include "engine/Em_Board.h"
#include "engine/Em_MnfctrBuffer.h"
#include "engine/Em_Records.h"

namespace Tessary2011 {
namespace VnParse {

class Em_Mnfctr {
public:
    virtual ~Em_Mnfctr();
    Em_Mnfctr(const Em_Mnfctr&) = delete;
    Em_Mnfctr& operator=(const Em_Mnfctr&) = delete;

    // One framing step; non-zero when the caller should call again.
    virtual DWORD Parse_Buffer() = 0;
    // Replaces the board object by one of the given type; false when this
    // manufacturer does not serve that type (nothing changes then).
    virtual bool Reset_GnsMd(MAINBD_OEM_TYPE type) = 0;

    // Parser values; the stated default without a board.
    virtual double Get_Gnss_Lat();     // [rad], 0
    virtual double Get_Gnss_Lon();     // [rad], 0
    virtual double Get_Gnss_Hgt();     // [m], 0
    virtual double Get_Gnss_Rms();     // 0
    virtual double Get_Gnss_HPrec();   // [m], 0
    virtual double Get_Gnss_VPrec();   // [m], 0
    virtual double Get_Gnss_Pdop();    // 0
    virtual double Get_Gnss_Hdop();    // 0
    virtual double Get_Gnss_Vdop();    // 0
    virtual double Get_Gnss_Tdop();    // 0
    virtual double Get_Gnss_Gdop();    // 0
    virtual double Get_Gnss_Speed();   // as RMC gives it, 0
    virtual double Get_Gnss_Course();  // [rad], 0
    virtual void Get_Gnss_Baseinfo(BASEINFO& info);
    virtual void Get_Gnss_Gpgga(bool unused, BYTE* text, DWORD* length);
    virtual DWORD Get_Gnss_PosType();   // 0
    virtual double Get_Gnss_DiffAge();  // [s], -1.0

    // Command requests, forwarded to the board; nothing without a board.
    // Get_Gnss_Inite also starts the board watchdog.
    virtual void Get_Gnss_Inite(Em_CmdList& cmds);
    virtual void Get_Gnss_StartBase(Em_CmdList& cmds);
    virtual void Get_Gnss_StartRover(Em_CmdList& cmds);
    virtual void Get_Gnss_Reset(Em_CmdList& cmds);
    // `unused` is not read; `systems` 4 means every satellite system.
    virtual void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, double unused, int systems);
    virtual void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq);
    virtual void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq);
    virtual void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq);
    virtual void Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite);
    virtual void Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq);
    virtual void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system);
    virtual void Get_Gnss_ElevMask(Em_CmdList& cmds);
    virtual void Send_Gnss_UnlogData(Em_CmdList& cmds);
    // Cuts correction data into command records.
    virtual void Send_DiffDataToGnss(Em_CmdList& cmds, const BYTE* data, DWORD length) = 0;
    virtual void Get_PassCom_Char(PASSCOMCHAR& chars);
    virtual void Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port);
    virtual void Set_GNSS_ParseNmea(bool decode);
    virtual void Set_Cmd_RawData(Em_CmdList& cmds);
    virtual void Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud);
    // The parser's raw-presence flags; nothing in the system calls them.
    virtual void Set_RawGps(bool present);
    virtual void Set_RawGlonass(bool present);
    virtual void Set_RawAny(bool present);
    virtual void Set_RawBds(bool present);
    virtual void Set_RawSbas(bool present);

    // 1 for Em_MnfctrGeneric, 2 for Em_MnfctrTremo.
    int32_t Kind() const { return m_kind; }
    Em_Board* Board() { return m_board.get(); }
    Em_Parser* Parser() { return m_board ? m_board->Parser() : nullptr; }
    Em_Cmd* Cmd() { return m_board ? m_board->Cmd() : nullptr; }
    Em_MnfctrBuffer& Buffer() { return m_buffer; }

    Msg_Type LastMsgType() const { return m_msgType; }
    DWORD LastFlags() const { return m_flags; }
    Com_Status GetComStatus() const { return m_comStatus; }
    void SetComStatus(Com_Status status) { m_comStatus = status; }
    DWORD GetBasePort() const { return m_basePort; }
    void SetBasePort(DWORD port) { m_basePort = port; }
    // Refreshed by the facade before every parse run.
    void SetCallbacks(const Em_BoardCallbacks& callbacks) { m_callbacks = callbacks; }

    // A manufacturer for the maker: 1 the generic class, anything else ours.
    static std::unique_ptr<Em_Mnfctr> Create(GNSS_MANUFACTURER maker);

protected:
    explicit Em_Mnfctr(int32_t kind);
    // Installs a new board; the old one (with its watchdog) is destroyed.
    void ReplaceBoard(std::unique_ptr<Em_Board> board);

    Msg_Type m_msgType = MSG_TYPE_GNSS;
    int32_t m_kind;
    Em_MnfctrBuffer m_buffer;
    int32_t m_reserved1 = 0;
    std::unique_ptr<Em_Board> m_board;
    int32_t m_reserved2 = -1;
    DWORD m_flags = 0;
    Com_Status m_comStatus = COM_STATUS_CABLE;
    DWORD m_basePort = 0;
    Em_BoardCallbacks m_callbacks;
};

}  // namespace VnParse
}  // namespace Tessary2011
