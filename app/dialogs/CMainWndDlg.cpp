#include "app/dialogs/CMainWndDlg.h"

#include <QApplication>
#include <QShowEvent>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "app/cellular/CGprsClient.h"
#include "app/config/CAppConfig.h"
#include "app/config/CNmeaOutputInfo.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CExitDlg.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/CServerSettingsDlg.h"
#include "app/dialogs/ShellWindows.h"
#include "app/forward/CBtSerialServer.h"
#include "app/forward/CDataForwarding.h"
#include "platform/registry.h"
#include "platform/termination_hold.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/Images.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WaitCursor.h"

namespace {

using tessary::ui::ControlKind;

constexpr uint32_t kOff = tessary::ui::kDisabled;

// Dialog 129, 160 x 222 dialog units. The large buttons stand 50 pixels
// lower in the template than on the screen: the layout moves them up and
// scales them to the screen's height (the caption row stays as it is).
const tessary::ui::ControlSpec kMainControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CMainWndDlg::kTitle, ControlKind::StaticText, QRect(4, 3, 110, 12), "Kestrun 3.0", 0, 0},
    {CMainWndDlg::kBtnHide, ControlKind::PushButton, QRect(122, 1, 17, 14), "-", 0, 0},
    {CMainWndDlg::kBtnClose, ControlKind::PushButton, QRect(141, 1, 17, 14), "×", 0, 0},
    {CMainWndDlg::kBtnConnect, ControlKind::PushButton, QRect(4, 34, 74, 44), "连接", 0, 0},
    {CMainWndDlg::kBtnDevice, ControlKind::PushButton, QRect(82, 34, 74, 44), "设备", 0, kOff},
    {CMainWndDlg::kBtnSkyplot, ControlKind::PushButton, QRect(4, 82, 74, 44), "星空图", 0, kOff},
    {CMainWndDlg::kBtnNtrip, ControlKind::PushButton, QRect(82, 82, 74, 44), "Ntrip", 0, kOff},
    {CMainWndDlg::kBtnForward, ControlKind::PushButton, QRect(4, 130, 74, 44), "转发", 0, kOff},
    {CMainWndDlg::kBtnIo, ControlKind::PushButton, QRect(82, 130, 74, 44), "I/O", 0, kOff},
    {CMainWndDlg::kBtnServers, ControlKind::PushButton, QRect(4, 178, 74, 44), "服务器", 0, kOff},
    {CMainWndDlg::kBtnExit, ControlKind::PushButton, QRect(82, 178, 74, 44), "退出", 0, 0},
};

const tessary::ui::DialogTemplate kMainTemplate = {
    CMainWndDlg::kTemplateId,
    "",
    tessary::ui::Units::DialogUnits,
    QSize(160, 222),
    kMainControls,
    sizeof(kMainControls) / sizeof(kMainControls[0]),
};

// The buttons enabled only while the receiver tracks.
constexpr int kTrackingButtons[] = {
    CMainWndDlg::kBtnDevice,
    CMainWndDlg::kBtnSkyplot,
    CMainWndDlg::kBtnNtrip,
    CMainWndDlg::kBtnIo,
    CMainWndDlg::kBtnForward,
    CMainWndDlg::kBtnServers,
};

// How often a requested exit looks again whether the window is free for it.
constexpr int kExitRetryMs = 50;

// Counts a handler of the window while it runs.
class HandlerScope {
public:
    explicit HandlerScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~HandlerScope() { --m_depth; }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    int& m_depth;
};

// The caption row keeps its place when the layout moves the buttons.
bool StaysInPlace(int id)
{
    return id == CMainWndDlg::kBtnHide || id == CMainWndDlg::kBtnClose || id == CMainWndDlg::kTitle;
}

