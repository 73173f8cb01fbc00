/*
 * The NTRIP correction login screen: it edits a caster's name, address, port, source (mountpoint),
 * user, password and automatic login, fetches a caster's source list, logs in through the receiver
 * component and keeps named server records in the configuration. Field values live in members;
 * ControlsToData and DataToControls move them between the controls and those members. Login and
 * the source fetch run under RunWithDialogDisabled, which disables the whole screen, while
 * RunAside and ResolveAside run the blocking calls on threads and pump messages. Closing calls
 * StopSteps, which cuts those waits short. Receiver events arrive on component threads and reach
 * the controls only through PostToOpenScreen, which drops them once the screen has closed or
 * reopened.
 */
#include "app/dialogs/CCorsDlg.h"

#include <QLabel>
#include <QPalette>
#include <memory>
#include <system_error>
#include <thread>

#include "app/cellular/CGprsClient.h"
#include "app/config/CAppConfig.h"
#include "app/config/CNmeaOutputInfo.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/CScreenHost.h"
#include "app/dialogs/CWaitForLoadDlg.h"
#include "app/dialogs/FixQuality.h"
#include "app/dialogs/SettingsSave.h"
#include "app/dialogs/ShellWindows.h"
#include "platform/files.h"
#include "platform/hostname.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/thread_reaper.h"
#include "platform/timed_mutex.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WaitCursor.h"

namespace {

using tessary::com::BstrText;
using tessary::ui::ControlKind;

// Dialog 182, 156 x 201 dialog units.
const tessary::ui::ControlSpec kCorsControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 6, 40, 12), "名称:", 0, 0},
    {CCorsDlg::kServerName, ControlKind::ComboEdit, QRect(46, 5, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 23, 40, 12), "IP地址:", 0, 0},
    {CCorsDlg::kAddress, ControlKind::Edit, QRect(46, 22, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 40, 40, 12), "端口号:", 0, 0},
    {CCorsDlg::kPort, ControlKind::DigitsEdit, QRect(46, 39, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 57, 40, 12), "源列表:", 0, 0},
    {CCorsDlg::kMountpoint, ControlKind::ComboEdit, QRect(46, 56, 74, 14), "", 0, 0},
    {CCorsDlg::kBtnGetSources, ControlKind::PushButton, QRect(122, 56, 30, 14), "获取", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 74, 40, 12), "用户名:", 0, 0},
    {CCorsDlg::kUser, ControlKind::Edit, QRect(46, 73, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 91, 40, 12), "密码:", 0, 0},
    {CCorsDlg::kPassword, ControlKind::PasswordEdit, QRect(46, 90, 106, 14), "", 0, 0},
    {CCorsDlg::kAutoLogin, ControlKind::CheckBox, QRect(46, 106, 106, 12), "自动登陆", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 122, 40, 12), "GPGGA:", 0, 0},
    {CCorsDlg::kGga, ControlKind::MultiLineEdit, QRect(46, 120, 106, 24), "", 0, tessary::ui::kReadOnly},
    {CCorsDlg::kMessage, ControlKind::StaticText, QRect(4, 147, 148, 12), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 160, 40, 12), "状态:", 0, 0},
    {CCorsDlg::kStatus, ControlKind::StaticText, QRect(46, 160, 106, 12), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 173, 40, 12), "CORS数据:", 0, 0},
    {CCorsDlg::kBytes, ControlKind::StaticText, QRect(46, 173, 106, 12), "", 0, 0},
    {CCorsDlg::kBtnBack, ControlKind::PushButton, QRect(4, 186, 35, 14), "后退", 0, 0},
    {CCorsDlg::kBtnLogin, ControlKind::PushButton, QRect(41, 186, 35, 14), "登陆", 0, 0},
    {CCorsDlg::kBtnLogout, ControlKind::PushButton, QRect(78, 186, 35, 14), "退出", 0, 0},
    {CCorsDlg::kBtnSave, ControlKind::PushButton, QRect(115, 186, 37, 14), "保存", 0, 0},
};

// The control count is computed from the table, so adding or removing a row needs no other change.
const tessary::ui::DialogTemplate kCorsTemplate = {
    CCorsDlg::kTemplateId,
    "Ntrip",
    tessary::ui::Units::DialogUnits,
    QSize(156, 201),
    kCorsControls,
    sizeof(kCorsControls) / sizeof(kCorsControls[0]),
};

// Disabled while logged in; "退出" and "后退" stay enabled.
constexpr int kLoginFields[] = {
    CCorsDlg::kServerName,
    CCorsDlg::kAddress,
    CCorsDlg::kPort,
    CCorsDlg::kUser,
    CCorsDlg::kPassword,
    CCorsDlg::kMountpoint,
    CCorsDlg::kBtnGetSources,
    CCorsDlg::kAutoLogin,
    CCorsDlg::kBtnSave,
    CCorsDlg::kBtnLogin,
};

