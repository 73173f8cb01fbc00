// bootwick: started without arguments (at log-in, by whatever the device's
// set-up arranges), it starts the settings program kestrun hidden when
// automatic data forwarding is configured in the Appconfig.xml beside it.
// When kestrun cannot be started, the mark is taken back. Always exits with 0.
#include <string>

#include "launcher/CLaunchConfig.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"

int main()
{
    const std::string folder = tessary::ProgramFolder();
    CLaunchConfig config;
    config.Load(tessary::Utf8ToUtf16(folder + "/Appconfig.xml"));
    if (!config.IsAutoTrans)
        return 0;
    // The mark makes kestrun step aside at its first paint and clear it again.
    config.CloseApp = 1;
    const bool marked = config.Save();
    // The program on the search path first, else the one beside the launcher.
    if (tessary::StartProcess({"kestrun"}) || tessary::StartProcess({tessary::JoinPath(folder, u"kestrun")}))
        return 0;
    // Nothing started: left in place, the mark would hide the window of the
    // next start by hand at its first paint.
    if (marked)
        config.RestoreCloseApp();
    return 0;
}