// Board types by the handheld's model (registry HKLM\Ident, value Ident).
struct BoardModel {
    const char16_t* model;
    int boardType;
};
constexpr BoardModel kBoardModels[] = {
    {u"Dovel", 4},    // dollar-J board
    {u"Dovelix", 2},  // log/unlog board
    {u"Dovelan", 1},  // binary-packet board
};
// The model value holds at most this many wide characters with the terminator.
constexpr DWORD kModelChars = 24;

using tessary::com::BstrText;

// What a code of the correction source does to the window's state.
struct ErrorCodeRule {
    enum class Flow { Stopped, Running };
    ReceiverErrorCode code;
    Flow flow;            // Stopped also clears the byte count
    bool killAutoLogin;   // timer 11 killed for good
    bool countBytes;      // the number after ":" added to the byte count
    bool endReconnect;    // reconnect-running := 0
    bool startReconnect;  // reconnect thread when corrections were flowing
    bool logged;          // the component's text into the log
};
using Flow = ErrorCodeRule::Flow;

// The codes the window reacts to; every other code does nothing.
const ErrorCodeRule kErrorCodeRules[] = {
    // code           flow           kill 11  count  end rc  start rc  logged
    {CreateNetFailed, Flow::Stopped, false, false, false, false, true},
    {LoadFailed, Flow::Stopped, false, false, false, false, false},
    {LoadSuccess, Flow::Running, true, false, true, false, true},
    {NetError, Flow::Stopped, false, false, false, true, true},
    {UpdataData, Flow::Running, true, true, true, false, false},
};

}  // namespace

CMainWndDlg::CMainWndDlg(QWidget* parent) : Dialog(kMainTemplate, parent)
{
    m_reconnectWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_exitRetry.setSingleShot(true);
    m_exitRetry.setInterval(kExitRetryMs);
    QObject::connect(&m_exitRetry, &QTimer::timeout, this, [this] { ContinueRequestedExit(); });
    m_corsDlg.SetMainWindow(this);
    m_deviceDlg.SetModelQuery([this] { return GetBoardName(); });
    m_connDlg.SetMainWindow(this);
    m_nmeaDlg.SetMainWindow(this);
    m_skyDlg.SetBoardTypeQuery([this] { return GetBoardType(); });
    m_connDlg.SetClearSatellites([this] { m_skyDlg.ClearSatellites(); });
}

CMainWndDlg::~CMainWndDlg()
{
    // The switch-off uses the window's board type, command set and
    // configuration: it goes first.
    m_nmeaDlg.RemoveStopRawOutputHook();
    // No more events, then no more reconnect attempts.
    if (m_listening)
        Receiver().RemoveListener(this);
    m_listening = false;
    CloseReconnectThread();
    CloseHandle(m_reconnectWake);
    m_reconnectWake = nullptr;
    // The forwarding ends with the window: port closed, Bluetooth clients
    // closed, the service withdrawn and the host mode set back.
    CTransportationDlg::StopForwarding();
    CBtSerialServer::SetLogger(nullptr);
    CBtSerialServer::DestroyInstance();
    m_tray.Remove();
}

void CMainWndDlg::SetEnvironment(const std::u16string& programFolder, CAppConfig* config, const QRect& sipRect)
{
    m_programFolder = programFolder;
    if (!m_programFolder.empty() && m_programFolder.back() != u'/' && m_programFolder.back() != u'\\')
        m_programFolder += u'/';
    m_config = config;
    m_sipRect = sipRect;
    m_corsDlg.SetProgramFolder(m_programFolder);
    m_transDlg.SetConfig(&Config());
}

void CMainWndDlg::SetReceiver(CReceiverCalls* receiver)
{
    m_receiver = receiver;
    m_corsDlg.SetReceiver(receiver);
    m_transDlg.SetReceiver(receiver);
    m_connDlg.SetReceiver(receiver);
    m_nmeaDlg.SetReceiver(receiver);
    m_skyDlg.SetReceiver(receiver);
}

void CMainWndDlg::SetConnectCall(ConnectCall connect)
{
    m_corsDlg.SetConnectCall(connect);
    m_connect = std::move(connect);
}

