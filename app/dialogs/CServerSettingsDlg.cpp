#include "app/dialogs/CServerSettingsDlg.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

#include "app/config/CAppConfig.h"
#include "app/dialogs/CServerDetailDlg.h"
#include "app/dialogs/SettingsSave.h"
#include "app/dialogs/ShellWindows.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 185, 157 x 201 dialog units.
const tessary::ui::ControlSpec kListControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CServerSettingsDlg::kList, ControlKind::ListReport, QRect(0, 0, 157, 182), "", 0, 0},
    {CServerSettingsDlg::kBtnBack, ControlKind::PushButton, QRect(4, 186, 35, 14), "后退", 0, 0},
    {CServerSettingsDlg::kBtnEdit, ControlKind::PushButton, QRect(41, 186, 35, 14), "编辑", 0, 0},
    {CServerSettingsDlg::kBtnAdd, ControlKind::PushButton, QRect(78, 186, 35, 14), "添加", 0, 0},
    {CServerSettingsDlg::kBtnDelete, ControlKind::PushButton, QRect(115, 186, 37, 14), "删除", 0, 0},
};

const tessary::ui::DialogTemplate kListTemplate = {
    CServerSettingsDlg::kTemplateId,
    "服务器列表",
    tessary::ui::Units::DialogUnits,
    QSize(157, 201),
    kListControls,
    sizeof(kListControls) / sizeof(kListControls[0]),
};

// Column titles, in order: number, name, protocol, address, port.
constexpr int kColumnTitles[CServerSettingsDlg::kColumns] = {201, 197, 198, 199, 200};

// Name, protocol, address and port from the server dialog; mountpoint, user
// and password stay as they are.
void TakeDetail(const CServerDetailDlg& detail, CServerInfo& server)
{
    server.Name = detail.name;
    server.Protocol = detail.protocol;
    server.IP = detail.address;
    server.Port = detail.port;
}

}  // namespace

CServerSettingsDlg::CServerSettingsDlg(CAppConfig& config, QWidget* parent)
    : Dialog(kListTemplate, parent), m_config(config)
{
}

bool CServerSettingsDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack, kBtnEdit, kBtnAdd, kBtnDelete});
    // The list fills the client area above the buttons.
    if (QWidget* list = Item(kList)) {
        const int top = ItemRect(kBtnBack).top();
        list->setGeometry(0, 0, width(), top > 3 ? top - 3 : list->height());
        if (auto* tree = qobject_cast<QTreeWidget*>(list))
            tree->viewport()->installEventFilter(this);
    }
    InitListColumns();
    EnableEditDelete(false);
    return true;
}

void CServerSettingsDlg::InitListColumns()
{
    auto* list = ItemAs<QTreeWidget>(kList);
    // The list's client width (inside its frame), each column a fifth; the
    // last one keeps its fifth instead of stretching.
    const int width = list ? list->contentsRect().width() / kColumns : 0;
    if (list)
        list->header()->setStretchLastSection(false);
    std::vector<std::pair<std::u16string, int>> columns;
    for (int id : kColumnTitles)
        columns.emplace_back(tessary::ui::LoadUiString(id), width);
    ListSetColumns(kList, columns);
    FillServerList();
}

void CServerSettingsDlg::FillServerList()
{
    ListClear(kList);
    auto lock = m_config.Lock();
    int row = 0;
    for (const CServerInfo& server : m_config.ServerList)
        ListAddRow(kList, {tessary::FormatWide("%d", ++row), server.Name, server.Protocol, server.IP, server.Port});
}

void CServerSettingsDlg::EnableEditDelete(bool enable)
{
    EnableItem(kBtnEdit, enable);
    EnableItem(kBtnDelete, enable);
}

void CServerSettingsDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    if (code == Notify::Clicked) {
        switch (id) {
        case kBtnAdd: return OnAdd();
        case kBtnEdit: return OnEdit();
        case kBtnDelete: return OnDelete();
        case kBtnBack: return End(tessary::ui::IDCANCEL);
        default: break;
        }
    }
    Dialog::OnCommand(id, code);
}

bool CServerSettingsDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* list = ItemAs<QTreeWidget>(kList);
    if (list && watched == list->viewport() && event->type() == QEvent::MouseButtonRelease)
        OnClickServerList(static_cast<QMouseEvent*>(event)->position().toPoint());
    return Dialog::eventFilter(watched, event);
}

void CServerSettingsDlg::OnClickServerList(const QPoint& point)
{
    auto* list = ItemAs<QTreeWidget>(kList);
    EnableEditDelete(list && list->itemAt(point) != nullptr);
}

bool CServerSettingsDlg::OnEraseBkgnd(QPainter& painter)
{
    (void)painter;
    ShowInputPanel(FALSE);
    return false;
}

int CServerSettingsDlg::RunDetail(CServerDetailDlg& detail)
{
    return m_detailRun ? m_detailRun(detail) : detail.RunModal(this);
}

void CServerSettingsDlg::Save() { SaveSettingsOrTell(m_config, this); }

void CServerSettingsDlg::OnAdd()
{
    CServerDetailDlg detail(m_config);
    detail.addMode = true;
    if (RunDetail(detail) != tessary::ui::IDOK)
        return;
    CServerInfo server;
    server.Clear();
    TakeDetail(detail, server);
    {
        auto lock = m_config.Lock();
        m_config.ServerList.push_back(server);
    }
    Save();
    FillServerList();
}

void CServerSettingsDlg::OnEdit()
{
    const int row = ListSelected(kList);
    if (row < 0)
        return;
    CServerDetailDlg detail(m_config);
    detail.name = ListCell(kList, row, 1);
    detail.protocol = ListCell(kList, row, 2);
    detail.address = ListCell(kList, row, 3);
    detail.port = ListCell(kList, row, 4);
    if (RunDetail(detail) == tessary::ui::IDOK) {
        if (auto* list = ItemAs<QTreeWidget>(kList)) {
            if (QTreeWidgetItem* item = list->topLevelItem(row)) {
                const std::u16string* cells[] = {&detail.name, &detail.protocol, &detail.address, &detail.port};
                for (int column = 1; column <= 4; ++column)
                    item->setText(column, QString::fromStdU16String(*cells[column - 1]));
            }
        }
        {
            auto lock = m_config.Lock();
            if (static_cast<size_t>(row) < m_config.ServerList.size()) {
                TakeDetail(detail, m_config.ServerList[static_cast<size_t>(row)]);
            }
        }
        Save();
    }
    if (QWidget* list = Item(kList))
        list->setFocus();
}

void CServerSettingsDlg::OnDelete()
{
    const int row = ListSelected(kList);
    if (row < 0)
        return;
    if (!tessary::ui::MessageBoxOkCancelById(this, kTextDelete)) {
        if (QWidget* list = Item(kList))
            list->setFocus();
        return;
    }
    {
        auto lock = m_config.Lock();
        if (static_cast<size_t>(row) < m_config.ServerList.size())
            m_config.ServerList.erase(m_config.ServerList.begin() + row);
    }
    Save();
    FillServerList();
    EnableEditDelete(false);
}
