#include "app/dialogs/CIONmeaConfigDlg.h"

#include <optional>
#include <vector>

#include "app/client/CReceiverClient.h"
#include "app/command/CCommandChannel.h"
#include "app/command/COutputCommandFile.h"
#include "app/config/CAppConfig.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/CResetBoardDlg.h"
#include "app/dialogs/CScreenHost.h"
#include "app/dialogs/SettingsSave.h"
#include "app/dialogs/ShellWindows.h"
#include "platform/termination_hold.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitCursor.h"

namespace {

using tessary::ui::ControlKind;
using Page = CIONmeaConfigDlg;

// The sentence grid: two pairs per row, in record order.
constexpr int kGridLeft = 10;
constexpr int kGridTop = 88;
constexpr int kColumnStep = 240;
constexpr int kRowStep = 40;
constexpr int kCheckWidth = 105;
constexpr int kComboLeft = 108;  // from the check box's left edge
constexpr int kComboWidth = 112;
constexpr int kPairHeight = 32;

constexpr QRect CheckRect(int slot)
{
    return QRect(kGridLeft + (slot % 2) * kColumnStep, kGridTop + (slot / 2) * kRowStep, kCheckWidth, kPairHeight);
}
constexpr QRect ComboRect(int slot)
{
    return QRect(
        kGridLeft + (slot % 2) * kColumnStep + kComboLeft, kGridTop + (slot / 2) * kRowStep, kComboWidth, kPairHeight);
}

const Page::Sentence kSentences[Page::kSentenceCount] = {
    // name, check box, rate combo, flag, rate index
    {u"GPGGA", 1078, 1074, &CNmeaOutputInfo::IsOutputGGA, &CNmeaOutputInfo::OutputRateGGA},
    {u"GPGSV", 1086, 1082, &CNmeaOutputInfo::IsOutputGSV, &CNmeaOutputInfo::OutputRateGSV},
    {u"GPRMC", 1079, 1075, &CNmeaOutputInfo::IsOutputRMC, &CNmeaOutputInfo::OutputRateRMC},
    {u"GPGLL", 1087, 1083, &CNmeaOutputInfo::IsOutputGLL, &CNmeaOutputInfo::OutputRateGLL},
    {u"GPVTG", 1080, 1076, &CNmeaOutputInfo::IsOutputVTG, &CNmeaOutputInfo::OutputRateVTG},
    {u"GPZDA", 1088, 1084, &CNmeaOutputInfo::IsOutputZDA, &CNmeaOutputInfo::OutputRateZDA},
    {u"GPGST", 1081, 1077, &CNmeaOutputInfo::IsOutputGST, &CNmeaOutputInfo::OutputRateGST},
    {u"GPGRS", 1089, 1085, &CNmeaOutputInfo::IsOutputGRS, &CNmeaOutputInfo::OutputRateGRS},
    {u"GPGSA", 1092, 1090, &CNmeaOutputInfo::IsOutputGSA, &CNmeaOutputInfo::OutputRateGSA},
    {u"GPGNS", 1096, 1094, &CNmeaOutputInfo::IsOutputGNS, &CNmeaOutputInfo::OutputRateGNS},
    {u"GPRRE", 1093, 1091, &CNmeaOutputInfo::IsOutputRRE, &CNmeaOutputInfo::OutputRateRRE},
    {u"GPALM", 1103, 1102, &CNmeaOutputInfo::IsOutputALM, &CNmeaOutputInfo::OutputRateALM},
    {u"GPRMB", 1101, 1099, &CNmeaOutputInfo::IsOutputRMB, &CNmeaOutputInfo::OutputRateRMB},
    {u"PJK", 1097, 1095, &CNmeaOutputInfo::IsOutputPJK, &CNmeaOutputInfo::OutputRatePJK},
    {u"PJT", 1100, 1098, &CNmeaOutputInfo::IsOutputPJT, &CNmeaOutputInfo::OutputRatePJT},
};

// Dialog 189 in pixels: the page fills the frame's page area (480 x 490 on
// the default screen). The pairs stand at their places for a board type
// that hides none; the opening packs the shown ones.
const tessary::ui::ControlSpec kNmeaControls[] = {
    // id, kind, rectangle (pixels), text, string id, flags
    {Page::kCheckRaw, ControlKind::CheckBox, QRect(10, 6, 220, 32), "输出原始数据", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(250, 6, 78, 32), "波特率:", 0, 0},
    {Page::kEditBaud, ControlKind::Edit, QRect(330, 8, 140, 28), "", 0, tessary::ui::kReadOnly},
    {Page::kCheckNmea, ControlKind::CheckBox, QRect(10, 44, 220, 32), "输出NMEA数据", 0, 0},
    {1078, ControlKind::CheckBox, CheckRect(0), "GPGGA", 0, 0},
    {1074, ControlKind::ComboList, ComboRect(0), "", 0, 0},
    {1086, ControlKind::CheckBox, CheckRect(1), "GPGSV", 0, 0},
    {1082, ControlKind::ComboList, ComboRect(1), "", 0, 0},
    {1079, ControlKind::CheckBox, CheckRect(2), "GPRMC", 0, 0},
    {1075, ControlKind::ComboList, ComboRect(2), "", 0, 0},
    {1087, ControlKind::CheckBox, CheckRect(3), "GPGLL", 0, 0},
    {1083, ControlKind::ComboList, ComboRect(3), "", 0, 0},
    {1080, ControlKind::CheckBox, CheckRect(4), "GPVTG", 0, 0},
    {1076, ControlKind::ComboList, ComboRect(4), "", 0, 0},
    {1088, ControlKind::CheckBox, CheckRect(5), "GPZDA", 0, 0},
    {1084, ControlKind::ComboList, ComboRect(5), "", 0, 0},
    {1081, ControlKind::CheckBox, CheckRect(6), "GPGST", 0, 0},
    {1077, ControlKind::ComboList, ComboRect(6), "", 0, 0},
    {1089, ControlKind::CheckBox, CheckRect(7), "GPGRS", 0, 0},
    {1085, ControlKind::ComboList, ComboRect(7), "", 0, 0},
    {1092, ControlKind::CheckBox, CheckRect(8), "GPGSA", 0, 0},
    {1090, ControlKind::ComboList, ComboRect(8), "", 0, 0},
    {1096, ControlKind::CheckBox, CheckRect(9), "GPGNS", 0, 0},
    {1094, ControlKind::ComboList, ComboRect(9), "", 0, 0},
    {1093, ControlKind::CheckBox, CheckRect(10), "GPRRE", 0, 0},
    {1091, ControlKind::ComboList, ComboRect(10), "", 0, 0},
    {1103, ControlKind::CheckBox, CheckRect(11), "GPALM", 0, 0},
    {1102, ControlKind::ComboList, ComboRect(11), "", 0, 0},
    {1101, ControlKind::CheckBox, CheckRect(12), "GPRMB", 0, 0},
    {1099, ControlKind::ComboList, ComboRect(12), "", 0, 0},
    {1097, ControlKind::CheckBox, CheckRect(13), "PJK", 0, 0},
    {1095, ControlKind::ComboList, ComboRect(13), "", 0, 0},
    {1100, ControlKind::CheckBox, CheckRect(14), "PJT", 0, 0},
    {1098, ControlKind::ComboList, ComboRect(14), "", 0, 0},
    {Page::kBtnSet, ControlKind::PushButton, QRect(40, 430, 180, 44), "设置", 0, 0},
    {Page::kBtnResetBoard, ControlKind::PushButton, QRect(260, 430, 180, 44), "重置板卡", 0, 0},
};

const tessary::ui::DialogTemplate kNmeaTemplate = {
    Page::kTemplateId,
    "",
    tessary::ui::Units::Pixels,
    QSize(480, 490),
    kNmeaControls,
    sizeof(kNmeaControls) / sizeof(kNmeaControls[0]),
};

// The rate combo's entries; the record keeps the index.
const char16_t* const kRates[Page::kRateCount] = {u"2Hz", u"1Hz", u"2s", u"5s", u"10s"};

// Sentences a board type hides (record indices: GNS 9, RRE 10, ALM 11,
// RMB 12, PJK 13, PJT 14).
struct HiddenSet {
    int boardType;
    int indices[4];
};
constexpr HiddenSet kHidden[] = {
    {1, {9, 10, 11, 12}},   // binary-packet board
    {2, {9, 10, 13, 14}},   // log/unlog board
    {4, {11, 12, 13, 14}},  // dollar-J board
};

}  // namespace

