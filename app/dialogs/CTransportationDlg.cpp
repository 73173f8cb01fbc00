#include "app/dialogs/CTransportationDlg.h"

#include "app/config/CAppConfig.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/SettingsSave.h"
#include "app/dialogs/ShellWindows.h"
#include "app/forward/CDataForwarding.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WaitCursor.h"

namespace {

using tessary::ui::ControlKind;

constexpr int kTextNotConnected = 215;  // "GPS未连接!"
constexpr int kTextPortFailed = 196;    // "串口打开失败"
constexpr int kTextSetDone = 214;       // "设置成功!"

// Dialog 184, 157 x 201 dialog units (lists one row high: they drop down); the layout covers the screen and puts
// the bottom buttons 3 pixels above its bottom.
const tessary::ui::ControlSpec kTransControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 12, 48, 12), "转发方式:", 0, 0},
    {CTransportationDlg::kListTransType, ControlKind::ComboList, QRect(58, 8, 92, 14), "", 0, tessary::ui::kDisabled},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 34, 48, 12), "串口号:", 0, 0},
    {CTransportationDlg::kListPort, ControlKind::ComboList, QRect(58, 30, 92, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 56, 48, 12), "数据类型:", 0, 0},
    {CTransportationDlg::kListDataType, ControlKind::ComboList, QRect(58, 52, 92, 14), "", 0, 0},
    {CTransportationDlg::kCheckAuto, ControlKind::CheckBox, QRect(6, 76, 60, 12), "自动", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 96, 48, 12), "已转发数据:", 0, tessary::ui::kHidden},
    {CTransportationDlg::kCountText, ControlKind::StaticText, QRect(58, 96, 92, 12), "0", 0, tessary::ui::kHidden},
    {CTransportationDlg::kBtnBack, ControlKind::PushButton, QRect(2, 184, 37, 15), "", 202, 0},
    {CTransportationDlg::kBtnSet, ControlKind::PushButton, QRect(41, 184, 37, 15), "设置", 0, 0},
    {CTransportationDlg::kBtnStart, ControlKind::PushButton, QRect(80, 184, 37, 15), "开始", 0, 0},
    {CTransportationDlg::kBtnStop, ControlKind::PushButton, QRect(119, 184, 37, 15), "结束", 0, 0},
};

const tessary::ui::DialogTemplate kTransTemplate = {
    CTransportationDlg::kTemplateId,
    "数据转发",
    tessary::ui::Units::DialogUnits,
    QSize(157, 201),
    kTransControls,
    sizeof(kTransControls) / sizeof(kTransControls[0]),
};

// Rows of the forwarding-type and data-type lists (string ids).
constexpr int kTransTypeRows[] = {208, 209};  // "串口", "蓝牙"
constexpr int kDataTypeRows[] = {211, 212};   // "NMEA_数据", "二进制数据"

CDataForwarding& Forwarding() { return CDataForwarding::GetInstance(); }

}  // namespace

CTransportationDlg::CTransportationDlg(QWidget* parent) : Dialog(kTransTemplate, parent) {}

CAppConfig& CTransportationDlg::Config() const { return CAppConfig::Or(m_config); }

CReceiverCalls& CTransportationDlg::Receiver() const { return CReceiverClientCalls::Or(m_receiver); }

void CTransportationDlg::StopForwarding() { Forwarding().Stop(); }

BOOL CTransportationDlg::OpenSerialPort(const std::u16string& port)
{
    DWORD baud = 0;
    {
        CAppConfig& config = Config();
        auto lock = config.Lock();
        baud = static_cast<DWORD>(config.ConnectBaud);
    }
    return Forwarding().OpenSerialPort(port, baud) ? TRUE : FALSE;
}

void CTransportationDlg::SetStarted(BOOL started) { Forwarding().SetStarted(started != FALSE); }

BOOL CTransportationDlg::IsStarted() const { return Forwarding().IsStarted() ? TRUE : FALSE; }

BOOL CTransportationDlg::WriteSerial(const BYTE* data, UINT length)
{
    return Forwarding().WriteSerial(data, length) ? TRUE : FALSE;
}

bool CTransportationDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack, kBtnSet, kBtnStart, kBtnStop});
    FillLists();
    DataToControls();
    return true;
}

void CTransportationDlg::FillLists()
{
    ComboClear(kListTransType);
    for (int id : kTransTypeRows)
        ComboAdd(kListTransType, tessary::ui::LoadUiString(id));
    ComboClear(kListPort);
    for (int n = 1; n <= kPortRows; ++n)
        ComboAdd(kListPort, tessary::FormatWide("COM%d", n));
    ComboClear(kListDataType);
    for (int id : kDataTypeRows)
        ComboAdd(kListDataType, tessary::ui::LoadUiString(id));
    {
        CAppConfig& config = Config();
        auto lock = config.Lock();
        m_transType = config.TransType;
        m_portRow = config.COM;
        m_dataTypeRow = config.TransFormat;
        m_autoTrans = config.IsAutoTrans ? TRUE : FALSE;
    }
    ComboSelect(kListTransType, m_transType);
    ComboSelect(kListPort, m_portRow);
    ComboSelect(kListDataType, m_dataTypeRow);
    EnableControls(IsStarted() ? FALSE : TRUE);
}