void CMainWndDlg::SetExitQuestion(ExitQuestion question) { m_exitQuestion = std::move(question); }

CReceiverCalls& CMainWndDlg::Receiver() const { return CReceiverClientCalls::Or(m_receiver); }

CAppConfig& CMainWndDlg::Config() const { return CAppConfig::Or(m_config); }

void CMainWndDlg::StopForwarding() { CTransportationDlg::StopForwarding(); }

GPRSManagerErrorCode CMainWndDlg::ConnectCellular()
{
    if (m_connect)
        return m_connect();
    CGprsClient* client = CGprsClient::GetInstance();
    return client ? client->ConnectSync() : GPRSManagerFailed;
}

// ---- opening ---------------------------------------------------------------

bool CMainWndDlg::OnInitDialog()
{
    HandlerScope busy(m_handlerDepth);
    Dialog::OnInitDialog();
    m_autoLoginKilled.store(false);
    m_inRun = false;
    m_exitStarted = false;

    // Found by a second start of the program.
    setProperty("KestrunSingleInstance", 1);
    CoverScreen();
    setWindowIcon(tessary::ui::ProgramIcon());
    AddTrayIcon();
    LayOutControls();
    ShowInputPanel(FALSE);

    // The log is open before anything that may write to it (the automatic
    // login's first answer).
    OpenLog();

    // The forwarding callback filters and sends by the stored settings; a
    // failure of the Bluetooth server goes into the log.
    {
        CAppConfig& config = Config();
        auto lock = config.Lock();
        CDataForwarding::GetInstance().SetSettings(config.TransType, config.TransFormat);
    }
    CBtSerialServer::SetLogger([this](const std::u16string& text) { LogText(text); });

    m_listening = Receiver().AddListener(this) != FALSE;

    StartTimer(kTimerAutoLogin, m_timing.timerPeriodMs);
    StartTimer(kTimerGgaFresh, m_timing.timerPeriodMs);

    ReadDeviceModel();
    CreateBoardCommand();
    m_nmeaDlg.InstallStopRawOutputHook();

    AutoConnect();
    if (Receiver().IsTracking())
        AutoLoginAndForwarding();
    UpdateButtons();
    // An exit asked for before the window opened follows at once.
    if (m_exitRequested)
        m_exitRetry.start();
    return true;
}

void CMainWndDlg::OnDestroy()
{
    m_inRun = false;
    Dialog::OnDestroy();
}

void CMainWndDlg::LayOutControls()
{
    const double scale = tessary::ui::LayoutScale();
    for (const tessary::ui::ControlSpec& spec : kMainControls) {
        if (StaysInPlace(spec.id))
            continue;
        const QRect r = ItemRect(spec.id);
        if (r.isEmpty())
            continue;
        const int top = static_cast<int>((r.top() - 50) * scale);
        const int height = static_cast<int>(r.height() * scale);
        MoveItem(spec.id, QRect(r.left(), top, r.width(), height));
    }
}

void CMainWndDlg::AutoConnect()
{
    CAppConfig& config = Config();
    if (!config.IsAutoConnect) {
        StopAutoLoginTimer();
        return;
    }
    try {
        CReceiverCalls& receiver = Receiver();
        receiver.SetCommPort(static_cast<ULONG>(config.ConnectPort));
        receiver.SetCommBaud(static_cast<ULONG>(config.ConnectBaud));
        if (!receiver.IsTracking())
            receiver.StartTracking();
        SettleWait();
        CBoardCommandSender sender(CommandEnvironment());
        sender.SendOutputCommands();
    } catch (...) {
        // Start-up goes on without the automatic connection.
    }
}

