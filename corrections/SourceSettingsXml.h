// The steps the UDP and TCP sources' settings files share: a document with
// the UTF-8 declaration and its root element, reading the root's children
// by name in the written order, and the answer of the file methods.
#pragma once

#include <string>

#include "platform/com/variant.h"
#include "platform/wintypes.h"
#include "xml/CXmlDoc.h"

// An empty document with the declaration and CR LF, the root element
// `root` added and the cursor inside it.
void StartSettingsXml(CXmlDoc& doc, const WCHAR* root);
// Loads `path` and sets the cursor on the first top element (its name is
// not compared); false when the path is empty or the file cannot be read.
bool OpenSettingsXml(CXmlDoc& doc, const WCHAR* path);
// The text of the next child named `name`; false (and `text` untouched)
// when there is none.
bool ReadSettingsChild(CXmlDoc& doc, const WCHAR* name, std::u16string& text);
// A decimal number as the files hold it; text that is not a number gives 0.
int32_t SettingsNumber(const std::u16string& text);
// The answer of LoadConfigFromFile and SaveConfigToFile: true (-1) when
// the file was read or written.
HRESULT SettingsFileAnswer(bool ok, VARIANT_BOOL* answer);
