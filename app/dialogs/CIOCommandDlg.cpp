/*
 * Builds the command terminal page from a control template, fills its command combo from the board
 * type's list and shows a terminal text that may be shared through TerminalState. Received blocks
 * enter OnRawData on the reader thread, where they are saved, filtered and converted by
 * ReceivedText, then merged into m_pending under m_pendingLock. A single posted ShowPending call,
 * throttled by m_displayTimer and displayIntervalMs, drains that batch on the user-interface
 * thread into AppendTerminalText and HandleOptionReply. The command edit is mirrored in
 * m_commandText, which ReadCommandEdit refreshes before any append or send. The listener is added
 * in OnInitDialog and removed in OnDestroy or the destructor, whichever runs first.
 */
#include "app/dialogs/CIOCommandDlg.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/command/CCommandChannel.h"
#include "app/command/NovatelLogHeader.h"
#include "app/config/CAppConfig.h"
#include "app/device/HexText.h"
#include "app/dialogs/CReceiverCalls.h"
#include "app/dialogs/CReceiverOptionList.h"
#include "app/dialogs/CReceiverOptions.h"
#include "app/dialogs/CUpgradeProgressDlg.h"
#include "app/dialogs/ShellWindows.h"
#include "app/log/CRawDataFile.h"
#include "app/upgrade/CFirmwareUpgrade.h"
#include "platform/codepage.h"
#include "platform/errortext.h"
#include "platform/text.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WaitCursor.h"

namespace {

using tessary::ui::ControlKind;
using Cmd = CBoardCommandSender;

// Dialog 190, 157 x 170 dialog units.
const tessary::ui::ControlSpec kCommandControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CIOCommandDlg::kEditDevice, ControlKind::Edit, QRect(2, 2, 50, 12), "", 0, tessary::ui::kReadOnly},
    {CIOCommandDlg::kEditPort, ControlKind::Edit, QRect(54, 2, 50, 12), "", 0, tessary::ui::kReadOnly},
    {CIOCommandDlg::kEditBaud, ControlKind::Edit, QRect(106, 2, 49, 12), "", 0, tessary::ui::kReadOnly},
    {CIOCommandDlg::kEditTerminal, ControlKind::MultiLineEdit, QRect(2, 16, 153, 80), "", 0, tessary::ui::kReadOnly},
    {CIOCommandDlg::kCheckHexShow, ControlKind::CheckBox, QRect(2, 98, 40, 12), "十六进制", 0, 0},
    {CIOCommandDlg::kCheckSave, ControlKind::CheckBox, QRect(44, 98, 30, 12), "保存", 0, 0},
    {CIOCommandDlg::kBtnClearReceive, ControlKind::PushButton, QRect(78, 98, 37, 13), "清空", 0, 0},
    {CIOCommandDlg::kBtnStop, ControlKind::PushButton, QRect(118, 98, 37, 13), "", CIOCommandDlg::kTextStop, 0},
    {CIOCommandDlg::kComboCommand, ControlKind::ComboList, QRect(2, 113, 110, 14), "", 0, 0},
    {CIOCommandDlg::kCheckHexSend, ControlKind::CheckBox, QRect(114, 114, 41, 12), "十六进制", 0, 0},
    {CIOCommandDlg::kEditCommand, ControlKind::MultiLineEdit, QRect(2, 129, 110, 38), "", 0, 0},
    {CIOCommandDlg::kBtnClearSend, ControlKind::PushButton, QRect(118, 129, 37, 15), "清空", 0, 0},
    {CIOCommandDlg::kBtnSend, ControlKind::PushButton, QRect(118, 150, 37, 15), "发送", 0, 0},
};

// The control count comes from sizeof, so a row added to kCommandControls is picked up without
// touching it.
const tessary::ui::DialogTemplate kCommandTemplate = {
    CIOCommandDlg::kTemplateId,
    "",
    tessary::ui::Units::DialogUnits,
    QSize(157, 170),
    kCommandControls,
    sizeof(kCommandControls) / sizeof(kCommandControls[0]),
};

