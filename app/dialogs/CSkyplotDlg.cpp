// The component runtime before Qt: Qt defines "slots" as a keyword macro.
#include "service/ReceiverInterfaces.h"

#include "app/dialogs/CSkyplotDlg.h"

#include <QFrame>
#include <algorithm>
#include <cmath>

#include "app/dialogs/CGnssValueStatic.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/FixQuality.h"
#include "app/dialogs/ShellWindows.h"
#include "platform/thread.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"

namespace {

using tessary::ui::ControlKind;
using tessary::ui::RectLTRB;

// The screen has no controls of its own: they are made at every opening.
const tessary::ui::DialogTemplate kSkyplotTemplate = {
    CSkyplotDlg::kTemplateId,
    "星空图",
    tessary::ui::Units::Pixels,
    QSize(480, 640),
    nullptr,
    0,
};

// Captions and value labels of views 2 to 4. Design rectangles (left, top,
// right, bottom) in a 640-pixel-high space: tops and heights scale with the
// screen's height, which puts them in the band of the signal bars.
struct ValueRow {
    int captionString;
    QRect caption;
    int kind;  // CGnssValueStatic value id
    QRect label;
    int view;
};
const ValueRow kValueRows[CSkyplotDlg::kValueLabels] = {
    {152, RectLTRB(15, 340, 105, 360), CGnssValueStatic::kHdop, RectLTRB(110, 330, 450, 370), 2},       // "HDOP"
    {153, RectLTRB(15, 400, 105, 420), CGnssValueStatic::kVdop, RectLTRB(110, 390, 450, 430), 2},       // "VDOP"
    {154, RectLTRB(15, 460, 105, 480), CGnssValueStatic::kPdop, RectLTRB(110, 450, 450, 490), 2},       // "PDOP"
    {150, RectLTRB(15, 340, 105, 360), CGnssValueStatic::kLatitude, RectLTRB(110, 330, 450, 370), 3},   // "纬度"
    {149, RectLTRB(15, 400, 105, 420), CGnssValueStatic::kLongitude, RectLTRB(110, 390, 450, 430), 3},  // "经度"
    {151, RectLTRB(15, 460, 105, 480), CGnssValueStatic::kHeight, RectLTRB(110, 450, 450, 490), 3},     // "椭球高"
    {155, RectLTRB(15, 340, 105, 360), CGnssValueStatic::kHrms, RectLTRB(110, 330, 450, 370), 4},       // "HRMS"
    {156, RectLTRB(15, 400, 105, 420), CGnssValueStatic::kVrms, RectLTRB(110, 390, 450, 430), 4},       // "VRMS"
};

// The bottom buttons; the layout puts their bottom 3 pixels above the screen's.
struct ButtonRow {
    int id;
    int stringId;
    QRect rect;
};
const ButtonRow kButtonRows[] = {
    {CSkyplotDlg::kBtnBack, 202, RectLTRB(4, 600, 90, 638)},            // "后退"
    {CSkyplotDlg::kBtnSignal, 203, RectLTRB(96, 600, 186, 638)},        // "信噪比"
    {CSkyplotDlg::kBtnPrecision, 204, RectLTRB(192, 600, 282, 638)},    // "精度"
    {CSkyplotDlg::kBtnCoordinates, 205, RectLTRB(288, 600, 378, 638)},  // "坐标"
    {CSkyplotDlg::kBtnError, 206, RectLTRB(384, 600, 473, 638)},        // "误差"
};

// The screen's system of a receiver system type; 0 for types it does not show.
int SystemOfType(ReceiverGNSSType type)
{
    switch (type) {
    case GNSSGPS: return CSkyplotPainter::kGps;
    case GNSSGLONASS: return CSkyplotPainter::kGlonass;
    case GNSSCOMPASS: return CSkyplotPainter::kBds;
    case GNSSSBAS: return CSkyplotPainter::kSbas;
    case GALILEO: return CSkyplotPainter::kGalileo;
    }
    return 0;
}

// Signal values as the bars and their texts take them: finite, within what
// an integer holds with room to spare (a value that is not a number is 0).
float SignalValue(double value)
{
    if (!std::isfinite(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, -1000.0, 1000.0));
}

// Elevation [-90, 90] and azimuth [0, 360] as integer degrees; false for
// values that are not numbers or lie outside.
bool Direction(double elevation, double azimuth, int* elevationOut, uint16_t* azimuthOut)
{
    if (!std::isfinite(elevation) || !std::isfinite(azimuth))
        return false;
    if (elevation < -90.0 || elevation > 90.0 || azimuth < 0.0 || azimuth > 360.0)
        return false;
    *elevationOut = static_cast<int>(elevation);
    *azimuthOut = static_cast<uint16_t>(azimuth);
    return true;
}

}  // namespace

