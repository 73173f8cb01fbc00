/*
 * The base command builder starts from the default base and rover configurations and adds nothing
 * for port-pass, baud or raw-data requests; AppendText measures text and goes through AppendBytes.
 */
#include "engine/Em_Cmd.h"

#include <cstring>

namespace Tessary2011 {
namespace VnParse {

Em_Cmd::Em_Cmd() : m_base(Em_DefaultBaseConfig()), m_rover(Em_DefaultRoverConfig()) {}

Em_Cmd::~Em_Cmd() = default;

void Em_Cmd::Get_Cmd_PassCom(Em_CmdList&, DWORD) {}
void Em_Cmd::Set_GNSS_OEMBaud(Em_CmdList&, DWORD) {}
void Em_Cmd::Set_Cmd_RawData(Em_CmdList&) {}

bool Em_Cmd::AppendBytes(Em_CmdList& cmds, const BYTE* data, DWORD length, DWORD delay)
{
    // A refused payload returns false and leaves the list unchanged.
    if (data == nullptr || length == 0 || length > EM_CMD_DATA_SIZE) {
        return false;
    }
    _STR_CMD cmd{};
    std::memcpy(cmd.data, data, length);
    cmd.delay = delay;
    cmd.length = length;
    cmds.push_back(cmd);
    return true;
}

bool Em_Cmd::AppendText(Em_CmdList& cmds, const char* text)
{
    if (text == nullptr) {
        return false;
    }
    // Look no further than one character past the record's capacity.
    const size_t length = strnlen(text, EM_CMD_DATA_SIZE + 1);
    // A text longer than EM_CMD_DATA_SIZE measures EM_CMD_DATA_SIZE + 1, so AppendBytes refuses it
    // instead of truncating it.
    return AppendBytes(cmds, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(length), EM_DELAY_TEXT);
}

}  // namespace VnParse
}  // namespace Tessary2011
