// The NTRIP caster login screen (dialog 182, "Ntrip"): a caster picked from
// the stored servers or typed (name, address, port), its source table
// fetched into the mountpoint list, user and password, log in and out. It
// shows the login state (message line), the fix quality (status text, in
// the quality's colour), the last GGA sentence and the corrections
// received; a login the caster accepts is saved as the automatic login of
// the next start. The main window also uses LoadCorsConfig and Login for
// that automatic login and its retries.
//
//   control  kind                 role
//   1004     combo with edit      server name (stored servers by name)
//   1026     edit                 caster address (dotted or a host name)
//   1025     digits edit          caster port
//   1003     combo with edit      mountpoint (the caster's source table)
//   1028     button "获取"         fetch the source table
//   1030     edit                 user
//   1031     masked edit          password
//   1069     check box "自动登陆"  log in automatically at start
//   1032     read-only edit       last GGA sentence
//   1042     static               message line
//   1043     static               fix quality, coloured
//   1044     static               corrections received [bytes]
//   1068 "后退"  1070 "登陆"  1072 "退出"  1071 "保存"   along the bottom
//
// Logged in (the main window's corrections-flowing flag) disables every
// field, both lists, "获取", "保存" and "登陆"; "退出" and "后退" stay.
//
// A port outside 1-65535 is refused as an empty one ("请输入端口号") before
// anything goes to the caster. A login the caster accepts whose settings
// cannot be saved says so in a box ("设置保存失败!").
//
// Threads: the listener operations arrive on the component's threads; they
// copy their values and post them to the user-interface thread, where the
// widgets change and the login is saved. A posted reaction that finds the
// screen closed (or closed and opened again) since it was posted is
// dropped: only an open screen hears the caster.
//
// "获取" and "登陆" run with the whole dialog disabled and the wait box shown;
// the slow steps (the cellular connection, a host name's resolution, the
// source-table request, the start of the corrections) run on a worker
// thread of their own while the interface thread waits with its message
// pump, so the screens stay painted however long the caster takes. A
// request refused before it reaches the caster (a field's check) empties
// the message line of the earlier result.
//
// Closed while a step runs (the program's exit closes it), the screen asks
// the step's worker to stop (its Sleep and WaitForStopHere end at once, and
// with them the component's waits: the source table, the start of the
// corrections, the cellular server), takes its wait box down at once, and
// its steps return without a further step or a box. The login's 2 s wait
// ends too. A host name's resolution cannot be cut: its thread owns what it
// works on, the steps return without waiting for it, and the thread reaper
// joins it when it ends.
#pragma once

#include <QColor>
#include <QPointer>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/client/CCorsLoginInfo.h"
#include "app/client/CReceiverListener.h"
#include "cellular/Cellhorn.h"
#include "platform/ui/Dialog.h"
#include "service/ReceiverTypes.h"

class QWidget;
class CAppConfig;
namespace tessary {
class WorkerThread;
}
class CReceiverCalls;
class CScreenHost;
class CWaitForLoadDlg;

class CCorsDlg : public tessary::ui::Dialog, public CReceiverListener {
public:
    static constexpr int kTemplateId = 182;
    static constexpr const char16_t* kConfigFileName = u"CORSConfig.xml";
    // Controls.
    static constexpr int kServerName = 1004;
    static constexpr int kAddress = 1026;
    static constexpr int kPort = 1025;
    static constexpr int kMountpoint = 1003;
    static constexpr int kBtnGetSources = 1028;
    static constexpr int kUser = 1030;
    static constexpr int kPassword = 1031;
    static constexpr int kAutoLogin = 1069;
    static constexpr int kGga = 1032;
    static constexpr int kMessage = 1042;
    static constexpr int kStatus = 1043;
    static constexpr int kBytes = 1044;
    static constexpr int kBtnBack = 1068;
    static constexpr int kBtnLogin = 1070;
    static constexpr int kBtnLogout = 1072;
    static constexpr int kBtnSave = 1071;
    // Strings.
    static constexpr int kTextCaption = 165;         // "提示"
    static constexpr int kTextBadAddress = 163;      // "IP地址无效，请重新输入"
    static constexpr int kTextNoPort = 161;          // "请输入端口号"
    static constexpr int kTextNoUser = 164;          // "请输入用户名"
    static constexpr int kTextNoPassword = 166;      // "请输入密码"
    static constexpr int kTextSourcesFailed = 167;   // "获取源列表失败"
    static constexpr int kTextSourcesLoaded = 168;   // "获取源列表成功"
    static constexpr int kTextLoggedIn = 170;        // "已登录"
    static constexpr int kTextNotLoggedIn = 172;     // "未登录"
    static constexpr int kTextNoMountpoint = 190;    // "请选择源列表"
    static constexpr int kTextSaved = 213;           // "保存成功!"
    static constexpr int kTextNotTracking = 215;     // "GPS未连接!"
    static constexpr int kTextLoginSucceeded = 219;  // "登录成功"
    static constexpr int kTextNoGgaOutput = 222;     // "请先设置输出GGA数据"
    // A GGA sentence longer than this is usable for the caster.
    static constexpr size_t kUsableGgaLength = 45;
    // The name a nameless save takes ("NewServer", "NewServer(1)", ...).
    static constexpr const char16_t* kNewServerName = u"NewServer";

