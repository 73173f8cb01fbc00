// The I/O configuration screen (dialog 188, "I/O Config"): the tab control
// 1003 with the pages "NMEA" (the output settings, CIONmeaConfigDlg) and
// "命令" (the command terminal, CIOCommandDlg); "后退" (1068) closes it with
// Cancel.
//
// The tab control takes the screen's width and its height less 50 pixels,
// with tabs of 95 x 38 along its top; both pages are its children. The
// output page is the screen's area 43 pixels below its top and 107 above
// its bottom. The terminal starts at the same top and keeps the area down
// to "后退" (3 pixels above it), which its controls need. Nothing here
// scales with LayoutScale: the screen's size gives every number.
#pragma once

#include <QSize>
#include <memory>

#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CIONmeaConfigDlg.h"
#include "platform/ui/Dialog.h"

class CIOConfigDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 188;
    static constexpr int kTab = 1003;
    static constexpr int kBtnBack = 1068;
    // The output page's area: the screen with its top down by 43 and its
    // bottom up by 107.
    static constexpr int kPageTopInset = 43;
    static constexpr int kPageBottomInset = 107;
    // The tab control: the screen's height less this; its tabs.
    static constexpr int kTabBottomInset = 50;
    static constexpr QSize kTabSize{95, 38};
    static constexpr int kTabNmea = 0;
    static constexpr int kTabCommand = 1;

    explicit CIOConfigDlg(CIOCommandDlg::Context context, QWidget* parent = nullptr);
    ~CIOConfigDlg() override;

    // The output page the screen shows (the main window's); without one the
    // screen makes a page of its own. Before the screen opens.
    void SetNmeaPage(CIONmeaConfigDlg* page) { m_nmeaPage = page; }

    CIOCommandDlg* CommandPage() const { return m_command.get(); }
    CIONmeaConfigDlg* NmeaPage() const { return m_nmea; }
    void ShowPage(int tab);

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    // The terminal's area in the tab control.
    QRect CommandPageRect() const;
    // Closes the output page; a page of the main window leaves the screen,
    // which would otherwise take it along when it goes.
    void CloseNmeaPage();

    CIOCommandDlg::Context m_ctx;
    std::unique_ptr<CIOCommandDlg> m_command;
    CIONmeaConfigDlg* m_nmeaPage = nullptr;       // given
    std::unique_ptr<CIONmeaConfigDlg> m_ownNmea;  // without one given
    CIONmeaConfigDlg* m_nmea = nullptr;           // the one shown
};
