/*
 * Writes and reads the plain TCP source's settings as an XML file with a TCPDirect root holding
 * ServerIP, ServerPort and SourceType, using the shared settings helpers.
 */
#include "corrections/TcpDirectSettingsFile.h"

#include "corrections/SourceSettingsXml.h"

bool SaveTcpDirectXml(const TcpDirectSettings& settings, const WCHAR* path)
{
    // A null or empty path fails before any document is built.
    if (!path || !*path)
        return false;
    CXmlDoc doc;
    StartSettingsXml(doc, u"TCPDirect");
    doc.AppendElement(u"ServerIP", settings.server.c_str(), 0);
    doc.AppendElementInt(u"ServerPort", settings.port, 0);
    doc.AppendElement(u"SourceType", settings.format.c_str(), 0);
    doc.Ascend();
    return doc.SaveToFile(path) != 0;
}

bool LoadTcpDirectXml(TcpDirectSettings& settings, const WCHAR* path)
{
    CXmlDoc doc;
    if (!OpenSettingsXml(doc, path))
        return false;
    std::u16string port;
    ReadSettingsChild(doc, u"ServerIP", settings.server);
    // The port text is converted only when the element exists.
    if (ReadSettingsChild(doc, u"ServerPort", port))
        settings.port = SettingsNumber(port);
    ReadSettingsChild(doc, u"SourceType", settings.format);
    return true;
}
