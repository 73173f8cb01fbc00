// The application object: the start-up and exit sequences step by step
// (through a recording environment and shell), the start-ups that end
// without a window, the program font by build number, the receiver stopped
// before its debug log at exit, the raw-data file that start-up could not
// open and the last raw-data write at exit that fails, Qt's own texts in
// the program's language, a second start (in the process and of the real
// program) while the program runs and while it is ending, and the
// launcher's hide request over the single-instance socket.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/CKestrunApp.h"
#include "app/client/CReceiverClient.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CExitDlg.h"
#include "app/dialogs/CIOCommandDlg.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/StringTable.h"
#include "tests/app/app_test_util.h"
#include "tests/app/receiver_stub.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/ScopedStderrCapture.h"
#include "ui_test_util.h"

namespace {

using tessary::Utf8ToUtf16;

class Journal {
public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }
    // Index of the first line equal to `line`, or -1.
    int IndexOf(const std::string& line) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = std::find(m_lines.begin(), m_lines.end(), line);
        return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The handheld's shell, writing into the same journal as the environment.
class JournalShell : public tessary::ui::Shell {
public:
    explicit JournalShell(Journal& journal) : m_journal(journal) {}
    void ShowTaskbar(bool show) override { m_journal.Add(show ? "taskbar show" : "taskbar hide"); }
    void ShowInputPanelButton(bool show) override { m_journal.Add(show ? "sipbutton show" : "sipbutton hide"); }
    void SetInputPanelOn(bool on) override { m_journal.Add(on ? "sip on" : "sip off"); }
    QRect InputPanelRect() override
    {
        m_journal.Add("sip rect?");
        return QRect(0, 480, 480, 160);
    }
    void SetInputPanelRect(const QRect& r) override
    {
        m_journal.Add("sip rect " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                      std::to_string(r.width()) + "x" + std::to_string(r.height()));
    }
    int CurrentInputMethod() override
    {
        m_journal.Add("input method?");
        return 7;
    }
    void SelectInputMethod(int method) override { m_journal.Add("input method " + std::to_string(method)); }

private:
    Journal& m_journal;
};

// A Receiver object that answers every call with success and writes the
// calls that exit makes into the journal.
class RecordingReceiver : public ReceiverStub {
public:
    Journal* journal = nullptr;
    bool tracking = false;
    // Runs inside StopTracking, as the board's last sequence would.
    std::function<void()> whileStopping;

    HRESULT StartTracking(VARIANT_BOOL* p) override { return Record("start tracking", p); }
    HRESULT StopTracking(VARIANT_BOOL* p) override
    {
        if (whileStopping)
            whileStopping();
        tracking = false;
        return Record("stop tracking", p);
    }
    HRESULT IsTracking(VARIANT_BOOL* p) override
    {
        Record("tracking?", p);
        *p = tracking ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT EnableDebugLog(BSTR, VARIANT_BOOL* p) override { return Record("debug log on", p); }
    HRESULT DisableDebugLog(VARIANT_BOOL* p) override { return Record("debug log off", p); }

private:
    HRESULT Record(const char* call, VARIANT_BOOL* p)
    {
        if (journal)
            journal->Add(call);
        *p = VARIANT_TRUE;
        return S_OK;
    }
};

// What a test makes the environment answer.
struct Script {
    bool buildKnown = false;
    DWORD build = 0;
    HRESULT rovina = S_OK;
    HRESULT cellhorn = S_OK;
    bool clientAllocates = true;
    bool receiverTracking = false;
    // Runs inside "main window" (the modal run), with the application object.
    std::function<void(CKestrunApp&)> whileRunning;
    // Runs inside the receiver's stop of tracking, with the application object.
    std::function<void(CKestrunApp&)> whileStopping;
};

class RecordingEnvironment : public CKestrunApp::Environment {
public:
    RecordingEnvironment(Journal& journal, const Script& script, std::u16string programPath)
        : m_journal(journal), m_script(script), m_programPath(std::move(programPath))
    {
    }
    ~RecordingEnvironment() override
    {
        m_client.reset();
        if (m_receiver)
            m_receiver->Release();
    }

    CKestrunApp* app = nullptr;

