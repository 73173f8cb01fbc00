#include "app/config/CAppConfig.h"

#include <iterator>
#include <optional>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/secret/secret.h"
#include "platform/text.h"
#include "xml/CXmlDoc.h"

namespace {

const WCHAR kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// One element of a section and the field it holds.
struct IntField {
    const char16_t* element;
    int CAppConfig::*field;
};

const IntField kConnectionFields[] = {
    {u"ConnectDeviceType", &CAppConfig::ConnectDeviceType},
    {u"ConnectPort", &CAppConfig::ConnectPort},
    {u"ConnectBaud", &CAppConfig::ConnectBaud},
    {u"IsAutoConnect", &CAppConfig::IsAutoConnect},
};

const IntField kTransFields[] = {
    {u"TransType", &CAppConfig::TransType},
    {u"COM", &CAppConfig::COM},
    {u"TransFormat", &CAppConfig::TransFormat},
    {u"IsAutoTrans", &CAppConfig::IsAutoTrans},
};

// The current caster login: ints, texts and the one sealed text.
enum class LoginKind { Int, Text, Password };
struct LoginField {
    const char16_t* element;
    LoginKind kind;
    int CAppConfig::*number;
    std::u16string CAppConfig::*text;
};

const LoginField kLoginFields[] = {
    {u"CORSName", LoginKind::Text, nullptr, &CAppConfig::CORSName},
    {u"CORSIP", LoginKind::Text, nullptr, &CAppConfig::CORSIP},
    {u"CORSPort", LoginKind::Int, &CAppConfig::CORSPort, nullptr},
    {u"CORSUserName", LoginKind::Text, nullptr, &CAppConfig::CORSUserName},
    {u"CORSPassword", LoginKind::Password, nullptr, &CAppConfig::CORSPassword},
    {u"CORSSource", LoginKind::Text, nullptr, &CAppConfig::CORSSource},
    {u"IsAutoLogin", LoginKind::Int, &CAppConfig::IsAutoLogin, nullptr},
    {u"CORSProtocol", LoginKind::Text, nullptr, &CAppConfig::CORSProtocol},
};

int ReadInt(const std::u16string& text) { return tessary::ParseInt(tessary::Utf16ToUtf8(text)); }

// What reading the passwords found besides sealed ones.
struct PasswordCounts {
    int unreadable = 0;  // sealed, but did not open
    int clear = 0;       // clear text of an earlier version
};

// A stored password: sealed text opens to the password, a clear value of
// an earlier version stands as it is, sealed text that does not open is
// dropped.
std::u16string ReadPassword(const std::u16string& stored, PasswordCounts& counts)
{
    tessary::StoredSecret secret = tessary::OpenStoredSecret(tessary::Utf16ToUtf8(stored));
    switch (secret.kind) {
    case tessary::StoredSecretKind::Clear:
        if (!stored.empty())
            ++counts.clear;
        return stored;
    case tessary::StoredSecretKind::Opened: return tessary::Utf8ToUtf16(secret.value);
    case tessary::StoredSecretKind::Unreadable: break;
    }
    ++counts.unreadable;
    return std::u16string();
}

// The text stored for a password: empty for an empty password, else the
// sealed form; nullopt when it cannot be sealed.
std::optional<std::u16string> SealPassword(const std::u16string& password)
{
    if (password.empty())
        return std::u16string();
    std::optional<std::string> sealed = tessary::ProtectToText(tessary::Utf16ToUtf8(password));
    if (!sealed)
        return std::nullopt;
    return tessary::Utf8ToUtf16(*sealed);
}

// Reads the children of the current element that are present, in order.
void ReadChildInts(CXmlDoc& doc, CAppConfig& config, const IntField* fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (doc.SeekChild(fields[i].element))
            config.*fields[i].field = ReadInt(doc.ChildText());
    }
}

void WriteChildInts(CXmlDoc& doc, const CAppConfig& config, const IntField* fields, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        doc.AppendElementInt(fields[i].element, config.*fields[i].field, XmlAddAsChild);
}

void ReadLogin(CXmlDoc& doc, CAppConfig& config, PasswordCounts& counts)
{
    for (const LoginField& f : kLoginFields) {
        if (!doc.SeekElement(f.element))
            continue;
        const std::u16string text = doc.ElementText();
        switch (f.kind) {
        case LoginKind::Int: config.*f.number = ReadInt(text); break;
        case LoginKind::Text: config.*f.text = text; break;
        case LoginKind::Password: config.*f.text = ReadPassword(text, counts); break;
        }
    }
}

