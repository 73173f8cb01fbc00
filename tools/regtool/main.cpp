// regtool: read and write values of the registry store.
//
//   regtool get    KEY NAME
//   regtool set    KEY NAME sz|expand_sz|dword|hex VALUE
//   regtool delete KEY [NAME]       (without NAME: the key and its sub-keys)
//   regtool list   KEY
//
// KEY starts with its root (HKEY_LOCAL_MACHINE or HKLM, HKEY_CURRENT_USER or
// HKCU, HKEY_CLASSES_ROOT or HKCR); its parts are separated by '\' or '/'.
// NAME "@" is the key's default value. A dword is decimal or 0x-prefixed
// hexadecimal; hex is a list of bytes such as 01,02,ff.
//
// Examples:
//   regtool set HKLM/Software/Tessary/Ports COM1 sz /dev/ttyUSB0
//   regtool get HKLM/Software/Tessary/Ports COM1
//
// The store folder is $TESSARY_REGISTRY, else $XDG_CONFIG_HOME/tessary/registry,
// else ~/.config/tessary/registry. Exit status: 0 done, 1 not found or
// refused, 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

using namespace tessary;

namespace {

// Prints the synopsis to stderr and returns 2, the wrong-usage exit status, so callers can return
// its result directly; Set also uses it when the kind is unknown or VALUE does not parse.
int Usage()
{
    std::fprintf(stderr,
                 "usage: regtool get KEY NAME\n"
                 "       regtool set KEY NAME sz|expand_sz|dword|hex VALUE\n"
                 "       regtool delete KEY [NAME]\n"
                 "       regtool list KEY\n"
                 "KEY: HKLM\\Software\\Tessary\\Ports (or with '/'); NAME @ is the default value\n");
    return 2;
}

// Splits KEY at its first separator into a root handle and the rest. Every '/' is rewritten to '\'
// first, so "HKLM/Software/X" and "HKLM\Software\X" give the same result. Returns false only when
// RootKeyFromName does not know the root name.
bool SplitKey(const std::string& text, HKEY& root, std::u16string& sub)
{
    std::string normal = text;
    for (auto& c : normal)
        if (c == '/')
            c = '\\';
    auto slash = normal.find('\\');
    if (!RootKeyFromName(normal.substr(0, slash), root))
        return false;
    // With no separator (KEY is only a root, such as "HKCU"), the sub-key is empty and the calls
    // below work on the root itself. Separators after the first stay in sub as '\'.
    sub = slash == std::string::npos ? std::u16string() : Utf8ToUtf16(normal.substr(slash + 1));
    return true;
}

// "@" maps to the empty name, which the registry calls use for the key's default value; List maps
// the empty name back to "@".
std::u16string ValueName(const char* text) { return std::strcmp(text, "@") == 0 ? u"" : Utf8ToUtf16(text); }

// Turns stored bytes into text by type. String types are read as little-endian UTF-16 up to the
// first zero unit; an odd byte count falls through to the hex form. Example: 41 00 00 00 as sz
// gives "A".
std::string Describe(DWORD type, const std::vector<BYTE>& data)
{
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
        std::u16string text;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (c == 0)
                break;
            text += c;
        }
        return Utf16ToUtf8(text);
    }
    if (type == REG_DWORD && data.size() == 4) {
        // Little-endian; for example, 10 27 00 00 gives "10000 (0x00002710)". A dword of any size
        // other than 4 bytes is printed as hex bytes.
        DWORD v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
        return FormatNarrow("%u (0x%08x)", v, v);
    }
    // Every other case becomes comma-separated two-digit hex: bytes 1, 2 and 255 give "01,02,ff",
    // and empty data gives "".
    std::string out;
    for (size_t i = 0; i < data.size(); ++i)
        out += FormatNarrow(i ? ",%02x" : "%02x", data[i]);
    return out;
}

// Short type names used by list; apart from "other", they are the same kinds that set accepts.
const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return "sz";
    case REG_EXPAND_SZ: return "expand_sz";
    case REG_DWORD: return "dword";
    case REG_BINARY: return "hex";
    default: return "other";
    }
}

// Parses comma-separated hex bytes of one or two digits each. An empty text yields no bytes and
// returns true. An empty part, as in "01,,02", or a part such as "100" or "0x" returns false. A
// trailing comma ends the loop, so "01," gives one byte.
bool ParseBytes(const std::string& text, std::vector<BYTE>& out)
{
    out.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            comma = text.size();
        std::string part = text.substr(pos, comma - pos);
        char* end = nullptr;
        unsigned long v = std::strtoul(part.c_str(), &end, 16);
        // The v > 0xff test still rejects two-character parts such as "-1", which strtoul negates
        // into a large unsigned value.
        if (part.empty() || part.size() > 2 || *end != 0 || v > 0xff)
            return false;
        out.push_back(static_cast<BYTE>(v));
        pos = comma + 1;
    }
    return true;
}

