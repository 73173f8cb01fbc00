#include "corrections/QiroSettingsFile.h"

#include <optional>

#include "corrections/MountpointInfo.h"
#include "corrections/SourceSettingsXml.h"
#include "platform/secret/secret.h"
#include "platform/text.h"

namespace {

// The key as the file keeps it; nullopt when it cannot be sealed.
std::optional<std::u16string> StoredKey(const QiroLoginKey& key)
{
    if (key.kind == QiroLoginKey::Kind::Unreadable)
        return key.value;  // written back as it stood
    std::optional<std::string> sealed = tessary::ProtectToText(tessary::Utf16ToUtf8(key.value));
    if (!sealed)
        return std::nullopt;
    return tessary::Utf8ToUtf16(*sealed);
}

QiroLoginKey ReadKey(const std::u16string& text)
{
    QiroLoginKey key;
    if (text.empty())
        return key;  // the default key
    const tessary::StoredSecret secret = tessary::OpenStoredSecret(tessary::Utf16ToUtf8(text));
    switch (secret.kind) {
    case tessary::StoredSecretKind::Clear:
        key.kind = QiroLoginKey::Kind::Set;
        key.value = text;
        break;
    case tessary::StoredSecretKind::Opened:
        key.kind = QiroLoginKey::Kind::Set;
        key.value = tessary::Utf8ToUtf16(secret.value);
        break;
    case tessary::StoredSecretKind::Unreadable:
        key.kind = QiroLoginKey::Kind::Unreadable;
        key.value = text;
        break;
    }
    return key;
}

}  // namespace

bool SaveQiroXml(const QiroSettings& settings, const WCHAR* path)
{
    if (!path || !*path)
        return false;
    std::optional<std::u16string> key;
    if (settings.loginKey.kind != QiroLoginKey::Kind::Default) {
        key = StoredKey(settings.loginKey);
        if (!key)
            return false;  // never fall back to the clear key
    }
    const std::u16string station =
        settings.station ? ntrip::FromSystemNarrow(std::string(1, settings.station)) : std::u16string();

    CXmlDoc doc;
    StartSettingsXml(doc, u"Qiro");
    doc.AppendElement(u"ServerIP", settings.server.c_str(), 0);
    doc.AppendElementInt(u"ServerPort", settings.port, 0);
    doc.AppendElement(u"LocalID", settings.localId.c_str(), 0);
    doc.AppendElement(u"BaseID", settings.baseId.c_str(), 0);
    doc.AppendElement(u"Station", station.c_str(), 0);
    doc.AppendElement(u"SourceType", settings.format.c_str(), 0);
    if (key)
        doc.AppendElement(u"LoginKey", key->c_str(), 0);
    doc.Ascend();
    return doc.SaveToFile(path) != 0;
}

bool LoadQiroXml(QiroSettings& settings, const WCHAR* path)
{
    CXmlDoc doc;
    if (!OpenSettingsXml(doc, path))
        return false;
    QiroSettings read = settings;
    std::u16string text;
    ReadSettingsChild(doc, u"ServerIP", read.server);
    if (ReadSettingsChild(doc, u"ServerPort", text))
        read.port = static_cast<uint16_t>(static_cast<uint32_t>(SettingsNumber(text)) & 0xFFFFu);
    ReadSettingsChild(doc, u"LocalID", read.localId);
    ReadSettingsChild(doc, u"BaseID", read.baseId);
    if (ReadSettingsChild(doc, u"Station", text))
        read.station = text.empty() ? '\0' : static_cast<char>(text[0] & 0xFF);
    ReadSettingsChild(doc, u"SourceType", read.format);
    read.loginKey = ReadSettingsChild(doc, u"LoginKey", text) ? ReadKey(text) : QiroLoginKey();
    settings = std::move(read);
    return true;
}
