#include "corrections/SourceSettingsXml.h"

#include "platform/text.h"

void StartSettingsXml(CXmlDoc& doc, const WCHAR* root)
{
    doc.AssignText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    doc.AppendElement(root, nullptr, 0);
    doc.Descend();
}

bool OpenSettingsXml(CXmlDoc& doc, const WCHAR* path)
{
    return path && *path && doc.LoadFromFile(path) && doc.SeekElement(nullptr);
}

bool ReadSettingsChild(CXmlDoc& doc, const WCHAR* name, std::u16string& text)
{
    if (!doc.SeekChild(name))
        return false;
    text = doc.ChildText();
    return true;
}

int32_t SettingsNumber(const std::u16string& text) { return tessary::ParseInt(tessary::Utf16ToUtf8(text)); }

HRESULT SettingsFileAnswer(bool ok, VARIANT_BOOL* answer)
{
    if (!answer)
        return E_POINTER;
    *answer = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
