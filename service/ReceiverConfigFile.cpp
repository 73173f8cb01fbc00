#include "service/ReceiverConfigFile.h"

#include <exception>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace {

enum class ConfigKeyKind { Mask, Flag };

// The keys in file order, with their default texts.
struct ConfigKey {
    const WCHAR* name;
    const WCHAR* defaultText;
    ConfigKeyKind kind;
    double ReceiverConfigValues::*mask;
    DWORD ReceiverConfigValues::*flag;
};

const ConfigKey kConfigKeys[] = {
    {u"MaximumHDOPMask", u"100.0", ConfigKeyKind::Mask, &ReceiverConfigValues::hdopMask, nullptr},
    {u"MaximumVDOPMask", u"100.0", ConfigKeyKind::Mask, &ReceiverConfigValues::vdopMask, nullptr},
    {u"MaximumHMask", u"100.0", ConfigKeyKind::Mask, &ReceiverConfigValues::hMask, nullptr},
    {u"MaximumVMask", u"100.0", ConfigKeyKind::Mask, &ReceiverConfigValues::vMask, nullptr},
    {u"ExecuteInit", u"1", ConfigKeyKind::Flag, nullptr, &ReceiverConfigValues::executeInit},
    {u"RegisterObject", u"1", ConfigKeyKind::Flag, nullptr, &ReceiverConfigValues::registerObject},
};

const WCHAR kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

}  // namespace

bool ReceiverConfigFile::Open(const std::u16string& path)
{
    m_path = path;
    if (m_doc.LoadFromFile(m_path.c_str(), kFileLimit) && m_doc.IsSoundDocument())
        return true;
    BuildDefault();
    return false;
}

void ReceiverConfigFile::BuildDefault()
{
    m_doc.AssignText(u"");
    m_doc.AssignText(kDeclaration);
    // A new document: UTF-8 without byte-order mark, as its declaration
    // says, whatever form an unusable file had.
    m_doc.SetFlags(m_doc.Flags() & ~static_cast<DWORD>(XmlDocFileFlags));
    m_doc.AppendElement(u"Config", nullptr, 0);
    m_doc.Descend();
    m_doc.AppendElement(u"ReceiverConfig", nullptr, 0);
    for (const ConfigKey& key : kConfigKeys)
        m_doc.AppendElement(key.name, key.defaultText, XmlAddAsChild);
    m_doc.Ascend();
}

void ReceiverConfigFile::ReadValues(ReceiverConfigValues& values)
{
    m_doc.SetCursor(0, 0, 0);
    if (!m_doc.SeekElement(nullptr))
        return;
    // The first child of the root, whatever its name, holds the keys.
    if (!m_doc.SeekChild(nullptr))
        return;
    m_doc.Descend();
    for (const ConfigKey& key : kConfigKeys) {
        // Each search starts after the key found before; a key that is not
        // found keeps the earlier value.
        if (!m_doc.SeekChild(key.name))
            continue;
        const std::u16string text = m_doc.ChildText();
        if (key.kind == ConfigKeyKind::Mask)
            values.*key.mask = tessary::ParseDouble(tessary::Utf16ToUtf8(text));
        else
            values.*key.flag = text == u"1" ? 1 : 0;
    }
    m_doc.Ascend();
}

bool ReceiverConfigFile::Save() { return m_doc.SaveToFile(m_path.c_str()) != 0; }

void ReceiverConfigFile::Load(const std::u16string& path, ReceiverConfigValues& values)
{
    // Object creation must not end in an exception: whatever fails here
    // leaves the values read so far.
    try {
        ReceiverConfigFile file;
        const bool read = file.Open(path);
        file.ReadValues(values);
        // A damaged file is kept as Config.xml.bad before the defaults take
        // its place; one that cannot be moved aside is left alone.
        if (read || tessary::MoveDamagedFile(tessary::NativePath(path)))
            file.Save();  // the result is ignored: a read-only folder keeps its file
    } catch (const std::exception&) {
    }
}