void CMainWndDlg::AutoLoginAndForwarding()
{
    CAppConfig& config = Config();
    CNmeaOutputInfo output{};
    output.Port = config.ConnectPort;
    config.GetNmeaOutputInfo(output);
    const bool ggaOut = output.IsOutputNMEA != 0 && output.IsOutputGGA != 0;
    if (!ggaOut)
        StopAutoLoginTimer();  // no GGA sentence, no login

    if (config.IsAutoLogin && ggaOut && ConnectCellular() == GPRSManagerSuccess) {
        m_corsDlg.LoadCorsConfig();
        LoginWithConfiguration();
    }

    if (config.IsAutoTrans)
        StartAutoForwarding(config.TransType, config.COM);
}

void CMainWndDlg::StartAutoForwarding(int transType, int com)
{
    //   TransType 0: serial forwarding on "COM" + (COM + 1)
    //   TransType 1: forwarding to the Bluetooth clients (the server starts
    //                with the first frame)
    //   other:       nothing
    m_forwarding = ForwardingStart();
    m_forwarding.transType = transType;
    if (transType == 0) {
        m_forwarding.requested = true;
        m_forwarding.port = tessary::FormatWide("COM%d", com + 1);
        m_transDlg.OpenSerialPort(m_forwarding.port);
    } else if (transType == 1) {
        m_forwarding.requested = true;
        m_transDlg.SetStarted(TRUE);
    }
}

ReceiverErrorCode CMainWndDlg::LoginWithConfiguration()
{
    CAppConfig& config = Config();
    return m_corsDlg.Login(config.CORSIP, config.CORSPort, config.CORSUserName, config.CORSPassword, config.CORSSource);
}

void CMainWndDlg::SettleWait()
{
    if (m_timing.settleWaitMs)
        ::Sleep(m_timing.settleWaitMs);
}

// ---- log -------------------------------------------------------------------

void CMainWndDlg::OpenLog() { m_log.Open((m_programFolder + u"log.txt").c_str()); }

void CMainWndDlg::LogText(const std::u16string& text)
{
    // length / 500 + 1 lines: a text of exactly 500 characters gives a second, empty line.
    const size_t pieces = text.size() / kLogPiece + 1;
    for (size_t i = 0; i < pieces; ++i) {
        const std::u16string piece = text.substr(i * kLogPiece, kLogPiece);
        m_log.WriteW(piece.c_str());
    }
}

// ---- board type ------------------------------------------------------------

void CMainWndDlg::ReadDeviceModel()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Ident", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    WCHAR model[kModelChars] = {};
    DWORD type = 0;
    DWORD size = sizeof(model);
    const LONG result = RegQueryValueExW(key, u"Ident", nullptr, &type, reinterpret_cast<LPBYTE>(model), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return;
    const size_t chars = std::min<size_t>(size / sizeof(WCHAR), kModelChars);
    std::u16string text(model, chars);
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    SetBoardTypeFromModel(text);
}

void CMainWndDlg::SetBoardTypeFromModel(const std::u16string& model)
{
    m_boardType = 0;
    for (const BoardModel& entry : kBoardModels)
        if (model == entry.model)
            m_boardType = entry.boardType;
}

std::u16string CMainWndDlg::GetBoardName() const
{
    for (const BoardModel& entry : kBoardModels)
        if (m_boardType == entry.boardType)
            return entry.model;
    return std::u16string();
}

void CMainWndDlg::CreateBoardCommand() { m_boardCommand = CBoardCommandSender::CreateBoardCommand(m_boardType); }

CBoardCommandSender::Environment CMainWndDlg::CommandEnvironment() const
{
    CBoardCommandSender::Environment env;
    env.boardType = m_boardType;
    env.boardCommand = m_boardCommand.get();
    env.config = &Config();
    env.programFolder = m_programFolder;
    env.channel = m_commandChannel;
    return env;
}

CIOCommandDlg::Context CMainWndDlg::IoContext()
{
    CIOCommandDlg::Context context;
    context.commands = CommandEnvironment();
    context.boardName = GetBoardName();
    context.receiver = &Receiver();
    context.rawFile = m_rawFile;
    context.terminal = &m_terminal;
    context.log = [this](const std::u16string& text) { LogText(text); };
    return context;
}