    std::u16string ModuleFileName() override
    {
        m_journal.Add("module file name");
        return m_programPath;
    }
    bool QueryOsBuild(DWORD* build) override
    {
        m_journal.Add("os build?");
        *build = m_script.build;
        return m_script.buildKnown;
    }
    bool AddProgramFont(const std::u16string& folder) override
    {
        m_journal.Add("add font " + tessary::Utf16ToUtf8(folder));
        return true;
    }
    void RemoveProgramFont() override { m_journal.Add("remove font"); }
    HRESULT InitializeCom() override
    {
        m_journal.Add("com");
        return S_OK;
    }
    HRESULT RegisterServer(const std::u16string& path) override
    {
        const std::string p = tessary::Utf16ToUtf8(path);
        m_journal.Add("register " + p);
        return p.find("Rovina") != std::string::npos ? m_script.rovina : m_script.cellhorn;
    }
    CReceiverClient* CreateReceiverClient() override
    {
        m_journal.Add("receiver client");
        if (!m_script.clientAllocates)
            return nullptr;
        m_client = std::make_unique<CReceiverClient>();
        CComObject<RecordingReceiver>* object = nullptr;
        if (CComObject<RecordingReceiver>::CreateInstance(&object) == S_OK) {
            object->AddRef();
            m_receiver = object;
            m_receiverItf = object;
            m_receiver->journal = &m_journal;
            m_receiver->tracking = m_script.receiverTracking;
            if (m_script.whileStopping)
                m_receiver->whileStopping = [this] {
                    if (app)
                        m_script.whileStopping(*app);
                };
            m_client->AttachReceiver(m_receiverItf);
        }
        return m_client.get();
    }
    bool LoadTranslation(const std::u16string& folder) override
    {
        m_journal.Add("translation " + tessary::Utf16ToUtf8(folder));
        return true;
    }
    bool InstallKeyboardHook() override
    {
        m_journal.Add("hook install");
        m_hook = true;
        return true;
    }
    void UninstallKeyboardHook() override
    {
        m_journal.Add("hook uninstall");
        m_hook = false;
    }
    bool KeyboardHookInstalled() override
    {
        m_journal.Add("hook installed?");
        return m_hook;
    }
    int RunMainWindow(CMainWndDlg&) override
    {
        m_journal.Add("main window");
        if (m_script.whileRunning && app)
            m_script.whileRunning(*app);
        return 1;
    }

private:
    Journal& m_journal;
    Script m_script;
    std::u16string m_programPath;
    std::unique_ptr<CReceiverClient> m_client;
    IReceiver* m_receiverItf = nullptr;
    CComObject<RecordingReceiver>* m_receiver = nullptr;
    bool m_hook = false;
};

// Settings as the launcher leaves them for the start it makes: the hide
// mark set, automatic forwarding on.
std::string LaunchedSettings()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<MainConfig>\r\n<CloseApp>1</CloseApp>\r\n"
           "</MainConfig>\r\n<TransDataConfig>\r\n<IsAutoTrans>1</IsAutoTrans>\r\n</TransDataConfig>\r\n"
           "</Config>\r\n";
}

// The text of the first `name` element of a file, "" when none.
std::string ElementOf(const std::string& file, const std::string& name)
{
    size_t open = file.find("<" + name + ">");
    if (open == std::string::npos)
        return "";
    open += name.size() + 2;
    return file.substr(open, file.find("</" + name + ">", open) - open);
}

// A program folder and registry of the test's own, the recording shell and
// a private runtime folder for the single-instance lock.
class KestrunApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        m_runtime = folder.file("run");
        ::mkdir(m_runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        tessary::ui::SetShell(&shell);
    }
    void TearDown() override
    {
        tessary::ui::SetShell(nullptr);
        if (m_oldRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    }
    std::string ProgramFolder() const { return folder.path() + "/"; }
    // CloseApp of the program folder's Appconfig.xml.
    std::string LauncherMark() const { return ElementOf(ReadFile(folder.file("Appconfig.xml")), "CloseApp"); }
    // `programFolder` (ends with '/'; empty: the test's folder).
    std::unique_ptr<CKestrunApp> MakeApp(const Script& script, const char* name = "KestrunTest",
                                         const std::string& programFolder = std::string())
    {
        const std::string dir = programFolder.empty() ? ProgramFolder() : programFolder;
        auto environment = std::make_unique<RecordingEnvironment>(journal, script, Utf8ToUtf16(dir + "kestrun"));
        RecordingEnvironment* raw = environment.get();
        auto app = std::make_unique<CKestrunApp>(name, std::move(environment));
        raw->app = app.get();
        return app;
    }

    AppFolder folder;
    Journal journal;
    JournalShell shell{journal};

private:
    std::string m_runtime;
    std::string m_oldRuntime;
};

// The real program with the libraries it loads from its own folder and its
// translation, copied into `folder` (made), so that a start of it has a
// program folder of the test's own (its settings, its log).
bool CopyProgram(const std::string& folder)
{
    const QFileInfo program(QString::fromUtf8(KESTRUN_PROGRAM));
    const QDir from = program.absoluteDir();
    if (!QDir().mkpath(QString::fromStdString(folder)))
        return false;
    QStringList names = from.entryList({"*.so", "ResourceKestrun.lang", "Device.xml"}, QDir::Files);
    names << program.fileName();
    for (const QString& name : names) {
        const QString target = QString::fromStdString(folder) + name;
        QFile::remove(target);
        if (!QFile::copy(from.filePath(name), target))
            return false;
    }
    return QFile::exists(QString::fromStdString(folder) + "librovina.so");
}

// The environment of a start of the real program: offscreen, and with
// `programFolder` (when given) its registry store beside it.
QProcessEnvironment ProgramEnvironment(const std::string& programFolder = std::string())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (!programFolder.empty())
        environment.insert("TESSARY_REGISTRY", QString::fromStdString(programFolder + "registry"));
    return environment;
}

// Asks the running copy as another program would (the launcher, a second
// start): from a thread of its own, while this thread serves. The answer
// must come, however busy the machine.
tessary::ui::SingleInstance::Answer AskFromAnotherProgram(const char* name,
                                                          tessary::ui::SingleInstance::Request request)
{
    std::atomic<bool> done{false};
    tessary::ui::SingleInstance::Answer answer = tessary::ui::SingleInstance::Answer::None;
    std::thread other([&] {
        answer = tessary::ui::SingleInstance::Ask(name, request, tessary::test::kDefaultWaitMs);
        done = true;
    });
    uitest::WaitUntil([&] { return done.load(); }, 2 * tessary::test::kDefaultWaitMs);
    other.join();
    return answer;
}

