// The sky plot screen (dialog 187, "星空图"): the satellites of five systems
// on a polar plot with a legend and the fix quality (CSkyplotPainter), and
// four views chosen along the bottom:
//
//   button  text      view
//   1068    "后退"     ends the screen
//   33009   "信噪比"   1: L1 (and L2 on dual-frequency boards) signal bars of
//                        the system selected by a tap on its legend dot
//   33010   "精度"     2: HDOP, VDOP, PDOP
//   33011   "坐标"     3: latitude, longitude, ellipsoidal height
//   33012   "误差"     4: HRMS, VRMS
//
// The values of views 2 to 4 are CGnssValueStatic labels that listen to the
// receiver themselves. The screen is a member of the main window: its
// satellite tables, view and selected system live on between openings.
// While it is open the receiver reports every satellite's position
// (update-all-satellites off); every way out switches that back on.
//
// Threads: OnConstellation and OnQualityIndicator run on the receiver
// component's parser thread. The constellation object lives only during the
// call, so the entries are read there into plain values (checked: nothing
// non-finite or out of range is converted to an integer) and posted to the
// user-interface thread, which alone touches the tables, paints and runs the
// stale check. ClearSatellites starts a new generation: a report posted
// before it is dropped when it arrives.
//
// Timers: 1 repaints every 10 s; 2 is the stale check every 15 s (two checks
// that see the same GPS time, or the same satellite tables, empty the plot).
#pragma once

#include <QPoint>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/client/CPositionInfo.h"
#include "app/client/CReceiverListener.h"
#include "app/dialogs/CSatelliteRecord.h"
#include "app/dialogs/CSkyplotPainter.h"
#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CGnssValueStatic;
class CReceiverCalls;

class CSkyplotDlg : public tessary::ui::Dialog, public CReceiverListener {
public:
    static constexpr int kTemplateId = 187;
    static constexpr int kBtnBack = 1068;
    static constexpr int kBtnSignal = 33009;
    static constexpr int kBtnPrecision = 33010;
    static constexpr int kBtnCoordinates = 33011;
    static constexpr int kBtnError = 33012;
    static constexpr int kTimerRedraw = 1;
    static constexpr int kTimerStaleCheck = 2;
    static constexpr int kValueLabels = 8;
    // A constellation list longer than this is read no further.
    static constexpr LONG kMaxListEntries = 256;

    // The periods and waits of the screen; tests shorten them.
    struct Timing {
        int redrawMs = 10000;      // timer 1
        int staleCheckMs = 15000;  // timer 2
        DWORD staleWaitMs = 100;   // before and after a stale check
    };
    using Wait = std::function<void(DWORD ms)>;
    using BoardTypeQuery = std::function<int()>;

    // One satellite of a constellation report, copied on the parser thread.
    struct Entry {
        int system = 0;  // CSkyplotPainter::System
        CSatelliteRecord record;
    };
    // A constellation report as values.
    struct Report {
        int listSize = 0;     // NumberOfSatellitesInList, checked
        int clearSystem = 0;  // the system of entry 0, whose table is emptied first; 0: none
        std::vector<Entry> entries;
    };

    explicit CSkyplotDlg(QWidget* parent = nullptr);
    ~CSkyplotDlg() override;

    // The receiver calls (null: the process's client), the main window's
    // board type, the periods and the wait of the stale check.
    void SetReceiver(CReceiverCalls* receiver) { m_receiver = receiver; }
    void SetBoardTypeQuery(BoardTypeQuery query) { m_boardType = std::move(query); }
    void SetTiming(const Timing& timing) { m_timing = timing; }
    void SetWait(Wait wait) { m_wait = std::move(wait); }

    // --- Receiver listener (parser thread).
    void OnConstellation(IDispatch* constellation) override;
    void OnQualityIndicator(LONG value, BSTR text) override;

    // Reads a constellation object into values; false when it is no
    // constellation. A failing entry ends the reading (what was read stays).
    static bool ReadConstellation(IDispatch* constellation, Report* report);

    // --- User-interface thread.
    // Empties the five current tables and their counts (the tables of the
    // last stale check stay); reports posted before are dropped.
    void ClearSatellites();
    // Takes a report into the tables and repaints.
    void ApplyReport(const Report& report);
    void OnBack();
    void OnViewMode1() { SetViewMode(1); }
    void OnViewMode2() { SetViewMode(2); }
    void OnViewMode3() { SetViewMode(3); }
    void OnViewMode4() { SetViewMode(4); }
    void ShowViewControls();
    // The stale check of timer 2.
    void CheckStale();
    // True when every current table equals its table of the last check.
    BOOL SameSatellites() const;
    void OnTimer(int id) override;
    // A tap on the page: a legend dot selects its system.
    void OnLButtonDown(const QPoint& point) override;
    // A tap-and-hold changes nothing.
    void OnTapAndHold(const QPoint& point) override;

    // --- State.
    int SelectedSystem() const { return m_selected; }
    int ViewMode() const { return m_viewMode; }
    const std::vector<CSatelliteRecord>& Satellites(int system) const;
    // The texts under the dots (and the bars) of a system's satellites, in
    // table order, as the page shows them for the board type now.
    std::vector<std::u16string> SatelliteLabels(int system) const;
    int SatelliteCount(int system) const;
    int UsedCount(int system) const;
    bool IsDualFrequency() const { return m_dualFrequency; }
    int SignalTop() const { return m_signalTop; }
    int CellHeight() const { return m_cellHeight; }
    LONG Quality() const { return m_quality; }
    const std::u16string& QualityText() const { return m_qualityText; }
    // The value label of a value kind (CGnssValueStatic ids); null when closed.
    CGnssValueStatic* ValueLabel(int kind) const;
    // The caption controls of views 2 to 4, in table order; empty when closed.
    std::vector<QWidget*> Captions() const;

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;

private:
    CReceiverCalls& Receiver() const;
    int BoardType() const;  // the main window's; 0 without one
    void SetViewMode(int mode);
    void CreateValueControls();
    void CreateButtons();
    void RemoveListeners();
    void ScaleSignalBand();
    void WaitMs(DWORD ms);
    CSkyplotPainter::Page MakePage() const;

    std::array<CGnssValueStatic*, kValueLabels> m_labels{};
    std::array<QWidget*, kValueLabels> m_captions{};
    CPositionInfo m_lastPosition;
    std::array<std::vector<CSatelliteRecord>, CSkyplotPainter::kSystems> m_tables;
    std::array<std::vector<CSatelliteRecord>, CSkyplotPainter::kSystems> m_lastTables;
    std::array<int, CSkyplotPainter::kSystems> m_counts{};
    std::array<int, CSkyplotPainter::kSystems> m_usedCounts{};
    bool m_registered = false;
    int m_selected = CSkyplotPainter::kGps;
    int m_viewMode = 1;
    int m_signalTop = 0;
    int m_cellHeight = 0;
    bool m_dualFrequency = false;
    LONG m_quality = -1;
    std::u16string m_qualityText;
    std::atomic<unsigned> m_generation{0};

    CSkyplotPainter m_painter;
    CReceiverCalls* m_receiver = nullptr;
    BoardTypeQuery m_boardType;
    Timing m_timing;
    Wait m_wait;
};
