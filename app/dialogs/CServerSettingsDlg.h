// The list of stored correction servers (dialog 185, "服务器列表"), opened
// from the main window's "服务器": one row per server, numbered from 1, with
// its name, protocol, address and port. "添加" and "编辑" open the server's
// own dialog (CServerDetailDlg), "删除" asks "确定删除?". Every change
// writes the whole Appconfig.xml at once; a file that could not be written
// is told in a box ("设置保存失败!"), the list keeps the change. Edit and Delete are disabled at
// opening and after a delete, and otherwise follow the clicked row.
//
//   control  kind          role
//   1084     list view     servers: "序号", "名称", "协议", "地址", "端口"
//   1068 "后退"  1083 "编辑"  1082 "添加"  1085 "删除"  along the bottom
#pragma once

#include <QPoint>
#include <functional>

#include "platform/ui/Dialog.h"

class CAppConfig;
class CServerDetailDlg;

class CServerSettingsDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 185;
    static constexpr int kList = 1084;
    static constexpr int kBtnBack = 1068;
    static constexpr int kBtnAdd = 1082;
    static constexpr int kBtnEdit = 1083;
    static constexpr int kBtnDelete = 1085;
    static constexpr int kColumns = 5;
    static constexpr int kTextDelete = 207;  // "确定删除?"

    // The detail dialog's run: gives its end code (a seam for tests; the
    // default runs it modally over the list).
    using DetailRun = std::function<int(CServerDetailDlg& detail)>;

    explicit CServerSettingsDlg(CAppConfig& config, QWidget* parent = nullptr);

    void SetDetailRun(DetailRun run) { m_detailRun = std::move(run); }

    void OnAdd();
    void OnEdit();
    void OnDelete();
    // A click on the list at `point` (the list's viewport coordinates).
    void OnClickServerList(const QPoint& point);
    void EnableEditDelete(bool enable);
    void FillServerList();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitListColumns();
    int RunDetail(CServerDetailDlg& detail);
    void Save();

    CAppConfig& m_config;
    DetailRun m_detailRun;
};