std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first)
{
    auto it = std::find(lines.begin(), lines.end(), first);
    return std::vector<std::string>(it, lines.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and exit in order

TEST_F(KestrunApp, StartUpRunsItsStepsInOrderAndExitGivesTheScreenBack)
{
    {
        std::ofstream config(folder.file("Appconfig.xml"));
        config << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config><ConnectionConfig>"
                  "<ConnectPort>3</ConnectPort><ConnectBaud>115200</ConnectBaud><IsAutoConnect>1</IsAutoConnect>"
                  "</ConnectionConfig></Config>\r\n";
    }
    Script script;
    bool rawFileOpenAtClient = false;
    int portWhileRunning = -1;
    bool linkWhileRunning = false;
    script.whileRunning = [&](CKestrunApp& app) {
        portWhileRunning = app.Config().ConnectPort;
        linkWhileRunning = CGnssBoardControl::GetInstance().Link() != nullptr;
        rawFileOpenAtClient = app.RawDataFile().IsOpen() != FALSE;
    };
    auto app = MakeApp(script);
    ASSERT_TRUE(app->IsFirstInstance());
    EXPECT_EQ(app->ScreenWidth(), 480);
    EXPECT_EQ(app->ScreenHeight(), 640);
    EXPECT_DOUBLE_EQ(app->LayoutScale(), 1.0);

    ASSERT_TRUE(app->InitInstance());
    const std::string dir = ProgramFolder();
    const std::vector<std::string> startUp = {
        "taskbar hide",
        "sipbutton hide",    // shell windows hidden
        "sip rect?",         // input panel remembered
        "module file name",  // program folder
        "os build?",
        "add font " + dir,  // no build number: own font
        "com",
        "register " + dir + "Rovina.dll",
        "register " + dir + "Cellhorn.dll",
        "receiver client",
        "translation " + dir,
        "sip off",
        "sipbutton hide",  // input panel off
        "hook installed?",
        "hook install",
        "main window",
    };
    EXPECT_EQ(journal.Lines(), startUp);
    EXPECT_EQ(tessary::Utf16ToUtf8(app->ProgramFolder()), dir);
    EXPECT_EQ(app->CapturedSipRect(), QRect(0, 480, 480, 160));
    EXPECT_EQ(portWhileRunning, 3) << "Appconfig.xml is loaded before the main window runs";
    EXPECT_TRUE(linkWhileRunning) << "the board control reaches the receiver client";
    EXPECT_TRUE(rawFileOpenAtClient);
    struct stat st {};
    EXPECT_EQ(::stat((dir + "ReceiveData/SortData.txt").c_str(), &st), 0) << "raw-data file made at start";

    journal.Clear();
    EXPECT_EQ(app->ExitInstance(), 0);
    const std::vector<std::string> exitSteps = {
        "hook uninstall",
        "remove font",
        "taskbar show",
        "sipbutton show",
        "sip rect 0,480 480x160",  // the rectangle of the start
        "input method?",
        "input method 7",
        "sip off",
        "sipbutton hide",
        "tracking?",  // not tracking: nothing stopped
        "debug log off",
    };
    EXPECT_EQ(journal.Lines(), exitSteps);
    EXPECT_FALSE(app->RawDataFile().IsOpen());
    app.reset();
    EXPECT_EQ(CGnssBoardControl::GetInstance().Link(), nullptr) << "no link to a client that is gone";
}

TEST_F(KestrunApp, ExitWhileTrackingStopsTheReceiverBeforeItsDebugLogGoes)
{
    Script script;
    script.receiverTracking = true;
    auto app = MakeApp(script);
    ASSERT_TRUE(app->InitInstance());
    journal.Clear();
    app->ExitInstance();
    const std::vector<std::string> tail = From(journal.Lines(), "tracking?");
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail[0], "tracking?");
    EXPECT_EQ(tail[1], "stop tracking");
    EXPECT_EQ(tail.back(), "debug log off");
}

// A damaged Appconfig.xml that cannot be kept aside (every copy name taken
// by a folder) stays as it is: a save while the window runs is refused and
// told in the program log.
TEST_F(KestrunApp, ASaveRefusedOverADamagedSettingsFileIsToldInTheProgramLog)
{
    const std::string config = folder.file("Appconfig.xml");
    const std::string damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<ConnectionConfig>\r\n<Conn";
    WriteFile(config, damaged);
    for (int index = 0; index < tessary::kDamagedCopies; ++index)
        ASSERT_EQ(tessary::MakeDirectories(tessary::DamagedCopyName(config, index)), 0);
    const std::string logFile = ProgramFolder() + "log.txt";
    Script script;
    bool saved = true;
    script.whileRunning = [&](CKestrunApp& app) {
        // The window opens its log when it starts (not run here).
        app.MainWindow().Log().Open(Utf8ToUtf16(logFile).c_str());
        app.Config().ConnectPort = 5;
        saved = app.Config().Save() != FALSE;
        app.MainWindow().Log().Close();
    };
    auto app = MakeApp(script);
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(config), damaged);
    const std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("Settings not saved: " + config + " could not be read"), std::string::npos) << log;
    app->ExitInstance();
}

// ---------------------------------------------------------------------------
// The raw-data file

// The line of log.txt for a raw-data save that failed with the system's
// error text `reason`, in the system's code page as the log writes it.
std::string RawDataFailureLine(const char* reason)
{
    std::string line;
    EXPECT_TRUE(
        tessary::WideToCodePage(uitest::U("原始数据保存失败，已停止保存！(") + Utf8ToUtf16(reason) + u")", line));
    return line;
}

// The kinds of what stands at ReceiveData and at its SortData.txt ('f'
// file, 'd' folder, 'p' FIFO, 'l' link, '-' nothing).
std::string KindsAt(const std::string& receiveData)
{
    std::string kinds;
    for (const std::string& path : {receiveData, receiveData + "/SortData.txt"}) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            kinds += '-';
        else if (S_ISREG(st.st_mode))
            kinds += 'f';
        else if (S_ISDIR(st.st_mode))
            kinds += 'd';
        else if (S_ISFIFO(st.st_mode))
            kinds += 'p';
        else
            kinds += S_ISLNK(st.st_mode) ? 'l' : '?';
    }
    return kinds;
}

