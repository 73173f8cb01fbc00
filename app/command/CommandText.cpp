#include "app/command/CommandText.h"

#include <algorithm>

#include "app/device/HexText.h"
#include "platform/codepage.h"

namespace {

size_t RecordLength(const CmdRecord& record) {
  return std::min<size_t>(record.length, sizeof record.data);
}

}  // namespace

void AsciiUpper(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
}

std::u16string CommandAsText(const CmdRecord& record) {
  const int count = static_cast<int>(RecordLength(record));
  if (count == 0) return std::u16string();
  const LPCSTR bytes = reinterpret_cast<LPCSTR>(record.data);
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes, count, nullptr, 0);
  std::u16string text;
  if (units > 0) {
    text.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, bytes, count, text.data(), units);
  }
  AsciiUpper(text);
  return text;
}

std::u16string CommandAsHex(const CmdRecord& record, bool blanks) {
  const std::string hex = FormatHexBytes(record.data, RecordLength(record));
  std::u16string text;
  text.reserve(hex.size());
  for (char c : hex)
    if (blanks || c != ' ') text += static_cast<char16_t>(c);
  return text;
}