std::u16string Trimmed(const std::u16string& text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The same parse serves both the range check and the port that is handed to the component, so both
// see one number.
int PortValue(const std::u16string& text) { return tessary::ParseInt(tessary::Utf16ToUtf8(text)); }

// A port the caster can listen on. The component keeps its previous port
// for 0, so a 0 in the field would reach another port than the one shown.
bool PortAccepted(const std::u16string& text)
{
    // For example, "2101" is accepted, while "0", "70000" and an empty field are refused.
    const int port = PortValue(text);
    return !text.empty() && port >= 1 && port <= 65535;
}

// How long a wait for a step that cannot be cut short lasts between two
// looks at whether the screen has closed [ms].
constexpr DWORD kStopLookMs = 50;

}  // namespace

// Builds the controls from kCorsTemplate.
CCorsDlg::CCorsDlg(QWidget* parent) : Dialog(kCorsTemplate, parent) {}

CCorsDlg::~CCorsDlg()
{
    // Closed while this class still stands: its controls report nothing to a
    // screen half gone, and the listener is removed.
    DestroyModeless();
    // The listener is removed only if AddListener succeeded. OnDestroy clears m_listening, so the
    // listener is never removed twice.
    if (m_listening)
        Receiver().RemoveListener(this);
    CloseWait();
}

void CCorsDlg::SetReceiver(CReceiverCalls* receiver) { m_receiver = receiver; }

// Uses m_receiver when it is set, otherwise whatever CReceiverClientCalls::Or gives for null.
CReceiverCalls& CCorsDlg::Receiver() const { return CReceiverClientCalls::Or(m_receiver); }

// Uses the host's configuration when there is a host, otherwise whatever CAppConfig::Or gives for
// null.
CAppConfig& CCorsDlg::Config() const { return CAppConfig::Or(m_host ? &m_host->Config() : nullptr); }

// ---- the main window's state --------------------------------------------------

bool CCorsDlg::LoggedIn() const { return m_host ? m_host->IsCorrectionsFlowing() != FALSE : m_ownFlowing; }

// Without a host there is no automatic-login timer to stop.
void CCorsDlg::StopAutoLoginTimer()
{
    if (m_host)
        m_host->StopAutoLoginTimer();
}

// Without a host, the state is kept in m_ownFlowing, so LoggedIn still answers.
void CCorsDlg::SetCorrectionsFlowing(bool flowing)
{
    if (m_host)
        m_host->SetCorrectionsFlowing(flowing ? TRUE : FALSE);
    else
        m_ownFlowing = flowing;
}

// Without a host, the count is 0.
int CCorsDlg::CorrectionByteCount() const { return m_host ? m_host->GetCorrectionByteCount() : 0; }

void CCorsDlg::SetGgaValid(bool valid)
{
    if (m_host)
        m_host->SetGgaValid(valid ? TRUE : FALSE);
}

// An injected m_connect replaces the cellular client. With no client instance, the result is
// GPRSManagerFailed.
GPRSManagerErrorCode CCorsDlg::ConnectCellular()
{
    if (m_connect)
        return m_connect();
    CGprsClient* client = CGprsClient::GetInstance();
    return client ? client->ConnectSync() : GPRSManagerFailed;
}

// ---- opening and closing -----------------------------------------------------

bool CCorsDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    // Starts a new generation, so events posted during an earlier opening are dropped by
    // PostToOpenScreen.
    ++m_opening;
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack, kBtnLogin, kBtnLogout, kBtnSave});

    FillServerList();
    // FillServerList sets the name, automatic login and protocol from the configuration.
    // LoadCorsConfig then sets the server fields from the component, and DataToControls shows them
    // all.
    LoadCorsConfig();
    UpdateLoginControls();
    SetItemText(kMessage, LoggedIn() ? tessary::ui::LoadUiString(kTextLoggedIn) : std::u16string());
    // m_quality is stored by the event thread even while the screen is closed, so a new opening
    // shows the last quality.
    ApplyQuality(m_quality.load());
    DataToControls();
    ShowInputPanel(FALSE);

    // The listener is added last, once every control is filled. The result decides whether
    // OnDestroy removes it.
    m_listening = Receiver().AddListener(this) != FALSE;
    return true;
}