// A raw-data file that start-up could not open: the start says nothing, and
// ticking "保存" on the command terminal of the main window is refused at
// once, with the box "原始数据保存失败，已停止保存！" and a line in log.txt
// with the open's reason; nothing reaches the file's place. Each way the
// file is kept from opening fails for the superuser as well, except the
// read-only folder, which the superuser writes anyway (not made then).
TEST_F(KestrunApp, ARawDataFileThatCouldNotBeOpenedAtStartRefusesSavingAtOnce)
{
    struct Case {
        const char* legend;
        std::function<bool(const std::string& dir)> make;  // false: cannot be made here
        const char* reason;                                // the system's text of the open's error
    };
    const auto receiveData = [](const std::string& dir) { return dir + "ReceiveData"; };
    const Case cases[] = {
        {"ReceiveData is a file",
         [&](const std::string& dir) {
             WriteFile(receiveData(dir), "kept");
             return true;
         },
         "Not a directory"},
        {"a FIFO at the file's name",
         [&](const std::string& dir) {
             return ::mkdir(receiveData(dir).c_str(), 0700) == 0 &&
                    ::mkfifo((receiveData(dir) + "/SortData.txt").c_str(), 0600) == 0;
         },
         "No such device or address"},
        {"a folder at the file's name",
         [&](const std::string& dir) {
             return ::mkdir(receiveData(dir).c_str(), 0700) == 0 &&
                    ::mkdir((receiveData(dir) + "/SortData.txt").c_str(), 0700) == 0;
         },
         "Is a directory"},
        {"ReceiveData a folder of the kernel's, which nobody writes",
         [&](const std::string& dir) {
             struct stat st {};
             return ::stat("/sys", &st) == 0 && S_ISDIR(st.st_mode) && ::symlink("/sys", receiveData(dir).c_str()) == 0;
         },
         "Permission denied"},
        {"ReceiveData read-only",
         [&](const std::string& dir) { return ::geteuid() != 0 && ::mkdir(receiveData(dir).c_str(), 0500) == 0; },
         "Permission denied"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::string dir = folder.file("start" + std::to_string(index++)) + "/";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        if (!c.make(dir)) {
            std::printf("not made here: %s\n", c.legend);
            continue;
        }
        const std::string kindsMade = KindsAt(receiveData(dir));
        tessary::ui::ScopedMessageBoxRecorder boxes;
        size_t boxesAtStart = 1;
        std::string logAtStart = "?";
        bool openAtStart = true;
        bool tickedAfterClick = true;
        bool savingAfterClick = true;
        Script script;
        script.whileRunning = [&](CKestrunApp& app) {
            // The window opens its log when it starts (not run here).
            app.MainWindow().OpenLog();
            openAtStart = app.RawDataFile().IsOpen() != FALSE;
            boxesAtStart = boxes.Calls().size();
            logAtStart = ReadFile(dir + "log.txt");
            CIOCommandDlg page(app.MainWindow().IoContext());
            ASSERT_TRUE(page.CreateModeless());
            page.ItemAs<QAbstractButton>(CIOCommandDlg::kCheckSave)->click();
            tickedAfterClick = page.IsChecked(CIOCommandDlg::kCheckSave);
            savingAfterClick = app.MainWindow().TerminalState().save.load();
            // A block the receiver sends afterwards is not kept anywhere.
            std::thread reader([&page] {
                const std::vector<BYTE> block(4000, 'r');
                page.OnRawData(block.data(), static_cast<UINT>(block.size()));
            });
            reader.join();
            page.DestroyModeless();
        };
        auto app = MakeApp(script, "KestrunTest", dir);
        ASSERT_TRUE(app->InitInstance());
        EXPECT_FALSE(openAtStart);
        EXPECT_EQ(boxesAtStart, 0u) << "the start says nothing";
        EXPECT_EQ(logAtStart, "");
        EXPECT_FALSE(tickedAfterClick) << "the tick is cleared at once";
        EXPECT_FALSE(savingAfterClick);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, uitest::U("原始数据保存失败，已停止保存！"));
        EXPECT_EQ(boxes.Calls()[0].caption, uitest::U("提示"));
        EXPECT_EQ(app->RawDataFile().BufferedCount(), 0);
        app->ExitInstance();
        app.reset();
        const std::string log = ReadFile(dir + "log.txt");
        EXPECT_NE(log.find(RawDataFailureLine(c.reason)), std::string::npos) << log;
        EXPECT_EQ(log.find(RawDataFailureLine(c.reason)), log.rfind(RawDataFailureLine(c.reason))) << "one line";
        EXPECT_EQ(KindsAt(receiveData(dir)), kindsMade) << "what stood in the file's way stays as it was";
        if (kindsMade[0] == 'f') {
            EXPECT_EQ(ReadFile(receiveData(dir)), "kept");
        }
        ::chmod(receiveData(dir).c_str(), 0700);
    }
}

// 2500 bytes of raw data held by the raw-data file, not yet written.
void HoldRawData(CKestrunApp& app)
{
    std::vector<char> block(2500, 'r');
    block.push_back('\0');
    EXPECT_TRUE(app.RawDataFile().Append(block.data(), static_cast<int>(block.size())));
}

// The close of the raw-data file at exit writes what it still holds; when
// that write fails (a full disk: no file grows beyond 1 KiB) the exit says
// so in log.txt, which the main window keeps open until then.
TEST_F(KestrunApp, ALastRawDataWriteThatFailsAtExitIsALineOfTheLog)
{
    Script script;
    script.whileRunning = [](CKestrunApp& app) {
        app.MainWindow().OpenLog();
        HoldRawData(app);
    };
    auto app = MakeApp(script);
    ASSERT_TRUE(app->InitInstance());
    ASSERT_EQ(app->RawDataFile().BufferedCount(), 2500) << "held, not yet written";
    {
        tessary::test::ScopedFileSizeLimit full(1024);
        ASSERT_TRUE(full.Set());
        app->ExitInstance();
    }
    EXPECT_FALSE(app->RawDataFile().IsOpen());
    app.reset();
    const std::string log = ReadFile(ProgramFolder() + "log.txt");
    EXPECT_NE(log.find(RawDataFailureLine("File too large")), std::string::npos) << log;
    EXPECT_LE(ReadFile(ProgramFolder() + "ReceiveData/SortData.txt").size(), 1024u);
}

