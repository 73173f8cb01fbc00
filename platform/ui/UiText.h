// Wide text of the system (UTF-16) to and from Qt's strings. Both are UTF-16,
// so these copy code units and never convert.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tessary::ui {

inline QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace tessary::ui