const CIONmeaConfigDlg::Sentence& CIONmeaConfigDlg::SentenceAt(int index) { return kSentences[index]; }

bool CIONmeaConfigDlg::IsHidden(int boardType, int index)
{
    for (const HiddenSet& set : kHidden)
        if (set.boardType == boardType)
            for (int hidden : set.indices)
                if (hidden == index)
                    return true;
    return false;
}

CIONmeaConfigDlg::CIONmeaConfigDlg(QWidget* parent) : Dialog(kNmeaTemplate, parent) {}

CIONmeaConfigDlg::~CIONmeaConfigDlg() { RemoveStopRawOutputHook(); }

CReceiverCalls& CIONmeaConfigDlg::Receiver() const { return CReceiverClientCalls::Or(m_receiver); }

CAppConfig& CIONmeaConfigDlg::Config() const { return CAppConfig::Or(m_host ? &m_host->Config() : nullptr); }

int CIONmeaConfigDlg::BoardType() const { return m_host ? m_host->GetBoardType() : 0; }

CBoardCommandSender::Environment CIONmeaConfigDlg::CommandEnvironment() const
{
    CBoardCommandSender::Environment env;
    if (m_host)
        env = m_host->CommandEnvironment();
    if (m_sleeper)
        env.sleep = m_sleeper;
    return env;
}

