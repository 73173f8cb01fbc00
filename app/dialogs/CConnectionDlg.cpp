/*
 * The receiver connection screen: it fills its device, port and rate lists from the configuration
 * and the host's board type, opens the receiver at the chosen port and rate, stores the choice in
 * the configuration and the port's NMEA record, then sets the board type and sends the output
 * commands. Disconnecting stops the auto-login timer, corrections and forwarding before the
 * receiver itself. Configuration fields are changed and saved under its lock, and while a stop
 * runs m_stopping makes OnCommand drop every command.
 */
#include "app/dialogs/CConnectionDlg.h"

#include "app/command/CBoardCommandSender.h"
#include "app/config/CAppConfig.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/CScreenHost.h"
#include "app/dialogs/SettingsSave.h"
#include "app/dialogs/ShellWindows.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WaitCursor.h"

namespace {

using tessary::ui::ControlKind;

// String-table ids of the message, its caption and the two status texts.
constexpr int kTextPortFailed = 179;    // "当前端口不存在或已打开！"
constexpr int kCaptionNote = 165;       // "提示"
constexpr int kTextConnected = 217;     // "已连接"
constexpr int kTextNotConnected = 218;  // "未连接"

// Dialog 180, 157 x 201 dialog units (lists one row high: they drop down);
// the layout covers the screen and puts the bottom buttons 3 pixels above
// its bottom.
const tessary::ui::ControlSpec kConnectionControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 12, 48, 12), "设备类型:", 0, 0},
    {CConnectionDlg::kListDeviceType, ControlKind::ComboList, QRect(58, 8, 92, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 34, 48, 12), "端口:", 0, 0},
    {CConnectionDlg::kListPort, ControlKind::ComboList, QRect(58, 30, 92, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 56, 48, 12), "波特率:", 0, 0},
    {CConnectionDlg::kListBaud, ControlKind::ComboList, QRect(58, 52, 92, 14), "", 0, 0},
    {CConnectionDlg::kCheckAuto, ControlKind::CheckBox, QRect(6, 76, 60, 12), "自动", 0, 0},
    {CConnectionDlg::kStatusText, ControlKind::StaticText, QRect(6, 96, 144, 12), "静态", 0, 0},
    {CConnectionDlg::kBtnBack, ControlKind::PushButton, QRect(2, 184, 50, 15), "", 202, 0},
    {CConnectionDlg::kBtnConnect, ControlKind::PushButton, QRect(54, 184, 50, 15), "连接", 0, 0},
    {CConnectionDlg::kBtnDisconnect, ControlKind::PushButton, QRect(106, 184, 50, 15), "断开", 0, 0},
};

const tessary::ui::DialogTemplate kConnectionTemplate = {
    CConnectionDlg::kTemplateId,
    "连接",
    tessary::ui::Units::DialogUnits,
    QSize(157, 201),
    kConnectionControls,
    sizeof(kConnectionControls) / sizeof(kConnectionControls[0]),
};

// Row order matters: device rows map to board types through BoardTypeOfRow and
// DeviceRowOfBoardType, port rows through PortRow, and rate rows are chosen by their text.
const char16_t* const kDeviceRows[] = {u"Dovelix", u"Dovel", u"Dovelan"};
const char16_t* const kPortRows[] = {u"COM1", u"COM4(Virtual)", u"COM5(Virtual)", u"COM6"};
const char16_t* const kBaudRows[] = {u"600", u"1200", u"4800", u"9600", u"19200", u"38400", u"57600", u"115200"};

// The port row of a stored port number ("COM1" for any other).
int PortRow(int port)
{
    // Port 1 and every unlisted number fall to row 0, so a stored 7 shows as COM1.
    switch (port) {
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    default: return 0;
    }
}

