// The settings program's application object: one running copy per user, the
// shell around the program, the registration of the two component servers,
// the raw-data file, the receiver client, the texts, Appconfig.xml, the key
// handling and the main window, in this order:
//
//   InitInstance                          ExitInstance
//    1 second copy: show the first, end    1 key handling off
//      (or wait for an ending one)
//    2 taskbar and input-panel button off  first copy only:
//    3 input-panel rectangle remembered     2 program font removed (when added)
//    4 program folder                       3 raw-data file closed
//    5 program font (Font/minihei.TTF)      4 taskbar and input-panel button on
//    6 (common controls: nothing here)      5 input-panel rectangle restored
//    7 COM for this thread                  6 input method selected again
//    8 Rovina registered (else end)         7 input panel off
//    9 Cellhorn registered (else end)       8 receiver stopped when tracking,
//   10 ReceiveData/SortData.txt               then its debug log off
//   11 receiver client (else end)
//   12 translated texts (Qt's too)
//   13 Appconfig.xml
//   14 input panel off
//   15 key handling on
//   16 main window, modal
//
// A second copy asks the running one to show itself and ends. A copy whose
// exit has begun answers that it is ending instead (it may still be writing
// the board's output list for a second or more): the second copy then waits
// until that copy has let go of the single-instance lock, at most
// kEndingWaitMs, and goes on as the only copy. A copy still ending after that
// leaves it with a line on the standard error stream and then a box saying
// so (string 320), and the status of StillEnding(); a termination signal
// (the main window's RequestExit) closes that box. A copy that holds the
// lock and does not answer is asked again for a short while only (a copy
// between its lock and its socket answers within it), then the start ends,
// saying so on the standard error stream (NoAnswer()). A start that ends
// without coming up, having given up or been ended by a signal while it
// waited, takes back the launcher's hide mark (CloseApp) that was meant for
// it, so that the next start shows its window.
//
// Nothing else of start-up or exit shows a message box. A raw-data file that
// cannot be opened at start is not reported then (the command terminal
// refuses "保存" with a box); the raw data that the close at exit cannot
// write (a full disk) is a line of the main window's log.txt. Everything runs on the
// user-interface thread; the application object lives from after the Qt
// application object is made until the program ends.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "app/config/CAppConfig.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/log/CRawDataFile.h"
#include "platform/wintypes.h"

class CReceiverClient;
class CReceiverBoardLink;
namespace tessary::ui {
class SingleInstance;
}

class CKestrunApp {
public:
    // Name of the single-instance lock and socket.
    static constexpr const char* kInstanceName = "KestrunSingleInstance";
    // How long a start waits for a copy that is ending [ms]: longer than an
    // exit's board sequences (the output list, a board reset with its baud
    // restore take seconds).
    static constexpr DWORD kEndingWaitMs = 30000;
    // "程序仍在退出，请稍后再启动": a start gave up waiting for an ending copy.
    static constexpr int kTextStillEnding = 320;
    // How long a start waits for the running copy's answer [ms].
    static constexpr int kAskTimeoutMs = 2000;
    // A copy that holds the lock without answering is asked at most this
    // many times, within kUnansweredWaitMs of the first request.
    static constexpr int kMostUnansweredRequests = 3;
    static constexpr DWORD kUnansweredWaitMs = 4000;

    // What start-up and exit ask of the system around the program. The
    // defaults are the real calls; tests replace them to see the order of
    // the steps and to make one of them fail. The shell (taskbar, input
    // panel) is reached through tessary::ui::CurrentShell().
    class Environment {
    public:
        virtual ~Environment() = default;
        // The running executable's full path.
        virtual std::u16string ModuleFileName();
        // The system's build number; false when it cannot be read (always on
        // Linux, which then counts as "program font not present").
        virtual bool QueryOsBuild(DWORD* build);
        virtual bool AddProgramFont(const std::u16string& folder);
        virtual void RemoveProgramFont();
        virtual HRESULT InitializeCom();
        // Loads the server library and calls its DllRegisterServer:
        // CO_E_DLLNOTFOUND / CO_E_ERRORINDLL when it cannot.
        virtual HRESULT RegisterServer(const std::u16string& path);
        virtual CReceiverClient* CreateReceiverClient();
        // Chinese system language: true; else the translation beside the
        // program, true when loaded. Qt's own texts follow the same
        // language (Qt's English when its catalogue is missing).
        virtual bool LoadTranslation(const std::u16string& folder);
        virtual bool InstallKeyboardHook();
        virtual void UninstallKeyboardHook();
        virtual bool KeyboardHookInstalled();
        // Runs the main window modally; gives its end code.
        virtual int RunMainWindow(CMainWndDlg& window);
    };

