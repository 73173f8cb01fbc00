// The device profile: which receiver the handheld carries and how to drive
// it. A profile is XML; it comes in two kinds.
//
// Single profile (Receiver.dat, Device.dat, the registry value
// HKEY_CLASSES_ROOT\Copyright\Ciphertext), stored scrambled as one token:
//
//   <Profile>                      root element, any name
//     <Nameplate/>                 present: a profile was seen
//     <ProductionName>R7</ProductionName>
//     <ManufacturerID>1</ManufacturerID>   1 other makers, 2 our own receivers
//     <OEMID>2</OEMID>             board type (1 Trimble ... 6 Unicore)
//     <Port>1</Port>  <Baud>115200</Baud>
//     <GSTEnable>1</GSTEnable>     "0" off, any other text (or none) on
//     <UseNMEA>0</UseNMEA>  <IsReceiver>0</IsReceiver>  <IsDovel>0</IsDovel>
//     <Scale>1.0</Scale>           factor on every horizontal precision
//     <AutonomusSolution><Item>FIX NONE</Item>...</AutonomusSolution>
//     <CorrectedSolution>
//       <Type><Name>RTCM3</Name><Item>INTERFACEMODE COM2 RTCMV3 NOVATEL</Item></Type>
//     </CorrectedSolution>
//   </Profile>
//
// The keys are searched in the order shown, each after the one found
// before; a key that stands earlier is not seen.
//
// Multi profile (Device.xml), plain XML: the root holds <Device
// DeviceName="..."> elements with the same keys (no IsDovel); the device
// is chosen by exact name, else the last one is read.
//
// Scrambling: the XML text in the system code page, Base64-encoded, then two
// characters substituted. The substitution pairs are a setting
// (HKEY_LOCAL_MACHINE\Software\Tessary\Rovina, value ProfileScramble: four
// characters A B C D, read as "A becomes B, then C becomes D" when
// unscrambling). This hides the profile from a casual look only; it is no
// protection.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Em_Records.h"
#include "platform/wintypes.h"

class CXmlDoc;

struct DeviceProfile {
    DWORD nameplate = 0;  // 1 once a profile with Nameplate was seen
    Tessary2011::VnParse::GNSS_MANUFACTURER manufacturer = Tessary2011::VnParse::GNSS_MANUFACTURER_OTHER;
    Tessary2011::VnParse::MAINBD_OEM_TYPE oemType = Tessary2011::VnParse::MAINBD_COMMON;
    uint32_t port = 1;
    uint32_t baud = 9600;
    DWORD gstEnabled = 1;
    DWORD useNmea = 0;
    DWORD isReceiver = 0;
    double scale = 1.0;
    std::u16string productionName;
    std::vector<std::u16string> autonomousCommands;
    // Format name -> that format's board commands, ordered by name.
    std::map<std::u16string, std::vector<std::u16string>> correctionCommands;
    DWORD isDovel = 0;
};

// The two character substitutions of the scrambling.
struct TESSARY_EXPORT ProfileScrambleKey {
    char first = '#';  // becomes `second` when unscrambling
    char second = '+';
    char third = '$';  // then becomes `fourth`
    char fourth = '/';

    static constexpr const WCHAR* kSettingKey = u"Software\\Tessary\\Rovina";
    static constexpr const WCHAR* kSettingValue = u"ProfileScramble";

    // The compiled default.
    static ProfileScrambleKey Default() { return ProfileScrambleKey(); }
    // Four printable ASCII characters, all different, the first and third
    // outside the Base64 alphabet (so that scrambling can be undone).
    static bool Parse(std::u16string_view text, ProfileScrambleKey& key);
    std::u16string ToText() const;
    // The setting from the registry store; the default when it is absent or
    // not a valid key.
    static ProfileScrambleKey FromSetting();
};

// Stored form -> XML text. False when the text is not valid Base64 or
// cannot be converted.
TESSARY_EXPORT bool UnscrambleProfileText(std::u16string_view stored, std::u16string& xml,
                                          const ProfileScrambleKey& key);
// The same from 8-bit stored text (a scrambled file's token).
TESSARY_EXPORT bool UnscrambleProfileBytes(std::string stored, std::u16string& xml, const ProfileScrambleKey& key);
// XML text -> stored form (one token, no line breaks). False when the text
// cannot be converted to the system code page.
TESSARY_EXPORT bool ScrambleProfileText(std::u16string_view xml, std::string& stored, const ProfileScrambleKey& key);

// Where a profile was loaded from.
enum class DeviceProfileSource {
    None = 0,
    ReceiverDat = 1,   // Receiver.dat in the program folder
    GivenPath = 2,     // the path the caller gave
    SystemFolder = 3,  // Device.dat / Device.xml in the system folder
    Registry = 4,      // HKEY_CLASSES_ROOT\Copyright\Ciphertext
};

class TESSARY_EXPORT DeviceProfileLoader {
public:
    using LogSink = std::function<void(const std::u16string&)>;

    // The folder that stands for the handheld's Windows folder.
    static constexpr const char* kDefaultSystemFolder = "/etc/tessary";

    struct Places {
        std::string programFolder;  // Receiver.dat
        std::string systemFolder;   // Device.dat, Device.xml
    };
    // The program folder of the running executable and kDefaultSystemFolder.
    static Places DefaultPlaces();

    DeviceProfileLoader(DeviceProfile& profile, Places places, LogSink log = LogSink(),
                        ProfileScrambleKey key = ProfileScrambleKey::FromSetting());

    // Single-profile sources in order: Receiver.dat, `path`, Device.dat in
    // the system folder, the registry value. Stops at the first that loads.
    DeviceProfileSource LoadSingle(const std::u16string& path);
    // Multi-profile sources in order: Receiver.dat, `path`, Device.xml in the
    // system folder (each plain XML, for `deviceName`), then the registry
    // value as a scrambled single profile.
    DeviceProfileSource LoadMulti(const std::u16string& path, const std::u16string& deviceName);

    // A profile file is read only when it is a regular file of at most this
    // size: a FIFO, a device or a folder in its place (or a longer file) is a
    // source that does not load, and is never waited for.
    static constexpr size_t kFileLimit = size_t{4} << 20;

    // One source each. A source loads when its text is a sound XML document
    // holding CorrectedSolution; keys of a source that does not load stay.
    bool LoadScrambledFile(const std::string& path);
    bool LoadFromRegistry();
    bool LoadPlainFile(const std::string& path, const std::u16string& deviceName);

    // The walks over a parsed document.
    static bool ReadSingleProfile(CXmlDoc& doc, DeviceProfile& profile);
    static bool ReadMultiProfile(CXmlDoc& doc, const std::u16string& deviceName, DeviceProfile& profile,
                                 const LogSink& log);

private:
    bool LoadScrambledText(const std::u16string& xml);

    DeviceProfile& m_profile;
    Places m_places;
    LogSink m_log;
    ProfileScrambleKey m_key;
};
