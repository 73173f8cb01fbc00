// The program's main window (dialog 129, full screen, no caption): eight
// large buttons that open the screens and ask to exit, the caption buttons
// "-" (hide) and "×" (exit), the tray icon, and what runs unattended:
// automatic connection to the receiver, automatic caster login with its
// retry timer, automatic start of the data forwarding, the reaction to the
// correction source's error codes, the NTRIP reconnect thread, and the exit
// with the reset of the log/unlog board.
//
//   control  text          action                    enabled
//   1064     "连接"         connection screen         always
//   1065     "设备"         device information        while the receiver tracks
//   1066     "星空图"       sky plot                  while the receiver tracks
//   1067     "Ntrip"        caster login              while the receiver tracks
//   1068     "转发"         data forwarding           while the receiver tracks
//   1069     "I/O"          output configuration      while the receiver tracks
//   1070     "服务器"       server list               while the receiver tracks
//   1071     "退出"         exit question             always
//   1100     "×"            exit question             always
//   1101     "-"            hide                      always
//   1002     "Kestrun 3.0"  title
//
// Timers: 11 retries the caster login every 10 s while IsAutoLogin is set and
// a usable GGA sentence (more than 45 characters, still changing) is at hand;
// once killed (no automatic connection, no GGA output, LoadSuccess,
// UpdataData, another screen) it never runs again. 22 checks every 10 s that
// the GGA sentence still changes.
//
// Correction source codes (OnGPSErrorCode):
//
//   code                 flowing  bytes      timer 11  reconnect      logged
//   CreateNetFailed (5)  0        0          -         -              yes
//   LoadFailed (7)       0        0          -         -              no
//   LoadSuccess (8)      1        -          killed    ends           yes
//   NetError (9)         0        0          -         starts when    yes
//                                                      it was flowing
//   UpdataData (10)      1        + number   killed    ends           no
//                                 after ":"
//
// The screen buttons follow the tracking state as soon as it changes: at the
// opening (after the automatic connection), after every screen (which may
// have connected, disconnected or reset the board), when the receiver
// reports its status (an unplugged receiver among others), and at every
// paint.
//
// Threads: OnGPSErrorCode, OnGPSStatus and OnGPGGA arrive on the component's
// threads; they change atomics and the GGA texts (under their own mutex),
// write the log (which serialises its writers) and post whatever touches a
// widget or a timer to the user-interface thread. The reconnect thread (at
// most one, a tessary::WorkerThread) tries every 8 s: cellular connection,
// DGPSStopWork, 100 ms, DGPSStartWork, the log line "NTRIP ReConnect
// Source:<mountpoint>". Its waits end at once when the loop is told to end
// (reconnect-running cleared) or the thread is stopped (the exit, the
// window's end); a stop stays asked for until the next start, and nothing
// that stops it holds a lock the thread takes.
#pragma once

#include <QRect>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/client/CReceiverListener.h"
#include "app/command/CBoardCommandSender.h"
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CDeviceInfoDlg.h"
#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CIONmeaConfigDlg.h"
#include "app/dialogs/CScreenHost.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "app/dialogs/CTransportationDlg.h"
#include "app/log/CLogFile.h"
#include "cellular/Cellhorn.h"
#include "platform/thread.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TrayIcon.h"
#include "platform/wintypes.h"

class CAppConfig;
class CReceiverCalls;
class CCommandChannel;
class CRawDataFile;

