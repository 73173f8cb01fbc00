/*
 * Shows device facts on a read-only screen. At each opening, OnInitDialog lays the dialog over the
 * screen, FillDeviceInfo turns each query's answer into display text held in the string members,
 * and DataToControls copies those members into the edits. Battery, version and model each come
 * from their replaceable query when one is set. Otherwise battery and version come from the
 * platform (SystemBattery, SystemVersion) and the model stays empty. The software version comes
 * from the fixed table below, and only "后退" acts, ending the dialog with IDOK.
 */
#include "app/dialogs/CDeviceInfoDlg.h"

#include "app/dialogs/ShellWindows.h"
#include "platform/sysinfo.h"
#include "platform/text.h"

namespace {

using tessary::ui::ControlKind;

// The program's own version.
constexpr int kSoftwareVersion[] = {3, 0, 9521, 10307};

// Dialog 181, 159 x 201 dialog units; the layout covers the screen and puts
// "后退" 3 pixels above its bottom. The fields only show values.
const tessary::ui::ControlSpec kDeviceInfoControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 12, 48, 12), "设备型号:", 0, 0},
    {CDeviceInfoDlg::kEditModel, ControlKind::Edit, QRect(58, 10, 94, 14), "", 0, tessary::ui::kDisabled},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 34, 48, 12), "系统版本:", 0, 0},
    {CDeviceInfoDlg::kEditOsVersion, ControlKind::Edit, QRect(58, 32, 94, 14), "", 0, tessary::ui::kDisabled},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 56, 48, 12), "电量:", 0, 0},
    {CDeviceInfoDlg::kEditBattery, ControlKind::Edit, QRect(58, 54, 94, 14), "", 0, tessary::ui::kDisabled},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 78, 48, 12), "软件版本:", 0, 0},
    {CDeviceInfoDlg::kEditSoftware, ControlKind::Edit, QRect(58, 76, 94, 14), "", 0, tessary::ui::kDisabled},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 100, 48, 12), "IMEI:", 0, tessary::ui::kHidden},
    {CDeviceInfoDlg::kEditImei,
     ControlKind::Edit,
     QRect(58, 98, 94, 14),
     "",
     0,
     tessary::ui::kDisabled | tessary::ui::kHidden},
    {CDeviceInfoDlg::kBtnBack, ControlKind::PushButton, QRect(2, 184, 37, 15), "", 202, 0},
};

const tessary::ui::DialogTemplate kDeviceInfoTemplate = {
    CDeviceInfoDlg::kTemplateId,
    "设备信息",
    tessary::ui::Units::DialogUnits,
    QSize(159, 201),
    kDeviceInfoControls,
    sizeof(kDeviceInfoControls) / sizeof(kDeviceInfoControls[0]),
};

}  // namespace

CDeviceInfoDlg::CDeviceInfoDlg(QWidget* parent) : Dialog(kDeviceInfoTemplate, parent) {}

std::optional<int> CDeviceInfoDlg::SystemBattery()
{
    // Zero-initialised so that no field holds leftover values. TRUE asks the system for a fresh
    // reading rather than a cached one.
    SYSTEM_POWER_STATUS_EX status{};
    if (!GetSystemPowerStatusEx(&status, TRUE))
        return std::nullopt;
    // 255 stands for an unknown level; nothing above 100 is a level.
    if (status.BatteryLifePercent > 100)
        return std::nullopt;
    return static_cast<int>(status.BatteryLifePercent);
}

std::optional<CDeviceInfoDlg::Version> CDeviceInfoDlg::SystemVersion()
{
    OSVERSIONINFOW info{};
    // GetVersionExW needs the structure's size set before the call; without it the call fails and
    // the field stays empty.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info))
        return std::nullopt;
    return Version{info.dwMajorVersion, info.dwMinorVersion};
}

bool CDeviceInfoDlg::OnInitDialog()
{
    // The base call builds the controls from the template, and the layout and the fill below need
    // those controls to exist.
    Dialog::OnInitDialog();
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack});
    FillDeviceInfo();
    return true;
}

void CDeviceInfoDlg::FillDeviceInfo()
{
    // The range check repeats SystemBattery's because a replaced query may return any int. For
    // example, 85 becomes "85%", while -1 or 255 leave the field empty.
    const std::optional<int> battery = m_batteryQuery ? m_batteryQuery() : SystemBattery();
    m_battery.clear();
    if (battery && *battery >= 0 && *battery <= 100)
        m_battery = tessary::FormatWide("%d", *battery) + u"%";

    const std::optional<Version> version = m_versionQuery ? m_versionQuery() : SystemVersion();
    // Cleared first so that a failed query on a later fill leaves the field empty instead of
    // keeping the previous value. Major 6 and minor 0 show as "6.0".
    m_osVersion.clear();
    if (version)
        m_osVersion = tessary::FormatWide("%u.%u", version->major, version->minor);

    // Always gives "3.0.9521.10307", from the table at the top of the file.
    m_software = tessary::FormatWide(
        "%d.%d.%d.%d", kSoftwareVersion[0], kSoftwareVersion[1], kSoftwareVersion[2], kSoftwareVersion[3]);
    m_model = m_modelQuery ? m_modelQuery() : std::u16string();
    DataToControls();
}

void CDeviceInfoDlg::DataToControls()
{
    SetItemText(kEditModel, m_model);
    SetItemText(kEditOsVersion, m_osVersion);
    SetItemText(kEditBattery, m_battery);
    SetItemText(kEditImei, m_imei);
    SetItemText(kEditSoftware, m_software);
}

void CDeviceInfoDlg::OnBack() { End(tessary::ui::IDOK); }

void CDeviceInfoDlg::OnCommand(int id, tessary::ui::Notify code)
{
    if (code == tessary::ui::Notify::Clicked && id == kBtnBack) {
        OnBack();
        return;
    }
    Dialog::OnCommand(id, code);
}

bool CDeviceInfoDlg::OnEraseBkgnd(QPainter& painter)
{
    (void)painter;
    // Every background erase hides the input panel, so the on-screen keyboard is put away over
    // these read-only fields.
    ShowInputPanel(FALSE);
    return false;
}