// ---- controls --------------------------------------------------------------

void CMainWndDlg::EnableButtons(BOOL enable)
{
    for (int id : kTrackingButtons)
        EnableItem(id, enable != FALSE);
}

void CMainWndDlg::UpdateButtons()
{
    if (IsOpen() && !m_exitStarted)
        EnableButtons(Receiver().IsTracking());
}

void CMainWndDlg::PostButtonUpdate()
{
    if (m_buttonUpdatePosted.exchange(true))
        return;
    const bool posted = tessary::ui::PostToUi(this, [this] {
        m_buttonUpdatePosted.store(false);
        UpdateButtons();
    });
    if (!posted)
        m_buttonUpdatePosted.store(false);
}

void CMainWndDlg::AddTrayIcon()
{
    m_tray.Add(kTrayIconId, tessary::ui::ProgramIcon(), QString(), [this](int iconId, int mouseMessage) {
        return OnTrayNotify(iconId, mouseMessage);
    });
}

void CMainWndDlg::OnCommand(int id, tessary::ui::Notify code)
{
    if (code != tessary::ui::Notify::Clicked)
        return;
    // The exit runs: its board sequences keep the window painted while they
    // wait, and a tap then must neither open a screen on the port the exit
    // is letting go nor ask the exit question again.
    if (m_exitStarted)
        return;
    HandlerScope busy(m_handlerDepth);
    switch (id) {
    case kBtnExit:
    case kBtnClose:
    case tessary::ui::IDCANCEL:  // the window's close request (and Escape)
        OnClose();
        return;
    case kBtnHide: OnBtnMinimize(); return;
    case tessary::ui::IDOK:  // Enter does not end the main window
        return;
    default: break;
    }
    // A screen may have connected, disconnected or reset the board.
    if (RunScreen(id))
        UpdateButtons();
}

bool CMainWndDlg::RunScreen(int id)
{
    switch (id) {
    case kBtnNtrip: m_corsDlg.RunModal(this); return true;
    case kBtnForward: m_transDlg.RunModal(this); return true;
    case kBtnServers: {
        CServerSettingsDlg servers(Config());
        servers.RunModal(this);
        return true;
    }
    case kBtnIo: {
        CIOConfigDlg io(IoContext(), this);
        io.SetNmeaPage(&m_nmeaDlg);
        io.RunModal(this);
        return true;
    }
    case kBtnDevice: m_deviceDlg.RunModal(this); return true;
    case kBtnConnect: m_connDlg.RunModal(this); return true;
    case kBtnSkyplot: m_skyDlg.RunModal(this); return true;
    default: return false;
    }
}

bool CMainWndDlg::OnEraseBkgnd(QPainter& painter)
{
    (void)painter;
    HandlerScope busy(m_handlerDepth);
    ShowInputPanel(FALSE);
    EnableButtons(Receiver().IsTracking());
    return false;
}

void CMainWndDlg::OnPaint(QPainter& painter)
{
    (void)painter;
    HandlerScope busy(m_handlerDepth);
    CAppConfig& config = Config();
    {
        auto lock = config.Lock();
        if (!config.CloseApp)
            return;
        // Started by the launcher: the window steps aside at its first paint.
        config.CloseApp = 0;
    }
    // Hiding a window from inside its own painting is not allowed: the rest
    // runs right after this paint.
    tessary::ui::PostToUi(this, [this] {
        StepAside();
        CAppConfig& cfg = Config();
        auto lock = cfg.Lock();
        cfg.Save();
    });
}

void CMainWndDlg::StepAside()
{
    GiveScreenToShell(m_sipRect);
    hide();
}

void CMainWndDlg::OnBtnMinimize() { StepAside(); }

int CMainWndDlg::OnHideMessage()
{
    OnBtnMinimize();
    return 0;
}

