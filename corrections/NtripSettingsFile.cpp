#include "corrections/NtripSettingsFile.h"

#include <optional>

#include "platform/files.h"
#include "platform/secret/secret.h"
#include "platform/text.h"
#include "xml/CXmlDoc.h"

namespace {

const WCHAR kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The top-level values in the order they are written and read.
enum class ValueKind { Text, Port, Password };
struct TopValue {
    const char16_t* element;
    ValueKind kind;
    std::u16string NtripSettings::*text;
};
const TopValue kTopValues[] = {
    {u"ServerIP", ValueKind::Text, &NtripSettings::server},
    {u"ServerPort", ValueKind::Port, nullptr},
    {u"UserID", ValueKind::Text, &NtripSettings::user},
    {u"Password", ValueKind::Password, &NtripSettings::password},
    {u"SelectedMountpoint", ValueKind::Text, &NtripSettings::selectedMountpoint},
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string Trimmed(const std::u16string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

const MountpointInfo* NtripSettings::SelectedRecord() const
{
    if (selectedMountpoint.empty())
        return nullptr;
    for (const MountpointInfo& record : mountpoints) {
        if (record.Name == selectedMountpoint)
            return &record;
    }
    return nullptr;
}

bool NtripSettings::NeedsAuthentication() const
{
    const MountpointInfo* record = SelectedRecord();
    if (!record)
        return false;
    const std::u16string kind = Trimmed(record->Authertication);
    return !(kind == u"N" || kind == u"n");
}

bool NtripSettings::SendNMEA() const
{
    const MountpointInfo* record = SelectedRecord();
    return record && Trimmed(record->SendNMEA) == u"1";
}

std::u16string NtripSettings::SelectedFormat() const
{
    const MountpointInfo* record = SelectedRecord();
    return record ? record->Format : std::u16string();
}

bool SaveCorsXml(const NtripSettings& settings, const WCHAR* path)
{
    if (!path || !*path)
        return false;
    std::u16string sealedPassword;
    if (!settings.password.empty()) {
        std::optional<std::string> sealed = tessary::ProtectToText(tessary::Utf16ToUtf8(settings.password));
        if (!sealed)
            return false;  // never fall back to the clear value
        sealedPassword = tessary::Utf8ToUtf16(*sealed);
    }

    CXmlDoc doc;
    doc.AssignText(kDeclaration);
    doc.AppendElement(u"CORS", nullptr, 0);
    doc.Descend();
    for (const TopValue& v : kTopValues) {
        switch (v.kind) {
        case ValueKind::Text: doc.AppendElement(v.element, (settings.*v.text).c_str(), 0); break;
        case ValueKind::Port: doc.AppendElementInt(v.element, settings.port, 0); break;
        case ValueKind::Password: doc.AppendElement(v.element, sealedPassword.c_str(), 0); break;
        }
    }
    doc.AppendElement(u"Mountpoints", nullptr, 0);
    doc.Descend();
    for (const MountpointInfo& record : settings.mountpoints) {
        doc.AppendElement(u"Mountpoint", nullptr, 0);
        for (const MountpointField& f : kMountpointFields)
            doc.AppendElement(f.element, (record.*f.field).c_str(), XmlAddAsChild);
    }
    doc.Ascend();
    doc.Ascend();
    return doc.SaveToFile(path) != 0;
}

NtripSettingsLoad LoadCorsXml(NtripSettings& settings, const WCHAR* path)
{
    NtripSettingsLoad result;
    if (!path || !*path)
        return result;
    CXmlDoc doc;
    if (!doc.LoadFromFile(path) || !doc.SeekElement(nullptr)) {
        // A file that is there but does not read is kept aside, so that the
        // save after the next login cannot replace its caster, user, sealed
        // password and source table.
        // The name as the XML class opened it.
        tessary::MoveDamagedFile(tessary::Utf16ToUtf8(path));
        return result;
    }

    NtripSettings read = settings;
    read.mountpoints.clear();
    bool clearPassword = false;
    for (const TopValue& v : kTopValues) {
        if (!doc.SeekChild(v.element))
            continue;  // a missing element keeps the value held so far
        const std::u16string text = doc.ChildText();
        switch (v.kind) {
        case ValueKind::Text: read.*v.text = text; break;
        case ValueKind::Port: read.port = tessary::ParseInt(tessary::Utf16ToUtf8(text)); break;
        case ValueKind::Password: {
            tessary::StoredSecret secret = tessary::OpenStoredSecret(tessary::Utf16ToUtf8(text));
            switch (secret.kind) {
            case tessary::StoredSecretKind::Clear:
                read.password = text;
                clearPassword = !text.empty();
                break;
            case tessary::StoredSecretKind::Opened: read.password = tessary::Utf8ToUtf16(secret.value); break;
            case tessary::StoredSecretKind::Unreadable:
                read.password.clear();
                result.passwordUnreadable = true;
                break;
            }
            break;
        }
        }
    }
    if (doc.SeekChild(u"Mountpoints")) {
        doc.SetCursor(doc.ChildElement(), 0, 0);  // into Mountpoints
        while (doc.SeekElement(u"Mountpoint")) {
            MountpointInfo record;
            for (const MountpointField& f : kMountpointFields) {
                if (doc.SeekChild(f.element))
                    record.*f.field = doc.ChildText();
            }
            read.mountpoints.push_back(std::move(record));
        }
    }
    settings = std::move(read);
    result.ok = true;
    if (clearPassword)
        SaveCorsXml(settings, path);  // seals it; writes nothing when it cannot
    return result;
}