void CIONmeaConfigDlg::Wait(DWORD ms) const
{
    if (m_sleeper)
        m_sleeper(ms);
    else
        ::Sleep(ms);
}

// ---- opening ---------------------------------------------------------------

bool CIONmeaConfigDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    LoadRecord();
    DataToControls();
    LayOutSentences();
    EnableSentences();
    m_sender = std::make_unique<CBoardCommandSender>(CommandEnvironment());
    m_rawBox.store(IsChecked(kCheckRaw) ? 1 : 0);
    return true;
}

void CIONmeaConfigDlg::OnDestroy()
{
    m_rawBox.store(-1);
    m_sender.reset();
    Dialog::OnDestroy();
}

void CIONmeaConfigDlg::LoadRecord()
{
    CAppConfig& config = Config();
    CNmeaOutputInfo info{};
    info.Port = config.ConnectPort;
    config.GetNmeaOutputInfo(info);
    m_record = info;
}

void CIONmeaConfigDlg::DataToControls()
{
    SetChecked(kCheckRaw, m_record.IsOutputRaw != 0);
    SetChecked(kCheckNmea, m_record.IsOutputNMEA != 0);
    for (const Sentence& s : kSentences) {
        SetChecked(s.check, m_record.*s.isOutput != 0);
        ComboClear(s.combo);
        for (const char16_t* rate : kRates)
            ComboAdd(s.combo, rate);
        ComboSelect(s.combo, m_record.*s.rate);
    }
    if (Receiver().IsTracking()) {
        CAppConfig& config = Config();
        auto lock = config.Lock();
        SetItemText(kEditBaud, tessary::FormatWide("%d", config.ConnectBaud));
    }
}

void CIONmeaConfigDlg::LayOutSentences()
{
    const int boardType = BoardType();
    int slot = 0;
    for (int i = 0; i < kSentenceCount; ++i) {
        const Sentence& s = kSentences[i];
        const bool shown = !IsHidden(boardType, i);
        ShowItem(s.check, shown);
        ShowItem(s.combo, shown);
        if (!shown)
            continue;
        MoveItem(s.check, CheckRect(slot));
        MoveItem(s.combo, ComboRect(slot));
        ++slot;
    }
}