class CMainWndDlg : public tessary::ui::Dialog, public CReceiverListener, public CScreenHost {
public:
    static constexpr int kTemplateId = 129;
    // Controls.
    static constexpr int kBtnConnect = 1064;
    static constexpr int kBtnDevice = 1065;
    static constexpr int kBtnSkyplot = 1066;
    static constexpr int kBtnNtrip = 1067;
    static constexpr int kBtnForward = 1068;
    static constexpr int kBtnIo = 1069;
    static constexpr int kBtnServers = 1070;
    static constexpr int kBtnExit = 1071;
    static constexpr int kBtnClose = 1100;
    static constexpr int kBtnHide = 1101;
    static constexpr int kTitle = 1002;
    // Timers.
    static constexpr int kTimerAutoLogin = 11;
    static constexpr int kTimerGgaFresh = 22;
    // Tray icon and window messages of the handheld.
    static constexpr int kTrayIconId = 5000;
    static constexpr int kTrayMessage = 0x857;
    static constexpr int kHideMessage = 0x1E60;
    // A GGA sentence longer than this is usable for the caster.
    static constexpr size_t kUsableGgaLength = 45;
    // LogText writes pieces of at most this many characters.
    static constexpr size_t kLogPiece = 500;
    // OEM type of the log/unlog board (reset at exit after corrections).
    static constexpr int kLogUnlogOemType = 2;

    // The waits of the window; tests shorten them.
    struct Timing {
        int timerPeriodMs = 10000;     // timers 11 and 22
        DWORD reconnectWaitMs = 8000;  // between two reconnect attempts
        DWORD settleWaitMs = 100;      // after StartTracking; between stop and start of the corrections
    };
    // The cellular client's connect (CGprsClient::ConnectSync by default).
    using ConnectCall = std::function<GPRSManagerErrorCode()>;
    // The exit question: gives 1 (exit), 8 (hide) or another code (CExitDlg by default).
    using ExitQuestion = std::function<int(QWidget* parent)>;

    // What the automatic start of the forwarding asked for.
    struct ForwardingStart {
        bool requested = false;
        int transType = -1;   // 0 serial port, 1 Bluetooth
        std::u16string port;  // "COM<n>" for the serial port
    };

    explicit CMainWndDlg(QWidget* parent = nullptr);
    ~CMainWndDlg() override;

    // What belongs to the application object: the program folder (ends with a
    // separator), the configuration, and the input-panel rectangle captured
    // at start. Without a configuration the window works on the detached
    // one (CAppConfig::Or).
    void SetEnvironment(const std::u16string& programFolder, CAppConfig* config, const QRect& sipRect);
    // The application object's raw-data file, where the command terminal
    // saves what it receives (null: nothing is saved).
    void SetRawDataFile(CRawDataFile* file) { m_rawFile = file; }
    // Seams: null / empty restore the defaults.
    void SetReceiver(CReceiverCalls* receiver);
    void SetConnectCall(ConnectCall connect);
    void SetExitQuestion(ExitQuestion question);
    // The receiver calls of the board commands (the receiver client by default).
    void SetCommandChannel(CCommandChannel* channel) { m_commandChannel = channel; }
    void SetTiming(const Timing& timing) { m_timing = timing; }

    // --- Receiver listener (component threads).
    void OnGPSErrorCode(LONG code, BSTR text) override;
    void OnGPSStatus(LONG value, BSTR text) override;
    void OnGPGGA(BSTR sentence) override;

    // --- Handlers (user-interface thread).
    void OnTimer(int id) override;
    // The tray icon's message: icon id and mouse message; 0 for icon 5000, 1 for others.
    int OnTrayNotify(int iconId, int mouseMessage);
    // The launcher's hide request: the same as "-"; answers 0.
    int OnHideMessage();
    // "-": gives the screen back to the shell and hides the window; the
    // program keeps running.
    void OnBtnMinimize();
    // The exit question and its three outcomes.
    void OnClose();
    // Shows the window and hides the shell windows (tray tap, second start).
    void ShowMainWindow();
    // The exit itself ("确定" of the exit question): the reconnect thread
    // stopped, corrections stopped, the board reset when needed, the tray
    // icon removed, the window ended with 1. Once per opening: a second call
    // (from a wait inside the first) does nothing, and the window's buttons
    // do nothing from its start on.
    void ExitProgram();
    // The exit without the question (a termination signal, --quit-after):
    // ExitProgram as soon as the window is free for it. Screens, message
    // boxes and the exit question open over the window are closed first, as
    // their "后退" or Escape closes them (one that refuses, such as the
    // firmware upgrade's progress box while it runs, is asked again until it
    // ends), and a handler of the window still running (a login, a screen)
    // returns first. Asked before the window opens, the exit follows its
    // opening; after its end it does nothing. User-interface thread.
    void RequestExit();
    bool IsExitRequested() const { return m_exitRequested; }
    // Called once the exit has begun (the exit question's "确定", a
    // request of RequestExit), before any of its steps: the application
    // object stops answering other starts as a running program.
    void SetExitBegunHandler(std::function<void()> handler) { m_onExitBegun = std::move(handler); }