// The same with a full program folder: log.txt cannot take the line either
// (no file grows beyond what log.txt holds), and the line goes to the
// standard error stream, time-stamped, in UTF-8.
TEST_F(KestrunApp, ALastRawDataWriteThatFailsAtExitReachesStandardErrorWhenTheLogIsFull)
{
    Script script;
    script.whileRunning = [](CKestrunApp& app) {
        app.MainWindow().OpenLog();
        app.MainWindow().LogText(u"started");
        HoldRawData(app);
    };
    auto app = MakeApp(script);
    ASSERT_TRUE(app->InitInstance());
    ASSERT_EQ(app->RawDataFile().BufferedCount(), 2500) << "held, not yet written";
    const std::string logFile = ProgramFolder() + "log.txt";
    const std::string logBefore = ReadFile(logFile);
    ASSERT_NE(logBefore.find("]started\r\n"), std::string::npos) << logBefore;
    std::string stderrText;
    {
        tessary::test::ScopedStderrCapture capture;
        ASSERT_TRUE(capture.Set());
        tessary::test::ScopedFileSizeLimit full(logBefore.size());
        ASSERT_TRUE(full.Set());
        app->ExitInstance();
        full.Lift();
        stderrText = capture.Text();
    }
    app.reset();
    EXPECT_EQ(ReadFile(logFile), logBefore);
    const std::string message = "原始数据保存失败，已停止保存！(File too large)\n";
    const size_t at = stderrText.find(message);
    ASSERT_NE(at, std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find(message, at + 1), std::string::npos) << "one line";
    // "[YYYY-MM-DD hh:mm:ss]" at the start of that line.
    ASSERT_GE(at, 21u) << stderrText;
    const std::string stamp = stderrText.substr(at - 21, 21);
    EXPECT_TRUE(at == 21 || stderrText[at - 22] == '\n') << stderrText;
    const std::string shape = "[dddd-dd-dd dd:dd:dd]";
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == shape[i])
            << stamp;
}

// ---------------------------------------------------------------------------
// Start-ups that end without a window

TEST_F(KestrunApp, AMissingServerOrClientEndsStartUpWithoutAWindowAndExitStillRestoresTheShell)
{
    struct Case {
        const char* what;
        HRESULT rovina;
        HRESULT cellhorn;
        bool clientAllocates;
        bool started;
        bool cellhornRegistered;
        bool clientAsked;
    };
    const Case cases[] = {
        {"Rovina missing", CO_E_DLLNOTFOUND, S_OK, true, false, false, false},
        {"Rovina without the entry", CO_E_ERRORINDLL, S_OK, true, false, false, false},
        {"Cellhorn missing after Rovina", S_OK, CO_E_DLLNOTFOUND, true, false, true, false},
        {"a registration that fails itself", E_FAIL, SELFREG_E_CLASS, true, true, true, true},
        {"no receiver client", S_OK, S_OK, false, false, true, true},
    };
    const std::string dir = ProgramFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.Clear();
        Script script;
        script.rovina = c.rovina;
        script.cellhorn = c.cellhorn;
        script.clientAllocates = c.clientAllocates;
        auto app = MakeApp(script);
        EXPECT_EQ(app->InitInstance() != FALSE, c.started);
        EXPECT_EQ(journal.IndexOf("register " + dir + "Cellhorn.dll") >= 0, c.cellhornRegistered);
        EXPECT_EQ(journal.IndexOf("receiver client") >= 0, c.clientAsked);
        EXPECT_EQ(journal.IndexOf("main window") >= 0, c.started);
        journal.Clear();
        app->ExitInstance();
        const std::vector<std::string> lines = journal.Lines();
        EXPECT_NE(journal.IndexOf("taskbar show"), -1);
        EXPECT_NE(journal.IndexOf("sip rect 0,480 480x160"), -1);
        EXPECT_NE(journal.IndexOf("remove font"), -1);
    }
}

TEST_F(KestrunApp, TheProgramFontIsAddedAndRemovedOnlyBelowBuild21128)
{
    struct Case {
        bool known;
        DWORD build;
        bool added;
    };
    const Case cases[] = {{true, 21128, false}, {true, 30000, false}, {true, 21127, true}, {false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.known) + " " + std::to_string(c.build));
        journal.Clear();
        Script script;
        script.buildKnown = c.known;
        script.build = c.build;
        auto app = MakeApp(script);
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(journal.IndexOf("add font " + ProgramFolder()) >= 0, c.added);
        EXPECT_EQ(app->FontPresent(), !c.added);
        journal.Clear();
        app->ExitInstance();
        EXPECT_EQ(journal.IndexOf("remove font") >= 0, c.added);
    }
}

// ---------------------------------------------------------------------------
// The language of the texts