// The device-type row of a board type; -1 for a board type without one.
int DeviceRowOfBoardType(int boardType)
{
    // The inverse of BoardTypeOfRow for types 2, 4 and 1; on -1 the screen falls back to the
    // stored row.
    switch (boardType) {
    case 4: return 1;
    case 2: return 0;
    case 1: return 2;
    default: return -1;
    }
}

}  // namespace

CConnectionDlg::CConnectionDlg(QWidget* parent) : Dialog(kConnectionTemplate, parent) {}

CAppConfig& CConnectionDlg::Config() const { return CAppConfig::Or(m_host ? &m_host->Config() : nullptr); }

CReceiverCalls& CConnectionDlg::Receiver() const { return CReceiverClientCalls::Or(m_receiver); }

int CConnectionDlg::BoardType() const { return m_host ? m_host->GetBoardType() : 0; }

int CConnectionDlg::PortNumber(const std::u16string& text)
{
    // Texts of three characters or fewer give 0; "COM1" gives the number of "1", that is 1.
    if (text.size() <= 3)
        return 0;
    const std::string digits = tessary::Utf16ToUtf8(text.substr(3));
    return tessary::ParseInt(digits);
}

int CConnectionDlg::BoardTypeOfRow(int row)
{
    // Any row outside 0 to 2, such as -1 for no selection, gives board type 4, the same as row 1.
    switch (row) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 1;
    default: return 4;
    }
}

std::u16string CConnectionDlg::DefaultBaudText() const
{
    // The host's board type decides the rate; without a host the board type is 0.
    return tessary::FormatWide("%d", CBoardCommandSender::GetDefaultBaud(BoardType()));
}

void CConnectionDlg::SelectBaud(const std::u16string& text) { ComboSelectText(kListBaud, text); }

bool CConnectionDlg::OnInitDialog()
{
    // The lists must be filled before DataToControls, which shows the auto flag and the status
    // text that FillLists sets.
    Dialog::OnInitDialog();
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack, kBtnConnect, kBtnDisconnect});
    FillLists();
    DataToControls();
    return true;
}

void CConnectionDlg::FillLists()
{
    ComboClear(kListDeviceType);
    for (const char16_t* row : kDeviceRows)
        ComboAdd(kListDeviceType, row);
    ComboClear(kListPort);
    for (const char16_t* row : kPortRows)
        ComboAdd(kListPort, row);
    ComboClear(kListBaud);
    for (const char16_t* row : kBaudRows)
        ComboAdd(kListBaud, row);

    CAppConfig& config = Config();
    int storedDeviceRow = 0;
    {
        auto lock = config.Lock();
        CNmeaOutputInfo info;
        info.Port = config.ConnectPort;
        // With no record for the port the defaults have Baud 0, whose text "0" matches no rate
        // row, so the check below picks the board type's default rate.
        config.GetNmeaOutputInfo(info);  // a default record when the port has none
        ComboSelect(kListPort, PortRow(config.ConnectPort));
        SelectBaud(tessary::FormatWide("%d", info.Baud));
        storedDeviceRow = config.ConnectDeviceType;
        m_autoConnect = config.IsAutoConnect ? TRUE : FALSE;
    }
    // The host's board type wins over the stored row; the stored row counts only for a type
    // without a row, such as 0 without a host.
    const int deviceRow = DeviceRowOfBoardType(BoardType());
    ComboSelect(kListDeviceType, deviceRow >= 0 ? deviceRow : storedDeviceRow);
    if (ComboSelected(kListBaud) < 0)
        SelectBaud(DefaultBaudText());
    m_status = tessary::ui::LoadUiString(kTextNotConnected);
    // While the receiver runs the settings cannot change and connect is off; the status text shows
    // at DataToControls.
    if (Receiver().IsTracking()) {
        EnableSettings(FALSE);
        m_status = tessary::ui::LoadUiString(kTextConnected);
        EnableItem(kBtnConnect, false);
    } else {
        EnableSettings(TRUE);
        EnableItem(kBtnConnect, true);
    }
}

