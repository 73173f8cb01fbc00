#include "app/CKestrunApp.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "app/client/CReceiverClient.h"
#include "app/device/CGnssBoardControl.h"
#include "app/device/CReceiverBoardLink.h"
#include "app/dialogs/CKeyboardHook.h"
#include "app/dialogs/ShellWindows.h"
#include "app/forward/CBtSerialServer.h"
#include "app/forward/CDataForwarding.h"
#include "platform/bluetooth/QtBtServiceHost.h"
#include "platform/com/creation.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiThread.h"

namespace {

std::atomic<CKestrunApp*> g_app{nullptr};

// The first build of the handheld's system that carries the program font.
constexpr DWORD kFontBuild = 21128;
constexpr int kRawDataBufferSize = 3000;
constexpr char16_t kRawDataFile[] = u"ReceiveData/SortData.txt";
constexpr char16_t kConfigFile[] = u"Appconfig.xml";
// A second start: how soon it asks again when no answer came, and how often
// it tries the lock of a copy that is ending or silent [ms].
constexpr int kAskAgainMs = 1000;
constexpr uint32_t kLockRetryMs = 50;
// How often the box of a start that gave up looks for an exit request [ms].
constexpr int kBoxExitCheckMs = 100;

// A line for whoever started the program (a script, a terminal), at once.
void SayOnStandardError(const char* line)
{
    std::fputs(line, stderr);
    std::fflush(stderr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The real environment

std::u16string CKestrunApp::Environment::ModuleFileName()
{
    char16_t path[260] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, 260);
    return std::u16string(path, n < 260 ? n : 0);
}

bool CKestrunApp::Environment::QueryOsBuild(DWORD* build)
{
    // A desktop system has no build number of the handheld's system: the
    // program's own font is added.
    (void)build;
    return false;
}

bool CKestrunApp::Environment::AddProgramFont(const std::u16string& folder)
{
    return tessary::ui::AddProgramFont(tessary::NativePath(folder));
}

void CKestrunApp::Environment::RemoveProgramFont() { tessary::ui::RemoveProgramFont(); }

HRESULT CKestrunApp::Environment::InitializeCom() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

HRESULT CKestrunApp::Environment::RegisterServer(const std::u16string& path)
{
    return tessary::com::CallServerRegistration(path);
}

CReceiverClient* CKestrunApp::Environment::CreateReceiverClient() { return CReceiverClient::CreateInstance(); }

bool CKestrunApp::Environment::LoadTranslation(const std::u16string& folder)
{
    // Qt's own texts (standard buttons, the file chooser) in the same
    // language; without Qt's catalogue they stay English.
    tessary::ui::LoadQtTranslations();
    return tessary::ui::LoadTranslationForUserLanguage(tessary::NativePath(folder));
}

bool CKestrunApp::Environment::InstallKeyboardHook() { return CKeyboardHook::Install(nullptr) != FALSE; }

void CKestrunApp::Environment::UninstallKeyboardHook() { CKeyboardHook::Uninstall(); }

bool CKestrunApp::Environment::KeyboardHookInstalled() { return CKeyboardHook::IsInstalled() != FALSE; }

int CKestrunApp::Environment::RunMainWindow(CMainWndDlg& window) { return window.RunModal(); }

// ---------------------------------------------------------------------------
// Application object

CKestrunApp::CKestrunApp(const char* instanceName, std::unique_ptr<Environment> environment)
    : m_instanceName(instanceName),
      m_environment(environment ? std::move(environment) : std::make_unique<Environment>()),
      m_instance(std::make_unique<tessary::ui::SingleInstance>(QString::fromUtf8(instanceName)))
{
    CKestrunApp* none = nullptr;
    g_app.compare_exchange_strong(none, this);
    m_firstInstance = CreateInstanceMutex();
    m_screenWidth = tessary::ui::ScreenWidth();
    m_screenHeight = tessary::ui::ScreenHeight();
    m_layoutScale = m_screenHeight * 0.0015625;
    m_fontPresent = 0;
    if (m_firstInstance)
        ServeInstanceRequests();
}

void CKestrunApp::ServeInstanceRequests()
{
    // Requests of a second copy of the program (show) and of the launcher
    // (hide); the lock checks that they come from this user. Once the exit
    // has begun they are answered as ending, and the window is not shown
    // again for the moment the exit still takes.
    m_instance->SetShowHandler([this] { m_mainWnd.ShowMainWindow(); });
    m_instance->SetHideHandler([this] { m_mainWnd.OnHideMessage(); });
    m_mainWnd.SetExitBegunHandler([this] { m_instance->SetEnding(); });
}

CKestrunApp::~CKestrunApp()
{
    // The board control must not keep a link to a client that goes.
    if (m_boardLink && CGnssBoardControl::GetInstance().Link() == m_boardLink.get())
        CGnssBoardControl::GetInstance().SetLink(nullptr);
    m_instance.reset();
    CKestrunApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

CKestrunApp* CKestrunApp::Get() { return g_app.load(); }

BOOL CKestrunApp::CreateInstanceMutex() { return m_instance->CreateInstanceLock() ? TRUE : FALSE; }

BOOL CKestrunApp::ActivateRunningInstance(bool* ending, int timeout_ms)
{
    using tessary::ui::SingleInstance;
    const SingleInstance::Answer answer =
        SingleInstance::Ask(QString::fromStdString(m_instanceName), SingleInstance::Request::Show, timeout_ms);
    if (ending != nullptr)
        *ending = answer == SingleInstance::Answer::Ending;
    return answer == SingleInstance::Answer::Done ? TRUE : FALSE;
}

BOOL CKestrunApp::OutlastEndingInstance()
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const auto msUntil = [](Clock::time_point when) {
        return std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
    };
    const Clock::time_point deadline = Clock::now() + milliseconds(m_endingWaitMs);
    Clock::time_point nextAsk = Clock::now();
    Clock::time_point unansweredUntil{};
    int unanswered = 0;
    bool ending = false;
    for (;;) {
        if (m_instance->CreateInstanceLock())
            return TRUE;
        // A termination signal while this start waits: it ends quietly.
        if (m_mainWnd.IsExitRequested()) {
            TakeBackLauncherMark();
            return FALSE;
        }
        if (!ending && Clock::now() >= nextAsk) {
            if (unanswered == 0)
                unansweredUntil = Clock::now() + milliseconds(kUnansweredWaitMs);
            const int timeout = static_cast<int>(std::clamp<int64_t>(msUntil(unansweredUntil), 1, kAskTimeoutMs));
            if (ActivateRunningInstance(&ending, timeout))
                return FALSE;
            // An ending copy is not asked again: it cannot become a running
            // one. A copy that did not answer may be between its lock and
            // its socket, and is asked again for a short while; one that
            // still does not answer hangs, and this start ends as any start
            // that found a running copy.
            if (!ending) {
                if (++unanswered >= kMostUnansweredRequests || msUntil(unansweredUntil) <= kAskAgainMs)
                    break;
                nextAsk = Clock::now() + milliseconds(kAskAgainMs);
            }
            continue;
        }
        const int64_t left = msUntil(deadline);
        if (left <= 0)
            break;
        // Asleep until the next try of the lock, which also sees a
        // signal's exit request.
        tessary::ui::WaitInEventLoop([this] { return m_mainWnd.IsExitRequested(); },
                                     static_cast<uint32_t>(std::min<int64_t>(kLockRetryMs, left)),
                                     kLockRetryMs);
    }
    if (!ending) {
        m_noAnswer = true;
        SayOnStandardError("kestrun: a running copy of the program holds its lock but did not answer; "
                           "this start ends\n");
        return FALSE;
    }
    m_stillEnding = true;
    TakeBackLauncherMark();
    SayOnStandardError("kestrun: the program is still ending; start it again in a moment\n");
    // A signal that came meanwhile ends the start without the box.
    if (m_mainWnd.IsExitRequested())
        return FALSE;
    LoadResourceDll();
    // Nobody may be there to close the box: a termination signal does.
    QTimer closeOnExit;
    QObject::connect(&closeOnExit, &QTimer::timeout, [this] {
        if (!m_mainWnd.IsExitRequested())
            return;
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    closeOnExit.start(kBoxExitCheckMs);
    tessary::ui::MessageBoxOkById(nullptr, kTextStillEnding);
    return FALSE;
}

void CKestrunApp::TakeBackLauncherMark()
{
    ReadProgramFolder();
    CAppConfig::ClearLauncherMark(m_programFolder + kConfigFile);
}

void CKestrunApp::ReadProgramFolder()
{
    const std::u16string module = m_environment->ModuleFileName();
    const size_t slash = module.find_last_of(u"/\\");
    m_programFolder = slash == std::u16string::npos ? std::u16string() : module.substr(0, slash + 1);
}

BOOL CKestrunApp::RegisterServerFromProgramFolder(const char16_t* name)
{
    const HRESULT hr = m_environment->RegisterServer(m_programFolder + name);
    // Only a library that is missing or has no registration entry ends the
    // start; what the registration itself answers is not looked at.
    return hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL ? FALSE : TRUE;
}

BOOL CKestrunApp::InitInstance()
{
    if (!m_firstInstance) {
        // The running copy shows itself; one that is ending is outlasted.
        if (!OutlastEndingInstance())
            return FALSE;
        m_firstInstance = TRUE;
        ServeInstanceRequests();
        if (m_onTakeOver)
            m_onTakeOver();
    }
    HideShellWindows();
    m_sipRect = tessary::ui::CurrentShell().InputPanelRect();

    ReadProgramFolder();

    DWORD build = 0;
    if (m_environment->QueryOsBuild(&build) && build >= kFontBuild)
        m_fontPresent = 1;
    else
        m_environment->AddProgramFont(m_programFolder);

    m_environment->InitializeCom();

    if (!RegisterServerFromProgramFolder(u"Rovina.dll"))
        return FALSE;
    if (!RegisterServerFromProgramFolder(u"Cellhorn.dll"))
        return FALSE;

    // The raw-data folder belongs to the program's installation; a folder
    // that is not there yet is made, and a file that cannot be opened is
    // not reported.
    const std::u16string rawPath = m_programFolder + kRawDataFile;
    tessary::MakeDirectories(tessary::FolderOf(tessary::NativePath(rawPath)), 0755);
    m_rawDataFile.SetBufferSize(kRawDataBufferSize);
    m_rawDataFile.Open(rawPath.c_str());

    m_client = m_environment->CreateReceiverClient();
    if (!m_client)
        return FALSE;
    m_boardLink = std::make_unique<CReceiverBoardLink>(*m_client, m_config);
    // Data forwarding: every frame the component cuts out, and the Bluetooth
    // host its server uses (made with the first frame sent over Bluetooth).
    CReceiverClient::SetFrameCallback(&TransDataCallback);
    CBtSerialServer::SetHostFactory([] { return std::make_unique<tessary::bt::QtBtServiceHost>(); });
    CGnssBoardControl::GetInstance().SetLink(m_boardLink.get());

    LoadResourceDll();
    m_config.Load((m_programFolder + kConfigFile).c_str());
    // A save refused over a settings file that could be neither read nor
    // kept aside is told in the program log (the window outlives the
    // configuration).
    m_config.SetLogger([this](const std::u16string& text) { m_mainWnd.Log().WriteW(text.c_str()); });

    ShowInputPanel(FALSE);

    if (m_environment->KeyboardHookInstalled())
        m_environment->UninstallKeyboardHook();
    m_environment->InstallKeyboardHook();
    CKeyboardHook::SetMainWindow(&m_mainWnd);

    m_mainWnd.SetEnvironment(m_programFolder, &m_config, m_sipRect);
    m_mainWnd.SetRawDataFile(&m_rawDataFile);
    m_environment->RunMainWindow(m_mainWnd);
    return TRUE;
}

BOOL CKestrunApp::LoadResourceDll() { return m_environment->LoadTranslation(m_programFolder) ? TRUE : FALSE; }

int CKestrunApp::ExitInstance()
{
    m_environment->UninstallKeyboardHook();
    if (m_firstInstance) {
        // However the window ended: another start now waits for this one.
        m_instance->SetEnding();
        if (!m_fontPresent)
            m_environment->RemoveProgramFont();
        // The last of the raw data: a write that fails (a full disk) is a
        // line of the program log, which the main window keeps open.
        if (!m_rawDataFile.Close())
            m_mainWnd.LogText(CIOCommandDlg::SaveFailedLine(m_rawDataFile.WriteError()));
        GiveScreenToShell(m_sipRect);
        if (m_client) {
            if (m_client->IsTracking())
                m_client->StopTracking();
            m_client->DisableDebugLog();
        }
    }
    return 0;
}
