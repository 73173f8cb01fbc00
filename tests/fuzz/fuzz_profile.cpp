// Device.dat, Device.xml and Config.xml of any content: the loaders read
// them, reject what they cannot use and never crash or hang. The first byte
// chooses the file; the rest is its content.
//   0: scrambled single profile (Device.dat)
//   1: the same bytes Base64-encoded and scrambled, so that the XML walk
//      sees them
//   2: plain multi-profile file (Device.xml), device name "H300"
//   3: Config.xml
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/text.h"
#include "service/DeviceProfile.h"
#include "service/ReceiverConfigFile.h"
#include "tests/support/TempFolder.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = tessary::test::TempFolder::Pattern("fuzz-profile");
        if (!::mkdtemp(pattern.data()))
            std::abort();
        // Keep the loaders away from the user's registry store.
        ::setenv("TESSARY_REGISTRY", (pattern + "/registry").c_str(), 1);
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string& folder = Folder();
    const int mode = data[0] % 4;
    std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    const ProfileScrambleKey key = ProfileScrambleKey::Default();

    if (mode == 1) {
        std::string stored;
        std::u16string text = tessary::Utf8ToUtf16(content);
        if (!ScrambleProfileText(text, stored, key))
            return 0;
        content = stored;
    }
    const std::string path = folder + (mode == 2 ? "/Device.xml" : mode == 3 ? "/Config.xml" : "/Device.dat");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    if (mode == 3) {
        ReceiverConfigValues values;
        ReceiverConfigFile::Load(tessary::Utf8ToUtf16(path), values);
        return 0;
    }
    DeviceProfile profile;
    DeviceProfileLoader loader(
        profile, {folder, folder}, [](const std::u16string&) {}, key);
    if (mode == 2)
        loader.LoadPlainFile(path, u"H300");
    else
        loader.LoadScrambledFile(path);
    return 0;
}