void CCorsDlg::OnDestroy()
{
    // Bumping the generation before anything else keeps queued events from touching controls that
    // are being torn down.
    ++m_opening;  // reactions posted until now are dropped
    // Any running steps are told to stop, so their waits return and the steps abandon the rest of
    // their work.
    StopSteps();
    CloseWait();
    if (m_listening) {
        Receiver().RemoveListener(this);
        m_listening = false;
    }
    Dialog::OnDestroy();
}

void CCorsDlg::FillServerList()
{
    // The combo rows are filled in ServerList order, so a row number equals the record's index,
    // which OnSelChangeServerName relies on.
    CAppConfig& config = Config();
    ComboClear(kServerName);
    {
        auto lock = config.Lock();
        for (const CServerInfo& server : config.ServerList)
            ComboAdd(kServerName, server.Name);
        m_name = config.CORSName;
        m_autoLogin = config.IsAutoLogin != 0;
        m_protocol = config.CORSProtocol;
    }
    // Shows the host's current correction byte count, or 0 without a host.
    SetItemText(kBytes, tessary::FormatWide("%d", CorrectionByteCount()));
    // Cleared here; the next GGA event fills it again.
    m_gga.clear();
}

// Loads the component's NTRIP file from the program folder, then reads back its server and source
// list. The read-back also runs when the load failed, and then shows the component's current
// values.
bool CCorsDlg::LoadCorsConfig()
{
    CReceiverCalls& receiver = Receiver();
    const BOOL loaded = receiver.LoadNtripConfig(m_programFolder + kConfigFileName);
    CCorsLoginInfo login;
    receiver.GetNtripServer(login);
    m_address = login.server;
    m_portNumber = login.port;
    m_portText = tessary::FormatWide("%d", login.port);
    m_user = login.user;
    m_password = login.password;
    m_mountpoint = login.mountpoint;
    m_mountpoints.clear();
    const ULONG count = receiver.GetMountpointCount();
    for (ULONG i = 0; i < count; ++i)
        m_mountpoints.push_back(receiver.GetMountpoint(i));
    FillMountpointList();
    // Remembers a failed load, which SaveCorsConfig checks before it writes.
    m_configUnread = loaded == FALSE;
    return !m_configUnread;
}

bool CCorsDlg::SaveCorsConfig()
{
    // While the file is unread, saving goes ahead only when tessary::PathIsFree reports the path
    // free. A successful save clears the flag.
    const std::u16string path = m_programFolder + kConfigFileName;
    // The file name as the component's XML class opens it.
    if (m_configUnread && !tessary::PathIsFree(tessary::Utf16ToUtf8(path)))
        return false;
    if (!Receiver().SaveNtripConfig(path))
        return false;
    m_configUnread = false;
    return true;
}

void CCorsDlg::FillMountpointList()
{
    ComboClear(kMountpoint);
    for (const std::u16string& name : m_mountpoints)
        ComboAdd(kMountpoint, name);
}

void CCorsDlg::ControlsToData()
{
    // Does nothing when the screen is not open, so the members keep their last values.
    if (!IsOpen())
        return;
    m_name = ItemText(kServerName);
    m_address = ItemText(kAddress);
    m_portText = ItemText(kPort);
    m_user = ItemText(kUser);
    m_password = ItemText(kPassword);
    m_mountpoint = ItemText(kMountpoint);
    m_autoLogin = IsChecked(kAutoLogin);
}

void CCorsDlg::DataToControls()
{
    if (!IsOpen())
        return;
    SetItemText(kServerName, m_name);
    SetItemText(kAddress, m_address);
    SetItemText(kPort, m_portText);
    SetItemText(kUser, m_user);
    SetItemText(kPassword, m_password);
    SetItemText(kMountpoint, m_mountpoint);
    SetChecked(kAutoLogin, m_autoLogin);
    SetItemText(kGga, m_gga);
}

void CCorsDlg::UpdateLoginControls()
{
    // Every field in kLoginFields is disabled while logged in. QuietFocus keeps the focus moves
    // caused by this disabling out of the kill-focus rules.
    const bool enable = !LoggedIn();
    QuietFocus quiet(*this);
    for (int id : kLoginFields)
        EnableItem(id, enable);
}

// Disabling sets m_running, remembers the focused widget and disables the whole dialog. Enabling
// restores the focus, preferring a field requested by NoteAndFocus during the run.
void CCorsDlg::EnableWhileRunning(bool enable)
{
    QuietFocus quiet(*this);
    m_running = !enable;
    if (!enable) {
        m_pendingFocus = 0;
        m_focusBeforeRun = focusWidget();
        EnableDialog(false);
        return;
    }
    EnableDialog(true);
    // Disabling took the focus away; it returns where it was unless a check
    // asked for a field.
    QWidget* focus = m_pendingFocus ? Item(m_pendingFocus) : m_focusBeforeRun.data();
    if (focus)
        focus->setFocus();
    m_pendingFocus = 0;
    m_focusBeforeRun = nullptr;
}

