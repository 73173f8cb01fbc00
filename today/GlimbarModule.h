// The item library's own state: attached when the shell loads the library
// (the program icon is loaded at the screen's resolution), detached when it
// unloads it. Its export InitializeCustomItem creates the item's window.
#pragma once

#include <QImage>
#include <string>

#include "today/TodayMessages.h"

class GlimbarModule {
public:
    GlimbarModule();   // attach
    ~GlimbarModule();  // detach

    // The folder of this library's own file (not the shell's, not the current one).
    static std::string Folder();
    // The program icon: 16 x 16 points scaled to the resolution; null when
    // it could not be made (no application to draw it with).
    static const QImage& Icon();

private:
    QImage m_icon;
};

extern "C" QWidget* InitializeCustomItem(today::TodayListItem* item, QWidget* parent);