    // --- Operations for the screens (the screen host's among them).
    void OpenLog();
    void LogText(const std::u16string& text);
    void ReadDeviceModel();
    void SetBoardTypeFromModel(const std::u16string& model);
    std::u16string GetBoardName() const;
    int GetBoardType() const override { return m_boardType; }
    void SetBoardType(int boardType) override { m_boardType = boardType; }
    // The window's command set for its board type (1 binary packets, 2
    // log/unlog, 4 dollar-J, other none); kept for the whole run.
    void CreateBoardCommand() override;
    CBoardCommand* BoardCommand() const override { return m_boardCommand.get(); }
    // What a command composer of the screens takes from the window.
    CBoardCommandSender::Environment CommandEnvironment() const override;
    void EnableButtons(BOOL enable);
    // EnableButtons(receiver tracking) while the window is open.
    void UpdateButtons();
    void AddTrayIcon();
    void StopAutoLoginTimer() override;
    bool IsAutoLoginTimerKilled() const { return m_autoLoginKilled.load(); }
    void SetCorrectionsFlowing(BOOL flowing) override;
    BOOL IsCorrectionsFlowing() const override { return m_correctionsFlowing.load() ? TRUE : FALSE; }
    int GetCorrectionByteCount() const override { return m_byteCount.load(); }
    void SetReconnectRunning(BOOL running) override;
    BOOL IsReconnectRunning() const;
    // The usable-GGA flag (the caster screen sets it too).
    void SetGgaValid(BOOL valid) override { m_ggaValid.store(valid ? 1 : 0); }
    BOOL IsGgaValid() const override { return m_ggaValid.load() ? TRUE : FALSE; }
    std::u16string LatestGga() const;
    // Starts the reconnect thread unless one is alive or the thread was closed.
    // True when a thread was started.
    bool StartReconnectThread();
    bool IsReconnectThreadAlive() const;
    // Stops the reconnect thread and waits for its end; none starts afterwards.
    void CloseReconnectThread();
    BOOL ResetBoardOnExit();