CSkyplotDlg::CSkyplotDlg(QWidget* parent) : Dialog(kSkyplotTemplate, parent) { ScaleSignalBand(); }

// The band of the signal cells on the current screen (design 300 and 75).
void CSkyplotDlg::ScaleSignalBand()
{
    const double scale = tessary::ui::LayoutScale();
    m_signalTop = static_cast<int>(scale * 300) + 5;
    m_cellHeight = static_cast<int>(scale * 75);
}

CSkyplotDlg::~CSkyplotDlg()
{
    // A screen still open when its owner goes hears nothing more.
    RemoveListeners();
}

CReceiverCalls& CSkyplotDlg::Receiver() const { return CReceiverClientCalls::Or(m_receiver); }

void CSkyplotDlg::WaitMs(DWORD ms)
{
    if (m_wait)
        m_wait(ms);
    else if (ms)
        ::Sleep(ms);
}

// ---- opening and closing ------------------------------------------------------

bool CSkyplotDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    CoverScreen();
    ScaleSignalBand();

    StartTimer(kTimerRedraw, m_timing.redrawMs);
    StartTimer(kTimerStaleCheck, m_timing.staleCheckMs);

    CreateValueControls();
    CreateButtons();
    ShowViewControls();

    // Board type 2 has the second frequency; 1 and 4 have not; other types
    // leave the flag as it was.
    const int boardType = BoardType();
    if (boardType == 2)
        m_dualFrequency = true;
    else if (boardType == 1 || boardType == 4)
        m_dualFrequency = false;

    Receiver().SetUpdateAllStarData(FALSE);
    return true;
}

void CSkyplotDlg::CreateValueControls()
{
    for (size_t i = 0; i < std::size(kValueRows); ++i) {
        const ValueRow& row = kValueRows[i];
        const tessary::ui::ControlSpec caption = {tessary::ui::kNoId,
                                                  ControlKind::StaticText,
                                                  row.caption,
                                                  "",
                                                  row.captionString,
                                                  tessary::ui::kHidden | tessary::ui::kScaleY};
        m_captions[i] = AddControl(caption);
        auto* label = new CGnssValueStatic(row.kind, this);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(tessary::ui::ScaleVertically(row.label));
        label->hide();
        m_labels[i] = label;
    }
    CReceiverCalls& receiver = Receiver();
    receiver.AddListener(this);
    for (CGnssValueStatic* label : m_labels)
        receiver.AddListener(label);
    m_registered = true;
}

void CSkyplotDlg::CreateButtons()
{
    const QFont font = tessary::ui::FontByFace(u"my", 25, 400);
    for (const ButtonRow& row : kButtonRows) {
        const tessary::ui::ControlSpec spec = {row.id, ControlKind::PushButton, row.rect, "", row.stringId, 0};
        if (QWidget* button = AddControl(spec))
            button->setFont(font);
    }
    PlaceAtScreenBottom({kBtnBack, kBtnSignal, kBtnPrecision, kBtnCoordinates, kBtnError});
}

void CSkyplotDlg::RemoveListeners()
{
    if (!m_registered)
        return;
    // After the removal no listener call is under way any more.
    CReceiverCalls& receiver = Receiver();
    receiver.RemoveListener(this);
    for (CGnssValueStatic* label : m_labels)
        if (label)
            receiver.RemoveListener(label);
    m_registered = false;
}