// Opens the key read-only, then reads the value in two calls: the first, with no buffer, learns
// only its type and size; the second fills a buffer of that size.
int Get(HKEY root, const std::u16string& sub, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::fprintf(stderr, "regtool: no such key\n");
        return 1;
    }
    std::u16string valueName = ValueName(name);
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "regtool: no such value\n");
        return 1;
    }
    // The second call writes back the size it actually used, so the vector is trimmed to it before
    // Describe.
    data.resize(size);
    std::printf("%s\n", Describe(type, data).c_str());
    return 0;
}

// Encodes VALUE by kind into bytes and a type before touching the store, so a bad kind or value
// returns 2 without creating the key.
int Set(HKEY root, const std::u16string& sub, const char* name, const std::string& kind, const std::string& text)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (kind == "sz" || kind == "expand_sz") {
        type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        // The text is stored as little-endian UTF-16 plus one zero terminator unit, the form
        // Describe reads back; "ab" becomes 61 00 62 00 00 00.
        for (char16_t c : Utf8ToUtf16(text)) {
            data.push_back(static_cast<BYTE>(c & 0xff));
            data.push_back(static_cast<BYTE>(c >> 8));
        }
        data.push_back(0);
        data.push_back(0);
    } else if (kind == "dword") {
        char* end = nullptr;
        // Base 0 accepts decimal and 0x hexadecimal and, by strtoull's rule, reads a leading 0 as
        // octal, so "010" stores 8. The *end test rejects trailing text, and the limit rejects
        // values wider than 32 bits.
        unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        // strtoull accepts a minus sign and negates in unsigned arithmetic; the text[0] test
        // refuses a leading '-', which would otherwise let "-0" through as 0.
        if (text.empty() || *end != 0 || v > 0xffffffffull || text[0] == '-')
            return Usage();
        type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<BYTE>(v >> (8 * i)));
    } else if (kind == "hex") {
        type = REG_BINARY;
        if (!ParseBytes(text, data))
            return Usage();
    } else {
        return Usage();
    }
    HKEY key = nullptr;
    // Creates the key path when it is missing, or opens it when present, so set works on a new
    // KEY. On failure, the message names the store folder given by RegistryFolder.
    LONG rc = RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(key, ValueName(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "regtool: cannot write the value (error %d) in %s\n", rc, RegistryFolder().c_str());
        return 1;
    }
    return 0;
}

// With a name, opens the key and deletes that one value; with null (no NAME given) deletes the key
// path itself. Any failure, including a missing key or value, exits with 1.
int Delete(HKEY root, const std::u16string& sub, const char* name)
{
    LONG rc;
    if (name) {
        HKEY key = nullptr;
        rc = RegOpenKeyExW(root, sub.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueW(key, ValueName(name).c_str());
            RegCloseKey(key);
        }
    } else {
        rc = RegDeleteKeyW(root, sub.c_str());
    }
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "regtool: nothing deleted (error %d)\n", rc);
        return 1;
    }
    return 0;
}

// Prints sub-keys first as "[name]", then each value as "name = type:text". Each enumeration stops
// at the first index that does not return ERROR_SUCCESS.
int List(HKEY root, const std::u16string& sub)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::fprintf(stderr, "regtool: no such key\n");
        return 1;
    }
    for (DWORD i = 0;; ++i) {
        // Sub-key names are read into 256 units. count is reset for each index because the call
        // overwrites it with the name length.
        WCHAR name[256];
        DWORD count = 256;
        if (RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::printf("[%s]\n", Utf16ToUtf8(std::u16string(name, count)).c_str());
    }
    for (DWORD i = 0;; ++i) {
        std::vector<WCHAR> name(16384);
        DWORD count = static_cast<DWORD>(name.size()), type = 0, size = 0;
        // As in Get, the first call only learns the data size. count is reset afterwards because
        // the first call replaced it with the name length.
        if (RegEnumValueW(key, i, name.data(), &count, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size);
        count = static_cast<DWORD>(name.size());
        if (RegEnumValueW(key, i, name.data(), &count, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        std::u16string shown(name.data(), count);
        // The default value, whose name is empty, is shown as "@", the same spelling that get, set
        // and delete accept.
        std::printf("%s = %s:%s\n",
                    shown.empty() ? "@" : Utf16ToUtf8(shown).c_str(),
                    TypeName(type),
                    Describe(type, data).c_str());
    }
    RegCloseKey(key);
    return 0;
}

}  // namespace

// argv[1] is the verb and argv[2] the key, and argc counts both; get needs 4 arguments, set 6,
// delete 3 or 4, and list 3.
int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string verb = argv[1];
    HKEY root = nullptr;
    std::u16string sub;
    // The key is checked before the verb, so a bad root exits with 2 even when the verb is also
    // unknown.
    if (!SplitKey(argv[2], root, sub)) {
        std::fprintf(stderr, "regtool: unknown root key in %s\n", argv[2]);
        return 2;
    }
    if (verb == "get" && argc == 4)
        return Get(root, sub, argv[3]);
    if (verb == "set" && argc == 6)
        return Set(root, sub, argv[3], argv[4], argv[5]);
    if (verb == "delete" && (argc == 3 || argc == 4))
        return Delete(root, sub, argc == 4 ? argv[3] : nullptr);
    if (verb == "list" && argc == 3)
        return List(root, sub);
    return Usage();
}
