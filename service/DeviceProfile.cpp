/*
 * Reads a device profile from the first source that yields one: scrambled single-profile text from
 * a file or a registry value, or a plain multi-profile XML file. Scrambled text is unscrambled in
 * three steps: two character substitutions, then Base64 decoding, then code-page conversion.
 * CXmlDoc then parses the result, and the walks move its cursor through the document. They apply a
 * fixed table of scalar keys in order, then read the command lists. Each source runs under
 * Guarded, so a std::exception only makes that source fail and the next one is tried. Every source
 * writes into the same caller-owned profile.
 */
#include "service/DeviceProfile.h"

#include <cstring>
#include <exception>
#include <sstream>

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "xml/CXmlDoc.h"

namespace {

using Tessary2011::VnParse::GNSS_MANUFACTURER;
using Tessary2011::VnParse::MAINBD_OEM_TYPE;

// The subkey of HKEY_CLASSES_ROOT and the value name that LoadFromRegistry opens and reads as
// REG_SZ or REG_EXPAND_SZ text.
const WCHAR kRegistryProfileKey[] = u"Copyright";
const WCHAR kRegistryProfileValue[] = u"Ciphertext";

// The Base64 alphabet plus the padding character. Unscrambling replaces every occurrence of a
// key's first and third characters, so Parse refuses a key that uses one of these characters in
// either place; otherwise real Base64 text would be rewritten.
bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// The same six characters that isspace treats as blank in the C locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first whitespace-delimited token of a file's bytes.
std::string FirstToken(const std::string& bytes)
{
    // Skips leading blanks, then takes bytes up to the next blank or the end. For example, "  abc
    // def" gives "abc". A file of blanks only gives an empty token.
    size_t begin = 0;
    while (begin < bytes.size() && IsBlank(bytes[begin]))
        ++begin;
    size_t end = begin;
    while (end < bytes.size() && !IsBlank(bytes[end]))
        ++end;
    return bytes.substr(begin, end - begin);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

// Integer keys: leading decimal digits, no digits gives 0.
int32_t ToInteger(const std::u16string& text) { return tessary::ParseInt(tessary::Utf16ToUtf8(text)); }
// Flag keys: on for any text other than "0" (an empty element is on).
DWORD ToFlag(const std::u16string& text) { return text == u"0" ? 0 : 1; }

// One row of the key table: the element name, whether multi-profile documents carry it, and the
// setter that stores the element's text. The Nameplate setter ignores the text and only records
// that the element was present.
struct ProfileKey {
    const WCHAR* name;
    bool inMultiProfile;  // the multi-profile kind has no IsDovel
    void (*apply)(DeviceProfile& profile, const std::u16string& text);
};

// The scalar keys in the order they must stand.
const ProfileKey kProfileKeys[] = {
    {u"Nameplate", true, [](DeviceProfile& p, const std::u16string&) { p.nameplate = 1; }},
    {u"ProductionName", true, [](DeviceProfile& p, const std::u16string& t) { p.productionName = t; }},
    {u"ManufacturerID",
     true,
     [](DeviceProfile& p, const std::u16string& t) { p.manufacturer = static_cast<GNSS_MANUFACTURER>(ToInteger(t)); }},
    {u"OEMID",
     true,
     [](DeviceProfile& p, const std::u16string& t) { p.oemType = static_cast<MAINBD_OEM_TYPE>(ToInteger(t)); }},
    {u"Port", true, [](DeviceProfile& p, const std::u16string& t) { p.port = static_cast<uint32_t>(ToInteger(t)); }},
    {u"Baud", true, [](DeviceProfile& p, const std::u16string& t) { p.baud = static_cast<uint32_t>(ToInteger(t)); }},
    {u"GSTEnable", true, [](DeviceProfile& p, const std::u16string& t) { p.gstEnabled = ToFlag(t); }},
    {u"UseNMEA", true, [](DeviceProfile& p, const std::u16string& t) { p.useNmea = ToFlag(t); }},
    {u"IsReceiver", true, [](DeviceProfile& p, const std::u16string& t) { p.isReceiver = ToFlag(t); }},
    {u"IsDovel", false, [](DeviceProfile& p, const std::u16string& t) { p.isDovel = ToFlag(t); }},
    {u"Scale",
     true,
     [](DeviceProfile& p, const std::u16string& t) { p.scale = tessary::ParseDouble(tessary::Utf16ToUtf8(t)); }},
};

// The cursor's parent is the element that holds the keys. Reads the scalar
// keys, each search starting after the key found before.
void ReadScalarKeys(CXmlDoc& doc, DeviceProfile& profile, bool multiProfile)
{
    // Each SeekElement continues from the last key found. So if Baud stands before Port in a
    // document, the search for Port passes Baud, and the later search for Baud starts after Port
    // and misses it.
    for (const ProfileKey& key : kProfileKeys) {
        // The multi-profile walk skips IsDovel, so a Device element's IsDovel never changes
        // isDovel.
        if (multiProfile && !key.inMultiProfile)
            continue;
        // An absent key leaves its field as it was: either the struct default or a value written
        // by an earlier source.
        if (doc.SeekElement(key.name))
            key.apply(profile, doc.ElementText());
    }
}

// On AutonomusSolution (current): appends the text of every Item child.
void ReadItems(CXmlDoc& doc, std::vector<std::u16string>& list)
{
    // Each SeekChild finds the next Item after the one before, and the loop ends at the first
    // failed search. The list is appended to, not cleared; ReadMultiProfile clears both lists
    // before it calls this.
    while (doc.SeekChild(u"Item"))
        list.push_back(doc.ChildText());
}

// Searches AutonomusSolution and CorrectedSolution after the scalar keys.
// Returns whether CorrectedSolution was found.
bool ReadCommandLists(CXmlDoc& doc, DeviceProfile& profile)
{
    // AutonomusSolution is optional and does not affect the result; only finding CorrectedSolution
    // decides whether the source loads.
    if (doc.SeekElement(u"AutonomusSolution"))
        ReadItems(doc, profile.autonomousCommands);
    if (!doc.SeekElement(u"CorrectedSolution"))
        return false;
    // Each Type child becomes one map entry. Name and the Items are searched among the Type's
    // children, and the next SeekChild continues after this Type.
    while (doc.SeekChild(u"Type")) {
        doc.Descend();  // current: Type
        std::u16string name;
        // A Type with no Name is stored under the empty name.
        if (doc.SeekChild(u"Name"))
            name = doc.ChildText();
        std::vector<std::u16string> commands;
        ReadItems(doc, commands);                                                  // the Items that follow Name
        profile.correctionCommands.emplace(std::move(name), std::move(commands));  // the first Type wins
        doc.Ascend();  // current: CorrectedSolution again, child: this Type
    }
    return true;
}

// A file in a folder; "" (no source) when the folder is not known, so that
// nothing is read from the current directory by accident.
std::string FileIn(const std::string& folder, std::u16string_view name)
{
    // An empty path makes LoadScrambledFile and LoadPlainFile return false before any file is
    // touched.
    return folder.empty() ? std::string() : tessary::JoinPath(folder, name);
}

// Runs one source; a source that fails in any way (even running out of
// memory on a huge file) simply does not load, so that object creation
// never ends in an exception.
template <class Source>
bool Guarded(Source source)
{
    // std::exception is the base of std::bad_alloc and of Poco::Exception, so both end here as a
    // source that did not load.
    try {
        return source();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Scrambling
// ---------------------------------------------------------------------------

bool ProfileScrambleKey::Parse(std::u16string_view text, ProfileScrambleKey& key)
{
    // Example: "#+$/" (the default) passes, because its four characters are distinct, lie between
    // space and DEL, and its first and third are not Base64 characters. "A+$/" fails because 'A'
    // is a Base64 letter.
    if (text.size() != 4)
        return false;
    char c[4];
    for (size_t i = 0; i < 4; ++i) {
        // Only 0x21 through 0x7E pass, so the narrowing cast below keeps each character unchanged.
        if (text[i] <= u' ' || text[i] >= 0x7F)
            return false;
        c[i] = static_cast<char>(text[i]);
        // Each character is compared with the ones before it, so any repeat, such as "#+#/", is
        // refused.
        for (size_t j = 0; j < i; ++j)
            if (c[j] == c[i])
                return false;
    }
    // Only the first and third characters are checked, because those are the ones searched for
    // when unscrambling. The second and fourth may be Base64 characters; in the default they are
    // '+' and '/'.
    if (IsBase64Character(c[0]) || IsBase64Character(c[2]))
        return false;
    // The key is written only after every check has passed, so a rejected text leaves the caller's
    // key untouched.
    key.first = c[0];
    key.second = c[1];
    key.third = c[2];
    key.fourth = c[3];
    return true;
}

// For a key that Parse accepted, this gives back the same four characters.
std::u16string ProfileScrambleKey::ToText() const
{
    return std::u16string{static_cast<char16_t>(first),
                          static_cast<char16_t>(second),
                          static_cast<char16_t>(third),
                          static_cast<char16_t>(fourth)};
}

ProfileScrambleKey ProfileScrambleKey::FromSetting()
{
    std::u16string text;
    ProfileScrambleKey key;
    // Parse leaves key untouched when it fails, so a rejected setting never mixes into the result;
    // the default is returned instead.
    if (tessary::RegGetString(HKEY_LOCAL_MACHINE, kSettingKey, kSettingValue, text) && Parse(text, key))
        return key;
    return Default();
}

// stored is taken by value because the substitutions rewrite it in place. The order matters: with
// the default key, "ab#c$" first becomes "ab+c$" and then "ab+c/" before decoding.
bool UnscrambleProfileBytes(std::string stored, std::u16string& xml, const ProfileScrambleKey& key)
{
    // Cleared first so that each early false return leaves xml empty.
    xml.clear();
    Poco::replaceInPlace(stored, key.first, key.second);
    Poco::replaceInPlace(stored, key.third, key.fourth);
    std::string decoded;
    try {
        std::istringstream source(stored);
        Poco::Base64Decoder decoder(source);
        // Reads bytes until the decoder reports end of file. An invalid character surfaces either
        // as an exception or as badbit, and both paths return false.
        for (int c = decoder.get(); c != std::char_traits<char>::eof(); c = decoder.get())
            decoded.push_back(static_cast<char>(c));
        if (decoder.bad())
            return false;
    } catch (const Poco::Exception&) {
        return false;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    // The decoded bytes are read as system code page text, the reverse of the conversion
    // ScrambleProfileText applies.
    return tessary::CodePageToWide(decoded, xml);
}

bool UnscrambleProfileText(std::u16string_view stored, std::u16string& xml, const ProfileScrambleKey& key)
{
    std::string narrow;
    // Stored text containing a character that the system code page cannot represent fails here.
    if (!tessary::WideToCodePage(stored, narrow)) {
        xml.clear();
        return false;
    }
    return UnscrambleProfileBytes(std::move(narrow), xml, key);
}

bool ScrambleProfileText(std::u16string_view xml, std::string& stored, const ProfileScrambleKey& key)
{
    stored.clear();
    std::string narrow;
    if (!tessary::WideToCodePage(xml, narrow))
        return false;
    std::ostringstream sink;
    {
        Poco::Base64Encoder encoder(sink);
        // A line length of 0 turns off the encoder's line breaks, so the result is one token;
        // FirstToken relies on this when the file is read back.
        encoder.rdbuf()->setLineLength(0);
        encoder.write(narrow.data(), static_cast<std::streamsize>(narrow.size()));
        // close writes the final group and its padding. The inner scope ends the encoder before
        // sink.str() is read.
        encoder.close();
    }
    stored = sink.str();
    // The substitutions of UnscrambleProfileText reversed, in reverse order.
    Poco::replaceInPlace(stored, key.fourth, key.third);
    Poco::replaceInPlace(stored, key.second, key.first);
    return true;
}

// ---------------------------------------------------------------------------
// Walks
// ---------------------------------------------------------------------------

bool DeviceProfileLoader::ReadSingleProfile(CXmlDoc& doc, DeviceProfile& profile)
{
    // Resets the cursor to the start of the document; SeekElement(nullptr) then finds the root
    // whatever its name.
    doc.SetCursor(0, 0, 0);
    if (!doc.SeekElement(nullptr))
        return false;
    doc.Descend();  // the keys are the root's children
    ReadScalarKeys(doc, profile, false);
    const bool found = ReadCommandLists(doc, profile);
    // Ascend restores the cursor level. Whether the source loads still depends only on
    // CorrectedSolution.
    doc.Ascend();
    return found;
}

bool DeviceProfileLoader::ReadMultiProfile(CXmlDoc& doc, const std::u16string& deviceName, DeviceProfile& profile,
                                           const LogSink& log)
{
    // Same start as ReadSingleProfile: cursor reset, then the root found by any name.
    doc.SetCursor(0, 0, 0);
    if (!doc.SeekElement(nullptr))
        return false;
    // The first Device of that exact name; when none has it, the last
    // Device stays selected.
    while (doc.SeekChild(u"Device")) {
        if (doc.AttributeOfChild(u"DeviceName") == deviceName)
            break;
    }
    doc.Descend();  // parent: the selected Device
    doc.Descend();  // searches now look among its children
    ReadScalarKeys(doc, profile, true);
    // The scale is logged only when a sink was given; the constructor's default LogSink is empty.
    if (log)
        log(tessary::FormatWide("Scale %f", profile.scale));
    // Cleared after the scalar keys and before the command lists, so the Device's lists replace
    // any left by an earlier source instead of being added to them.
    profile.autonomousCommands.clear();
    profile.correctionCommands.clear();
    return ReadCommandLists(doc, profile);
}

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

DeviceProfileLoader::Places DeviceProfileLoader::DefaultPlaces()
{
    return Places{tessary::ProgramFolder(), kDefaultSystemFolder};
}

// The profile is held by reference, so the caller's DeviceProfile must outlive the loader; every
// source writes straight into it.
DeviceProfileLoader::DeviceProfileLoader(DeviceProfile& profile, Places places, LogSink log, ProfileScrambleKey key)
    : m_profile(profile), m_places(std::move(places)), m_log(std::move(log)), m_key(key)
{
}

bool DeviceProfileLoader::LoadScrambledText(const std::u16string& xml)
{
    CXmlDoc doc;
    // Text that does not parse, or is not a sound document, fails before any key is written.
    if (!doc.AssignText(xml.c_str()) || !doc.IsSoundDocument())
        return false;
    return ReadSingleProfile(doc, m_profile);
}

bool DeviceProfileLoader::LoadScrambledFile(const std::string& path)
{
    std::string bytes;
    // An empty path, meaning the folder is unknown, fails here; any nonzero result from
    // ReadWholeFile also counts as failure.
    if (path.empty() || tessary::ReadWholeFile(path, bytes, kFileLimit) != 0)
        return false;
    std::u16string xml;
    // Only the first token is used, so leading whitespace and a trailing newline do not break
    // decoding; anything after the first blank is ignored.
    if (!UnscrambleProfileBytes(FirstToken(bytes), xml, m_key))
        return false;
    return LoadScrambledText(xml);
}

bool DeviceProfileLoader::LoadFromRegistry()
{
    HKEY key = nullptr;
    // Read access is all this source needs.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kRegistryProfileKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> data;
    LONG result = ERROR_MORE_DATA;
    DWORD type = REG_NONE;
    // The value may change between asking its size and reading it: ask again.
    for (int attempt = 0; attempt < 4 && result == ERROR_MORE_DATA; ++attempt) {
        DWORD size = 0;
        result = RegQueryValueExW(key, kRegistryProfileValue, nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            break;
        // size is in bytes. If the value grew after the size was asked, the second query returns
        // ERROR_MORE_DATA and the loop asks again, at most four times in all.
        data.assign(size, 0);
        result = RegQueryValueExW(key, kRegistryProfileValue, nullptr, &type, data.data(), &size);
        // On success, size holds the bytes actually written, which may be fewer than were asked
        // for.
        if (result == ERROR_SUCCESS)
            data.resize(size);
    }
    // The key is closed on every path after RegOpenKeyExW succeeded.
    RegCloseKey(key);
    // A value of another type, or a loop that ended still on ERROR_MORE_DATA, does not load.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // The bytes are read as UTF-16 units and an odd trailing byte is dropped; for example, 11
    // bytes give 5 units.
    std::u16string stored(data.size() / sizeof(char16_t), u'\0');
    if (!stored.empty())
        std::memcpy(stored.data(), data.data(), stored.size() * sizeof(char16_t));
    // The text ends at the first NUL, which drops a stored terminator and anything after it.
    const size_t end = stored.find(u'\0');
    if (end != std::u16string::npos)
        stored.resize(end);
    std::u16string xml;
    if (!UnscrambleProfileText(stored, xml, m_key))
        return false;
    return LoadScrambledText(xml);
}

bool DeviceProfileLoader::LoadPlainFile(const std::string& path, const std::u16string& deviceName)
{
    if (path.empty())
        return false;
    CXmlDoc doc;
    // The path is kept in UTF-8 and converted only for CXmlDoc, which takes a wide path.
    const std::u16string widePath = tessary::Utf8ToUtf16(path);
    if (!doc.LoadFromFile(widePath.c_str(), kFileLimit) || !doc.IsSoundDocument())
        return false;
    return ReadMultiProfile(doc, deviceName, m_profile, m_log);
}

DeviceProfileSource DeviceProfileLoader::LoadSingle(const std::u16string& path)
{
    // The order is the priority: a Receiver.dat in the program folder wins even over a path the
    // caller gave.
    if (Guarded([&] { return LoadScrambledFile(FileIn(m_places.programFolder, u"Receiver.dat")); }))
        return DeviceProfileSource::ReceiverDat;
    if (Guarded([&] { return LoadScrambledFile(tessary::Utf16ToUtf8(path)); }))
        return DeviceProfileSource::GivenPath;
    if (Guarded([&] { return LoadScrambledFile(FileIn(m_places.systemFolder, u"Device.dat")); }))
        return DeviceProfileSource::SystemFolder;
    if (Guarded([&] { return LoadFromRegistry(); }))
        return DeviceProfileSource::Registry;
    return DeviceProfileSource::None;
}

DeviceProfileSource DeviceProfileLoader::LoadMulti(const std::u16string& path, const std::u16string& deviceName)
{
    // Here Receiver.dat is parsed as plain XML, not unscrambled as it is in LoadSingle.
    if (Guarded([&] { return LoadPlainFile(FileIn(m_places.programFolder, u"Receiver.dat"), deviceName); }))
        return DeviceProfileSource::ReceiverDat;
    if (Guarded([&] { return LoadPlainFile(tessary::Utf16ToUtf8(path), deviceName); }))
        return DeviceProfileSource::GivenPath;
    if (Guarded([&] { return LoadPlainFile(FileIn(m_places.systemFolder, u"Device.xml"), deviceName); }))
        return DeviceProfileSource::SystemFolder;
    // The registry source ignores deviceName and uses the single-profile walk.
    if (Guarded([&] { return LoadFromRegistry(); }))
        return DeviceProfileSource::Registry;
    return DeviceProfileSource::None;
}