void CSkyplotDlg::OnDestroy()
{
    RemoveListeners();
    for (CGnssValueStatic*& label : m_labels) {
        if (label)
            label->deleteLater();
        label = nullptr;
    }
    m_captions.fill(nullptr);
    // Back, Escape and the window's close all end here.
    Receiver().SetUpdateAllStarData(TRUE);
    Dialog::OnDestroy();
}

void CSkyplotDlg::OnBack() { End(tessary::ui::IDCANCEL); }

void CSkyplotDlg::OnCommand(int id, tessary::ui::Notify code)
{
    if (code == tessary::ui::Notify::Clicked) {
        switch (id) {
        case kBtnBack: OnBack(); return;
        case kBtnSignal: OnViewMode1(); return;
        case kBtnPrecision: OnViewMode2(); return;
        case kBtnCoordinates: OnViewMode3(); return;
        case kBtnError: OnViewMode4(); return;
        default: break;
        }
    }
    Dialog::OnCommand(id, code);
}

// ---- views -----------------------------------------------------------------------

void CSkyplotDlg::SetViewMode(int mode)
{
    m_viewMode = mode;
    ShowViewControls();
    Redraw();
}

void CSkyplotDlg::ShowViewControls()
{
    for (size_t i = 0; i < std::size(kValueRows); ++i) {
        const bool shown = kValueRows[i].view == m_viewMode;
        if (m_captions[i])
            m_captions[i]->setVisible(shown);
        if (m_labels[i])
            m_labels[i]->setVisible(shown);
    }
}

CGnssValueStatic* CSkyplotDlg::ValueLabel(int kind) const
{
    for (size_t i = 0; i < std::size(kValueRows); ++i)
        if (kValueRows[i].kind == kind)
            return m_labels[i];
    return nullptr;
}

std::vector<QWidget*> CSkyplotDlg::Captions() const
{
    std::vector<QWidget*> captions;
    for (QWidget* caption : m_captions)
        if (caption)
            captions.push_back(caption);
    return captions;
}

// ---- painting and taps ---------------------------------------------------------------

CSkyplotPainter::Page CSkyplotDlg::MakePage() const
{
    CSkyplotPainter::Page page;
    page.size = size();
    page.tables = m_tables;
    page.counts = m_counts;
    page.selected = m_selected;
    page.view = m_viewMode;
    page.boardType = BoardType();
    page.dualFrequency = m_dualFrequency;
    page.quality = m_quality;
    page.qualityText = m_qualityText;
    page.signalTop = m_signalTop;
    page.cellHeight = m_cellHeight;
    return page;
}

bool CSkyplotDlg::OnEraseBkgnd(QPainter& painter)
{
    tessary::ui::OffscreenPage page(size());
    m_painter.Paint(page.Painter(), MakePage());
    page.CopyTo(painter);
    ShowInputPanel(FALSE);
    return true;
}

void CSkyplotDlg::OnLButtonDown(const QPoint& point)
{
    const int system = CSkyplotPainter::LegendAt(point);
    if (!system)
        return;
    m_selected = system;
    Redraw();
}

void CSkyplotDlg::OnTapAndHold(const QPoint& point) { (void)point; }

// ---- satellites --------------------------------------------------------------------

const std::vector<CSatelliteRecord>& CSkyplotDlg::Satellites(int system) const
{
    static const std::vector<CSatelliteRecord> none;
    return system >= 1 && system <= CSkyplotPainter::kSystems ? m_tables[system - 1] : none;
}

std::vector<std::u16string> CSkyplotDlg::SatelliteLabels(int system) const
{
    const int boardType = BoardType();
    std::vector<std::u16string> labels;
    for (const CSatelliteRecord& record : Satellites(system))
        labels.push_back(CSkyplotPainter::SatelliteLabel(system, record.number, boardType));
    return labels;
}

int CSkyplotDlg::BoardType() const { return m_boardType ? m_boardType() : 0; }

int CSkyplotDlg::SatelliteCount(int system) const
{
    return system >= 1 && system <= CSkyplotPainter::kSystems ? m_counts[system - 1] : 0;
}

int CSkyplotDlg::UsedCount(int system) const
{
    return system >= 1 && system <= CSkyplotPainter::kSystems ? m_usedCounts[system - 1] : 0;
}