int CMainWndDlg::OnTrayNotify(int iconId, int mouseMessage)
{
    if (iconId != kTrayIconId)
        return 1;
    if (mouseMessage == tessary::ui::kMessageLeftButtonDown)
        ShowMainWindow();
    return 0;
}

void CMainWndDlg::ShowMainWindow()
{
    show();
    raise();
    activateWindow();
    HideShellWindows();
}

void CMainWndDlg::OnClose()
{
    const int answer = m_exitQuestion ? m_exitQuestion(this) : [this] {
        CExitDlg question(this);  // its own text "是否退出？"
        return question.RunModal(this);
    }();
    if (answer == CExitDlg::kButtonOk)
        ExitProgram();
    else if (answer == CExitDlg::kButtonHide)
        OnBtnMinimize();
}

void CMainWndDlg::ExitProgram()
{
    if (m_exitStarted)
        return;
    m_exitStarted = true;
    m_exitRequested = false;
    m_exitRetry.stop();
    if (m_onExitBegun)
        m_onExitBegun();
    // The reconnect thread would start the corrections again.
    CloseReconnectThread();
    Receiver().DGPSStopWork();
    // Before the receiver stops: a forwarding port that takes nothing must
    // not hold the frames' thread while tracking ends.
    StopForwarding();
    ResetBoardOnExit();
    m_tray.Remove();
    End(1);
}

void CMainWndDlg::RequestExit()
{
    // A request while the exit runs belongs to that exit.
    if (m_exitStarted && IsOpen())
        return;
    m_exitRequested = true;
    if (m_onExitBegun)
        m_onExitBegun();
    ContinueRequestedExit();
}

void CMainWndDlg::ContinueRequestedExit()
{
    if (!m_exitRequested || m_exitStarted || !IsOpen())
        return;
    QWidget* top = QApplication::activeModalWidget();
    if (top && top != this) {
        // A screen, a message box or the exit question: closed as its
        // "后退" or Escape closes it; the window's handler that opened it
        // then returns. A box whose work the board needs whole says that the
        // program exits after it, and goes when that work is done.
        if (auto* dialog = qobject_cast<tessary::ui::Dialog*>(top))
            dialog->CloseForExit();
        else
            top->close();
    } else if (m_handlerDepth == 0) {
        ExitProgram();
        return;
    }
    m_exitRetry.start();
}

BOOL CMainWndDlg::ResetBoardOnExit()
{
    CGnssBoardControl& board = CGnssBoardControl::GetInstance();
    if (Receiver().GetOEMType() != kLogUnlogOemType || !board.CorrectionsUsed())
        return FALSE;
    try {
        // The reset and the baud restore belong together.
        tessary::TerminationHold hold;
        tessary::ui::WaitCursor wait;
        board.ResetBoard();
        board.Wait(1000);
        const BOOL restored = board.RestoreBoardBaud();
        board.Wait(200);
        return restored;
    } catch (...) {
        return FALSE;
    }
}

void CMainWndDlg::setVisible(bool visible)
{
    // Hiding a modal dialog would end its run; the main window only steps
    // aside while the program keeps running.
    if (!visible && m_inRun && !m_ending && IsOpen()) {
        QWidget::setVisible(false);
        return;
    }
    Dialog::setVisible(visible);
}

void CMainWndDlg::done(int code)
{
    m_ending = true;
    // The run ends as the dialog is hidden, which a hidden one no longer
    // is: it is shown first, but not on the screen, so that a program that
    // stepped aside ends without a window.
    const bool hidden = m_inRun && IsOpen() && !isVisible();
    if (hidden) {
        setAttribute(Qt::WA_DontShowOnScreen, true);
        Dialog::setVisible(true);
    }
    Dialog::done(code);
    if (hidden)
        setAttribute(Qt::WA_DontShowOnScreen, false);
    m_ending = false;
}

void CMainWndDlg::showEvent(QShowEvent* event)
{
    if (IsOpen())
        m_inRun = true;
    Dialog::showEvent(event);
}