// ---- commands ----------------------------------------------------------------

void CCorsDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    // The focus that moves on when the screen itself disables a field is no
    // edit of the person's: its rules stay out of it.
    if (m_quietFocus && (code == Notify::SetFocus || code == Notify::KillFocus))
        return;
    // Only a click with an unknown id falls through to the base handler; every other notice
    // returns here.
    switch (code) {
    case Notify::Clicked:
        switch (id) {
        case kBtnLogin: OnLogin(); return;
        case kBtnLogout: OnLogout(); return;
        case kBtnSave: OnSave(); return;
        case kBtnGetSources: OnGetSourceList(); return;
        case kAutoLogin: OnAutoLogin(); return;
        case kBtnBack: End(tessary::ui::IDCANCEL); return;
        default: break;
        }
        break;
    case Notify::SelChange:
        if (id == kServerName)
            OnSelChangeServerName();
        if (id == kMountpoint)
            OnSelChangeSource();
        return;
    // Showing the input panel applies only to text fields; each kill-focus handler hides it again.
    case Notify::SetFocus:
        if (id == kServerName || id == kAddress || id == kPort || id == kUser || id == kPassword)
            ShowInputPanel(TRUE);
        return;
    case Notify::KillFocus:
        switch (id) {
        case kServerName: OnKillFocusServerName(); return;
        case kAddress: OnKillFocusIP(); return;
        case kPort: OnKillFocusPort(); return;
        case kUser: OnKillFocusUser(); return;
        case kPassword: OnKillFocusPassword(); return;
        default: return;
        }
    default: return;
    }
    Dialog::OnCommand(id, code);
}

void CCorsDlg::OnLButtonDown(const QPoint& point)
{
    // The field losing the focus hides the input panel.
    setFocus();
    Dialog::OnLButtonDown(point);
}

// Shows the members again after a system setting change.
void CCorsDlg::OnSettingChange()
{
    Dialog::OnSettingChange();
    DataToControls();
}

// The round trip stores the check box state into m_autoLogin. It reaches the configuration only
// through SaveLogin after a successful login.
void CCorsDlg::OnAutoLogin()
{
    ControlsToData();
    DataToControls();
}

void CCorsDlg::Note(int textId) { tessary::ui::MessageBoxOkById(this, textId, kTextCaption); }

// Shows the box first. When the dialog is disabled, the field is remembered and focused when
// EnableWhileRunning(true) runs.
void CCorsDlg::NoteAndFocus(int textId, int focusId)
{
    Note(textId);
    // A disabled dialog takes the focus when it is enabled again.
    if (!isEnabled()) {
        m_pendingFocus = focusId;
        return;
    }
    if (QWidget* item = Item(focusId))
        item->setFocus();
}

// Replaces any wait box already shown. The repaint draws it at once, because the steps that follow
// may block before the next paint.
void CCorsDlg::ShowWait()
{
    CloseWait();
    m_wait = new CWaitForLoadDlg(this);
    m_wait->CreateModeless(this);
    m_wait->repaint();
}

void CCorsDlg::CloseWait()
{
    if (!m_wait)
        return;
    m_wait->DestroyModeless();
    delete m_wait;
    m_wait = nullptr;
}

// Closes the wait box and clears the message before telling the person. A focusId of 0 leaves the
// focus where it is.
void CCorsDlg::Refuse(int textId, int focusId)
{
    CloseWait();
    SetItemText(kMessage, std::u16string());
    if (focusId)
        NoteAndFocus(textId, focusId);
    else
        Note(textId);
}

// A numeric address is turned into its canonical form. Any other text is resolved as a host name
// on a thread. A failure shows a box unless the steps were stopped, so a closing screen shows
// none.
bool CCorsDlg::HostFromAddress(std::u16string& host)
{
    const std::u16string address = Trimmed(m_address);
    std::string numeric;
    if (tessary::CanonicalAddress(address, &numeric)) {  // IsValidIP's rule, read the one way
        host = tessary::Utf8ToUtf16(numeric);
        return true;
    }
    if (ResolveAside(address, host))
        return true;
    if (!m_stepsStopped)
        Refuse(kTextBadAddress, kAddress);
    return false;
}