void CIONmeaConfigDlg::EnableSentences()
{
    const bool nmea = IsChecked(kCheckNmea);
    for (const Sentence& s : kSentences) {
        EnableItem(s.check, nmea);
        EnableItem(s.combo, nmea && IsChecked(s.check));
    }
}

CNmeaOutputInfo CIONmeaConfigDlg::ControlsToData() const
{
    CNmeaOutputInfo info = m_record;
    {
        CAppConfig& config = Config();
        auto lock = config.Lock();
        info.Port = config.ConnectPort;
        info.Baud = config.ConnectBaud;
    }
    info.IsOutputRaw = IsChecked(kCheckRaw) ? 1 : 0;
    info.IsOutputNMEA = IsChecked(kCheckNmea) ? 1 : 0;
    for (const Sentence& s : kSentences) {
        info.*s.isOutput = IsChecked(s.check) ? 1 : 0;
        const int selected = ComboSelected(s.combo);
        if (selected >= 0)
            info.*s.rate = selected;  // an index the list lacks stays as loaded
    }
    return info;
}

// ---- handlers --------------------------------------------------------------

void CIONmeaConfigDlg::OnCommand(int id, tessary::ui::Notify code)
{
    if (code != tessary::ui::Notify::Clicked)
        return;
    switch (id) {
    case kCheckNmea: OnOutputNmea(); return;
    case kCheckRaw: OnOutputRaw(); return;
    case kBtnSet: OnSet(); return;
    case kBtnResetBoard: OnResetBoard(); return;
    case tessary::ui::IDOK:  // Enter and Escape do not end the page
    case tessary::ui::IDCANCEL: return;
    default: break;
    }
    for (int i = 0; i < kSentenceCount; ++i)
        if (kSentences[i].check == id)
            OnCheckSentence(i);
}

bool CIONmeaConfigDlg::OnEraseBkgnd(QPainter& painter)
{
    (void)painter;
    ShowInputPanel(FALSE);
    return false;
}

void CIONmeaConfigDlg::OnOutputNmea() { EnableSentences(); }

void CIONmeaConfigDlg::OnOutputRaw() { m_rawBox.store(IsChecked(kCheckRaw) ? 1 : 0); }

void CIONmeaConfigDlg::OnCheckSentence(int index)
{
    const Sentence& s = kSentences[index];
    EnableItem(s.combo, IsChecked(kCheckNmea) && IsChecked(s.check));
}

void CIONmeaConfigDlg::StopCorrections(int caption)
{
    tessary::ui::MessageBoxOkById(this, kTextCorsClosed, caption);
    Receiver().DGPSStopWork();
    m_host->SetCorrectionsFlowing(FALSE);
}

bool CIONmeaConfigDlg::RunBoardReset()
{
    CResetBoardDlg box(this);
    return box.RunModal(this) == CResetBoardDlg::kSucceeded;
}

void CIONmeaConfigDlg::OnSet()
{
    CReceiverCalls& receiver = Receiver();
    if (!receiver.IsTracking()) {
        tessary::ui::MessageBoxOkById(this, kTextNotConnected, kCaption);
        return;
    }
    if (!m_host)
        return;
    EnableDialog(false);

    // The log/unlog board that took corrections is reset first. The reset
    // and the programming after it belong together: from the reset on, a
    // termination signal only asks for the exit again (which closes the box
    // between them), and the exit follows the programming.
    std::optional<tessary::TerminationHold> hold;
    if (receiver.GetOEMType() == kLogUnlogBoard && CGnssBoardControl::GetInstance().CorrectionsUsed()) {
        if (!tessary::ui::MessageBoxOkCancelById(this, kTextAskReset, kCaption)) {
            EnableDialog(true);
            return;
        }
        if (receiver.IsDGPSWorking())
            StopCorrections(kCaption);
        hold.emplace();
        if (!RunBoardReset()) {
            hold.reset();
            tessary::ui::MessageBoxOkById(this, kTextResetFailed, kCaption);
            EnableDialog(true);
            return;
        }
        tessary::ui::MessageBoxOkById(this, kTextResetDone, kCaption);
    }

    bool saved = true;
    {
        tessary::ui::WaitCursor wait;
        const CNmeaOutputInfo info = ControlsToData();
        saved = SettingsSaved(Config(), Config().SetNmeaOutputInfo(info));
        m_record = info;

        // Without GGA (or on the log/unlog board) the caster gets no position.
        m_host->StopAutoLoginTimer();
        if (m_host->IsCorrectionsFlowing() && (m_host->GetBoardType() == kLogUnlogBoard || !info.IsOutputGGA)) {
            receiver.DGPSStopWork();
            m_host->SetCorrectionsFlowing(FALSE);
        }
        if (!m_sender)
            m_sender = std::make_unique<CBoardCommandSender>(CommandEnvironment());
        m_sender->SendOutputCommands();
    }
    hold.reset();
    EnableDialog(true);
    if (!saved)
        TellSettingsNotSaved(this);
}

