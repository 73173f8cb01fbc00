// The command terminal (dialog 190, the "命令" page of the I/O screen): what
// the receiver board sends, as text or hex; "停止"/"继续" freezes the display,
// "保存" keeps the received bytes in ReceiveData/SortData.txt; the board
// commands of the board type by name, collected into edit 1014 and sent as
// text or hex.
//
//   control  kind         role
//   1004     edit         board name          1005  edit  "COM%d" of ConnectPort
//   1006     edit         "%d" of ConnectBaud 1104  edit  terminal area
//   1007     check box    "十六进制" hex display        1010  check box "保存"
//   1015     "清空"       clear the terminal  1081  "停止" / "继续"
//   1013     combo        command list        1014  edit  command text
//   1011     check box    "十六进制" send as hex        1036  "清空" command text
//   1037     "发送"       send
//
// Threads: OnRawData runs on the component's reader thread inside the
// listener lock. It saves the block there (the save flag is atomic, every
// byte is saved whatever the display keeps), turns it into the text the
// terminal shows (binary-log filter, text or hex by the atomic hex flag)
// and adds that text to the blocks waiting for the user-interface thread,
// never waiting for it. The waiting blocks are one text, cut to its last
// kPendingLimit characters (the area would cut any more away), and the
// option replies among them; at most one call to show them is on its way
// to the user-interface thread, and while blocks keep coming the area is
// updated at most once per display interval. A source faster than the
// screen thus costs bounded memory and leaves the user-interface thread
// free to answer "停止" at once. The user-interface thread appends the text,
// then opens the option list for each reply.
// A block the raw-data file cannot store (its write failed: a full disk)
// stops the saving there on the reader thread: the save flag is cleared, a
// line goes to the program log, and the user-interface thread clears "保存"
// and says so in a message box (string 310). A raw-data file that is not
// open (it could not be opened at start) takes the same path as soon as
// "保存" is ticked: the tick is cleared again, with the line and the box.
// "升级板卡固件" asks for the image with the layer's file chooser (the whole
// screen, FileChooser.h) and runs the firmware upgrade on a worker thread
// behind a box without buttons (CUpgradeProgressDlg); the page waits for it
// in that box's modal loop, so timers and posted calls keep running. An
// upgrade that the program's exit cut short is a line of the program log
// (text 313, the result and how much of the image the board acknowledged):
// the result box goes with the exit, and the board may hold part of an
// image.
//
// The terminal text and the flags belong to the main window (TerminalState)
// and come back when the page opens again.
//
// Sending as hex removes every white space (blank, tab, CR, LF): the binary
// board's command texts end in "\r\r\n", which would otherwise be sent as a
// junk digit and shift the following packets by half a byte.
#pragma once

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/client/CReceiverListener.h"
#include "app/command/CBoardCommandSender.h"
#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CAppConfig;
class CCommandChannel;
class CRawDataFile;
class CReceiverCalls;

class CIOCommandDlg : public tessary::ui::Dialog, public CReceiverListener {
public:
    static constexpr int kTemplateId = 190;
    static constexpr int kEditDevice = 1004;
    static constexpr int kEditPort = 1005;
    static constexpr int kEditBaud = 1006;
    static constexpr int kEditTerminal = 1104;
    static constexpr int kCheckHexShow = 1007;
    static constexpr int kCheckSave = 1010;
    static constexpr int kBtnClearReceive = 1015;
    static constexpr int kBtnStop = 1081;
    static constexpr int kComboCommand = 1013;
    static constexpr int kEditCommand = 1014;
    static constexpr int kCheckHexSend = 1011;
    static constexpr int kBtnClearSend = 1036;
    static constexpr int kBtnSend = 1037;

    static constexpr size_t kAreaLimit = 20000;       // beyond it the area is cut
    static constexpr size_t kAreaKeep = 10000;        // to this many last characters
    static constexpr size_t kTextRestart = 0x1FFFFF;  // the terminal text starts again

    static constexpr int kTextUpgrade = 250;     // "升级板卡固件"
    static constexpr int kTextBoardReset = 253;  // "板卡复位"
    static constexpr int kTextNotOpen = 185;     // "串口未打开，请打开串口后发送数据！"
    static constexpr int kTextAsk = 252;         // the upgrade question
    static constexpr int kTextStop = 246;        // "停止"
    static constexpr int kTextContinue = 247;    // "继续"
    static constexpr int kCaption = 165;         // "提示"
    static constexpr int kTextSaveFailed = 310;  // "原始数据保存失败，已停止保存！"
    static constexpr int kTextUpgradeCut = 313;  // "程序退出中断了板卡固件升级"
    static constexpr const char16_t* kUpgradeFilter = u"Timg Files (*.timg)|*.timg|All Files (*.*)|*.*||";

    // Kept by the main window for the whole run; user-interface thread only,
    // except the save flag.
    struct TerminalState {
        std::u16string text;
        std::u16string lastChunk;
        std::atomic<bool> hexShow{false};  // read by the reader thread
        std::atomic<bool> save{false};
        bool stopped = false;
    };