void CTransportationDlg::ControlsToData()
{
    m_autoTrans = IsChecked(kCheckAuto) ? TRUE : FALSE;
    m_transType = ComboSelected(kListTransType);
    m_portRow = ComboSelected(kListPort);
    m_dataTypeRow = ComboSelected(kListDataType);
}

void CTransportationDlg::DataToControls()
{
    SetChecked(kCheckAuto, m_autoTrans != FALSE);
    ComboSelect(kListTransType, m_transType);
    ComboSelect(kListPort, m_portRow);
    ComboSelect(kListDataType, m_dataTypeRow);
}

void CTransportationDlg::EnableControls(BOOL enable)
{
    const bool on = enable != FALSE;
    EnableItem(kListPort, on && m_transType == CDataForwarding::kTransSerial);
    EnableItem(kListDataType, on);
    EnableItem(kCheckAuto, on);
    EnableItem(kBtnStart, on);
    EnableItem(kBtnSet, on);
}

bool CTransportationDlg::StoreSettings()
{
    ControlsToData();
    CAppConfig& config = Config();
    auto lock = config.Lock();
    config.IsAutoTrans = m_autoTrans ? 1 : 0;
    config.TransType = ComboSelected(kListTransType);
    config.COM = ComboSelected(kListPort);
    config.TransFormat = ComboSelected(kListDataType);
    const bool saved = SaveAppConfig(config);
    PublishSettings();
    return saved;
}

void CTransportationDlg::PublishSettings()
{
    CAppConfig& config = Config();
    auto lock = config.Lock();
    Forwarding().SetSettings(config.TransType, config.TransFormat);
}

void CTransportationDlg::OnStart()
{
    tessary::ui::WaitCursor wait;
    OnStop();
    if (!Receiver().IsTracking()) {
        SetStarted(FALSE);
        tessary::ui::MessageBoxOkById(this, kTextNotConnected);
        return;
    }
    ControlsToData();
    const std::u16string port = ComboText(kListPort, m_portRow);
    if (m_transType == CDataForwarding::kTransSerial) {
        // The callback filters by the screen's selection from the first frame on.
        Forwarding().SetSettings(m_transType, m_dataTypeRow);
        if (!OpenSerialPort(port)) {
            SetStarted(FALSE);
            PublishSettings();  // the stored settings stay in force
            tessary::ui::MessageBoxOkById(this, kTextPortFailed);
            return;
        }
    } else if (m_transType == CDataForwarding::kTransBluetooth) {
        Forwarding().SetSettings(m_transType, m_dataTypeRow);
        SetStarted(TRUE);  // the Bluetooth server starts with the first frame
    }
    const bool saved = StoreSettings();
    EnableControls(FALSE);
    DataToControls();
    if (!saved)
        TellSettingsNotSaved(this);
}

void CTransportationDlg::OnStop()
{
    StopForwarding();
    ControlsToData();
    SetItemText(kCountText, u"0");
    EnableControls(TRUE);
}

void CTransportationDlg::OnSet()
{
    if (StoreSettings())
        tessary::ui::MessageBoxOkById(this, kTextSetDone);
    else
        TellSettingsNotSaved(this);
}

void CTransportationDlg::OnSelChangeTransType()
{
    m_transType = ComboSelected(kListTransType);
    EnableControls(IsStarted() ? FALSE : TRUE);
    ControlsToData();
}

void CTransportationDlg::OnSelChangeDataType()
{
    m_dataTypeRow = ComboSelected(kListDataType);
    ControlsToData();
}

int CTransportationDlg::OnUpdateCount()
{
    SetItemText(kCountText, tessary::FormatWide("%d", static_cast<int>(Forwarding().Count())));
    return 1;
}

void CTransportationDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    if (code == Notify::Clicked) {
        switch (id) {
        case kBtnStart: OnStart(); return;
        case kBtnStop: OnStop(); return;
        case kBtnSet: OnSet(); return;
        case kCheckAuto:
            ControlsToData();
            DataToControls();
            return;
        case kBtnBack: End(tessary::ui::IDCANCEL); return;
        default: break;
        }
    } else if (code == Notify::SelChange) {
        if (id == kListTransType) {
            OnSelChangeTransType();
            return;
        }
        if (id == kListDataType) {
            OnSelChangeDataType();
            return;
        }
    }
    Dialog::OnCommand(id, code);
}

bool CTransportationDlg::OnEraseBkgnd(QPainter& painter)
{
    (void)painter;
    ShowInputPanel(FALSE);
    return false;
}
