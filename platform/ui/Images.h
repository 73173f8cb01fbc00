// Icons and pictures of the program, by the resource numbers the screens use,
// drawn in code.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tessary::ui {

constexpr int kProgramIconId = 103;

// The picture of resource `id` at `size` pixels; a null pixmap for an unknown id.
QPixmap UiImage(int id, int size = 32);
// The program icon (resource 103) at the usual sizes.
QIcon ProgramIcon();

}  // namespace tessary::ui
