// Qt's own texts (standard buttons of the message boxes, the file chooser,
// the context menus of the edits) in the program's language: Qt's catalogue
// qtbase_zh_CN.qm when the program speaks Chinese (UserLanguageIsChinese,
// StringTable.h), Qt's built-in English otherwise. The program's built-in
// texts are Simplified Chinese, so every Chinese variant takes zh_CN.
#pragma once

#include <string>

namespace tessary::ui {

// Qt's catalogue of the program's language, from `folder` (empty: Qt's own
// translations folder, QLibraryInfo::TranslationsPath), installed in the
// application in place of one loaded before. True when Qt's texts follow the
// program's language: English needs no catalogue; false when the Chinese one
// is missing or unreadable, and Qt's English texts stay. On the UI thread,
// once the application object exists.
bool LoadQtTranslations(const std::string& folder = {});
// Back to Qt's English texts.
void UnloadQtTranslations();
// Path of the catalogue the program's language needs in `folder` (empty:
// Qt's translations folder); empty for English.
std::string QtTranslationFile(const std::string& folder = {});

}  // namespace tessary::ui
