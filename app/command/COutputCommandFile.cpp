#include "app/command/COutputCommandFile.h"

#include "app/command/CCommandChannel.h"
#include "app/command/CommandText.h"
#include "xml/CXmlDoc.h"

namespace {

constexpr size_t kShortestPath = 5;
constexpr const WCHAR* kDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr const WCHAR* kRoot = u"OutputCommand";
constexpr const WCHAR* kItem = u"Item";
constexpr int kBinaryBoard = 1;

}  // namespace

COutputCommandFile& COutputCommandFile::GetInstance()
{
    static COutputCommandFile* instance = new COutputCommandFile();
    return *instance;
}

bool COutputCommandFile::Save(const std::u16string& path, const CmdList& records)
{
    return Save(path, records, CReceiverClientChannel::Instance().GetOEMType());
}

bool COutputCommandFile::Save(const std::u16string& path, const CmdList& records, int oemType)
{
    if (path.size() < kShortestPath)
        return false;
    CXmlDoc doc;
    doc.AssignText(kDeclaration);
    doc.AppendElement(kRoot, nullptr, 0);
    doc.Descend();
    for (const CmdRecord& record : records) {
        const std::u16string text = oemType == kBinaryBoard ? CommandAsHex(record, false) : CommandAsText(record);
        doc.AppendElement(kItem, text.c_str(), 0);
    }
    doc.Ascend();
    return doc.SaveToFile(path.c_str()) != 0;
}

bool COutputCommandFile::Load(const std::u16string& path, std::vector<std::u16string>& texts)
{
    texts.clear();
    CXmlDoc doc;
    if (!doc.LoadFromFile(path.c_str()))
        return false;
    if (doc.SeekElement(kRoot)) {
        doc.Descend();
        while (doc.SeekElement(kItem))
            texts.push_back(doc.ElementText());
        doc.Ascend();
    }
    return true;
}
