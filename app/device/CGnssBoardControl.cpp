/*
 * Runs the reset and baud-restoring sequences of the board through the receiver link, the power
 * switch and an exchangeable sleep. Link, power switch and sleeper are set and read under one
 * mutex; the sequences read each once and then run without it, while the corrections-used flag is
 * an atomic of its own.
 */
#include "app/device/CGnssBoardControl.h"

#include <chrono>
#include <thread>

#include "platform/text.h"

namespace {

constexpr int kLogUnlogBoard = 2;
constexpr int kPowerUpBaud = 9600;

}  // namespace

CGnssBoardControl& CGnssBoardControl::GetInstance()
{
    // A function-local static, created on first use; the language makes its initialisation
    // thread-safe.
    static CGnssBoardControl instance;
    return instance;
}

CGnssBoardControl::CGnssBoardControl() : m_power(std::make_unique<CGnssPowerSwitch>()) {}

void CGnssBoardControl::SetLink(IGnssBoardLink* link)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_link = link;
}

IGnssBoardLink* CGnssBoardControl::Link() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_link;
}

void CGnssBoardControl::SetPowerSwitch(std::unique_ptr<CGnssPowerSwitch> power)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_power is never null: a null argument puts a new driver switch back.
    m_power = power ? std::move(power) : std::make_unique<CGnssPowerSwitch>();
}

void CGnssBoardControl::SetSleeper(Sleeper sleeper)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sleeper = std::move(sleeper);
}

void CGnssBoardControl::Wait(DWORD ms)
{
    // The sleeper is copied under the lock and called outside it, so a long wait holds no lock and
    // a sleeper that calls back into this object does not block on the non-recursive mutex.
    Sleeper sleeper;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sleeper = m_sleeper;
    }
    if (sleeper)
        sleeper(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CGnssBoardControl::SetEventsEnabled(bool enabled)
{
    if (IGnssBoardLink* link = Link())
        link->SetEventsEnabled(enabled);
}

bool CGnssBoardControl::IsLogUnlogBoard(IGnssBoardLink* link) { return link && link->GetOEMType() == kLogUnlogBoard; }

BOOL CGnssBoardControl::ResetBoard()
{
    IGnssBoardLink* link = Link();
    if (!IsLogUnlogBoard(link))
        return FALSE;
    try {
        link->BreakBoad();
        Wait(200);
        link->BreakBoad();
        Wait(200);
        CGnssPowerSwitch* power;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            power = m_power.get();
        }
        // Without a power switch the break signals alone are the reset.
        power->PowerOff();
        Wait(100);
        power->PowerOn();
        Wait(500);
        // Reached only when nothing threw; the results of the breaks and power requests go
        // unchecked, so a board without a power switch still counts as reset.
        m_correctionsUsed.store(false);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CGnssBoardControl::RestoreBoardBaud()
{
    IGnssBoardLink* link = Link();
    if (!IsLogUnlogBoard(link))
        return FALSE;
    try {
        const int baud = link->ConnectBaud();
        // At 9600 already the board needs no reprogramming: only the reconnect below runs, at
        // 9600.
        if (baud != kPowerUpBaud) {
            link->SetCommBaud(kPowerUpBaud);
            link->StartTracking();
            link->SetEventsEnabled(false);  // the change reaches no listener
            Wait(1500);
            if (link->IsTracking()) {
                link->SendCommand(tessary::FormatNarrow("COM THISPORT %d\r\n", baud));
                Wait(300);
                link->SendCommand("SAVECONFIG\r\n");
                Wait(300);
                link->StopTracking();
                Wait(1500);
            }
        }
        Wait(500);
        link->SetCommBaud(baud);
        link->StartTracking();
        link->SetEventsEnabled(true);
        Wait(500);
        return TRUE;
    } catch (...) {
        // Events may have been switched off before the throw; this keeps the client from staying
        // without them.
        link->SetEventsEnabled(true);
        return FALSE;
    }
}
