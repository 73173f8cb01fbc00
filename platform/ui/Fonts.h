// Fonts of the program. The handheld's own font file Font/minihei.TTF is added
// from the program folder when it is there (and removed at exit); otherwise
// the Chinese texts use an installed CJK font.
#pragma once

#include <string>

namespace tessary::ui {

constexpr const char* kProgramFontFile = "Font/minihei.TTF";

// Adds `folder`/Font/minihei.TTF to the application's fonts. True when added.
// Without it, the first installed CJK family found becomes the program font.
// Either way the face "my" of the layouts maps to the program font.
bool AddProgramFont(const std::string& folder);
// Removes the font added by AddProgramFont (nothing when none was added).
void RemoveProgramFont();
// True while the font file is added.
bool ProgramFontAdded();
// Family of the program font (the added file's, else a system CJK family,
// else the application's default).
std::u16string ProgramFontFamily();

}  // namespace tessary::ui