bool CSkyplotDlg::ReadConstellation(IDispatch* constellation, Report* report)
{
    *report = Report();
    CComQIPtr<IGPSConstellation> list(constellation);
    if (!list)
        return false;
    LONG count = 0;
    if (FAILED(list->get_NumberOfSatellitesInList(&count)))
        return false;
    report->listSize = static_cast<int>(std::clamp<LONG>(count, 0, kMaxListEntries));
    for (LONG index = 0; index < report->listSize; ++index) {
        LONG number = 0;
        ReceiverGNSSType type = GNSSGPS;
        double elevation = 0.0;
        double azimuth = 0.0;
        double l1 = 0.0;
        double l2 = 0.0;
        VARIANT_BOOL used = VARIANT_FALSE;
        if (FAILED(list->GetSatelliteInformation(index, &number, &type, &elevation, &azimuth, &l1, &l2, &used)))
            break;
        const int system = SystemOfType(type);
        if (!system)
            continue;
        if (index == 0)
            report->clearSystem = system;
        Entry entry;
        entry.system = system;
        if (!Direction(elevation, azimuth, &entry.record.elevation, &entry.record.azimuth))
            continue;
        entry.record.number = static_cast<int>(number);
        entry.record.l1 = SignalValue(l1);
        entry.record.l2 = SignalValue(l2);
        entry.record.used = used != VARIANT_FALSE ? TRUE : FALSE;
        report->entries.push_back(entry);
    }
    return true;
}

void CSkyplotDlg::OnConstellation(IDispatch* constellation)
{
    // The generation before the object is read: a ClearSatellites from here
    // on makes this report one of before.
    const unsigned generation = m_generation.load();
    Report report;
    if (!ReadConstellation(constellation, &report))
        return;
    tessary::ui::PostToUi(this, [this, generation, report = std::move(report)] {
        if (generation != m_generation.load())
            return;
        ApplyReport(report);
    });
}

void CSkyplotDlg::ApplyReport(const Report& report)
{
    if (report.clearSystem)
        m_tables[report.clearSystem - 1].clear();
    int used = 0;
    for (const Entry& entry : report.entries) {
        const size_t t = static_cast<size_t>(entry.system - 1);
        m_tables[t].push_back(entry.record);
        if (entry.record.used)
            ++used;
        m_counts[t] = report.listSize;
        m_usedCounts[t] = used;
    }
    Redraw();
}

void CSkyplotDlg::ClearSatellites()
{
    if (!tessary::ui::IsUiThread()) {
        ++m_generation;
        tessary::ui::PostToUi(this, [this] { ClearSatellites(); });
        return;
    }
    ++m_generation;
    for (auto& table : m_tables)
        table.clear();
    m_counts.fill(0);
    m_usedCounts.fill(0);
    Redraw();
}

void CSkyplotDlg::OnQualityIndicator(LONG value, BSTR text)
{
    (void)text;  // the screen's own texts
    tessary::ui::PostToUi(this, [this, value] {
        m_quality = value;
        m_qualityText = FixQualityText(value);
        Redraw();
    });
}

// ---- timers ------------------------------------------------------------------------

void CSkyplotDlg::OnTimer(int id)
{
    Dialog::OnTimer(id);
    if (id == kTimerRedraw)
        Redraw();
    else if (id == kTimerStaleCheck)
        CheckStale();
}

BOOL CSkyplotDlg::SameSatellites() const { return m_tables == m_lastTables ? TRUE : FALSE; }

void CSkyplotDlg::CheckStale()
{
    WaitMs(m_timing.staleWaitMs);
    CPositionInfo info;
    if (Receiver().IsTracking())
        Receiver().GetPositionInfo(info);
    if (info.satCount != 0) {
        // A receiver that no longer moves its time, or whose satellites stand
        // still, has stopped reporting: its last satellites are not shown.
        if (info.gpsTime == m_lastPosition.gpsTime) {
            info.satCount = 0;
            ClearSatellites();
        }
        m_lastPosition = info;
        if (SameSatellites())
            ClearSatellites();
        m_lastTables = m_tables;
    }
    WaitMs(m_timing.staleWaitMs);
}