void ReadServers(CXmlDoc& doc, CAppConfig& config, PasswordCounts& counts)
{
    while (doc.SeekElement(u"CORSInfo")) {
        CServerInfo server;
        for (const CServerInfoField& f : kServerInfoFields) {
            if (!doc.SeekChild(f.element))
                continue;
            server.*f.field =
                f.field == &CServerInfo::Password ? ReadPassword(doc.ChildText(), counts) : doc.ChildText();
        }
        config.ServerList.push_back(std::move(server));
    }
}

// Of two records with the same Port the first one read counts; a record
// without a Port has no key and is skipped.
void ReadNmeaOutputs(CXmlDoc& doc, CAppConfig& config)
{
    while (doc.SeekElement(u"NMEAOutputInfo")) {
        CNmeaOutputInfo info{};
        InitNmeaOutputInfo(info);
        bool hasPort = false;
        for (const CNmeaOutputField& f : kNmeaOutputFields) {
            if (!doc.SeekChild(f.element))
                continue;
            info.*f.field = ReadInt(doc.ChildText());
            hasPort = hasPort || f.field == &CNmeaOutputInfo::Port;
        }
        if (hasPort)
            config.NmeaOutputMap.emplace(info.Port, info);
    }
}

void ReadDocument(CXmlDoc& doc, CAppConfig& config, PasswordCounts& counts)
{
    if (!doc.SeekElement(u"Config"))
        return;
    doc.Descend();
    if (doc.SeekElement(u"MainConfig") && doc.SeekChild(u"CloseApp"))
        config.CloseApp = ReadInt(doc.ChildText());
    if (doc.SeekElement(u"ConnectionConfig"))
        ReadChildInts(doc, config, kConnectionFields, std::size(kConnectionFields));
    if (doc.SeekElement(u"CORSConfig")) {
        doc.Descend();
        ReadLogin(doc, config, counts);
        ReadServers(doc, config, counts);
        doc.Ascend();
    }
    if (doc.SeekElement(u"NMEAOutputConfig")) {
        doc.Descend();
        ReadNmeaOutputs(doc, config);
        doc.Ascend();
    }
    if (doc.SeekElement(u"TransDataConfig"))
        ReadChildInts(doc, config, kTransFields, std::size(kTransFields));
}

// Builds the whole document; false when a password could not be sealed
// (it is then written empty).
bool BuildDocument(CXmlDoc& doc, const CAppConfig& config)
{
    bool sealed = true;
    auto password = [&sealed](const std::u16string& clear) {
        std::optional<std::u16string> text = SealPassword(clear);
        sealed = sealed && text.has_value();
        return text.value_or(std::u16string());
    };

    doc.AssignText(kDeclaration);
    doc.AppendElement(u"Config", nullptr, 0);
    doc.Descend();

    doc.AppendElement(u"MainConfig", nullptr, 0);
    doc.AppendElementInt(u"CloseApp", config.CloseApp, XmlAddAsChild);

    doc.AppendElement(u"ConnectionConfig", nullptr, 0);
    WriteChildInts(doc, config, kConnectionFields, std::size(kConnectionFields));

    doc.AppendElement(u"CORSConfig", nullptr, 0);
    doc.Descend();
    for (const LoginField& f : kLoginFields) {
        switch (f.kind) {
        case LoginKind::Int: doc.AppendElementInt(f.element, config.*f.number, 0); break;
        case LoginKind::Text: doc.AppendElement(f.element, (config.*f.text).c_str(), 0); break;
        case LoginKind::Password: doc.AppendElement(f.element, password(config.*f.text).c_str(), 0); break;
        }
    }
    for (const CServerInfo& server : config.ServerList) {
        doc.AppendElement(u"CORSInfo", nullptr, 0);
        for (const CServerInfoField& f : kServerInfoFields) {
            const std::u16string text = f.field == &CServerInfo::Password ? password(server.*f.field) : server.*f.field;
            doc.AppendElement(f.element, text.c_str(), XmlAddAsChild);
        }
    }
    doc.Ascend();

    doc.AppendElement(u"NMEAOutputConfig", nullptr, 0);
    doc.Descend();
    for (const auto& entry : config.NmeaOutputMap) {
        doc.AppendElement(u"NMEAOutputInfo", nullptr, 0);
        for (const CNmeaOutputField& f : kNmeaOutputFields)
            doc.AppendElementInt(f.element, entry.second.*f.field, XmlAddAsChild);
    }
    doc.Ascend();

    doc.AppendElement(u"TransDataConfig", nullptr, 0);
    WriteChildInts(doc, config, kTransFields, std::size(kTransFields));

    doc.Ascend();
    return sealed;
}

struct Written {
    bool sealed;  // both passwords sealed
    bool saved;   // the file replaced
};