// The command lists by board type (terminal command id, string id).
const CIOCommandDlg::Entry kBinaryBoard[] = {
    {Cmd::kCmdReset, 224},
    {Cmd::kCmdVersion, 226},
    {Cmd::kCmdUnlog, 225},
    {Cmd::kCmdDefaultBaud, 229},
    {Cmd::kCmdBaud115200, 248},
    {Cmd::kCmdRt17, 235},
    {Cmd::kCmdPosTime, 236},
    {Cmd::kCmdPos, 237},
    {Cmd::kCmdDelta, 238},
    {Cmd::kCmdPdop, 239},
    {Cmd::kCmdPosition, 240},
    {Cmd::kCmdPoSigma, 241},
    {Cmd::kCmdScInfo, 242},
    {Cmd::kCmdInit, 243},
    {Cmd::kCmdUpgrade, 250},
    {Cmd::kCmdRcvOption, 106},
    {Cmd::kCmdGlonassOn, 291},
    {Cmd::kCmdGlonassIdle, 292},
};
const CIOCommandDlg::Entry kLogUnlogBoard[] = {
    {Cmd::kCmdReset, 224},
    {Cmd::kCmdVersion, 226},
    {Cmd::kCmdUnlog, 225},
    {Cmd::kCmdDefaultBaud, 229},
    {Cmd::kCmdSaveConfig, 227},
    {Cmd::kCmdSbas, 230},
    {Cmd::kCmdBestPos, 231},
    {Cmd::kCmdRangeCmp, 232},
    {Cmd::kCmdPsrDop, 233},
    {Cmd::kCmdNmeaTalker, 234},
    {Cmd::kCmdGlonassOn, 291},
    {Cmd::kCmdGlonassIdle, 292},
};
const CIOCommandDlg::Entry kDollarJBoard[] = {
    {Cmd::kCmdReset, 224},
    {Cmd::kCmdVersion, 226},
    {Cmd::kCmdUnlog, 225},
    {Cmd::kCmdDefaultBaud, 229},
    {Cmd::kCmdSaveConfig, 227},
    {Cmd::kCmdBinOut, 228},
};

// The log/unlog board's binary logs the terminal shows, by message id;
// every other block is text or another board's and is shown.
constexpr int kShownLogs[] = {7, 37, 41, 42, 43, 48, 140, 174, 175, 233, 234, 235, 241, 726, 901, 1047};

// Only used by OnSend's hex mode, where these four characters are removed before sending.
bool IsWhiteSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The area's text as the edit shows it: line ends as LF.
std::u16string ForDisplay(const std::u16string& text)
{
    // A CR is dropped only when an LF follows it: "a\r\nb" becomes "a\nb", "\r\r\n" becomes "\r\n"
    // (the first CR is followed by a CR and stays), and a lone CR stays.
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        out += text[i];
    }
    return out;
}

}  // namespace

// Only board types 1, 2 and 4 have lists; any other type, 0 and 3 included, gives an empty combo.
std::vector<CIOCommandDlg::Entry> CIOCommandDlg::CommandList(int boardType)
{
    switch (boardType) {
    case 1: return {std::begin(kBinaryBoard), std::end(kBinaryBoard)};
    case 2: return {std::begin(kLogUnlogBoard), std::end(kLogUnlogBoard)};
    case 4: return {std::begin(kDollarJBoard), std::end(kDollarJBoard)};
    default: return {};
    }
}