    // `instanceName`: the lock and socket of the single-instance check
    // (tests use names of their own). `environment` null: the real one.
    explicit CKestrunApp(const char* instanceName = kInstanceName, std::unique_ptr<Environment> environment = nullptr);
    ~CKestrunApp();
    CKestrunApp(const CKestrunApp&) = delete;
    CKestrunApp& operator=(const CKestrunApp&) = delete;

    // The one application object of the process (null outside its life).
    static CKestrunApp* Get();

    // TRUE when this process took the single-instance lock.
    BOOL CreateInstanceMutex();
    // Asks the running copy to show its main window and hide the shell's
    // windows, waiting up to `timeout_ms` for its answer; TRUE when it did.
    // `ending` (when given) tells whether it answered that its exit has
    // begun instead.
    BOOL ActivateRunningInstance(bool* ending = nullptr, int timeout_ms = kAskTimeoutMs);
    // A second copy: the running copy shown (FALSE), or, when that copy is
    // ending, the lock taken once it has ended (TRUE: this start goes on as
    // the first copy). FALSE with StillEnding() when it has not ended
    // within the wait (also when the exit is requested while its box is
    // up); FALSE with NoAnswer() when the copy holding the lock did not
    // answer; FALSE alone when the exit is requested while it waits.
    BOOL OutlastEndingInstance();
    // The longest wait of OutlastEndingInstance [ms] (tests shorten it).
    void SetEndingWait(DWORD ms) { m_endingWaitMs = ms; }
    // This start ended because another copy was still ending.
    bool StillEnding() const { return m_stillEnding; }
    // This start ended because the copy that holds the lock did not answer.
    bool NoAnswer() const { return m_noAnswer; }
    // Called when a start that waited for an ending copy goes on as the
    // only copy.
    void SetTakeOverHandler(std::function<void()> handler) { m_onTakeOver = std::move(handler); }
    // The start-up sequence; FALSE when the process ends without a window.
    BOOL InitInstance();
    // Translated texts unless the system language is Chinese (result not used).
    BOOL LoadResourceDll();
    // The exit sequence; the program's exit code.
    int ExitInstance();

    BOOL IsFirstInstance() const { return m_firstInstance; }
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }
    double LayoutScale() const { return m_layoutScale; }
    // Ends with '/': a file of the program is found by appending its name.
    const std::u16string& ProgramFolder() const { return m_programFolder; }
    const QRect& CapturedSipRect() const { return m_sipRect; }
    bool FontPresent() const { return m_fontPresent != 0; }
    CAppConfig& Config() { return m_config; }
    CRawDataFile& RawDataFile() { return m_rawDataFile; }
    CMainWndDlg& MainWindow() { return m_mainWnd; }
    Environment& Env() { return *m_environment; }
    // The single-instance lock and the socket it serves.
    const tessary::ui::SingleInstance& InstanceLock() const { return *m_instance; }

private:
    BOOL RegisterServerFromProgramFolder(const char16_t* name);
    // The requests of other starts (show) and of the launcher (hide), for
    // the copy that holds the lock; none once the exit has begun.
    void ServeInstanceRequests();
    void ReadProgramFolder();
    // A start that ends without coming up: the launcher's mark goes.
    void TakeBackLauncherMark();

    std::string m_instanceName;
    std::unique_ptr<Environment> m_environment;
    std::unique_ptr<tessary::ui::SingleInstance> m_instance;
    BOOL m_firstInstance = TRUE;
    DWORD m_endingWaitMs = kEndingWaitMs;
    bool m_stillEnding = false;
    bool m_noAnswer = false;
    std::function<void()> m_onTakeOver;
    int m_screenWidth = 480;
    int m_screenHeight = 640;
    double m_layoutScale = 1.0;
    CMainWndDlg m_mainWnd;
    CRawDataFile m_rawDataFile;
    std::u16string m_programFolder;
    QRect m_sipRect;
    BYTE m_fontPresent = 0;
    CAppConfig m_config;
    CReceiverClient* m_client = nullptr;
    std::unique_ptr<CReceiverBoardLink> m_boardLink;
};