bool CCorsDlg::ResolveAside(const std::u16string& name, std::u16string& dotted)
{
    if (m_stepsStopped)
        return false;
    // The system's resolver cannot be stopped: the thread owns everything
    // the call uses, so that a closed screen need not wait for it.
    struct Resolution {
        // The thread holds its own copy of this shared job, so the name, the result and the event
        // outlive the call when the screen stops waiting.
        Resolver resolve;
        std::u16string name;
        std::u16string dotted;
        bool resolved = false;
        // A manual-reset event, created unsignalled; SetEvent in run marks the answer.
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Resolution() { CloseHandle(done); }
    };
    auto job = std::make_shared<Resolution>();
    job->resolve = m_resolver ? m_resolver : Resolver(&CCorsDlg::ResolveHostName);
    job->name = name;
    const auto run = [job] {
        job->resolved = job->resolve(job->name, job->dotted);
        SetEvent(job->done);
    };
    std::thread thread;
    try {
        if (job->done)
            thread = std::thread(run);
    } catch (const std::system_error&) {
    }
    // When no thread could be made (no event, or std::thread threw std::system_error), the
    // resolver runs inline on this thread.
    if (!thread.joinable()) {
        run();
    } else if (!WaitUnlessStopped(job->done)) {
        // Joined by the reaper once the resolver has answered.
        tessary::ThreadReaper::Adopt(std::move(thread));
        return false;
    } else {
        thread.join();
    }
    // Set only by run, which writes it before signalling, so it is read only after the join or the
    // inline call.
    if (!job->resolved)
        return false;
    dotted = job->dotted;
    return true;
}

// Runs the call on a worker thread while pumping messages, or inline when the worker cannot start.
// It returns false when the steps were stopped meanwhile, and the caller then drops its remaining
// steps.
bool CCorsDlg::RunAside(const std::function<void()>& call)
{
    if (m_stepsStopped)
        return false;
    tessary::WorkerThread worker;
    if (!worker.Start([&call] { call(); })) {
        call();
        return !m_stepsStopped;
    }
    // The call ends within its own bounds (the component bounds every
    // exchange with a caster), and at once when the screen closes (its
    // worker is stopped); the window is painted and posted calls run until
    // then.
    m_aside = &worker;
    WaitWithMessagePump(worker.Handle(), INFINITE);
    m_aside = nullptr;
    worker.Stop();
    return !m_stepsStopped;
}

bool CCorsDlg::WaitUnlessStopped(HANDLE handle)
{
    // Polls in kStopLookMs slices while pumping messages. For example, a 180 ms answer takes four
    // looks, and a stop is noticed within about 50 ms.
    while (!WaitWithMessagePump(handle, kStopLookMs)) {
        if (m_stepsStopped)
            return false;
    }
    return true;
}

void CCorsDlg::StopSteps()
{
    // Only running steps can be stopped; otherwise the flag would linger into the next run.
    if (!m_running)
        return;
    m_stepsStopped = true;
    if (m_aside)
        m_aside->RequestStop();
    CloseWait();
}

void CCorsDlg::done(int code)
{
    // Before the screen goes: its wait box goes with it, not after it.
    if (IsOpen())
        StopSteps();
    Dialog::done(code);
}

// m_running keeps a second command from starting steps while steps run. The stop flag is reset for
// each run, and the screen is enabled again however the steps returned.
void CCorsDlg::RunWithDialogDisabled(void (CCorsDlg::*steps)())
{
    if (m_running)
        return;
    m_stepsStopped = false;
    EnableWhileRunning(false);
    (this->*steps)();
    EnableWhileRunning(true);
}

void CCorsDlg::OnLogin() { RunWithDialogDisabled(&CCorsDlg::LoginSteps); }

