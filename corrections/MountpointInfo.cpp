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