    // Seams: the cellular connection asked before network work (its answer is
    // not used), the host-name resolver, and the wait after a login start.
    using ConnectCall = std::function<GPRSManagerErrorCode()>;
    using Resolver = std::function<bool(const std::u16string& name, std::u16string& dotted)>;
    using LoginWait = std::function<void(DWORD ms)>;
    static constexpr DWORD kLoginWaitMs = 2000;

    explicit CCorsDlg(QWidget* parent = nullptr);
    ~CCorsDlg() override;

    // The main window as the screen's host, whose login state, timers and
    // configuration the screen shares (null: a screen of its own, on the
    // detached configuration).
    void SetMainWindow(CScreenHost* host) { m_host = host; }
    // The receiver calls (null: the process's receiver client) and the
    // program folder (ends with a separator or is empty).
    void SetReceiver(CReceiverCalls* receiver);
    void SetProgramFolder(const std::u16string& folder) { m_programFolder = folder; }
    // Empty restores the default (CGprsClient, ResolveHostName, a wait that
    // keeps the screens alive).
    void SetConnectCall(ConnectCall connect) { m_connect = std::move(connect); }
    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    void SetLoginWait(LoginWait wait) { m_loginWait = std::move(wait); }

    // The component's NTRIP settings file into the screen's fields. FALSE when
    // the component could not read the file (the fields then show what the
    // component holds); the component keeps a damaged file aside.
    bool LoadCorsConfig();
    // The component's NTRIP settings into its file. After a load that failed,
    // a file still at the path (one the component could neither read nor
    // keep aside) is never written over: FALSE, nothing written.
    bool SaveCorsConfig();

    // Logs in to a caster: the component's answer to the start of the
    // correction work.
    ReceiverErrorCode Login(const std::u16string& server, int port, const std::u16string& user,
                            const std::u16string& password, const std::u16string& mountpoint);

    // True for a numeric address (`tessary::IsNumericAddress`: four decimal
    // numbers 0-255 joined by dots, or an IPv6 address); others are names.
    // The component is given the address as that rule reads it
    // (`tessary::CanonicalAddress`: "192.168.001.010" is 192.168.1.10).
    static bool IsValidIP(const std::u16string& text);
    // The first IPv4 address of `name` as "a.b.c.d"; false when there is
    // none, and for a text the resolver would read as a number in a form
    // that IsValidIP refuses ("127.1", "127.0.0.0010").
    static bool ResolveHostName(const std::u16string& name, std::u16string& dotted);

    // --- Handlers (user-interface thread).
    void OnLogin();
    void OnLogout();
    void OnSave();
    void OnGetSourceList();
    void OnAutoLogin();
    void OnSelChangeServerName();
    void OnSelChangeSource();
    void OnKillFocusServerName();
    void OnKillFocusIP();
    void OnKillFocusPort();
    void OnKillFocusUser();
    void OnKillFocusPassword();
    void OnLoginSucceeded(const std::u16string& text);
    void OnLoginFailed(const std::u16string& text);
    void UpdateLoginControls();
    void FillServerList();
    // The login values into Appconfig.xml; false when the file could not be
    // written.
    bool SaveLogin();

    // --- Receiver listener (component threads).
    void OnQualityIndicator(LONG value, BSTR text) override;
    void OnGPSErrorCode(LONG code, BSTR text) override;
    void OnGPGGA(BSTR sentence) override;