void CConnectionDlg::ControlsToData() { m_autoConnect = IsChecked(kCheckAuto) ? TRUE : FALSE; }

void CConnectionDlg::DataToControls()
{
    SetChecked(kCheckAuto, m_autoConnect != FALSE);
    SetItemText(kStatusText, m_status);
}

void CConnectionDlg::EnableSettings(BOOL enable)
{
    for (int id : {kListDeviceType, kListPort, kListBaud, kCheckAuto})
        EnableItem(id, enable != FALSE);
}

void CConnectionDlg::OnSelChangeDeviceType()
{
    const int row = ComboSelected(kListDeviceType);
    // Row 0 (board type 2) gives 115200, row 2 gives 38400, any other row, none included, 9600.
    const char16_t* baud = row == 0 ? u"115200" : row == 2 ? u"38400" : u"9600";
    SelectBaud(baud);
}

void CConnectionDlg::OnSelChangePort()
{
    // Shows the rate stored for the newly chosen port, or the board type's default when the port
    // has no record.
    const int port = PortNumber(ComboText(kListPort, ComboSelected(kListPort)));
    CAppConfig& config = Config();
    auto lock = config.Lock();
    const auto found = config.NmeaOutputMap.find(port);
    if (found != config.NmeaOutputMap.end())
        SelectBaud(tessary::FormatWide("%d", found->second.Baud));
    else
        SelectBaud(DefaultBaudText());
}

bool CConnectionDlg::OpenReceiver(ULONG port, ULONG baud)
{
    CReceiverCalls& receiver = Receiver();
    receiver.SetCommPort(port);
    receiver.SetCommBaud(baud);
    // An already running receiver counts as opened.
    if (receiver.IsTracking())
        return true;
    return receiver.StartTracking() != FALSE;
}

void CConnectionDlg::OnConnect()
{
    tessary::ui::WaitCursor wait;
    EnableItem(kBtnConnect, false);
    const int port = PortNumber(ComboText(kListPort, ComboSelected(kListPort)));
    const int baud = tessary::ParseInt(tessary::Utf16ToUtf8(ComboText(kListBaud, ComboSelected(kListBaud))));
    CReceiverCalls& receiver = Receiver();
    receiver.SetCommPort(static_cast<ULONG>(port));
    receiver.SetCommBaud(static_cast<ULONG>(baud));
    // A receiver still running after the port and rate are set is reported as a port failure,
    // without trying to open it.
    if (receiver.IsTracking()) {
        tessary::ui::MessageBoxOkById(this, kTextPortFailed, kCaptionNote);
        return;
    }
    if (!OpenReceiver(static_cast<ULONG>(port), static_cast<ULONG>(baud))) {
        tessary::ui::MessageBoxOkById(this, kTextPortFailed, kCaptionNote);
        EnableItem(kBtnConnect, true);
        return;
    }
    // Settings are saved only after the receiver opened; a failed save is told last, after the
    // screen shows it connected.
    const bool saved = SaveSettings();
    ApplyDeviceType();
    // Zero skips the pause; otherwise the output commands wait m_settleMs after the board type is
    // applied.
    if (m_settleMs)
        Sleep(m_settleMs);
    if (m_host) {
        CBoardCommandSender sender(m_host->CommandEnvironment());
        sender.SendOutputCommands();
    }
    m_status = tessary::ui::LoadUiString(kTextConnected);
    EnableSettings(FALSE);
    DataToControls();
    if (!saved)
        TellSettingsNotSaved(this);
}