CIOCommandDlg::CIOCommandDlg(Context context, QWidget* parent)
    : Dialog(kCommandTemplate, parent), m_ctx(std::move(context))
{
    // Without shared state the page uses its own, which goes with the page, so text and flags then
    // do not survive a reopening.
    m_terminal = m_ctx.terminal ? m_ctx.terminal : &m_ownTerminal;
    // The page's own, not one of an opening: blocks that wait when the page
    // closes still reach the terminal text.
    m_displayTimer.setSingleShot(true);
    // The timer is single-shot: ShowPending restarts it itself when it is called before the
    // interval has passed.
    connect(&m_displayTimer, &QTimer::timeout, this, [this] { ShowPending(); });
}

CIOCommandDlg::~CIOCommandDlg()
{
    // Also removed here for a page destroyed without OnDestroy; m_listening keeps the two paths
    // from removing twice.
    if (m_listening)
        Receiver().RemoveListener(this);
    m_listening = false;
}

CReceiverCalls& CIOCommandDlg::Receiver() const
{
    return m_ctx.receiver ? *m_ctx.receiver : CReceiverClientCalls::Instance();
}

bool CIOCommandDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    FillCommandCombo();
    ShowStopText();
    // The check boxes follow the shared state, so a reopened page shows the flags it had before.
    SetChecked(kCheckHexShow, m_terminal->hexShow.load());
    SetChecked(kCheckSave, m_terminal->save.load());
    ShowTerminal();
    ShowInputPanel(FALSE);
    // A failed AddListener leaves m_listening false, so nothing is removed later and the next
    // OnInitDialog tries again.
    if (!m_listening)
        m_listening = Receiver().AddListener(this) != FALSE;
    return true;
}

void CIOCommandDlg::OnDestroy()
{
    if (m_listening)
        Receiver().RemoveListener(this);
    m_listening = false;
    Dialog::OnDestroy();
}

void CIOCommandDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    // m_filling ignores the selection changes that FillCommandCombo's own clearing and adding
    // cause.
    if (id == kComboCommand && code == Notify::SelChange) {
        if (!m_filling)
            OnSelChangeCommand();
        return;
    }
    if (id == kEditCommand && (code == Notify::SetFocus || code == Notify::KillFocus)) {
        ShowInputPanel(code == Notify::SetFocus ? TRUE : FALSE);
        return;
    }
    if (code != Notify::Clicked) {
        Dialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case kBtnSend: OnSend(); return;
    case kBtnClearSend: OnClearSend(); return;
    case kBtnClearReceive: OnClearReceive(); return;
    case kCheckHexShow: OnHexReceive(); return;
    case kCheckSave: OnSaveRawData(); return;
    case kBtnStop: OnStopContinue(); return;
    case kCheckHexSend: return;  // read when sending
    case tessary::ui::IDOK:      // Enter does not end the page
    case tessary::ui::IDCANCEL: return;
    default: Dialog::OnCommand(id, code);
    }
}

void CIOCommandDlg::FillCommandCombo()
{
    const CAppConfig* config = m_ctx.commands.config;
    SetItemText(kEditDevice, m_ctx.boardName);
    SetItemText(kEditPort, tessary::FormatWide("COM%d", config ? config->ConnectPort : 0));
    SetItemText(kEditBaud, tessary::FormatWide("%d", config ? config->ConnectBaud : 0));
    m_filling = true;
    m_commands.clear();
    ComboClear(kComboCommand);
    // m_commands is a map keyed by command id, so the combo lists entries in id order, not table
    // order, and a duplicate id keeps its last text.
    for (const Entry& e : CommandList(m_ctx.commands.boardType))
        m_commands[e.id] = tessary::ui::LoadUiString(e.stringId);
    for (const auto& [id, text] : m_commands)
        ComboAdd(kComboCommand, text);
    // No row stays selected, so choosing the first command still raises a selection change.
    ComboSelect(kComboCommand, -1);
    m_filling = false;
    m_commandText.clear();
    ShowCommand();
}

std::u16string CIOCommandDlg::ShowCommandText(const std::u16string& text)
{
    // Looks the command up by its shown text: the first id whose text matches; no match gives an
    // empty string and nothing is added.
    for (const auto& [id, name] : m_commands) {
        if (name != text)
            continue;
        CBoardCommandSender sender(m_ctx.commands);
        return sender.GetCommandText(id);
    }
    return std::u16string();
}

