// The program's string table: texts by number, the system's own (Chinese)
// texts built in. A translation file beside the program replaces them unless
// the user's language is Chinese.
//
// Translation file (UTF-8, one entry a line; blank lines and lines starting
// with '#' are skipped):
//
//   165 = Note                    string 165
//   D178.caption = Kestrun 3.0    caption of dialog 178
//   D178.-1 = Exit?               first control of id -1 in dialog 178
//   D178.-1#1 = ...               second control of id -1
//
// Icons and painted areas have no text and are not counted.
//
// Blanks around the '=' and at the ends are dropped; "\n", "\t", "\\" and
// "\s" (a blank kept at an end) are escapes. Lines that do not parse are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::ui {

// Name of the translation file in the program folder.
constexpr const char* kTranslationFileName = "ResourceKestrun.lang";

// The text of string `id`: the translation when loaded, else the built-in
// text; an unknown id gives an empty text.
std::u16string LoadUiString(int id);
std::string LoadUiStringUtf8(int id);
// The built-in text only (empty for an unknown id).
std::u16string BuiltInString(int id);
// Every id of the built-in table, ascending.
std::vector<int> BuiltInStringIds();

// Looks up a template text ("D178.-1") in the loaded translation.
bool FindTranslatedText(const std::string& key, std::u16string* text);

// True when the language named by the environment (LC_ALL, then LC_MESSAGES,
// then LANG; the first that is set and not empty) is Chinese ("zh...").
bool UserLanguageIsChinese();
// The same test for Chinese, Japanese or Korean ("zh", "ja", "ko").
bool UserLanguageIsCjk();

// Loads `folder`/ResourceKestrun.lang unless the user's language is Chinese.
// True when the built-in texts stay in use because the language is Chinese, or
// when the file loaded; false when it could not be read (built-in texts stay).
bool LoadTranslationForUserLanguage(const std::string& folder);
// Loads a translation file whatever the language; false when it cannot be
// read: not a regular file (a FIFO or a device is never waited for), or
// longer than kTranslationFileLimit.
constexpr size_t kTranslationFileLimit = size_t{4} << 20;
bool LoadTranslationFile(const std::string& path);
// Parses translation text (the file's content). Gives the number of entries.
size_t LoadTranslationText(std::string_view text);
// Back to the built-in texts.
void UnloadTranslation();

}  // namespace tessary::ui
