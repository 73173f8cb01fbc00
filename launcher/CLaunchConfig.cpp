#include "launcher/CLaunchConfig.h"

#include "platform/text.h"
#include "xml/CXmlDoc.h"

namespace {

// Two attempts, as a file being written by the settings program may be
// caught between its removal and its renaming.
bool LoadTwice(CXmlDoc& doc, const std::u16string& path)
{
    return doc.LoadFromFile(path.c_str()) || doc.LoadFromFile(path.c_str());
}

// The settings program reads its numbers the same way.
int ReadInt(const std::u16string& text) { return tessary::ParseInt(tessary::Utf16ToUtf8(text)); }

}  // namespace

BOOL CLaunchConfig::Load(const std::u16string& path)
{
    m_path = path;
    CXmlDoc doc;
    if (!LoadTwice(doc, path))
        return FALSE;
    if (doc.SeekElement(u"Config")) {
        doc.Descend();
        if (doc.SeekElement(u"MainConfig") && doc.SeekChild(u"CloseApp")) {
            m_closeAppText = doc.ChildText();
            m_closeAppRead = true;
            CloseApp = ReadInt(m_closeAppText);
        }
        // The search goes on from where the first one left off.
        if (doc.SeekElement(u"TransDataConfig") && doc.SeekChild(u"IsAutoTrans"))
            IsAutoTrans = ReadInt(doc.ChildText());
    }
    return TRUE;
}

BOOL CLaunchConfig::Save(const std::u16string& path) { return WriteCloseApp(path, CloseApp ? u"1" : u"0"); }

BOOL CLaunchConfig::RestoreCloseApp() { return m_closeAppRead ? WriteCloseApp(m_path, m_closeAppText) : TRUE; }

BOOL CLaunchConfig::WriteCloseApp(const std::u16string& path, const std::u16string& text)
{
    CXmlDoc doc;
    if (!LoadTwice(doc, path))
        return FALSE;
    if (doc.SeekElement(u"Config")) {
        doc.Descend();
        if (doc.SeekElement(u"MainConfig")) {
            doc.Descend();
            if (doc.SeekElement(u"CloseApp"))
                doc.ReplaceNodeText(doc.CurrentElement(), text.c_str(), XmlAddKeepReferences);
            doc.Ascend();
        }
        doc.Ascend();
    }
    return doc.SaveToFile(path.c_str()) ? TRUE : FALSE;
}
