// One stored correction server (dialog 186, "服务器信息"): name, protocol,
// address and port. "保存" ends with IDOK only when the name is not empty
// and names no other stored server (names compare exactly, letter case
// counts); otherwise "名称为空或已存在!" and the dialog stays open with what
// was entered.
//
//   control  kind            role
//   1027     edit            name
//   1085     drop-down list  protocol: "CORS", "Ntrip"
//   1026     edit            address
//   1025     digits edit     port
//   1068 "后退"  1071 "保存"  along the bottom
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CAppConfig;

class CServerDetailDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 186;
    static constexpr int kName = 1027;
    static constexpr int kProtocol = 1085;
    static constexpr int kAddress = 1026;
    static constexpr int kPort = 1025;
    static constexpr int kBtnBack = 1068;
    static constexpr int kBtnSave = 1071;
    static constexpr int kTextNameTaken = 220;  // "名称为空或已存在!"

    // `config` holds the stored servers the name is checked against.
    explicit CServerDetailDlg(CAppConfig& config, QWidget* parent = nullptr);

    // Fields, set before the run and read after IDOK.
    std::u16string name;
    std::u16string protocol = u"Ntrip";
    std::u16string address;
    std::u16string port;
    // A new server: an existing name is refused even when unchanged.
    bool addMode = false;

    void OnSave();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    void OnLButtonDown(const QPoint& point) override;

private:
    void FillProtocolList();

    CAppConfig& m_config;
    int m_protocolRow = -1;
    std::u16string m_openingName;
};