    // Bytes of the firmware image the board acknowledged, and the image size.
    using UpgradeProgress = std::function<void(uint64_t done, uint64_t total)>;

    // The shortest time between two updates of the terminal area while
    // blocks keep coming; the blocks of the meantime wait as one.
    static constexpr int kDisplayIntervalMs = 50;
    // Characters of received text waiting for the user-interface thread at
    // most: beyond kAreaLimit the area keeps only its last characters, so
    // more would never be shown.
    static constexpr size_t kPendingLimit = kAreaLimit + 1;
    // Option replies waiting at most (older ones are dropped).
    static constexpr size_t kPendingReplies = 4;

    // What the page takes from the main window.
    struct Context {
        CBoardCommandSender::Environment commands;  // board type, command set, configuration
        std::u16string boardName;
        CReceiverCalls* receiver = nullptr;  // tracking and listeners (null: the receiver client)
        CRawDataFile* rawFile = nullptr;     // where "保存" keeps the bytes (null: nowhere)
        // A line for the program log; called on any thread (null: none).
        std::function<void(const std::u16string&)> log;
        TerminalState* terminal = nullptr;  // null: one of the page's own
        // The shortest time between two updates of the area (0: every call
        // of the user-interface thread shows what waits).
        int displayIntervalMs = kDisplayIntervalMs;
        // The firmware upgrade itself, run on a worker thread behind a box
        // without buttons: the image, the connection's port number and baud
        // rate, and a progress report (bytes acknowledged, image size) it may
        // call on that thread; gives the result text (empty: CFirmwareUpgrade).
        std::function<std::u16string(const std::u16string& path, int port, DWORD baud, const UpgradeProgress& progress)>
            upgrade;
    };

    // An entry of the command list.
    struct Entry {
        int id;        // terminal command id
        int stringId;  // its text
    };
    // The list of a board type in id order; empty for types without commands.
    static std::vector<Entry> CommandList(int boardType);

    explicit CIOCommandDlg(Context context, QWidget* parent = nullptr);
    ~CIOCommandDlg() override;

    // --- Reader thread.
    void OnRawData(const BYTE* data, UINT length) override;

    // --- Handlers (user-interface thread).
    void OnSelChangeCommand();
    void OnSend();
    void OnClearSend();
    void OnClearReceive();
    void OnHexReceive();
    void OnSaveRawData();
    void OnStopContinue();

    void FillCommandCombo();
    std::u16string ShowCommandText(const std::u16string& text);
    void AppendTerminalText(const std::u16string& text);
    // The text a received block adds to the terminal (`hex`: the hex
    // display); false for a binary log the terminal does not show.
    static bool ReceivedText(const BYTE* data, size_t length, bool hex, std::u16string* text);
    // True when the block is an option reply; the list is shown then.
    bool HandleOptionReply(const BYTE* data, size_t length);
    void UpgradeFirmware();

    // Characters of received text waiting for the user-interface thread.
    size_t PendingTextSize() const;
    // The program log's line for a raw-data save that failed with `err`:
    // text 310 with the system's error text in brackets.
    static std::u16string SaveFailedLine(int err);
    // The program log's line for a firmware upgrade that the program's exit
    // ended with `result` ("stopped", "unconfirmed", "failed") after the
    // board acknowledged `done` of `total` image bytes: text 313, then the
    // result, the bytes and the share in brackets.
    static std::u16string UpgradeCutLine(const std::u16string& result, uint64_t done, uint64_t total);
    // Whether an upgrade that ended with `result` while the exit asked was
    // cut short by it: any end but "done" that a stop can bring.
    static bool IsCutByExit(const std::u16string& result);

    const std::u16string& CommandText() const { return m_commandText; }
    TerminalState& Terminal() const { return *m_terminal; }
    // Whether the terminal shows a block: a binary log of the log/unlog
    // board only when its id is among the shown ones, anything else always.
    static bool IsShownLog(const BYTE* data, size_t length);

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    CReceiverCalls& Receiver() const;
    void ShowCommand();
    void ReadCommandEdit();
    void ShowTerminal();
    void ShowStopText();

    // Shows the blocks waiting (user-interface thread).
    void ShowPending();
    // The raw-data file refused a block with `err`: saving stops (reader
    // thread, or the user-interface thread for a tick that is refused), and
    // the screen follows.
    void StopSaving(int err);

    // Received on the reader thread, waiting for the user-interface thread.
    struct Pending {
        std::u16string text;                     // the last kPendingLimit characters
        bool shown = false;                      // a block that the filter lets through arrived
        std::vector<std::vector<BYTE>> replies;  // option replies, oldest first
        bool posted = false;                     // a call to show them is on its way
    };

    Context m_ctx;
    mutable std::mutex m_pendingLock;
    Pending m_pending;
    std::chrono::steady_clock::time_point m_lastShown;
    QTimer m_displayTimer;  // the display's next turn
    TerminalState m_ownTerminal;
    TerminalState* m_terminal;
    std::map<int, std::u16string> m_commands;  // terminal command id -> text
    std::u16string m_commandText;
    bool m_listening = false;
    bool m_resync = false;  // after "继续": the next block shows the whole text
    bool m_filling = false;
};