bool CConnectionDlg::SaveSettings()
{
    ControlsToData();
    CAppConfig& config = Config();
    // The lock covers both the field changes and the save, as the configuration requires of
    // callers on other threads.
    auto lock = config.Lock();
    config.ConnectDeviceType = ComboSelected(kListDeviceType);
    config.ConnectPort = PortNumber(ComboText(kListPort, ComboSelected(kListPort)));
    config.ConnectBaud = tessary::ParseInt(tessary::Utf16ToUtf8(ComboText(kListBaud, ComboSelected(kListBaud))));
    config.IsAutoConnect = m_autoConnect ? 1 : 0;
    // An existing record keeps its other settings and takes the new port and rate; a new one
    // starts from the defaults with them.
    auto found = config.NmeaOutputMap.find(config.ConnectPort);
    if (found != config.NmeaOutputMap.end()) {
        found->second.Port = config.ConnectPort;
        found->second.Baud = config.ConnectBaud;
    } else {
        CNmeaOutputInfo info;
        InitNmeaOutputInfo(info);
        info.Port = config.ConnectPort;
        info.Baud = config.ConnectBaud;
        config.NmeaOutputMap.emplace(config.ConnectPort, info);
    }
    return SaveAppConfig(config);
}

void CConnectionDlg::ApplyDeviceType()
{
    if (!m_host)
        return;
    // The chosen row becomes the host's board type before the host's CreateBoardCommand runs.
    m_host->SetBoardType(BoardTypeOfRow(ComboSelected(kListDeviceType)));
    m_host->CreateBoardCommand();
}

void CConnectionDlg::OnDisconnect()
{
    tessary::ui::WaitCursor wait;
    m_status = tessary::ui::LoadUiString(kTextNotConnected);
    CReceiverCalls& receiver = Receiver();
    // The steps run only while the receiver runs; the controls come back only once it has stopped,
    // so a stop that left it running keeps the settings locked.
    if (receiver.IsTracking()) {
        if (m_clearSatellites)
            m_clearSatellites();
        if (m_host) {
            m_host->StopAutoLoginTimer();
            m_host->SetCorrectionsFlowing(FALSE);
            m_host->StopForwarding();
        }
        StopReceiver(receiver);
    }
    if (!receiver.IsTracking()) {
        EnableSettings(TRUE);
        EnableItem(kBtnConnect, true);
    }
    DataToControls();
}

void CConnectionDlg::StopReceiver(CReceiverCalls& receiver)
{
    // The stop writes what is queued for the board before it lets the port
    // go (about 1.3 s of output programming on the log/unlog board) and keeps
    // the screens painted meanwhile. Until it returns the screen offers
    // nothing and takes no command, not even its close: a second stop would
    // run inside this one, a connect would fail on the port still held, and
    // a closed screen would open the main window's buttons to the same.
    m_stopping = true;
    EnableSettings(FALSE);
    for (int id : {kBtnBack, kBtnConnect, kBtnDisconnect})
        EnableItem(id, false);
    receiver.StopTracking();
    // Back and disconnect come back here; connect and the settings are left to the caller, and
    // OnDisconnect enables them only when the receiver really stopped.
    for (int id : {kBtnBack, kBtnDisconnect})
        EnableItem(id, true);
    m_stopping = false;
}

void CConnectionDlg::OnAutoConnect() { ControlsToData(); }

void CConnectionDlg::OnBack() { End(tessary::ui::IDCANCEL); }

void CConnectionDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    if (m_stopping)
        return;  // Escape, Enter and the close too: the stop's end gives the screen back
    if (code == Notify::Clicked) {
        switch (id) {
        case kBtnConnect: OnConnect(); return;
        case kBtnDisconnect: OnDisconnect(); return;
        case kCheckAuto: OnAutoConnect(); return;
        case kBtnBack: OnBack(); return;
        default: break;
        }
    } else if (code == Notify::SelChange) {
        if (id == kListDeviceType) {
            OnSelChangeDeviceType();
            return;
        }
        if (id == kListPort) {
            OnSelChangePort();
            return;
        }
    }
    // Everything not handled above goes to the base dialog.
    Dialog::OnCommand(id, code);
}

bool CConnectionDlg::OnEraseBkgnd(QPainter& painter)
{
    (void)painter;
    // Every background erase hides the input panel.
    ShowInputPanel(FALSE);
    return false;
}