void CIOCommandDlg::OnSelChangeCommand()
{
    const int row = ComboSelected(kComboCommand);
    if (row < 0)
        return;
    const std::u16string text = ComboText(kComboCommand, row);
    // A row whose text equals string kTextUpgrade starts the upgrade instead of adding text; one
    // equal to kTextBoardReset adds nothing.
    if (text == tessary::ui::LoadUiString(kTextUpgrade)) {
        UpgradeFirmware();
        return;
    }
    if (text == tessary::ui::LoadUiString(kTextBoardReset))
        return;
    // The edit is read first so typed changes are kept, then the command's text is appended:
    // choosing two commands collects both.
    ReadCommandEdit();
    m_commandText += ShowCommandText(text);
    ShowCommand();
    if (auto* edit = ItemAs<QPlainTextEdit>(kEditCommand)) {
        edit->moveCursor(QTextCursor::End);
        edit->ensureCursorVisible();
    }
}

void CIOCommandDlg::ShowCommand() { SetItemText(kEditCommand, ForDisplay(m_commandText)); }

void CIOCommandDlg::ReadCommandEdit()
{
    // The edit keeps line ends as LF; while it shows the command text
    // unchanged the text keeps its own line ends (CR LF, "\r\r\n").
    const std::u16string shown = ItemText(kEditCommand);
    // An unchanged edit keeps the stored line ends; an edited one gets a CR before each LF, so
    // typed "A\nB" becomes "A\r\nB".
    if (shown == ForDisplay(m_commandText))
        return;
    std::u16string text;
    for (char16_t c : shown) {
        if (c == u'\n')
            text += u'\r';
        text += c;
    }
    m_commandText = text;
}

void CIOCommandDlg::OnSend()
{
    ReadCommandEdit();
    // When not tracking, nothing is sent and a message box says so; the edit's text is still taken
    // into m_commandText.
    if (!Receiver().IsTracking()) {
        tessary::ui::MessageBoxOkById(this, kTextNotOpen, kCaption);
        return;
    }
    CCommandChannel& channel = m_ctx.commands.channel
                                   ? *m_ctx.commands.channel
                                   : static_cast<CCommandChannel&>(CReceiverClientChannel::Instance());
    if (IsChecked(kCheckHexSend)) {
        // E.g. "AA BB\r\r\n" is sent as "AABB" with the hex flag set.
        std::u16string hex;
        for (char16_t c : m_commandText)
            if (!IsWhiteSpace(c))
                hex += c;
        channel.SendCommand(hex, TRUE);
    } else {
        channel.SendCommand(m_commandText, FALSE);
    }
}

void CIOCommandDlg::OnClearSend()
{
    m_commandText.clear();
    ShowCommand();
}

void CIOCommandDlg::OnClearReceive()
{
    m_terminal->text.clear();
    m_terminal->lastChunk.clear();
    ShowTerminal();
    Redraw();
}

void CIOCommandDlg::OnHexReceive() { m_terminal->hexShow.store(IsChecked(kCheckHexShow)); }

void CIOCommandDlg::OnSaveRawData()
{
    const bool save = IsChecked(kCheckSave);
    // A raw-data file that could not be opened (the start does not say so)
    // would save nothing: the tick is refused at once, as a failed write
    // stops the saving.
    if (save && m_ctx.rawFile && !m_ctx.rawFile->IsOpen()) {
        // On the user-interface thread StopSaving clears the flag, unticks "保存" and shows the box
        // at once.
        StopSaving(m_ctx.rawFile->OpenError());
        return;
    }
    m_terminal->save.store(save);
}

