#include "corrections/MountpointInfo.h"

const MountpointField kMountpointFields[kMountpointFieldCount] = {
    {u"Name", &MountpointInfo::Name},
    {u"Identifier", &MountpointInfo::Identifier},
    {u"Format", &MountpointInfo::Format},
    {u"FormatDetails", &MountpointInfo::FormatDetails},
    {u"Carrier", &MountpointInfo::Carrier},
    {u"NacSystem", &MountpointInfo::NacSystem},
    {u"Network", &MountpointInfo::Network},
    {u"Country", &MountpointInfo::Country},
    {u"Latitude", &MountpointInfo::Latitude},
    {u"Longitude", &MountpointInfo::Longitude},
    {u"SendNMEA", &MountpointInfo::SendNMEA},
    {u"Solution", &MountpointInfo::Solution},
    {u"Generaror", &MountpointInfo::Generaror},
    {u"Compression", &MountpointInfo::Compression},
    {u"Authertication", &MountpointInfo::Authertication},
    {u"Fee", &MountpointInfo::Fee},
    {u"Bitrate", &MountpointInfo::Bitrate},
    {u"Misc", &MountpointInfo::Misc},
};

bool MountpointInfo::operator==(const MountpointInfo& other) const
{
    for (const MountpointField& f : kMountpointFields) {
        if (this->*f.field != other.*f.field)
            return false;
    }
    return true;
}

namespace ntrip {

std::string ToSystemNarrow(std::u16string_view text)
{
    if (text.empty())
        return std::string();
    const int wideCount = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), wideCount, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string out(static_cast<size_t>(needed), '\0');
    const int written = WideCharToMultiByte(CP_ACP, 0, text.data(), wideCount, out.data(), needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

std::u16string FromSystemNarrow(std::string_view text)
{
    if (text.empty())
        return std::u16string();
    const int byteCount = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), byteCount, nullptr, 0);
    if (needed <= 0)
        return std::u16string();
    std::u16string out(static_cast<size_t>(needed), u'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), byteCount, out.data(), needed);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace ntrip