    CCorsDlg& CorsDlg() { return m_corsDlg; }
    CTransportationDlg& TransportationDlg() { return m_transDlg; }
    // The command terminal's text and flags, kept for the whole run.
    CIOCommandDlg::TerminalState& TerminalState() { return m_terminal; }
    // What the I/O screen's pages take from the window.
    CIOCommandDlg::Context IoContext();
    CDeviceInfoDlg& DeviceInfoDlg() { return m_deviceDlg; }
    CConnectionDlg& ConnectionDlg() { return m_connDlg; }
    // The I/O screen's output page, also the raw-output switch-off that runs
    // when tracking stops (installed at opening, removed first at the end).
    CIONmeaConfigDlg& NmeaConfigDlg() { return m_nmeaDlg; }
    CSkyplotDlg& SkyplotDlg() { return m_skyDlg; }
    CLogFile& Log() { return m_log; }
    CAppConfig& Config() const override;
    // The forwarding screen's stop (the connection screen's disconnect).
    void StopForwarding() override;
    const std::u16string& ProgramFolder() const { return m_programFolder; }
    tessary::ui::TrayIcon& Tray() { return m_tray; }
    const ForwardingStart& AutoForwarding() const { return m_forwarding; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;
    void OnPaint(QPainter& painter) override;
    void setVisible(bool visible) override;
    void done(int code) override;
    void showEvent(QShowEvent* event) override;

private:
    CReceiverCalls& Receiver() const;
    GPRSManagerErrorCode ConnectCellular();
    void LayOutControls();
    void AutoConnect();
    void AutoLoginAndForwarding();
    void StartAutoForwarding(int transType, int com);
    ReceiverErrorCode LoginWithConfiguration();
    // Shell windows shown, input panel restored and off, window hidden.
    void StepAside();
    void AddToByteCount(const std::u16string& text);
    // Runs the screen of button `id`; false for an id that opens none.
    bool RunScreen(int id);
    // Posts UpdateButtons to the user-interface thread (one at a time).
    void PostButtonUpdate();
    // ExitProgram when the window is free for it, else one step closer.
    void ContinueRequestedExit();
    void ReconnectLoop();
    // True while the reconnect loop is to go on; else the thread counts as
    // gone (it takes no lock afterwards).
    bool ReconnectGoesOn();
    // Waits up to `ms` while the reconnect loop is to run; false when told to
    // end or stopped (also before the wait).
    bool WaitWhileReconnecting(DWORD ms);
    void SettleWait();

    // The screens (the others come with their own dialogs).
    CCorsDlg m_corsDlg;
    CTransportationDlg m_transDlg;
    CIOCommandDlg::TerminalState m_terminal;
    CDeviceInfoDlg m_deviceDlg;
    CConnectionDlg m_connDlg;
    CIONmeaConfigDlg m_nmeaDlg;
    CSkyplotDlg m_skyDlg;
    std::unique_ptr<CBoardCommand> m_boardCommand;  // null for boards without a set
    CCommandChannel* m_commandChannel = nullptr;

    std::atomic<int> m_ggaValid{0};
    int m_boardType = 0;
    std::atomic<int> m_correctionsFlowing{0};
    std::atomic<int> m_byteCount{0};
    std::atomic<bool> m_autoLoginKilled{false};

    mutable std::mutex m_ggaLock;  // the two GGA texts
    std::u16string m_latestGga;
    std::u16string m_seenGga;

    CLogFile m_log;

    // The reconnect thread: running flag, closed, alive, guarded by
    // m_reconnectLock; the wake (auto-reset event) tells its waits that the
    // running flag changed.
    mutable std::mutex m_reconnectLock;
    bool m_reconnectRunning = false;
    bool m_reconnectClosed = false;
    bool m_reconnectAlive = false;
    HANDLE m_reconnectWake = nullptr;
    tessary::WorkerThread m_reconnectWorker;

    // Button updates asked for from the component's threads.
    std::atomic<bool> m_buttonUpdatePosted{false};

    // Environment and seams.
    std::u16string m_programFolder;
    CAppConfig* m_config = nullptr;
    QRect m_sipRect;
    CRawDataFile* m_rawFile = nullptr;
    CReceiverCalls* m_receiver = nullptr;
    ConnectCall m_connect;
    ExitQuestion m_exitQuestion;
    Timing m_timing;

    tessary::ui::TrayIcon m_tray;
    bool m_listening = false;
    bool m_inRun = false;   // shown at least once in this opening
    bool m_ending = false;  // inside done()
    ForwardingStart m_forwarding;

    // The exit without the question (user-interface thread only).
    int m_handlerDepth = 0;  // handlers of the window running (one inside another's wait counts twice)
    bool m_exitRequested = false;
    bool m_exitStarted = false;  // ExitProgram of this opening has begun
    QTimer m_exitRetry;          // the next step of a requested exit
    std::function<void()> m_onExitBegun;
};