void CIOCommandDlg::OnStopContinue()
{
    // While stopped, AppendTerminalText still grows the text but leaves the area alone; m_resync
    // makes the next block after "继续" redraw the whole text.
    m_terminal->stopped = !m_terminal->stopped;
    if (!m_terminal->stopped)
        m_resync = true;
    ShowStopText();
}

void CIOCommandDlg::ShowStopText()
{
    SetItemText(kBtnStop, tessary::ui::LoadUiString(m_terminal->stopped ? kTextContinue : kTextStop));
}

void CIOCommandDlg::ShowTerminal() { SetItemText(kEditTerminal, ForDisplay(m_terminal->text)); }

// ---- received data ---------------------------------------------------------

void CIOCommandDlg::OnRawData(const BYTE* data, UINT length)
{
    // A null or empty block is ignored entirely: nothing is saved or shown.
    if (!data || length == 0)
        return;
    // Every block is saved, what the display keeps of it aside. The
    // raw-data file takes the block with a terminating zero and writes it
    // without the terminator.
    if (m_terminal->save.load()) {
        if (CRawDataFile* file = m_ctx.rawFile) {
            // A copy with one zero byte added, so Append gets length + 1 bytes.
            std::vector<BYTE> terminated(data, data + length);
            terminated.push_back(0);
            // A failed write clears the save flag here on the reader thread, so no later block is
            // saved until "保存" is ticked again.
            if (!file->Append(terminated.data(), static_cast<int>(terminated.size())))
                StopSaving(file->WriteError());
        }
    }
    std::u16string text;
    // The hex flag is read as the block arrives, so each block keeps the format chosen at that
    // moment.
    const bool shown = ReceivedText(data, length, m_terminal->hexShow.load(), &text);
    const bool reply = CReceiverOptionList::IsOptionReply(data, length);
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        Pending& p = m_pending;
        if (shown) {
            p.shown = true;
            // Keeps at most kPendingLimit (20001) characters: with 15000 waiting and an
            // 8000-character block, the first 2999 are erased, leaving 12001 + 8000 = 20001; a
            // 25000-character block alone replaces everything with its last 20001.
            if (text.size() >= kPendingLimit) {
                p.text.assign(text, text.size() - kPendingLimit, kPendingLimit);
            } else {
                if (p.text.size() + text.size() > kPendingLimit)
                    p.text.erase(0, p.text.size() + text.size() - kPendingLimit);
                p.text += text;
            }
        }
        if (reply) {
            // With four replies waiting, a fifth drops the oldest.
            if (p.replies.size() >= kPendingReplies)
                p.replies.erase(p.replies.begin());
            p.replies.emplace_back(data, data + length);
        }
        // Only the block that finds nothing posted posts; later ones join the waiting batch.
        post = !p.posted && (shown || reply);
        p.posted = p.posted || post;
    }
    if (post && !tessary::ui::PostToUi(this, [this] { ShowPending(); })) {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // When the post is not accepted, posted is cleared so the next block tries again.
        m_pending.posted = false;
    }
}

std::u16string CIOCommandDlg::SaveFailedLine(int err)
{
    // Text 310 followed by the system's error text for err in brackets.
    return tessary::ui::LoadUiString(kTextSaveFailed) + u"(" + tessary::ErrnoMessageText(err) + u")";
}

std::u16string CIOCommandDlg::UpgradeCutLine(const std::u16string& result, uint64_t done, uint64_t total)
{
    // PercentText may give an empty share, which then leaves out ", share"; e.g. "stopped", 4096
    // of 65536 gives text 313 then "(stopped, 4096/65536 B, " plus the share and ")".
    const std::u16string share = CUpgradeProgressDlg::PercentText(done, total);
    return tessary::ui::LoadUiString(kTextUpgradeCut) + u"(" + result + u", " +
           tessary::FormatWide(
               "%llu/%llu B", static_cast<unsigned long long>(done), static_cast<unsigned long long>(total)) +
           (share.empty() ? u"" : u", " + share) + u")";
}