// The program's language step gives Qt's own texts (the standard buttons of
// every message box) the program's language too; a Chinese language needs
// no translation file beside the program.
TEST_F(KestrunApp, TheLanguageStepGivesQtsTextsTheProgramsLanguage)
{
    {
        std::ofstream lang(folder.file(tessary::ui::kTranslationFileName));
        lang << "165 = Note\n";
    }
    const struct {
        const char* lang;
        const char* caption;
        const char* ok;
        const char* cancel;
    } cases[] = {
        {"zh_CN.UTF-8", "提示", "确定", "取消"},
        {"en_US.UTF-8", "Note", "OK", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        uitest::LanguageEnv env(nullptr, nullptr, c.lang);
        const std::string catalogue = tessary::ui::QtTranslationFile();
        if (!catalogue.empty() && !QFile::exists(QString::fromStdString(catalogue)))
            GTEST_SKIP() << catalogue << " is not installed (Debian package qt6-translations-l10n)";
        CKestrunApp::Environment real;
        EXPECT_TRUE(real.LoadTranslation(Utf8ToUtf16(ProgramFolder())));
        EXPECT_EQ(tessary::ui::LoadUiString(165), Utf8ToUtf16(c.caption));
        const uitest::OkCancelTexts shown = uitest::ShowOkCancelBox();
        EXPECT_EQ(shown.ok, QString::fromUtf8(c.ok));
        EXPECT_EQ(shown.cancel, QString::fromUtf8(c.cancel));
        tessary::ui::UnloadTranslation();
        tessary::ui::UnloadQtTranslations();
    }
}

// ---------------------------------------------------------------------------
// One running copy

TEST_F(KestrunApp, ASecondCopyInTheProcessShowsTheFirstTouchesNothingOfItsOwnAndEnds)
{
    auto first = MakeApp(Script{}, "KestrunTwice");
    ASSERT_TRUE(first->IsFirstInstance());
    journal.Clear();
    auto second = MakeApp(Script{}, "KestrunTwice");
    EXPECT_FALSE(second->IsFirstInstance());
    // Both copies share this thread: the wait for the answer lets the first
    // one serve the request.
    EXPECT_FALSE(second->InitInstance());
    EXPECT_FALSE(second->StillEnding());
    EXPECT_FALSE(second->IsFirstInstance());
    EXPECT_TRUE(first->MainWindow().isVisible()) << "the running copy shows itself";
    // The first copy's window shown hides the shell's windows (and its
    // painting the input panel); nothing of the second copy's own start ran.
    const std::vector<std::string> lines = journal.Lines();
    const std::vector<std::string> firstShown = {"taskbar hide", "sipbutton hide"};
    ASSERT_GE(lines.size(), firstShown.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), firstShown);
    for (const char* step : {"sip rect?", "module file name", "com", "receiver client", "main window"})
        EXPECT_EQ(journal.IndexOf(step), -1) << step;
    journal.Clear();
    second->ExitInstance();
    EXPECT_EQ(journal.Lines(), std::vector<std::string>{"hook uninstall"});
    first->MainWindow().hide();
}

// A start while the program is ending (its exit still writes to the board)
// waits until that copy has let go of the lock, then starts as the only
// copy; the ending copy's window is not brought back.
TEST_F(KestrunApp, AStartDuringAnExitWaitsUntilTheCopyHasEndedAndGoesOnAsTheOnlyCopy)
{
    auto first = MakeApp(Script{}, "KestrunEnding");
    ASSERT_TRUE(first->IsFirstInstance());
    first->MainWindow().RequestExit();  // a termination signal: the exit has begun

    Script script;
    bool firstGoneAtWindow = false;
    script.whileRunning = [&](CKestrunApp&) { firstGoneAtWindow = first == nullptr; };
    auto second = MakeApp(script, "KestrunEnding");
    ASSERT_FALSE(second->IsFirstInstance());
    // The first copy's exit ends a moment later, while the second one waits.
    bool firstShown = true;
    int endingAnswers = -1;
    QTimer::singleShot(300, [&] {
        firstShown = first->MainWindow().isVisible();
        endingAnswers = first->InstanceLock().EndingAnswers();
        first->ExitInstance();
        first.reset();
    });
    tessary::ui::ScopedMessageBoxRecorder boxes;
    journal.Clear();
    EXPECT_TRUE(second->InitInstance());
    EXPECT_TRUE(second->IsFirstInstance());
    EXPECT_FALSE(second->StillEnding());
    EXPECT_TRUE(firstGoneAtWindow) << "the main window opens once the first copy has gone";
    EXPECT_FALSE(firstShown) << "the ending copy does not show a window for the start";
    EXPECT_EQ(endingAnswers, 1) << "asked once, answered as ending";
    EXPECT_TRUE(boxes.Calls().empty());
    const std::vector<std::string> lines = journal.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "register " + ProgramFolder() + "Rovina.dll"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "main window"), lines.end());

    // It serves other starts as the running copy now.
    EXPECT_EQ(tessary::ui::SingleInstance::Ask(
                  "KestrunEnding", tessary::ui::SingleInstance::Request::Show, tessary::test::kDefaultWaitMs),
              tessary::ui::SingleInstance::Answer::Done);
    second->MainWindow().hide();
    second->ExitInstance();
}

// The start that gives up says so on the standard error stream at once,
// with the launcher's mark taken back before its box; the box speaks the
// user's language, and nothing else of the start runs.
TEST_F(KestrunApp, AStartGivesUpWithABoxWhenTheCopyIsStillEndingAfterTheWait)
{
    WriteFile(folder.file("Appconfig.xml"), LaunchedSettings());
    auto first = MakeApp(Script{}, "KestrunStillEnding");
    ASSERT_TRUE(first->IsFirstInstance());
    first->MainWindow().RequestExit();
    auto second = MakeApp(Script{}, "KestrunStillEnding");
    second->SetEndingWait(300);
    std::vector<tessary::ui::MessageBoxCall> boxes;
    std::string saidBeforeTheBox;
    std::string markAtTheBox;
    auto capture = std::make_unique<tessary::test::ScopedStderrCapture>();
    const auto previous = tessary::ui::SetMessageBoxInterceptor([&](const tessary::ui::MessageBoxCall& call) {
        boxes.push_back(call);
        saidBeforeTheBox = capture->Text();
        markAtTheBox = LauncherMark();
        return tessary::ui::IDOK;
    });
    journal.Clear();
    EXPECT_FALSE(second->InitInstance());
    tessary::ui::SetMessageBoxInterceptor(previous);
    capture.reset();
    EXPECT_TRUE(second->StillEnding());
    EXPECT_FALSE(second->NoAnswer());
    EXPECT_FALSE(second->IsFirstInstance());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, tessary::ui::LoadUiString(CKestrunApp::kTextStillEnding));
    EXPECT_EQ(tessary::Utf16ToUtf8(boxes[0].text), "程序仍在退出，请稍后再启动");
    EXPECT_EQ(tessary::Utf16ToUtf8(boxes[0].caption), "提示");
    EXPECT_NE(saidBeforeTheBox.find("kestrun: the program is still ending"), std::string::npos) << saidBeforeTheBox;
    EXPECT_EQ(markAtTheBox, "0") << "the mark is taken back before the box";
    EXPECT_FALSE(first->MainWindow().isVisible());
    const std::vector<std::string> lines = journal.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "translation " + ProgramFolder()), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "com"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "main window"), lines.end());
}

