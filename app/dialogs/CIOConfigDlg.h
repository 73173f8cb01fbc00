// The I/O configuration screen (dialog 188, "I/O Config"): the tab control
// 1003 with the pages "NMEA" (the output settings, for now the notice that
// the page is not ready) and "命令" (the command terminal, CIOCommandDlg);
// "后退" (1068) closes it with Cancel.
#pragma once

#include <memory>

#include "app/dialogs/CIOCommandDlg.h"
#include "platform/ui/Dialog.h"

class CIOConfigDlg : public tessary::ui::Dialog {
 public:
  static constexpr int kTemplateId = 188;
  static constexpr int kTab = 1003;
  static constexpr int kBtnBack = 1068;
  static constexpr int kNotice = 1001;  // the output page's notice
  static constexpr int kTabNmea = 0;
  static constexpr int kTabCommand = 1;

  explicit CIOConfigDlg(CIOCommandDlg::Context context, QWidget* parent = nullptr);
  ~CIOConfigDlg() override;

  CIOCommandDlg* CommandPage() const { return m_command.get(); }
  void ShowPage(int tab);

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  void OnCommand(int id, tessary::ui::Notify code) override;

 private:
  CIOCommandDlg::Context m_ctx;
  std::unique_ptr<CIOCommandDlg> m_command;
};