bool CIOCommandDlg::IsCutByExit(const std::u16string& result)
{
    // Compared with the three end texts converted to UTF-16; any other result, "done" included, is
    // not counted as cut.
    for (const char* end : {CFirmwareUpgrade::kStopped, CFirmwareUpgrade::kUnconfirmed, CFirmwareUpgrade::kFailed})
        if (result == tessary::Utf8ToUtf16(end))
            return true;
    return false;
}

void CIOCommandDlg::StopSaving(int err)
{
    m_terminal->save.store(false);
    if (m_ctx.log)
        m_ctx.log(SaveFailedLine(err));
    // tell reads the flag when it runs, so the check box shows the state at that moment; from the
    // reader thread it is posted.
    const auto tell = [this] {
        SetChecked(kCheckSave, m_terminal->save.load());
        tessary::ui::MessageBoxOkById(this, kTextSaveFailed, kCaption);
    };
    if (tessary::ui::IsUiThread())
        tell();
    else
        tessary::ui::PostToUi(this, tell);
}

size_t CIOCommandDlg::PendingTextSize() const
{
    std::lock_guard<std::mutex> guard(m_pendingLock);
    return m_pending.text.size();
}

void CIOCommandDlg::ShowPending()
{
    using std::chrono::milliseconds;
    const auto now = std::chrono::steady_clock::now();
    // A negative interval counts as 0, so every call shows what waits.
    const milliseconds interval(std::max(0, m_ctx.displayIntervalMs));
    // E.g. a 50 ms interval with the last display 30 ms ago: 20 ms are left and the timer is set
    // to 21, the added millisecond covering the truncation of duration_cast. posted stays true
    // meanwhile, so blocks arriving now post nothing.
    if (now - m_lastShown < interval) {
        // Shown a moment ago: what arrives meanwhile waits with these blocks.
        const auto left = std::chrono::duration_cast<milliseconds>(m_lastShown + interval - now);
        m_displayTimer.start(static_cast<int>(left.count()) + 1);
        return;
    }
    Pending batch;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // The batch is moved out under the lock and a fresh Pending with posted false put in, so
        // the next block posts again.
        batch = std::move(m_pending);
        m_pending = Pending();
    }
    m_lastShown = now;
    // The text first: the option list is modal, and blocks arriving while
    // it is open are shown meanwhile.
    if (batch.shown)
        AppendTerminalText(batch.text);
    // Blocks that arrived just before the page closed still reach the
    // terminal text, but open nothing.
    for (const std::vector<BYTE>& reply : batch.replies)
        if (IsOpen())
            HandleOptionReply(reply.data(), reply.size());
}

bool CIOCommandDlg::HandleOptionReply(const BYTE* data, size_t length)
{
    if (!CReceiverOptionList::IsOptionReply(data, length))
        return false;
    CReceiverOptionList list(data, length);
    CReceiverOptions dialog(this, list);
    dialog.RunModal(this);
    return true;
}

bool CIOCommandDlg::IsShownLog(const BYTE* data, size_t length)
{
    int id = 0;
    // A block with no readable log id counts as shown.
    if (!NovatelLogId(data, length, &id))
        return true;
    return std::find(std::begin(kShownLogs), std::end(kShownLogs), id) != std::end(kShownLogs);
}

bool CIOCommandDlg::ReceivedText(const BYTE* data, size_t length, bool hex, std::u16string* text)
{
    text->clear();
    if (!IsShownLog(data, length))
        return false;
    if (hex) {
        // Every byte as it is: received data holds no escapes.
        *text = tessary::Utf8ToUtf16(FormatHexBytes(data, length));
        return true;
    }
    // Text mode converts the bytes up to the first zero; a block starting with zero gives empty
    // text but still counts as shown.
    const size_t end = std::find(data, data + length, BYTE{0}) - data;
    if (end == 0)
        return true;
    const LPCSTR bytes = reinterpret_cast<LPCSTR>(data);
    // First call measures, second converts; a result of 0 or less leaves the text empty.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(end), nullptr, 0);
    if (n > 0) {
        text->assign(static_cast<size_t>(n), u'\0');
        MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(end), reinterpret_cast<LPWSTR>(&(*text)[0]), n);
    }
    return true;
}

