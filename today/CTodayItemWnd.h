// The Today-screen item's window: the program icon and the caption
// "Kestrun3.0" in the shell's text colour over the shell's background; a tap
// starts the settings program. Lengths are points at 96 dpi scaled to the
// screen's resolution.
#pragma once

#include <QWidget>
#include <string>

#include "today/TodayMessages.h"

class CTodayItemWnd : public QWidget {
public:
    static constexpr int kWidth = 240;
    // Where the settings program is installed when it is not beside the item.
    static constexpr const char* kFallbackProgram = "/opt/tessary/Kestrun3.0/kestrun";

    explicit CTodayItemWnd(QWidget* parent);

    // scaled(n) = (n x dpi + 48) / 96, with the horizontal or vertical resolution.
    static int ScaledX(int points);
    static int ScaledY(int points);
    // The program a tap starts: kestrun beside the item's library when it
    // is there, else kFallbackProgram.
    static std::string ProgramPath();

    // The shell's refresh query: TRUE when the item set its height.
    static today::LRESULT QueryRefreshCache(today::TodayListItem* item);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