    // Fields of the screen (filled by LoadCorsConfig and the controls).
    const std::u16string& Name() const { return m_name; }
    const std::u16string& Address() const { return m_address; }
    int PortNumber() const { return m_portNumber; }
    const std::u16string& PortText() const { return m_portText; }
    const std::u16string& User() const { return m_user; }
    const std::u16string& Password() const { return m_password; }
    const std::u16string& Mountpoint() const { return m_mountpoint; }
    const std::vector<std::u16string>& Mountpoints() const { return m_mountpoints; }
    const std::u16string& Protocol() const { return m_protocol; }
    bool AutoLogin() const { return m_autoLogin; }
    LONG LastQuality() const { return m_quality.load(); }
    // The colour the status text has now.
    QColor StatusColour() const { return m_statusColour; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    // Closed while a step runs: that step is stopped (see above).
    void done(int code) override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    void OnLButtonDown(const QPoint& point) override;
    // A language or screen change: the screen's values back into its fields.
    void OnSettingChange() override;

private:
    CReceiverCalls& Receiver() const;
    CAppConfig& Config() const;
    bool LoggedIn() const;
    void StopAutoLoginTimer();
    void SetCorrectionsFlowing(bool flowing);
    int CorrectionByteCount() const;
    void SetGgaValid(bool valid);
    GPRSManagerErrorCode ConnectCellular();
    // The fields' texts into the members, and back (only while open).
    void ControlsToData();
    void DataToControls();
    void FillMountpointList();
    // The caster's address from the address text, resolved when it is no
    // dotted address; false when it cannot be had (after the box, unless the
    // steps were stopped).
    bool HostFromAddress(std::u16string& host);
    // The resolver's answer for `name` from a thread of its own; false when
    // there is none or the steps were stopped before it came.
    bool ResolveAside(const std::u16string& name, std::u16string& dotted);
    void ShowWait();
    void CloseWait();
    void Note(int textId);
    void NoteAndFocus(int textId, int focusId);
    // A request refused before it reached the caster: the wait box down, the
    // message line emptied, the box `textId` (focus to `focusId`, when not 0).
    void Refuse(int textId, int focusId);
    // Posts `call` to the user-interface thread; it runs only while this
    // opening of the screen lasts.
    void PostToOpenScreen(std::function<void()> call);
    void ApplyQuality(LONG value);
    void LoginSteps();
    void GetSourceListSteps();
    // The whole dialog off while a handler runs, on again at its end; a field
    // a check asked for takes the focus then.
    void EnableWhileRunning(bool enable);
    // Runs `steps` between the two; a handler asked for while one runs (from
    // a posted call during its wait) does nothing.
    void RunWithDialogDisabled(void (CCorsDlg::*steps)());
    // Runs `call` on a worker thread and waits for its end, the interface
    // kept alive meanwhile (the thread's own, when none can be made). false,
    // without running it, once the steps were stopped, and when they were
    // stopped while it ran (its worker was asked to stop, and has ended).
    bool RunAside(const std::function<void()>& call);
    // Waits for `handle` with the interface alive; false once the steps were
    // stopped.
    bool WaitUnlessStopped(HANDLE handle);
    // The screen closed while a step runs: the step's worker asked to stop,
    // the wait box down, no further step.
    void StopSteps();
    // Focus moves while the screen enables or disables its own controls.
    class QuietFocus {
    public:
        explicit QuietFocus(CCorsDlg& dialog) : m_dialog(dialog), m_was(dialog.m_quietFocus)
        {
            m_dialog.m_quietFocus = true;
        }
        ~QuietFocus() { m_dialog.m_quietFocus = m_was; }
        QuietFocus(const QuietFocus&) = delete;
        QuietFocus& operator=(const QuietFocus&) = delete;

    private:
        CCorsDlg& m_dialog;
        bool m_was;
    };

    CScreenHost* m_host = nullptr;
    CReceiverCalls* m_receiver = nullptr;
    std::u16string m_programFolder;
    ConnectCall m_connect;
    Resolver m_resolver;
    LoginWait m_loginWait;
    CWaitForLoadDlg* m_wait = nullptr;
    bool m_ownFlowing = false;  // the login state without a main window

    std::u16string m_name;        // text of 1004
    std::u16string m_address;     // edit 1026
    std::u16string m_portText;    // edit 1025
    std::u16string m_user;        // edit 1030
    std::u16string m_password;    // edit 1031
    std::u16string m_mountpoint;  // text of 1003
    std::u16string m_protocol;
    int m_portNumber = 0;
    bool m_autoLogin = false;     // check box 1069
    bool m_configUnread = false;  // the last LoadCorsConfig failed
    bool m_listening = false;
    bool m_quietFocus = false;
    bool m_running = false;                    // a handler runs with the dialog disabled
    bool m_stepsStopped = false;               // closed while a handler ran
    tessary::WorkerThread* m_aside = nullptr;  // the step running aside
    int m_pendingFocus = 0;
    QPointer<QWidget> m_focusBeforeRun;
    std::atomic<LONG> m_quality{0};
    std::u16string m_gga;                       // edit 1032
    std::vector<std::u16string> m_mountpoints;  // rows of 1003
    QColor m_statusColour{0, 0, 0};
    // Counts the openings; a posted reaction runs only in the opening it was
    // posted in.
    std::atomic<unsigned> m_opening{0};
};
