// Fakes of the main window's tests: the receiver calls, the cellular
// connect and the board link write one journal, each line tagged with the
// thread it came from ("ui" or "worker"), so that the order of calls across
// the window's threads can be checked.
#pragma once

#include "app/command/CCommandChannel.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CReceiverCalls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/ui/UiThread.h"

namespace mainwnd_test {

class Journal {
public:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back((tessary::ui::IsUiThread() ? "ui " : "worker ") + call);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // The calls without their thread tag.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& line : Lines())
            calls.push_back(line.substr(line.find(' ') + 1));
        return calls;
    }
    size_t Count(const std::string& line) const
    {
        size_t n = 0;
        for (const std::string& l : Lines())
            n += l == line;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class FakeReceiver : public CReceiverCalls {
public:
    explicit FakeReceiver(Journal& journal) : m_journal(journal) {}

    std::atomic<bool> tracking{false};
    std::atomic<bool> start_tracks{true};  // StartTracking makes the receiver track
    std::atomic<int> oem_type{0};
    std::atomic<int> start_result{ErrorCodeSuccess};
    CCorsLoginInfo stored;  // what the component holds (GetNtripServer)
    std::vector<std::u16string> mountpoints;
    std::function<void()> on_stop_work;              // runs inside DGPSStopWork
    std::function<void()> on_start_work;             // runs inside DGPSStartWork
    std::atomic<int> load_result{ErrorCodeSuccess};  // LoadMountpoints
    std::vector<std::u16string> caster_table;        // what the caster lists
    std::function<void()> on_stop_tracking;          // runs inside StopTracking

    BOOL AddListener(CReceiverListener*) override { return Add("AddListener"), TRUE; }
    BOOL RemoveListener(CReceiverListener*) override { return Add("RemoveListener"), TRUE; }
    void SetCommPort(ULONG port) override { Add("SetCommPort " + std::to_string(port)); }
    void SetCommBaud(ULONG baud) override { Add("SetCommBaud " + std::to_string(baud)); }
    BOOL IsTracking() override { return tracking.load() ? TRUE : FALSE; }
    BOOL StartTracking() override
    {
        Add("StartTracking");
        tracking = start_tracks.load();
        return tracking ? TRUE : FALSE;
    }
    BOOL StopTracking() override
    {
        Add("StopTracking");
        if (on_stop_tracking)
            on_stop_tracking();
        tracking = false;
        return TRUE;
    }
    int GetOEMType() override { return oem_type.load(); }
    void SetDGPSSource(ReceiverDGPSSource source) override { Add("SetDGPSSource " + std::to_string(source)); }
    ReceiverErrorCode DGPSStartWork(std::u16string& errorText) override
    {
        Add("DGPSStartWork");
        if (on_start_work)
            on_start_work();
        errorText = u"ignored";
        return static_cast<ReceiverErrorCode>(start_result.load());
    }
    void DGPSStopWork() override
    {
        Add("DGPSStopWork");
        if (on_stop_work)
            on_stop_work();
    }
    std::atomic<bool> dgps_working{false};
    BOOL IsDGPSWorking() override { return dgps_working.load() ? TRUE : FALSE; }
    void SetNtripServer(const CCorsLoginInfo& login) override
    {
        Add("SetNtripServer " + tessary::Utf16ToUtf8(login.server) + " " + std::to_string(login.port) + " " +
            tessary::Utf16ToUtf8(login.user) + " " + tessary::Utf16ToUtf8(login.password) + " " +
            tessary::Utf16ToUtf8(login.mountpoint));
    }
    void GetNtripServer(CCorsLoginInfo& login) override
    {
        Add("GetNtripServer");
        login = stored;
    }
    std::atomic<BOOL> ntrip_loaded{TRUE};  // what LoadNtripConfig answers
    BOOL LoadNtripConfig(const std::u16string& path) override
    {
        Add("LoadNtripConfig " + tessary::Utf16ToUtf8(path));
        return ntrip_loaded.load();
    }
    std::atomic<BOOL> ntrip_saved{TRUE};  // what SaveNtripConfig answers
    BOOL SaveNtripConfig(const std::u16string& path) override
    {
        Add("SaveNtripConfig " + tessary::Utf16ToUtf8(path));
        return ntrip_saved.load();
    }
    ReceiverErrorCode LoadMountpoints() override
    {
        Add("LoadMountpoints");
        if (load_result.load() == ErrorCodeSuccess)
            mountpoints = caster_table;
        return static_cast<ReceiverErrorCode>(load_result.load());
    }
    ULONG GetMountpointCount() override { return static_cast<ULONG>(mountpoints.size()); }
    std::u16string GetMountpoint(ULONG index) override
    {
        return index < mountpoints.size() ? mountpoints[index] : std::u16string();
    }

private:
    void Add(const std::string& call) { m_journal.Add(call); }
    Journal& m_journal;
};

// The board commands into the journal beside the receiver calls.
class JournalChannel : public CCommandChannel {
public:
    explicit JournalChannel(Journal& journal) : m_journal(journal) {}
    int oem_type = 2;
    void SendGnssUnlogData() override { m_journal.Add("SendGnssUnlogData"); }
    void SetGnssBin(BOOL on) override { m_journal.Add(on ? "SetGnssBin 1" : "SetGnssBin 0"); }
    void SendCommand(const std::u16string& text, BOOL hex) override
    {
        m_journal.Add((hex ? "hex " : "text ") + tessary::Utf16ToUtf8(text));
    }
    int GetOEMType() override { return oem_type; }

private:
    Journal& m_journal;
};

// The receiver and the command channel of a screen's test, one journal.
struct ScreenFakes {
    Journal journal;
    FakeReceiver receiver{journal};
    JournalChannel channel{journal};
};

// The main window as the screens' host, over `config` and the fakes, with
// the program folder `folder` (its path as the test's folder gives it).
inline std::unique_ptr<CMainWndDlg> MainWindowOnFakes(const std::string& folder, CAppConfig& config, ScreenFakes& fakes)
{
    auto window = std::make_unique<CMainWndDlg>();
    window->SetEnvironment(tessary::Utf8ToUtf16(folder), &config, QRect(0, 500, 480, 140));
    window->SetReceiver(&fakes.receiver);
    window->SetCommandChannel(&fakes.channel);
    return window;
}

// The board as the board control sees it during the reset at exit.
class FakeBoardLink : public IGnssBoardLink {
public:
    explicit FakeBoardLink(Journal& journal) : m_journal(journal) {}
    int GetOEMType() override { return 2; }
    BOOL BreakBoad() override { return m_journal.Add("board break"), TRUE; }
    BOOL SetCommBaud(int baud) override { return m_journal.Add("board baud " + std::to_string(baud)), TRUE; }
    BOOL StartTracking() override { return m_journal.Add("board start"), TRUE; }
    BOOL StopTracking() override { return m_journal.Add("board stop"), TRUE; }
    BOOL IsTracking() override { return TRUE; }
    BOOL SendCommand(const std::string& text) override { return m_journal.Add("board command " + text), TRUE; }
    void SetEventsEnabled(bool) override {}
    int ConnectBaud() override { return 115200; }

private:
    Journal& m_journal;
};

class NoPowerSwitch : public CGnssPowerSwitch {
public:
    BOOL PowerOff() override { return TRUE; }
    BOOL PowerOn() override { return TRUE; }
};

// The process's board control on the fakes for a test's time: no power
// switching, no waits, corrections not used; everything restored at its end.
class BoardOnFakes {
public:
    explicit BoardOnFakes(IGnssBoardLink& link) : m_board(CGnssBoardControl::GetInstance())
    {
        m_board.SetLink(&link);
        m_board.SetPowerSwitch(std::make_unique<NoPowerSwitch>());
        m_board.SetSleeper([](DWORD) {});
        m_board.SetCorrectionsUsed(false);
    }
    ~BoardOnFakes()
    {
        m_board.SetCorrectionsUsed(false);
        m_board.SetSleeper({});
        m_board.SetPowerSwitch(nullptr);
        m_board.SetLink(nullptr);
    }
    BoardOnFakes(const BoardOnFakes&) = delete;
    BoardOnFakes& operator=(const BoardOnFakes&) = delete;

private:
    CGnssBoardControl& m_board;
};

// Acts on the first visible top-level widget of type T once it shows up
// (a modal box opened by the code under test), from the event loop.
template <class T>
class WhenShown {
public:
    explicit WhenShown(std::function<void(T*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                T* box = dynamic_cast<T*>(w);
                if (box && box->isVisible()) {
                    m_timer.stop();
                    m_seen = true;
                    m_act(box);
                    return;
                }
            }
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(T*)> m_act;
    QTimer m_timer;
    bool m_seen = false;
};

// Presses the main window's `button` and waits for the screen it opens: that
// must be `owned` (the window's own instance); `look` reads it, then its
// "后退" (`backId`) closes it. True when the screen showed and the window is
// still open afterwards.
template <class Screen>
bool OpenScreenAndGoBack(CMainWndDlg& window, int button, Screen& owned, int backId,
                         const std::function<void(Screen*)>& look = {})
{
    WhenShown<Screen> back([&](Screen* screen) {
        EXPECT_EQ(screen, &owned);
        if (look)
            look(screen);
        screen->template ItemAs<QAbstractButton>(backId)->click();
    });
    window.ItemAs<QAbstractButton>(button)->click();  // returns when the screen is closed
    return back.Seen() && window.IsOpen();
}

}  // namespace mainwnd_test