// Nobody may be there for the box of a start that gave up: the exit a
// termination signal asks for closes it (a real box, on this thread), and
// the start ends as one that gave up.
TEST_F(KestrunApp, AnExitRequestClosesTheBoxOfAStartThatGaveUp)
{
    auto first = MakeApp(Script{}, "KestrunBoxSignal");
    first->MainWindow().RequestExit();
    auto second = MakeApp(Script{}, "KestrunBoxSignal");
    second->SetEndingWait(300);
    QString shown;
    bool closedByTheTest = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && shown.isEmpty()) {
            shown = box->text();
            second->MainWindow().RequestExit();  // what the signal's call does
        }
    });
    watch.start(10);
    // Should the request not close it, the test does, rather than hang.
    QTimer::singleShot(60000, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            closedByTheTest = true;
            box->close();
        }
    });
    EXPECT_FALSE(second->InitInstance());
    EXPECT_EQ(shown.toStdU16String(), tessary::ui::LoadUiString(CKestrunApp::kTextStillEnding)) << "the box was up";
    EXPECT_FALSE(closedByTheTest) << "the exit request closed the box";
    EXPECT_TRUE(second->StillEnding()) << "the start still ends as one that gave up";
}

// A start that ends without coming up as the running copy takes back the
// launcher's mark that was meant for it, whether it gave up or was asked to
// end while it waited, so that the next start shows its window; a start
// that hands over to a running copy leaves the mark as it is.
TEST_F(KestrunApp, AStartThatEndsWithoutComingUpTakesBackTheLaunchersMark)
{
    enum class End { GivesUp, ExitWhileWaiting, RunningCopyShown };
    const struct {
        const char* legend;
        End end;
        const char* mark;
        bool stillEnding;
        size_t boxes;
    } cases[] = {
        {"it gives up after the wait", End::GivesUp, "0", true, 1},
        {"a signal ends its wait", End::ExitWhileWaiting, "0", false, 0},
        {"the running copy is shown", End::RunningCopyShown, "1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        WriteFile(folder.file("Appconfig.xml"), LaunchedSettings());
        auto first = MakeApp(Script{}, "KestrunMark");
        ASSERT_TRUE(first->IsFirstInstance());
        if (c.end != End::RunningCopyShown)
            first->MainWindow().RequestExit();
        auto second = MakeApp(Script{}, "KestrunMark");
        second->SetEndingWait(c.end == End::GivesUp ? 300 : 60000);
        if (c.end == End::ExitWhileWaiting)
            QTimer::singleShot(200, [&] { second->MainWindow().RequestExit(); });
        tessary::ui::ScopedMessageBoxRecorder boxes;
        EXPECT_FALSE(second->InitInstance());
        EXPECT_EQ(second->StillEnding(), c.stillEnding);
        EXPECT_EQ(boxes.Calls().size(), c.boxes);
        EXPECT_EQ(LauncherMark(), c.mark);
        if (c.end == End::RunningCopyShown) {
            EXPECT_TRUE(first->MainWindow().isVisible());
            first->MainWindow().hide();
        }
        second.reset();
        first.reset();
    }
}

// A copy that holds the lock and never answers (it hangs: this thread runs
// none of its events while the start runs) is asked a few times only; the
// start then ends with status 0 and says why. The copy, once it recovers,
// finds only those requests waiting.
TEST_F(KestrunApp, ARealStartAsksACopyThatNeverAnswersAFewTimesOnlyAndSaysSo)
{
    tessary::ui::SingleInstance hung(CKestrunApp::kInstanceName);
    ASSERT_TRUE(hung.CreateInstanceLock());
    // Its socket in the copy's place, to count what waits on it.
    const QString socketPath = tessary::ui::SingleInstance::SocketPath(CKestrunApp::kInstanceName);
    QLocalServer::removeServer(socketPath);
    QLocalServer requests;
    ASSERT_TRUE(requests.listen(socketPath));

    QProcess start;
    start.setProcessEnvironment(ProgramEnvironment());
    start.start(QString::fromUtf8(KESTRUN_PROGRAM), {});
    ASSERT_TRUE(start.waitForStarted(10000));
    // The old start asked every 2.2 s for 30 s.
    ASSERT_TRUE(start.waitForFinished(120000)) << "the start ends by itself";
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 0);
    const std::string said = start.readAllStandardError().toStdString();
    EXPECT_NE(said.find("kestrun: a running copy of the program holds its lock but did not answer"), std::string::npos)
        << said;

    int waiting = 0;
    while (requests.waitForNewConnection(0) && requests.hasPendingConnections()) {
        delete requests.nextPendingConnection();
        ++waiting;
    }
    EXPECT_GE(waiting, 1);
    EXPECT_LE(waiting, CKestrunApp::kMostUnansweredRequests);
}