// ---- timers ----------------------------------------------------------------

void CMainWndDlg::StopAutoLoginTimer()
{
    m_autoLoginKilled.store(true);
    if (tessary::ui::IsUiThread())
        StopTimer(kTimerAutoLogin);
    else
        tessary::ui::PostToUi(this, [this] { StopTimer(kTimerAutoLogin); });
}

void CMainWndDlg::OnTimer(int id)
{
    HandlerScope busy(m_handlerDepth);
    Dialog::OnTimer(id);
    if (!Receiver().IsTracking())
        return;
    if (id == kTimerAutoLogin) {
        if (m_autoLoginKilled.load())
            return;
        if (Config().IsAutoLogin && m_ggaValid.load() && ConnectCellular() == GPRSManagerSuccess)
            LoginWithConfiguration();
    } else if (id == kTimerGgaFresh) {
        std::lock_guard<std::mutex> lock(m_ggaLock);
        if (m_latestGga == m_seenGga)
            m_ggaValid.store(0);
        m_seenGga = m_latestGga;
    }
}

// ---- receiver events (component threads) -------------------------------------

void CMainWndDlg::OnGPGGA(BSTR sentence)
{
    std::u16string text = BstrText(sentence);
    const bool usable = text.size() > kUsableGgaLength;
    {
        std::lock_guard<std::mutex> lock(m_ggaLock);
        m_latestGga = std::move(text);
    }
    if (!m_correctionsFlowing.load())
        m_ggaValid.store(usable ? 1 : 0);
}

std::u16string CMainWndDlg::LatestGga() const
{
    std::lock_guard<std::mutex> lock(m_ggaLock);
    return m_latestGga;
}

void CMainWndDlg::OnGPSErrorCode(LONG code, BSTR text)
{
    if (code == GPSDisconnected)
        PostButtonUpdate();
    const ErrorCodeRule* rule = nullptr;
    for (const ErrorCodeRule& r : kErrorCodeRules)
        if (r.code == code)
            rule = &r;
    if (!rule)
        return;

    const std::u16string message = BstrText(text);
    if (rule->flow == Flow::Running)
        m_correctionsFlowing.store(1);
    if (rule->killAutoLogin)
        StopAutoLoginTimer();
    if (rule->countBytes)
        AddToByteCount(message);
    if (rule->endReconnect)
        SetReconnectRunning(FALSE);
    if (rule->flow == Flow::Stopped) {
        // A loss of the stream that was flowing starts the reconnect thread;
        // a second one (nothing flowing any more) starts none.
        const bool wasFlowing = m_correctionsFlowing.exchange(0) != 0;
        m_byteCount.store(0);
        if (rule->startReconnect && wasFlowing) {
            SetReconnectRunning(TRUE);
            StartReconnectThread();
        }
    }
    if (rule->logged)
        LogText(message);
}

void CMainWndDlg::OnGPSStatus(LONG value, BSTR text)
{
    (void)value;
    (void)text;
    // The status comes with every change of the receiver's state, the loss
    // of its port among them (NoOperation, then GPSDisconnected).
    PostButtonUpdate();
}

void CMainWndDlg::AddToByteCount(const std::u16string& text)
{
    // "...:1234": the number after the first colon (the component's Chinese
    // text "已接收差分数据：%d字节" has the full-width one); without a colon the
    // whole text; 0 when it does not start with a number (ParseInt skips the
    // blanks before it).
    const size_t colon = text.find_first_of(u":\uFF1A");
    const std::u16string number = colon == std::u16string::npos ? text : text.substr(colon + 1);
    const int32_t bytes = tessary::ParseInt(tessary::Utf16ToUtf8(number));
    int current = m_byteCount.load();
    int64_t sum;
    do {
        sum = static_cast<int64_t>(current) + bytes;
        sum = std::clamp<int64_t>(sum, INT_MIN, INT_MAX);
    } while (!m_byteCount.compare_exchange_weak(current, static_cast<int>(sum)));
}

