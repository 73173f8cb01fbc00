// Board objects: one class per family of GNSS main boards. A board owns the
// family's parser and command builder, holds the 2048-byte frame buffer into
// which the manufacturer object places each complete frame, recognises and
// checks the frame again, reports it through the frame callback and hands it
// to the parser. It forwards every command-building request to its builder
// and runs the watchdog that notices when raw observations stop.
#pragma once

#include <memory>

#include "engine/Em_BoardFrame.h"
#include "engine/Em_BoardWatchdog.h"
#include "engine/Em_Cmd.h"
#include "engine/Em_Parser.h"
#include "engine/Em_Records.h"

namespace Tessary2011 {
namespace VnParse {

// Holds at most one frame: decoders read it from the read index and the
// buffer is cleared after each decoding attempt. An append that would pass
// 2048 bytes empties the buffer and drops the bytes.
class Em_BoardFrameBuffer {
public:
    void Append(const BYTE* data, DWORD length);
    void Clear() { m_read = m_write = 0; }
    const BYTE* Data() const { return m_data + m_read; }
    DWORD Size() const { return static_cast<DWORD>(m_write - m_read); }

private:
    BYTE m_data[EM_FRAME_MAX] = {};
    int32_t m_read = 0;
    int32_t m_write = 0;
};

// The callbacks a board reports through, with their context.
struct Em_BoardCallbacks {
    _CALLBACKS_RECEIVER table{};
    void* context = nullptr;
};

class Em_Board {
public:
    virtual ~Em_Board();
    Em_Board(const Em_Board&) = delete;
    Em_Board& operator=(const Em_Board&) = delete;

    // Checks and parses the frame in the frame buffer; non-zero when accepted.
    virtual DWORD Decode_Frame();

    // Forwarders to the command builder.
    virtual void Get_Gnss_StartBase(Em_CmdList& cmds);
    virtual void Get_Gnss_StartRover(Em_CmdList& cmds);
    virtual void Get_Gnss_Reset(Em_CmdList& cmds);
    virtual void Set_Gnss_ElevDgre(Em_CmdList& cmds, DWORD degrees, int systems);
    virtual void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system);
    virtual void Set_Gnss_Nmea(Em_CmdList& cmds, DWORD sentenceMask, GNSS_FRQ frq);
    virtual void Set_Gnss_PosFrq(Em_CmdList& cmds, GNSS_FRQ frq);
    virtual void Send_Gnss_Obs(Em_CmdList& cmds, GNSS_FRQ frq);
    virtual void Send_Gnss_Ephemeris(Em_CmdList& cmds, GNSS_FRQ frq);
    virtual void Send_Gnss_EphemSat(Em_CmdList& cmds, int satellite);
    virtual void Get_Gnss_ElevMask(Em_CmdList& cmds);
    virtual void Send_Gnss_UnlogData(Em_CmdList& cmds);
    virtual void Get_Cmd_PassCom(Em_CmdList& cmds, DWORD port);
    virtual void Set_GNSS_OEMBaud(Em_CmdList& cmds, DWORD baud);
    virtual void Set_Cmd_RawData(Em_CmdList& cmds);
    // The elevation cutoff of the board's DOP-and-cutoff log [deg].
    virtual DWORD GetInfo_Gnss_ElevMask();
    // A binary frame to the family parser (under the parser's data lock).
    virtual DWORD Parse_Frame(const BYTE* frame, LONG msgId, DWORD length);

    // The initial commands in one piece: the builder's Get_Gnss_Inite, then
    // the raw-observation tick is taken and the watchdog started.
    void InitialCommands(Em_CmdList& cmds);
    // Takes the tick and starts the watchdog unless it runs (11 s by default).
    void StartWatchdog();
    void StartWatchdog(DWORD periodMs);
    // Stops the watchdog at once (also done by the destructor).
    void StopWatchdog();
    const Em_BoardWatchdog& Watchdog() const { return m_watchdog; }
    // One watchdog pass: raw observations arrived since the last pass?
    void WatchdogPass();

    MAINBD_OEM_TYPE GetType() const { return m_type; }
    Em_Parser* Parser() { return m_parser.get(); }
    Em_Cmd* Cmd() { return m_cmd.get(); }
    Em_BoardFrameBuffer& FrameBuffer() { return m_frame; }
    // Appends bytes to the frame buffer (emptied instead when they would not fit).
    void AppendFrame(const BYTE* data, DWORD length) { m_frame.Append(data, length); }
    // Appends an NMEA sentence whose end the framer already found: the
    // decoder takes its length as it stands instead of looking again.
    void AppendSentence(const BYTE* data, DWORD length)
    {
        m_frame.Append(data, length);
        m_sentenceLength = m_frame.Size() == length ? length : 0;
    }
    void SetCallbacks(const Em_BoardCallbacks& callbacks) { m_callbacks = callbacks; }
    DWORD LastObsTick() const { return m_lastObsTick.load(); }

    // A new board of the given family; nullptr for 0, 7 and unknown values.
    static std::unique_ptr<Em_Board> Create(MAINBD_OEM_TYPE type);

protected:
    // `table` lists the headers the board decodes; `noMatch` is what
    // Decode_Frame answers for bytes that match none of them.
    Em_Board(MAINBD_OEM_TYPE type, std::unique_ptr<Em_Parser> parser, std::unique_ptr<Em_Cmd> cmd,
             const Em_FrameHeader* table, size_t rows, DWORD noMatch);

    // Decoders of the frame kinds, on the frame in the buffer.
    Em_FrameResult DecodeDcol(const BYTE* d, DWORD n);
    Em_FrameResult DecodeCorrection(const BYTE* d, DWORD n, int kind);
    Em_FrameResult DecodeRtcm3(const BYTE* d, DWORD n);
    Em_FrameResult DecodeNmea(const BYTE* d, DWORD n);
    Em_FrameResult DecodeNovatel(const BYTE* d, DWORD n);
    Em_FrameResult DecodeBin(const BYTE* d, DWORD n);
    Em_FrameResult DecodeUbx(const BYTE* d, DWORD n);
    // "$>J..." replies; the Hemisphere board decodes them.
    Em_FrameResult DecodeReply(const BYTE* d, DWORD n);
    // A "$>JSHOW" reply; non-zero when decoded. The base only clears the
    // status-flag word and decodes nothing.
    virtual DWORD DecodeShowReply(const BYTE* d, DWORD n);

    // The frame callback, when set.
    void ReportFrame(const BYTE* frame, DWORD length, LONG msgId);

    MAINBD_OEM_TYPE m_type;
    std::unique_ptr<Em_Cmd> m_cmd;
    std::unique_ptr<Em_Parser> m_parser;
    Em_BoardCallbacks m_callbacks;

private:
    Em_FrameResult DecodeKind(Em_FrameKind kind, const BYTE* d, DWORD n);

    Em_BoardFrameBuffer m_frame;
    const Em_FrameHeader* m_table;
    size_t m_rows;
    DWORD m_noMatch;
    DWORD m_sentenceLength = 0;    // set by AppendSentence for the next decoding attempt only
    bool m_knownSentence = false;  // this attempt decodes a sentence the framer measured
    std::atomic<DWORD> m_lastObsTick{0};
    Em_BoardWatchdog m_watchdog;
};

}  // namespace VnParse
}  // namespace Tessary2011