void CCorsDlg::LoginSteps()
{
    // The order of checks decides which box the person sees first: tracking, then an existing
    // login, then the GGA output.
    if (!Receiver().IsTracking())
        return Note(kTextNotTracking);
    if (LoggedIn())
        return Note(kTextLoggedIn);

    CAppConfig& config = Config();
    // The output record of the connected port must output both NMEA and GGA. The host must also
    // report usable GGA, which OnGPGGA sets, so without a host a login is always refused here.
    CNmeaOutputInfo output{};
    {
        auto lock = config.Lock();
        output.Port = config.ConnectPort;
        config.GetNmeaOutputInfo(output);
    }
    const bool ggaValid = m_host && m_host->IsGgaValid();
    if (!output.IsOutputGGA || !output.IsOutputNMEA || !ggaValid)
        return NoteAndFocus(kTextNoGgaOutput, kAddress);

    if (m_host)
        m_host->SetReconnectRunning(FALSE);
    // The wait box from the start: the cellular connection may take a while.
    ShowWait();
    // The result of the cellular connection is not checked; a failed connection shows up later as
    // a failed address or login.
    if (!RunAside([this] { ConnectCellular(); }))
        return;
    ControlsToData();

    std::u16string host;
    if (!HostFromAddress(host))
        return;
    // Checked in order and only the first missing field is refused. For example, with both user
    // and password empty, only the user message appears.
    const struct {
        bool missing;
        int textId;
        int focusId;  // 0: the focus stays
    } required[] = {
        {!PortAccepted(m_portText), kTextNoPort, kPort},
        {m_user.empty(), kTextNoUser, kUser},
        {m_password.empty(), kTextNoPassword, kPassword},
        {m_mountpoint.empty(), kTextNoMountpoint, 0},
    };
    for (const auto& field : required) {
        if (field.missing)
            return Refuse(field.textId, field.focusId);
    }

    // The component's start pauses the receiver's port around the worker's
    // start; the screens go on meanwhile, so the worker takes copies.
    const int port = PortValue(m_portText);
    const std::u16string user = m_user;
    const std::u16string password = m_password;
    const std::u16string mountpoint = m_mountpoint;
    // Stopped, the start returns once its pauses were cut short: the
    // receiver reads again, and a session it started is the exit's to stop.
    if (!RunAside([&] { Login(host, port, user, password, mountpoint); }))
        return;
    // The outcome comes with the caster's report (OnGPSErrorCode).
    if (m_loginWait)
        m_loginWait(kLoginWaitMs);
    else
        tessary::ui::WaitWithUiPump([this] { return m_stepsStopped; }, kLoginWaitMs);
    CloseWait();
}

// Runs on the worker thread. It sets the correction source to internet and the server, then starts
// correction work. On success, the board control is marked as using corrections.
ReceiverErrorCode CCorsDlg::Login(const std::u16string& server, int port, const std::u16string& user,
                                  const std::u16string& password, const std::u16string& mountpoint)
{
    CCorsLoginInfo login;
    login.server = server;
    login.port = port;
    login.user = user;
    login.password = password;
    login.mountpoint = mountpoint;
    CReceiverCalls& receiver = Receiver();
    receiver.SetDGPSSource(InternetDGPSSource);
    receiver.SetNtripServer(login);
    std::u16string errorText;  // the component's text is not shown here
    const ReceiverErrorCode result = receiver.DGPSStartWork(errorText);
    if (result == ErrorCodeSuccess)
        CGnssBoardControl::GetInstance().SetCorrectionsUsed(true);
    return result;
}

void CCorsDlg::OnGetSourceList() { RunWithDialogDisabled(&CCorsDlg::GetSourceListSteps); }

void CCorsDlg::GetSourceListSteps()
{
    // The list is cleared before the address and port checks, so a refused check leaves the source
    // list empty.
    ControlsToData();
    ShowWait();
    if (!RunAside([this] { ConnectCellular(); }))
        return;
    ComboClear(kMountpoint);
    m_mountpoints.clear();

    std::u16string host;
    if (!HostFromAddress(host))
        return;
    // A bad port also clears the chosen source, so the field shows nothing stale.
    if (!PortAccepted(m_portText)) {
        Refuse(kTextNoPort, kPort);
        m_mountpoint.clear();
        DataToControls();
        return;
    }
    CCorsLoginInfo server;  // the empty fields leave the component's values alone
    server.server = host;
    server.port = PortValue(m_portText);
    CReceiverCalls& receiver = Receiver();
    // Stays a failure if the worker never set it.
    ReceiverErrorCode result = GetMountpointsFailed;
    // Stopped, the component's fetch ends as a failed one and keeps its list.
    if (!RunAside([&] {
            receiver.SetNtripServer(server);
            result = receiver.LoadMountpoints();
        }))
        return;
    CloseWait();

    // On success, the first fetched source becomes the choice and is selected.
    if (result == ErrorCodeSuccess) {
        SetItemText(kMessage, tessary::ui::LoadUiString(kTextSourcesLoaded));
        const ULONG count = receiver.GetMountpointCount();
        for (ULONG i = 0; i < count; ++i)
            m_mountpoints.push_back(receiver.GetMountpoint(i));
        FillMountpointList();
        m_mountpoint = m_mountpoints.empty() ? std::u16string() : m_mountpoints.front();
        if (!m_mountpoints.empty())
            ComboSelect(kMountpoint, 0);
    } else {
        m_mountpoint.clear();
        SetItemText(kMessage, tessary::ui::LoadUiString(kTextSourcesFailed));
    }
    DataToControls();
}