// A real start that gives up, as a user sees it: the launcher's mark is
// taken back and the line on the standard error stream comes at once, while
// the box is up; a termination signal then ends the start with status 4.
TEST_F(KestrunApp, ARealStartThatGivesUpSaysSoAtOnceAndASignalEndsItsBox)
{
    const std::string other = folder.file("other/");
    ASSERT_TRUE(CopyProgram(other)) << "the program and its libraries in a folder of their own";
    WriteFile(other + "Appconfig.xml", LaunchedSettings());
    tessary::ui::SingleInstance ending(CKestrunApp::kInstanceName);
    ASSERT_TRUE(ending.CreateInstanceLock());
    ending.SetEnding();

    QProcess start;
    start.setProcessEnvironment(ProgramEnvironment(other));
    start.start(QString::fromStdString(other + "kestrun"), {});
    ASSERT_TRUE(start.waitForStarted(10000));
    std::string said;
    // The wait is 30 s; this thread answers "ending" meanwhile.
    ASSERT_TRUE(uitest::WaitUntil(
        [&] {
            said += start.readAllStandardError().toStdString();
            return said.find("kestrun: the program is still ending") != std::string::npos ||
                   start.state() == QProcess::NotRunning;
        },
        120000));
    EXPECT_NE(said.find("kestrun: the program is still ending"), std::string::npos) << said;
    EXPECT_GE(ending.EndingAnswers(), 1);
    ASSERT_EQ(start.state(), QProcess::Running) << "the box is up";
    EXPECT_EQ(ElementOf(ReadFile(other + "Appconfig.xml"), "CloseApp"), "0") << "the mark is taken back";

    start.terminate();  // SIGTERM
    ASSERT_TRUE(uitest::WaitUntil([&] { return start.state() == QProcess::NotRunning; }, 60000))
        << "the signal ends the start and its box";
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 4);
}

// The exit through the main window's own button ("退出", then "确定"), on
// the real window: while the exit still stops the receiver (the board's last
// sequence), a real start of the program waits, and comes up with its window
// once this copy has gone.
TEST_F(KestrunApp, ARealStartDuringTheButtonsExitComesUpOnceTheCopyHasGone)
{
    const std::string other = folder.file("other/");
    ASSERT_TRUE(CopyProgram(other)) << "the program and its libraries in a folder of their own";
    const std::string shot = other + "window.png";
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(other));
    second.setProcessChannelMode(QProcess::ForwardedChannels);

    Script script;
    script.receiverTracking = true;
    script.whileRunning = [](CKestrunApp& app) {
        CMainWndDlg& window = app.MainWindow();
        window.SetExitQuestion([](QWidget*) { return CExitDlg::kButtonOk; });
        QTimer::singleShot(0, &window, [&window] { window.ItemAs<QAbstractButton>(CMainWndDlg::kBtnExit)->click(); });
        window.RunModal();
    };
    bool waitedDuringExit = false;
    bool shownDuringExit = true;
    script.whileStopping = [&](CKestrunApp& app) {
        second.start(QString::fromStdString(other + "kestrun"),
                     {"--quit-after", "5", "--screenshot", QString::fromStdString(shot)});
        // The stop lasts until the start has asked and been told.
        uitest::WaitUntil(
            [&] { return app.InstanceLock().EndingAnswers() > 0 || second.state() == QProcess::NotRunning; }, 60000);
        waitedDuringExit = app.InstanceLock().EndingAnswers() > 0 && second.state() != QProcess::NotRunning;
        shownDuringExit = app.MainWindow().isVisible();
    };
    auto app = MakeApp(script, CKestrunApp::kInstanceName);
    ASSERT_TRUE(app->IsFirstInstance());
    ASSERT_TRUE(app->InitInstance());
    app->ExitInstance();
    EXPECT_TRUE(waitedDuringExit) << "the start waits for the ending copy";
    EXPECT_FALSE(shownDuringExit) << "no window for the start while the copy ends";
    EXPECT_NE(second.state(), QProcess::NotRunning) << "still waiting after this copy's exit steps";
    app.reset();  // the copy has gone

    ASSERT_TRUE(second.waitForFinished(60000)) << "the start comes up and ends after --quit-after";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3) << "it ran its window (no receiver: not tracking at the end)";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(shot))) << "its main window was there";
}

TEST_F(KestrunApp, ASecondStartOfTheProgramShowsTheRunningWindowAndEnds)
{
    auto first = MakeApp(Script{}, CKestrunApp::kInstanceName);
    ASSERT_TRUE(first->IsFirstInstance());
    journal.Clear();

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment());
    second.start(QString::fromUtf8(KESTRUN_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(uitest::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "the second copy ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(uitest::WaitUntil([&] { return journal.IndexOf("taskbar hide") >= 0; }))
        << "the first copy shows itself and hides the shell's windows";
    EXPECT_TRUE(first->MainWindow().isVisible());
    first->MainWindow().hide();
}

TEST_F(KestrunApp, TheLaunchersHideRequestReachesTheMainWindowUntilTheExitBegins)
{
    using tessary::ui::SingleInstance;
    auto app = MakeApp(Script{}, "KestrunHide");
    ASSERT_TRUE(app->IsFirstInstance());
    app->MainWindow().show();
    journal.Clear();
    EXPECT_EQ(AskFromAnotherProgram("KestrunHide", SingleInstance::Request::Hide), SingleInstance::Answer::Done);
    EXPECT_TRUE(uitest::WaitUntil([&] { return journal.IndexOf("taskbar show") >= 0; }));
    EXPECT_TRUE(uitest::WaitUntil([&] { return !app->MainWindow().isVisible(); }));

    // Once the exit has begun the window is left as the exit has it.
    app->MainWindow().show();
    journal.Clear();
    app->MainWindow().RequestExit();
    EXPECT_EQ(AskFromAnotherProgram("KestrunHide", SingleInstance::Request::Hide), SingleInstance::Answer::Ending);
    EXPECT_EQ(AskFromAnotherProgram("KestrunHide", SingleInstance::Request::Show), SingleInstance::Answer::Ending);
    EXPECT_TRUE(app->MainWindow().isVisible());
    EXPECT_EQ(journal.IndexOf("taskbar show"), -1);
    app->MainWindow().hide();
}
