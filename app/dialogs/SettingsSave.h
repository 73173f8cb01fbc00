// The screens that write the program's settings (Appconfig.xml, and the
// caster screen also CORSConfig.xml) tell the user when a save failed: a
// full disk, a program folder that cannot be written, a file the program
// could neither read nor keep aside. The file on the disk stays whole
// either way; the box says that what the screen shows was not kept.
//
//   string  text
//   311     "设置保存失败!"   the settings could not be saved
#pragma once

#include "platform/wintypes.h"

class CAppConfig;
class QWidget;

constexpr int kTextSettingsNotSaved = 311;

// The box "设置保存失败!" (caption "提示") over `screen`.
void TellSettingsNotSaved(QWidget* screen);

// Whether a save of `config` that answered `answer` (CAppConfig::Save, or a
// call that saves) kept the settings: false when the file could not be
// written. A configuration that was never given a file (a screen shown on
// its own) has nothing to write: true.
bool SettingsSaved(const CAppConfig& config, BOOL answer);

// CAppConfig::Save under the configuration's lock, read by SettingsSaved.
bool SaveAppConfig(CAppConfig& config);

// SaveAppConfig; when it fails, the box over `screen`. Called without the
// configuration's lock: the box waits for the user.
bool SaveSettingsOrTell(CAppConfig& config, QWidget* screen);