// Updates the record whose name matches exactly, or appends a new one. An empty name becomes
// kNewServerName, then "(1)", "(2)" and so on until the name is free: with the plain name and
// "(1)" taken, the new name gets "(2)".
void CCorsDlg::OnSave()
{
    ControlsToData();
    CAppConfig& config = Config();
    {
        auto lock = config.Lock();
        std::vector<CServerInfo>& servers = config.ServerList;
        const auto find = [&servers](const std::u16string& name) {
            for (CServerInfo& server : servers)
                if (server.Name == name)
                    return &server;  // letter case counts
            return static_cast<CServerInfo*>(nullptr);
        };
        std::u16string name = m_name;
        if (name.empty()) {
            name = kNewServerName;
            for (int n = 1; find(name); ++n)
                name = kNewServerName + tessary::FormatWide("(%d)", n);
        }
        CServerInfo* server = find(name);
        const bool added = server == nullptr;
        if (added) {
            servers.emplace_back();
            server = &servers.back();
            server->Name = name;
        }
        server->IP = m_address;
        server->Port = m_portText;
        server->Source = m_mountpoint;
        server->UserName = m_user;
        server->Password = m_password;
        if (!added)
            server->Protocol = m_protocol;  // a new record keeps an empty protocol
        m_name = name;
    }
    // FillServerList overwrites m_name with the configuration's CORS name, so the saved name is
    // put back. It also reloads automatic login and protocol, and clears the GGA text.
    const std::u16string name = m_name;
    FillServerList();
    m_name = name;
    DataToControls();
    Note(kTextSaved);
}

void CCorsDlg::OnSelChangeServerName()
{
    // A row of -1 or beyond ServerList is ignored. Picking a record copies its fields, empties the
    // source list and clears automatic login.
    const int row = ComboSelected(kServerName);
    CAppConfig& config = Config();
    {
        auto lock = config.Lock();
        if (row < 0 || static_cast<size_t>(row) >= config.ServerList.size())
            return;
        const CServerInfo& server = config.ServerList[static_cast<size_t>(row)];
        m_name = server.Name;
        m_address = server.IP;
        m_portText = server.Port;
        m_mountpoint = server.Source;
        m_user = server.UserName;
        m_password = server.Password;
        m_protocol = server.Protocol;
    }
    m_mountpoints.clear();
    ComboClear(kMountpoint);
    m_autoLogin = false;
    DataToControls();
}

void CCorsDlg::OnSelChangeSource()
{
    // Only a real row replaces the chosen source.
    const int row = ComboSelected(kMountpoint);
    const std::u16string text = ComboText(kMountpoint, row);
    if (row >= 0 && text != m_mountpoint)
        m_mountpoint = text;
    DataToControls();
}

void CCorsDlg::OnKillFocusServerName()
{
    m_name = ItemText(kServerName);
    ShowInputPanel(FALSE);
}

void CCorsDlg::OnKillFocusIP()
{
    const std::u16string text = ItemText(kAddress);
    // A different address clears the port and the source, which belonged to the previous caster.
    if (text != m_address) {
        m_address = text;
        m_portText.clear();
        m_mountpoint.clear();
        m_mountpoints.clear();
        ComboClear(kMountpoint);
        SetItemText(kPort, m_portText);
        SetItemText(kMountpoint, m_mountpoint);
    }
    ShowInputPanel(FALSE);
}

void CCorsDlg::OnKillFocusPort()
{
    const std::u16string text = ItemText(kPort);
    // A different port empties the source list and the choice.
    if (text != m_portText) {
        m_portText = text;
        m_mountpoint.clear();
        m_mountpoints.clear();
        ComboClear(kMountpoint);
        SetItemText(kMountpoint, m_mountpoint);
    }
    ShowInputPanel(FALSE);
}

void CCorsDlg::OnKillFocusUser()
{
    const std::u16string text = ItemText(kUser);
    // A different user clears the password.
    if (text != m_user) {
        m_user = text;
        m_password.clear();
        SetItemText(kPassword, m_password);
    }
    ShowInputPanel(FALSE);
}

void CCorsDlg::OnKillFocusPassword()
{
    m_password = ItemText(kPassword);
    ShowInputPanel(FALSE);
}

void CCorsDlg::OnLogout()
{
    // Only runs when logged in and no steps are running. The session is stopped under a wait
    // cursor, and then the screen is reset as for a failure with no message.
    if (m_running || !LoggedIn())
        return;
    EnableWhileRunning(false);
    if (m_host)
        m_host->SetReconnectRunning(FALSE);
    {
        tessary::ui::WaitCursor wait;
        Receiver().DGPSStopWork();
    }
    OnLoginFailed(std::u16string());
    EnableWhileRunning(true);
}

// Stops the automatic-login timer and locks the login fields, since corrections now flow.
void CCorsDlg::OnLoginSucceeded(const std::u16string& text)
{
    SetItemText(kMessage, text);
    StopAutoLoginTimer();
    SetCorrectionsFlowing(true);
    UpdateLoginControls();
}

