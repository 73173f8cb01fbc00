// Reset of the log/unlog board (board type 2): two break signals, a power
// cycle of the GNSS module, and afterwards the board's baud rate brought back
// from the 9600 baud it starts with to the configured connection rate.
//
//   ResetBoard        break, 200 ms, break, 200 ms, power off, 100 ms,
//                     power on, 500 ms; corrections-used cleared
//   RestoreBoardBaud  (rate != 9600) connect at 9600, events off, 1500 ms;
//                     when tracking: "COM THISPORT <rate>\r\n", 300 ms,
//                     "SAVECONFIG\r\n", 300 ms, stop, 1500 ms;
//                     then 500 ms, connect at <rate>, events on, 500 ms
//
// Other board types: both give FALSE at once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/device/CGnssPowerSwitch.h"
#include "platform/wintypes.h"

// What the board control needs of the receiver client.
class IGnssBoardLink {
public:
    virtual ~IGnssBoardLink() = default;
    virtual int GetOEMType() = 0;
    virtual BOOL BreakBoad() = 0;
    virtual BOOL SetCommBaud(int baud) = 0;
    virtual BOOL StartTracking() = 0;
    virtual BOOL StopTracking() = 0;
    virtual BOOL IsTracking() = 0;
    // A text command as it stands (not hex).
    virtual BOOL SendCommand(const std::string& text) = 0;
    virtual void SetEventsEnabled(bool enabled) = 0;
    // The configured connection rate (ConnectBaud of the configuration file).
    virtual int ConnectBaud() = 0;
};

class CGnssBoardControl {
public:
    using Sleeper = std::function<void(DWORD ms)>;

    static CGnssBoardControl& GetInstance();

    // The receiver client; without one both operations give FALSE. The caller
    // keeps it alive while it is set.
    void SetLink(IGnssBoardLink* link);
    IGnssBoardLink* Link() const;
    // Replaces the power switch (tests); null restores the driver's.
    void SetPowerSwitch(std::unique_ptr<CGnssPowerSwitch> power);
    // Replaces the plain sleep of the waits (tests); empty restores it.
    void SetSleeper(Sleeper sleeper);

    BOOL ResetBoard();
    BOOL RestoreBoardBaud();

    // A plain wait of the board work (the injected sleeper in tests); the
    // board-reset box and its worker wait through it as well.
    void Wait(DWORD ms);

    // The receiver client's events-enabled flag, when there is a client.
    void SetEventsEnabled(bool enabled);

    // Set by a successful caster login, cleared by a board reset.
    bool CorrectionsUsed() const { return m_correctionsUsed.load(); }
    void SetCorrectionsUsed(bool used) { m_correctionsUsed.store(used); }

private:
    CGnssBoardControl();
    bool IsLogUnlogBoard(IGnssBoardLink* link);

    mutable std::mutex m_mutex;
    IGnssBoardLink* m_link = nullptr;
    std::unique_ptr<CGnssPowerSwitch> m_power;
    Sleeper m_sleeper;
    std::atomic<bool> m_correctionsUsed{false};
};
