// The output settings page (dialog 189, the "NMEA" page of the I/O screen):
// raw and NMEA output of the receiver board on the connection port, the
// fifteen sentences with their rates, "设置" (store in Appconfig.xml and
// program the board; a file that could not be written is told at the end,
// "设置保存失败!") and "重置板卡" (reset the log/unlog board and send its
// saved output commands, OutputCommand.xml, again).
//
// A board reset and what follows it ("重置板卡": the saved commands; "设置":
// the programming) run under a tessary::TerminationHold: a termination
// signal meanwhile only asks for the exit again. The exit waits for the
// reset box, closes the box "重置板卡成功！" between them, and follows once
// the handler has sent everything.
//
//   control  kind       text / role
//   1016     check box  "输出原始数据" (IsOutputRaw)
//   1066     check box  "输出NMEA数据" (IsOutputNMEA): clear disables the
//                       fifteen pairs, which keep their values
//   1006     edit       ConnectBaud while the receiver tracks
//   pairs    check box + rate combo ("2Hz" "1Hz" "2s" "5s" "10s"), in the
//            order of the output record:
//            GGA 1078/1074  GSV 1086/1082  RMC 1079/1075  GLL 1087/1083
//            VTG 1080/1076  ZDA 1088/1084  GST 1081/1077  GRS 1089/1085
//            GSA 1092/1090  GNS 1096/1094  RRE 1093/1091  ALM 1103/1102
//            RMB 1101/1099  PJK 1097/1095  PJT 1100/1098
//   1071     "设置"      1018  "重置板卡"
//
// Sentences hidden by the main window's board type (their flags are still
// stored and sent): 1 GNS RRE ALM RMB, 2 GNS RRE PJK PJT, 4 ALM RMB PJK PJT.
// The shown pairs fill the grid in record order, so the hidden ones leave
// no gap and, on a board type that hides none, no pair covers another.
//
// One page, owned by the main window, serves as the I/O screen's tab 0 and
// as the receiver client's raw-output switch-off (StopRawOutput), which runs
// when tracking stops: on the board-reset worker or at exit. That call never
// touches a widget: it reads the copy of the raw-output box the page keeps
// while it is open, or IsOutputRaw of the stored record when it is closed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/command/CBoardCommandSender.h"
#include "app/config/CNmeaOutputInfo.h"
#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CAppConfig;
class CReceiverCalls;
class CScreenHost;

class CIONmeaConfigDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 189;
    static constexpr int kCheckRaw = 1016;
    static constexpr int kCheckNmea = 1066;
    static constexpr int kEditBaud = 1006;
    static constexpr int kBtnSet = 1071;
    static constexpr int kBtnResetBoard = 1018;

    static constexpr int kSentenceCount = 15;
    static constexpr int kRateCount = 5;

    static constexpr int kTextNotConnected = 215;  // "GPS未连接!"
    static constexpr int kTextAskReset = 254;      // "软件将复位板卡，确定继续吗？"
    static constexpr int kTextCorsClosed = 302;    // "CORS将会断开！"
    static constexpr int kTextResetDone = 303;     // "重置板卡成功！"
    static constexpr int kTextResetFailed = 304;   // "重置板卡失败！"
    static constexpr int kCaption = 165;           // "提示"
    static constexpr int kProductCaption = 301;    // "Kestrun 3.0"

    // The log/unlog board: the only one that is reset and loses its outputs.
    static constexpr int kLogUnlogBoard = 2;
    // After the raw-output switch-off.
    static constexpr DWORD kRawOffWaitMs = 100;

    // One sentence's controls and fields.
    struct Sentence {
        const char16_t* name;  // check box text
        int check;
        int combo;
        int CNmeaOutputInfo::*isOutput;
        int CNmeaOutputInfo::*rate;
    };
    static const Sentence& SentenceAt(int index);
    // Whether `boardType` hides the sentence at `index` (record order).
    static bool IsHidden(int boardType, int index);

    using Sleeper = std::function<void(DWORD ms)>;

    explicit CIONmeaConfigDlg(QWidget* parent = nullptr);
    ~CIONmeaConfigDlg() override;

    // The main window as the page's host: board type, command set,
    // configuration, program folder, command channel, auto-login timer and
    // corrections flag.
    void SetMainWindow(CScreenHost* host) { m_host = host; }
    // Tracking, board type of the component, corrections (null: the client).
    void SetReceiver(CReceiverCalls* receiver) { m_receiver = receiver; }
    // The waits of the output programming and of StopRawOutput (tests;
    // empty: Sleep).
    void SetSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

    // The page as the receiver client's raw-output switch-off. Removed by the
    // destructor too; the owner removes it before what it uses goes.
    void InstallStopRawOutputHook();
    void RemoveStopRawOutputHook();
    // Any thread. On board type 2 with raw output off: the output
    // programming of the stored record, then the command set's raw
    // observation switch-off ("UNLOG RANGECMPB\r\n"), then 100 ms.
    void StopRawOutput();

    // --- Handlers (user-interface thread).
    void OnOutputNmea();
    void OnOutputRaw();
    void OnCheckSentence(int index);
    void OnSet();
    void OnResetBoard();

    // The record as the controls show it: Port and Baud from ConnectPort and
    // ConnectBaud, OutputType as loaded.
    CNmeaOutputInfo ControlsToData() const;
    const CNmeaOutputInfo& Record() const { return m_record; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;

private:
    CReceiverCalls& Receiver() const;
    CAppConfig& Config() const;
    int BoardType() const;
    CBoardCommandSender::Environment CommandEnvironment() const;
    void LoadRecord();
    void DataToControls();
    void LayOutSentences();
    void EnableSentences();
    // Stops the running corrections (message 302 under `caption` first).
    void StopCorrections(int caption);
    // The board-reset box (CResetBoardDlg); true when the board came back.
    bool RunBoardReset();
    // The saved output commands (OutputCommand.xml) to the board, in order.
    void SendSavedCommands();
    void Wait(DWORD ms) const;

    CScreenHost* m_host = nullptr;
    CReceiverCalls* m_receiver = nullptr;
    Sleeper m_sleeper;

    CNmeaOutputInfo m_record{};
    std::unique_ptr<CBoardCommandSender> m_sender;  // while the page is open
    // The raw-output box for other threads: -1 page closed, 0 clear, 1 set.
    std::atomic<int> m_rawBox{-1};
    bool m_hookInstalled = false;
};