void CMainWndDlg::SetCorrectionsFlowing(BOOL flowing)
{
    m_correctionsFlowing.store(flowing ? 1 : 0);
    if (!flowing)
        m_byteCount.store(0);
}

// ---- reconnect thread ---------------------------------------------------------

void CMainWndDlg::SetReconnectRunning(BOOL running)
{
    {
        std::lock_guard<std::mutex> lock(m_reconnectLock);
        m_reconnectRunning = running != FALSE;
    }
    SetEvent(m_reconnectWake);
}

BOOL CMainWndDlg::IsReconnectRunning() const
{
    std::lock_guard<std::mutex> lock(m_reconnectLock);
    return m_reconnectRunning ? TRUE : FALSE;
}

bool CMainWndDlg::IsReconnectThreadAlive() const
{
    std::lock_guard<std::mutex> lock(m_reconnectLock);
    return m_reconnectAlive;
}

bool CMainWndDlg::StartReconnectThread()
{
    std::lock_guard<std::mutex> lock(m_reconnectLock);
    if (m_reconnectClosed || m_reconnectAlive)
        return false;
    // A thread that has left its loop may still be returning; it takes no
    // lock any more, so it is collected here.
    m_reconnectWorker.Stop();
    m_reconnectAlive = true;
    const bool started = m_reconnectWorker.Start([this] {
        try {
            ReconnectLoop();
        } catch (...) {
            // What failed ends the loop; a later loss starts a new one.
            std::lock_guard<std::mutex> lock(m_reconnectLock);
            m_reconnectAlive = false;
        }
    });
    if (!started) {
        m_reconnectAlive = false;
        return false;
    }
    return true;
}

void CMainWndDlg::CloseReconnectThread()
{
    {
        std::lock_guard<std::mutex> lock(m_reconnectLock);
        m_reconnectClosed = true;
        m_reconnectRunning = false;
    }
    // The stop reaches every wait of the thread and stays; no lock is held
    // while it ends.
    m_reconnectWorker.Stop();
    std::lock_guard<std::mutex> lock(m_reconnectLock);
    m_reconnectAlive = false;
}

bool CMainWndDlg::ReconnectGoesOn()
{
    std::lock_guard<std::mutex> lock(m_reconnectLock);
    if (m_reconnectRunning && !m_reconnectClosed && !m_reconnectWorker.StopRequested())
        return true;
    m_reconnectAlive = false;
    return false;
}

bool CMainWndDlg::WaitWhileReconnecting(DWORD ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_reconnectLock);
            if (!m_reconnectRunning || m_reconnectClosed || m_reconnectWorker.StopRequested())
                return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        // The wake only says that the flag changed: it is looked at again.
        if (m_reconnectWorker.Wait(1, &m_reconnectWake, static_cast<DWORD>(left)) == tessary::WorkerThread::kStopped)
            return false;
    }
}

void CMainWndDlg::ReconnectLoop()
{
    while (ReconnectGoesOn()) {
        // Told to end while connecting (the stream came back, a login on the
        // caster screen, the exit): the corrections are left alone.
        if (ConnectCellular() == GPRSManagerSuccess && WaitWhileReconnecting(0)) {
            CReceiverCalls& receiver = Receiver();
            receiver.DGPSStopWork();
            // The corrections stay stopped when the loop is told to end meanwhile
            // (exit, log-out on the caster screen).
            if (WaitWhileReconnecting(m_timing.settleWaitMs)) {
                std::u16string errorText;  // not used
                receiver.DGPSStartWork(errorText);
                std::u16string source;
                {
                    CAppConfig& config = Config();
                    auto lock = config.Lock();
                    source = config.CORSSource;
                }
                LogText(u"NTRIP ReConnect Source:" + source);
            }
        }
        WaitWhileReconnecting(m_timing.reconnectWaitMs);
    }
}
