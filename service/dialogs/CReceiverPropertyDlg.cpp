/*
 * A modal Qt dialog built from a resource template that edits the receiver settings.
 * ShowReceiverPropertyDialog copies the caller's ReceiverPropertyValues into the dialog's public
 * members, OnInitDialog fills the controls from them, and only a click on OK runs TakeValues to
 * read the controls back before ending. The members are copied out to the caller only after an OK
 * end; Cancel or failure leaves the caller's values as they were.
 */
#include "service/dialogs/CReceiverPropertyDlg.h"

#include <QComboBox>

#include "platform/text.h"
#include "service/ReceiverPropertyValues.h"
#include "service/dialogs/DialogHost.h"
#include "service/dialogs/ResourceDialogTemplate.h"

namespace {

// Port N sits at index N - 1 of IDC_PORT: m_port 3 selects "COM3" at index 2, and TakeValues adds
// the 1 back.
constexpr int kPortCount = 10;
constexpr ULONG kBauds[] = {4800, 9600, 19200, 38400, 56000, 57600, 115200};

}  // namespace

CReceiverPropertyDlg::CReceiverPropertyDlg(const tessary::ui::DialogTemplate& layout, QWidget* parent)
    : Dialog(layout, parent)
{
}

bool CReceiverPropertyDlg::OnInitDialog()
{
    for (int port = 1; port <= kPortCount; ++port)
        ComboAdd(IDC_PORT, tessary::FormatWide("COM%d", port));
    // A port outside the list leaves it without a selection.
    ComboSelect(IDC_PORT, m_port >= 1 && m_port <= kPortCount ? static_cast<int>(m_port) - 1 : -1);

    auto* bauds = ItemAs<QComboBox>(IDC_BAUD);
    int selected = 0;  // 4800 when the rate is not in the list
    for (ULONG baud : kBauds) {
        const int index = ComboAdd(IDC_BAUD, tessary::FormatWide("%u", static_cast<unsigned>(baud)));
        // The rate itself is stored as item data so TakeValues reads the number instead of parsing
        // the text; skipped when the control is not a QComboBox.
        if (bauds)
            bauds->setItemData(index, static_cast<uint>(baud));
        if (baud == m_baud)
            selected = index;
    }
    ComboSelect(IDC_BAUD, selected);

    ShowMask(IDC_HDOP_MASK, m_hdopMask);
    ShowMask(IDC_VDOP_MASK, m_vdopMask);
    ShowMask(IDC_H_MASK, m_hMask);
    ShowMask(IDC_V_MASK, m_vMask);
    return true;
}

void CReceiverPropertyDlg::OnCommand(int id, tessary::ui::Notify code)
{
    // Only a click on OK takes the values; every other command, Cancel included, goes to the base
    // handler.
    if (id == tessary::ui::IDOK && code == tessary::ui::Notify::Clicked) {
        TakeValues();
        End(tessary::ui::IDOK);
        return;
    }
    Dialog::OnCommand(id, code);
}

void CReceiverPropertyDlg::TakeValues()
{
    // No port chosen keeps the current one rather than a port nobody picked.
    if (const int port = ComboSelected(IDC_PORT); port >= 0)
        m_port = static_cast<ULONG>(port) + 1;
    // A missing control or no selection keeps the current m_baud.
    if (const auto* bauds = ItemAs<QComboBox>(IDC_BAUD); bauds && bauds->currentIndex() >= 0)
        m_baud = bauds->currentData().toUInt();
    // Masks are always overwritten, unlike port and baud.
    m_hdopMask = ReadMask(IDC_HDOP_MASK);
    m_vdopMask = ReadMask(IDC_VDOP_MASK);
    m_hMask = ReadMask(IDC_H_MASK);
    m_vMask = ReadMask(IDC_V_MASK);
}

// One decimal only, so ending with OK without edits can still round a mask to one decimal.
void CReceiverPropertyDlg::ShowMask(int id, double mask) { SetItemText(id, tessary::FormatWide("%.1f", mask)); }

double CReceiverPropertyDlg::ReadMask(int id) const
{
    // C-locale conversion: a field without a number gives 0.0.
    return tessary::ParseDouble(tessary::Utf16ToUtf8(ItemText(id)));
}

extern "C" TESSARY_EXPORT int ShowReceiverPropertyDialog(HINSTANCE resources, ReceiverPropertyValues* values)
{
    // Answers 0 before any dialog is made when there are no values or no place to show it.
    if (!values || !DialogHost::CanShow())
        return 0;
    const auto layout = ResourceDialogTemplate::Load(resources, kReceiverPropertyTemplate);
    if (!layout)
        return 0;
    CReceiverPropertyDlg dialog(layout->Template());
    dialog.m_port = values->port;
    dialog.m_baud = values->baud;
    dialog.m_hdopMask = values->hdopMask;
    dialog.m_vdopMask = values->vdopMask;
    dialog.m_hMask = values->hMask;
    dialog.m_vMask = values->vMask;
    // A negative end means the dialog never ran and maps to 0; any other end besides OK counts as
    // Cancel.
    const int end = dialog.RunModal(DialogHost::Owner());
    if (end != tessary::ui::IDOK)
        return end < 0 ? 0 : tessary::ui::IDCANCEL;
    *values = {dialog.m_port, dialog.m_baud, dialog.m_hdopMask, dialog.m_vdopMask, dialog.m_hMask, dialog.m_vMask};
    return tessary::ui::IDOK;
}