Written WriteWhole(const CAppConfig& config, LPCWSTR path)
{
    CXmlDoc doc;
    const bool sealed = BuildDocument(doc, config);
    return {sealed, doc.SaveToFile(path) != 0};
}

}  // namespace

CAppConfig::CAppConfig() { SetDefaults(); }

CAppConfig& CAppConfig::Detached()
{
    static CAppConfig detached;
    return detached;
}

void CAppConfig::SetDefaults()
{
    auto lock = Lock();
    CloseApp = 0;
    IsAutoConnect = 0;
    ConnectPort = 1;
    ConnectBaud = 0;
    ConnectDeviceType = 0;
    ServerList.clear();
    IsAutoLogin = 0;
    CORSName.clear();
    CORSIP.clear();
    CORSPort = 0;
    CORSUserName.clear();
    CORSPassword.clear();
    CORSSource.clear();
    CORSProtocol = u"Ntrip";
    NmeaOutputMap.clear();
    TransType = 0;
    COM = 0;
    TransFormat = 0;
    IsAutoTrans = 0;
}

BOOL CAppConfig::Load(LPCWSTR path)
{
    auto lock = Lock();
    ServerList.clear();
    NmeaOutputMap.clear();
    m_path = path ? path : u"";
    m_unreadablePasswords = 0;
    m_unreadFileStays = false;
    if (m_path.empty())
        return FALSE;

    CXmlDoc doc;
    if (!doc.LoadFromFile(m_path.c_str())) {
        if (!tessary::MoveDamagedFile(tessary::NativePath(m_path))) {
            // No copy could be made: the file is all there is of it.
            m_unreadFileStays = true;
            return FALSE;
        }
        Write(m_path.c_str());
        if (!doc.LoadFromFile(m_path.c_str()))
            return FALSE;
    }
    PasswordCounts counts;
    ReadDocument(doc, *this, counts);
    m_unreadablePasswords = counts.unreadable;
    if (counts.clear > 0) {
        // Clear passwords of an earlier version are sealed at once; the file
        // stays as it is when they cannot be sealed.
        CXmlDoc sealed;
        if (BuildDocument(sealed, *this))
            sealed.SaveToFile(m_path.c_str());
    }
    return TRUE;
}

BOOL CAppConfig::ClearLauncherMark(const std::u16string& path)
{
    CXmlDoc doc;
    if (path.empty() || !doc.LoadFromFile(path.c_str()) || !doc.SeekElement(u"Config"))
        return FALSE;
    doc.Descend();
    if (!doc.SeekElement(u"MainConfig") || !doc.SeekChild(u"CloseApp") || ReadInt(doc.ChildText()) == 0)
        return FALSE;
    // The text alone changes, as the launcher writes it.
    doc.ReplaceNodeText(doc.ChildElement(), u"0", XmlAddKeepReferences);
    return doc.SaveToFile(path.c_str()) ? TRUE : FALSE;
}

BOOL CAppConfig::Write(LPCWSTR path)
{
    if (!path || !*path)
        return FALSE;
    auto lock = Lock();
    const Written written = WriteWhole(*this, path);
    return written.sealed && written.saved ? TRUE : FALSE;
}

BOOL CAppConfig::Save()
{
    auto lock = Lock();
    if (m_path.empty())
        return FALSE;
    if (m_unreadFileStays) {
        const std::string file = tessary::NativePath(m_path);
        if (!tessary::PathIsFree(file)) {
            if (m_logger)
                m_logger(u"Settings not saved: " + tessary::Utf8ToUtf16(file) +
                         u" could not be read and no copy of it could be kept, so it is left as it is");
            return FALSE;
        }
        m_unreadFileStays = false;
    }
    const Written written = WriteWhole(*this, m_path.c_str());
    if (!written.saved && m_logger)
        m_logger(u"Settings not saved: " + tessary::Utf8ToUtf16(tessary::NativePath(m_path)) +
                 u" could not be written; it is left as it was");
    return written.sealed && written.saved ? TRUE : FALSE;
}

void CAppConfig::SetLogger(Logger logger)
{
    auto lock = Lock();
    m_logger = std::move(logger);
}

BOOL CAppConfig::GetNmeaOutputInfo(CNmeaOutputInfo& info) const
{
    auto lock = Lock();
    auto found = NmeaOutputMap.find(ConnectPort);
    if (found == NmeaOutputMap.end()) {
        InitNmeaOutputInfo(info);
        return FALSE;
    }
    info = found->second;
    return TRUE;
}

BOOL CAppConfig::SetNmeaOutputInfo(const CNmeaOutputInfo& info)
{
    auto lock = Lock();
    NmeaOutputMap.erase(ConnectPort);
    NmeaOutputMap.emplace(ConnectPort, info);
    return Save();
}