void CCorsDlg::OnLoginFailed(const std::u16string& text)
{
    SetItemText(kMessage, text);
    StopAutoLoginTimer();
    SetCorrectionsFlowing(false);  // also clears the byte count
    SetItemText(kBytes, std::u16string());
    UpdateLoginControls();
}

// The configuration lock is held through SaveAppConfig, so the written file matches these values.
// The result is false when the file could not be written.
bool CCorsDlg::SaveLogin()
{
    ControlsToData();
    StopAutoLoginTimer();
    CAppConfig& config = Config();
    auto lock = config.Lock();
    config.CORSName = m_name;
    config.CORSIP = m_address;
    config.CORSPort = PortValue(m_portText);
    config.CORSUserName = m_user;
    config.CORSPassword = m_password;
    config.CORSSource = m_mountpoint;
    config.IsAutoLogin = m_autoLogin ? 1 : 0;
    config.CORSProtocol = m_protocol;
    return SaveAppConfig(config);
}

// ---- addresses ---------------------------------------------------------------

bool CCorsDlg::IsValidIP(const std::u16string& text) { return tessary::IsNumericAddress(text); }

// The default resolver, IPv4 only. It is static, so the resolving thread touches no screen state.
bool CCorsDlg::ResolveHostName(const std::u16string& name, std::u16string& dotted)
{
    if (name.empty())
        return false;
    std::string address;
    if (!tessary::ResolveHostIPv4(tessary::Utf16ToUtf8(name), &address))
        return false;
    dotted = tessary::Utf8ToUtf16(address);
    return true;
}

// ---- fix quality ---------------------------------------------------------------

void CCorsDlg::ApplyQuality(LONG value)
{
    // Sets the status text and colour for the fix quality; the colour is applied only when the
    // control is a QLabel.
    SetItemText(kStatus, FixQualityText(value));
    FixQualityColour(value, &m_statusColour);
    if (auto* label = ItemAs<QLabel>(kStatus)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, m_statusColour);
        label->setPalette(palette);
    }
}

// ---- receiver events (component threads) -----------------------------------------

void CCorsDlg::PostToOpenScreen(std::function<void()> call)
{
    // The call runs on the UI thread only if the screen is open in the same generation. For
    // example, an event posted in generation 3 is dropped after OnDestroy raises it to 4.
    const unsigned opening = m_opening.load();
    tessary::ui::PostToUi(this, [this, opening, call = std::move(call)] {
        if (IsOpen() && m_opening.load() == opening)
            call();
    });
}

void CCorsDlg::OnQualityIndicator(LONG value, BSTR text)
{
    (void)text;
    // Stored at once, even when the screen is closed, so OnInitDialog can show it.
    m_quality.store(value);
    PostToOpenScreen([this, value] { ApplyQuality(value); });
}

void CCorsDlg::OnGPGGA(BSTR sentence)
{
    std::u16string text = BstrText(sentence);
    if (!LoggedIn())
        SetGgaValid(text.size() > kUsableGgaLength);
    PostToOpenScreen([this, text = std::move(text)] {
        m_gga = text;
        SetItemText(kGga, m_gga);
    });
}

// Net failures show the not-logged-in text and an empty load failure resets silently. LoadSuccess
// also saves both files and marks corrections used. UpdataData refreshes the byte count.
void CCorsDlg::OnGPSErrorCode(LONG code, BSTR text)
{
    (void)text;
    switch (code) {
    case CreateNetFailed:
    case NetError: PostToOpenScreen([this] { OnLoginFailed(tessary::ui::LoadUiString(kTextNotLoggedIn)); }); return;
    case LoadFailed: PostToOpenScreen([this] { OnLoginFailed(std::u16string()); }); return;
    case LoadSuccess:
        PostToOpenScreen([this] {
            OnLoginSucceeded(tessary::ui::LoadUiString(kTextLoginSucceeded));
            // Both saves run even if the first one fails, and a single box reports either failure.
            const bool corsSaved = SaveCorsConfig();
            const bool loginSaved = SaveLogin();
            CGnssBoardControl::GetInstance().SetCorrectionsUsed(true);
            if (!corsSaved || !loginSaved)
                TellSettingsNotSaved(this);
        });
        return;
    case UpdataData:
        PostToOpenScreen([this] {
            OnLoginSucceeded(tessary::ui::LoadUiString(kTextLoggedIn));
            SetItemText(kBytes, tessary::FormatWide("%d", CorrectionByteCount()));
        });
        return;
    default: return;
    }
}
