// profiletool: prepare device profiles for the receiver component.
//
//   profiletool scramble   PROFILE.xml [OUT.dat]   plain XML -> stored token
//   profiletool unscramble IN.dat [OUT.xml]        stored token -> XML (UTF-8)
//   profiletool show       IN.dat                  load as the component does, print the fields
//   profiletool show-xml   Device.xml [NAME]       the same for a multi-profile file
//   profiletool put-registry PROFILE.xml           store as HKEY_CLASSES_ROOT\Copyright\Ciphertext
//   profiletool key                                the substitution pairs in use
//
// Without OUT the result goes to standard output. The substitution pairs
// come from the setting HKEY_LOCAL_MACHINE\Software\Tessary\Rovina
// ProfileScramble (four characters), else the built-in default; set it with
//   regtool set HKLM/Software/Tessary/Rovina ProfileScramble sz '*+!/'
// Text is converted through the system code page ($TESSARY_ACP, default 936).
// The scrambling only keeps a profile from being read at a glance; it is no
// protection.
//
// Exit status: 0 done, 1 failed, 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/DeviceProfile.h"
#include "xml/CXmlDoc.h"

using namespace tessary;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: profiletool scramble PROFILE.xml [OUT.dat]\n"
                 "       profiletool unscramble IN.dat [OUT.xml]\n"
                 "       profiletool show IN.dat\n"
                 "       profiletool show-xml Device.xml [NAME]\n"
                 "       profiletool put-registry PROFILE.xml\n"
                 "       profiletool key\n");
    return 2;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "profiletool: %s\n", message.c_str());
    return 1;
}

int Emit(const std::string& bytes, const char* out)
{
    if (!out) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    int err = WriteFileAtomically(out, bytes, 0644);
    if (err)
        return Fail(std::string("cannot write ") + out + ": " + std::strerror(err));
    return 0;
}

// A plain profile file in any encoding the XML class reads, checked sound.
bool ReadPlainProfile(const char* path, std::u16string& text)
{
    std::u16string results;
    DWORD flags = 0;
    const std::u16string widePath = Utf8ToUtf16(path);
    if (!CXmlDoc::FileToText(widePath.c_str(), text, results, flags)) {
        Fail(std::string("cannot read ") + path);
        return false;
    }
    CXmlDoc doc;
    if (!doc.AssignText(text.c_str())) {
        Fail(std::string(path) + " is not a sound XML document");
        return false;
    }
    return true;
}

int Scramble(const char* in, const char* out, const ProfileScrambleKey& key)
{
    std::u16string text;
    if (!ReadPlainProfile(in, text))
        return 1;
    std::string stored;
    if (!ScrambleProfileText(text, stored, key))
        return Fail("the text cannot be converted to the system code page");
    return Emit(stored + "\r\n", out);
}

int Unscramble(const char* in, const char* out, const ProfileScrambleKey& key)
{
    std::string bytes;
    if (int err = ReadWholeFile(in, bytes))
        return Fail(std::string("cannot read ") + in + ": " + std::strerror(err));
    size_t begin = bytes.find_first_not_of(" \t\r\n\v\f");
    size_t end = begin == std::string::npos ? begin : bytes.find_first_of(" \t\r\n\v\f", begin);
    std::string token = begin == std::string::npos ? std::string() : bytes.substr(begin, end - begin);
    std::u16string xml;
    if (!UnscrambleProfileBytes(token, xml, key))
        return Fail(std::string(in) + " does not hold a scrambled profile (not Base64 under the key in use)");
    return Emit(Utf16ToUtf8(xml), out);
}

void Print(const DeviceProfile& p)
{
    std::printf("Nameplate      %u\n", p.nameplate);
    std::printf("ProductionName %s\n", Utf16ToUtf8(p.productionName).c_str());
    std::printf("ManufacturerID %d\n", static_cast<int>(p.manufacturer));
    std::printf("OEMID          %d\n", static_cast<int>(p.oemType));
    std::printf("Port           %u\n", p.port);
    std::printf("Baud           %u\n", p.baud);
    std::printf("GSTEnable      %u\n", p.gstEnabled);
    std::printf("UseNMEA        %u\n", p.useNmea);
    std::printf("IsReceiver     %u\n", p.isReceiver);
    std::printf("IsDovel        %u\n", p.isDovel);
    std::printf("Scale          %s\n", FormatNarrow("%g", p.scale).c_str());
    std::printf("AutonomusSolution\n");
    for (const std::u16string& item : p.autonomousCommands)
        std::printf("  %s\n", Utf16ToUtf8(item).c_str());
    std::printf("CorrectedSolution\n");
    for (const auto& entry : p.correctionCommands) {
        std::printf("  %s\n", Utf16ToUtf8(entry.first).c_str());
        for (const std::u16string& item : entry.second)
            std::printf("    %s\n", Utf16ToUtf8(item).c_str());
    }
}

int Show(const char* in, const ProfileScrambleKey& key)
{
    DeviceProfile profile;
    DeviceProfileLoader loader(profile, {}, {}, key);
    const bool loaded = loader.LoadScrambledFile(in);
    Print(profile);
    return loaded ? 0 : Fail(std::string(in) + " does not load (unreadable, or no CorrectedSolution)");
}

int ShowXml(const char* in, const char* name, const ProfileScrambleKey& key)
{
    DeviceProfile profile;
    DeviceProfileLoader loader(profile, {}, {}, key);
    const bool loaded = loader.LoadPlainFile(in, name ? Utf8ToUtf16(name) : std::u16string());
    Print(profile);
    return loaded ? 0 : Fail(std::string(in) + " does not load (unreadable, or no CorrectedSolution)");
}

int PutRegistry(const char* in, const ProfileScrambleKey& key)
{
    std::u16string text;
    if (!ReadPlainProfile(in, text))
        return 1;
    std::string stored;
    if (!ScrambleProfileText(text, stored, key))
        return Fail("the text cannot be converted to the system code page");
    if (RegPutString(HKEY_CLASSES_ROOT, u"Copyright", u"Ciphertext", Utf8ToUtf16(stored)) != ERROR_SUCCESS)
        return Fail("cannot write HKEY_CLASSES_ROOT\\Copyright\\Ciphertext");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const char* a = argc > 2 ? argv[2] : nullptr;
    const char* b = argc > 3 ? argv[3] : nullptr;
    if (argc > 4)
        return Usage();
    const ProfileScrambleKey key = ProfileScrambleKey::FromSetting();
    if (command == "scramble" && a)
        return Scramble(a, b, key);
    if (command == "unscramble" && a)
        return Unscramble(a, b, key);
    if (command == "show" && a && !b)
        return Show(a, key);
    if (command == "show-xml" && a)
        return ShowXml(a, b, key);
    if (command == "put-registry" && a && !b)
        return PutRegistry(a, key);
    if (command == "key" && !a) {
        std::printf("%s\n", Utf16ToUtf8(key.ToText()).c_str());
        return 0;
    }
    return Usage();
}
