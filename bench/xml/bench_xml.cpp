// Throughput of the XML document on a settings-like document of about 1 MB:
// building it with the writer calls, indexing it, reading every value back,
// saving it as UTF-8 and as GB2312, and loading it again.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "xml/CXmlDoc.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Report(const char* what, double seconds, size_t units, int rounds)
{
    double perRound = seconds / rounds;
    std::printf("%-34s %9.2f ms  %8.1f MB/s (UTF-16 text)\n", what, perRound * 1e3, units * 2.0 / perRound / 1e6);
}

// About 1 MB of UTF-16 text: groups of values with attributes and Chinese text.
void Build(CXmlDoc& doc, const std::u16string& decl)
{
    // Each round starts over from an empty text plus the declaration, so repeated rounds time the
    // same build instead of growing one document.
    doc.AssignText(u"");
    doc.AssignText(decl.c_str());
    doc.AppendElement(u"Config", nullptr, 0);
    doc.Descend();
    // The size is checked once per station group, so the text stops at or just past 512 K UTF-16
    // units, about 1 MB.
    for (int g = 0; doc.Text().size() < 512 * 1024; ++g) {
        doc.AppendElement(u"Station", nullptr, 0);
        doc.PutAttributeInt(doc.CurrentElement(), u"id", g, 0);
        // XmlAddAsChild puts these under the Station just appended. The Mount text holds & and <,
        // so the timed build includes the writer's escaping.
        doc.AppendElement(u"Name", u"\u57fa\u51c6\u7ad9 base station", XmlAddAsChild);
        doc.AppendElementInt(u"Port", 2101 + g % 7, XmlAddAsChild);
        doc.AppendElement(u"Mount", u"RTCM3 & <MSM4>", XmlAddAsChild);
        doc.AppendElementInt(u"Baud", 115200, XmlAddAsChild);
    }
    // Ascend leaves Config, ending where the build began.
    doc.Ascend();
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::u16string declUtf8 = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::u16string declGb = u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";

    CXmlDoc doc;
    auto t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        Build(doc, declUtf8);
    // The text is taken from the last round's build, and every later step reuses it.
    const std::u16string text = doc.Text();
    std::printf("document: %zu UTF-16 units (%.2f MB), %u elements, %d rounds\n",
                text.size(),
                text.size() * 2.0 / 1e6,
                doc.EntryCount() - 1,
                rounds);
    Report("build by appends", Seconds(t), text.size(), rounds);

    t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        doc.AssignText(text.c_str());
    Report("parse (AssignText)", Seconds(t), text.size(), rounds);

    t = Clock::now();
    size_t values = 0;
    for (int r = 0; r < rounds; ++r) {
        // The cursor goes back to the top each round, so the seeks find Config and its stations
        // again.
        doc.SetCursor(0, 0, 0);
        doc.SeekElement(u"Config");
        doc.Descend();
        // Each Station's children are walked in turn. Their text lengths add up in values, which
        // is printed at the end.
        while (doc.SeekElement(u"Station")) {
            while (doc.SeekChild(nullptr)) {
                values += doc.ChildText().size();
            }
        }
    }
    Report("read every value", Seconds(t), text.size(), rounds);

    // mkdtemp rewrites the XXXXXX in place, which is why the name is a writable char array.
    char folder[] = "/tmp/bench_xmlXXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path8 = std::string(folder) + "/bench.xml";
    const std::u16string wide8 = tessary::Utf8ToUtf16(path8);
    t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        doc.SaveToFile(wide8.c_str());
    Report("save UTF-8 (atomic, fsync)", Seconds(t), text.size(), rounds);

    t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        doc.LoadFromFile(wide8.c_str());
    Report("load UTF-8 and parse", Seconds(t), text.size(), rounds);

    // The first 40 units, the UTF-8 declaration, are swapped for the 41-unit GB2312 one. This only
    // works while the text begins with that exact declaration.
    std::u16string gbText = declGb + text.substr(declUtf8.size());
    CXmlDoc gb(gbText.c_str());
    const std::string pathGb = std::string(folder) + "/bench_gb.xml";
    const std::u16string wideGb = tessary::Utf8ToUtf16(pathGb);
    t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        gb.SaveToFile(wideGb.c_str());
    Report("save GB2312 (atomic, fsync)", Seconds(t), gbText.size(), rounds);
    t = Clock::now();
    for (int r = 0; r < rounds; ++r)
        gb.LoadFromFile(wideGb.c_str());
    Report("load GB2312 and parse", Seconds(t), gbText.size(), rounds);

    // Both files are removed first because rmdir only removes an empty folder.
    unlink(path8.c_str());
    unlink(pathGb.c_str());
    rmdir(folder);
    std::printf("(%zu value units read)\n", values);
    return 0;
}