void CIOCommandDlg::AppendTerminalText(const std::u16string& text)
{
    TerminalState& t = *m_terminal;
    // Past kAreaLimit a running display cuts the text to 10000, so only a stopped terminal can
    // grow it beyond kTextRestart; then it starts again from this block.
    if (t.text.size() > kTextRestart)
        t.text.clear();
    t.text += text;
    t.lastChunk = text;
    if (t.stopped)
        return;
    if (t.text.size() > kAreaLimit) {
        // E.g. text grown to 20050 keeps its last 10000 characters and the whole area is redrawn;
        // otherwise only the new chunk is inserted.
        t.text = t.text.substr(t.text.size() - kAreaKeep);
        ShowTerminal();
    } else if (m_resync) {
        // What arrived while stopped comes up with this block.
        ShowTerminal();
    } else if (auto* area = ItemAs<QPlainTextEdit>(kEditTerminal)) {
        // The cursor goes to the end first so the chunk lands at the end wherever the user
        // clicked.
        QTextCursor cursor = area->textCursor();
        cursor.movePosition(QTextCursor::End);
        area->setTextCursor(cursor);
        area->insertPlainText(tessary::ui::ToQString(ForDisplay(t.lastChunk)));
        area->ensureCursorVisible();
    }
    // Cleared only after a display; the stopped return above leaves it set for after "继续".
    m_resync = false;
}

// ---- firmware upgrade ------------------------------------------------------

void CIOCommandDlg::UpgradeFirmware()
{
    ShowShellWindows();
    std::u16string path = tessary::ui::ChooseOpenFile(this, kUpgradeFilter);
    HideShellWindows();
    // A cancelled or blank choice returns here; otherwise the path is trimmed of surrounding white
    // space.
    const size_t first = path.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos)
        return;
    path = path.substr(first, path.find_last_not_of(u" \t\r\n") - first + 1);
    if (!tessary::ui::MessageBoxOkCancelById(this, kTextAsk, kCaption))
        return;
    // The connection's port and baud rate, read here: the worker touches no
    // configuration.
    int port = 0;
    DWORD baud = 0;
    if (const CAppConfig* config = m_ctx.commands.config) {
        // Port and baud are read under the configuration's lock.
        auto lock = config->Lock();
        port = config->ConnectPort;
        baud = static_cast<DWORD>(config->ConnectBaud);
    }
    auto upgrade = m_ctx.upgrade;
    if (!upgrade) {
        upgrade = [](const std::u16string& image, int link, DWORD rate, const UpgradeProgress& progress) {
            return tessary::Utf8ToUtf16(CFirmwareUpgrade::Run(image, link, rate, {}, progress));
        };
    }
    std::u16string result;
    {
        tessary::ui::WaitCursor wait;
        // The lambda captures path, port and baud by reference; they outlive the box, which ends
        // with this block.
        CUpgradeProgressDlg box(
            [&](const CUpgradeProgressDlg::Progress& progress) { return upgrade(path, port, baud, progress); }, this);
        box.RunModal(this);
        result = box.Result();
        if (box.ExitAsked() && IsCutByExit(result) && m_ctx.log) {
            // The image size even when no chunk was acknowledged.
            const uint64_t total = box.ImageBytes() ? box.ImageBytes() : CFirmwareUpgrade::GetImageSize(path);
            m_ctx.log(UpgradeCutLine(result, box.AcknowledgedBytes(), total));
        }
    }
    // The result is shown after the wait cursor is gone.
    tessary::ui::ShowMessageBox(result, u"", this);
}