void CIONmeaConfigDlg::OnResetBoard()
{
    if (!m_host)
        return;
    EnableDialog(false);
    CReceiverCalls& receiver = Receiver();
    if (receiver.GetOEMType() != kLogUnlogBoard ||
        !tessary::ui::MessageBoxOkCancelById(this, kTextAskReset, kCaption)) {
        EnableDialog(true);
        return;
    }
    if (receiver.IsDGPSWorking())
        StopCorrections(kProductCaption);
    bool reset = false;
    {
        // The reset and the saved commands after it belong together: a
        // termination signal meanwhile only asks for the exit again (which
        // closes the box between them), and the exit follows the commands.
        tessary::TerminationHold hold;
        reset = RunBoardReset();
        if (reset) {
            tessary::ui::MessageBoxOkById(this, kTextResetDone, kProductCaption);
            SendSavedCommands();
        }
    }
    if (!reset)
        tessary::ui::MessageBoxOkById(this, kTextResetFailed, kProductCaption);
    EnableDialog(true);
}

void CIONmeaConfigDlg::SendSavedCommands()
{
    // The board forgot its outputs: the saved commands again, in order.
    const CBoardCommandSender::Environment env = CommandEnvironment();
    std::vector<std::u16string> texts;
    COutputCommandFile::GetInstance().Load(env.programFolder + CBoardCommandSender::kOutputCommandFile, texts);
    CCommandChannel& channel = env.channel ? *env.channel : CReceiverClientChannel::Instance();
    for (const std::u16string& text : texts)
        channel.SendCommand(text, FALSE);
}

// ---- raw-output switch-off (any thread) ------------------------------------

void CIONmeaConfigDlg::InstallStopRawOutputHook()
{
    CReceiverClient::SetStopRawOutputHook([this] { StopRawOutput(); });
    m_hookInstalled = true;
}

void CIONmeaConfigDlg::RemoveStopRawOutputHook()
{
    if (!m_hookInstalled)
        return;
    // Returns once a call in progress has ended.
    CReceiverClient::SetStopRawOutputHook(nullptr);
    m_hookInstalled = false;
}

void CIONmeaConfigDlg::StopRawOutput()
{
    CScreenHost* host = m_host;
    if (!host || host->GetBoardType() != kLogUnlogBoard)
        return;
    // The box while the page is open, else the stored record.
    const int box = m_rawBox.load();
    bool raw = box > 0;
    if (box < 0) {
        CNmeaOutputInfo stored{};
        Config().GetNmeaOutputInfo(stored);
        raw = stored.IsOutputRaw != 0;
    }
    if (raw)
        return;

    CmdList rawOff;
    if (CBoardCommand* set = host->BoardCommand())
        set->Send_Gnss_Obs(rawOff, 0);
    // The output programming switches raw observations on (every 5 s) on
    // this board; the switch-off after it leaves them off.
    CBoardCommandSender sender(CommandEnvironment());
    sender.SendOutputCommands();
    sender.SendCommands(rawOff);
    Wait(kRawOffWaitMs);
}
