// Turns output settings and the command terminal's entries into board
// commands and sends them through the receiver client, one SendCommand per
// record: the binary board's packets as hex digits (hex flag set), the text
// boards' lines as text, both upper case.
//
// Start-up output programming (SendOutputCommands), with the output record
// of the connection port:
//   wait 200 ms, stop the board's output (SendGnssUnlogData), wait 300 ms,
//   raw-data mode := IsOutputRaw; then, when IsOutputNMEA is set and the
//   board type has a command set:
//   board type 2: "unlogall thisport", "rtktimeout 10", "PSRDIFFTIMEOUT 10",
//                 "log rangecmpb ontime 5.000000";
//   every sentence that is on, in the order GGA GSV RMC GLL VTG ZDA GST GRS
//   GSA GNS RRE ALM RMB PJK PJT, at the rate of its combo index;
//   the save command. The board's port index is 1 when the connection
//   port is 6, else 0.
// The log/unlog board's list is kept in OutputCommand.xml when the
// component reports that board too.
//
// Everything runs on the user-interface thread; ResetOutput blocks it for
// 500 ms.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command/CBoardCommand.h"
#include "platform/wintypes.h"

class CAppConfig;
class CCommandChannel;
struct CNmeaOutputInfo;

class CBoardCommandSender {
public:
    // What the composer takes from the main window.
    struct Environment {
        int boardType = 0;                      // the main window's board type
        CBoardCommand* boardCommand = nullptr;  // the main window's command set
        const CAppConfig* config = nullptr;     // ConnectPort and the output records
        std::u16string programFolder;           // where OutputCommand.xml lies
        CCommandChannel* channel = nullptr;     // null: the receiver client
        std::function<void(DWORD)> sleep;       // empty: Sleep
    };

    // Terminal command ids of BuildCommand and GetCommandText.
    enum TerminalCommand {
        kCmdReset = 1,
        kCmdVersion = 2,
        kCmdUnlog = 3,
        kCmdDefaultBaud = 4,
        kCmdBaud115200 = 5,
        kCmdSaveConfig = 6,
        kCmdSbas = 7,
        kCmdBinOut = 8,
        kCmdBestPos = 9,
        kCmdRangeCmp = 10,
        kCmdPsrDop = 11,
        kCmdNmeaTalker = 12,
        kCmdRt17 = 13,
        kCmdPosTime = 14,
        kCmdPos = 15,
        kCmdDelta = 16,
        kCmdPdop = 17,
        kCmdPosition = 18,
        kCmdPoSigma = 19,
        kCmdScInfo = 20,
        kCmdInit = 21,
        kCmdUpgrade = 23,
        kCmdNone = 24,
        kCmdRcvOption = 25,
        kCmdGlonassOn = 26,
        kCmdGlonassIdle = 27,
    };

    static constexpr const char16_t* kOutputCommandFile = u"OutputCommand.xml";

    explicit CBoardCommandSender(Environment environment);
    ~CBoardCommandSender();
    CBoardCommandSender(const CBoardCommandSender&) = delete;
    CBoardCommandSender& operator=(const CBoardCommandSender&) = delete;

    // A new command set: 1 binary packets, 2 log/unlog, 4 "$J", other null.
    static std::unique_ptr<CBoardCommand> CreateBoardCommand(int boardType);
    // Output-screen rate combo index 0..4 ("2Hz" "1Hz" "2s" "5s" "10s") to
    // rate code 11, 3, 4, 5, 6; any other index 0.
    static int RateIndexToCode(int index);
    // 38400 for board type 1, 115200 for 2, 9600 for the others.
    static int GetDefaultBaud(int boardType);

    // The board's output stopped and the raw-data mode set from the record.
    void ResetOutput(const CNmeaOutputInfo& info);
    // Board type 2: stop, timeouts and raw observations every 5 s.
    void PrepareNovatelBoard(CmdList& list);
    // One Set_Gnss_Nmea per enabled sentence, then the save command.
    void BuildNmeaOutput(const CNmeaOutputInfo& info, CmdList& list);
    // Sends every record; the list is emptied.
    void SendCommands(CmdList& list);
    // Builds and sends the output commands of the record; saves them on the
    // log/unlog board.
    void ApplyOutputSettings(const CNmeaOutputInfo& info);
    // The start-up output programming after a connection.
    void SendOutputCommands();

    // The records of a terminal entry from the main window's command set.
    CmdList BuildCommand(int id);
    // What the terminal shows for the entry: its first record, upper case;
    // the binary board's as hex bytes with blanks and "\r\r\n".
    std::u16string GetCommandText(int id);

    // The command set the composer holds (null before ApplyOutputSettings).
    CBoardCommand* Current() const { return m_command.get(); }

private:
    CCommandChannel& Channel() const;
    void Wait(DWORD ms) const;

    Environment m_env;
    std::unique_ptr<CBoardCommand> m_command;
};
