// Settings of the NTRIP source and the XML file that keeps them.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <CORS>
//     <ServerIP>192.168.1.20</ServerIP>
//     <ServerPort>2101</ServerPort>
//     <UserID>rover7</UserID>
//     <Password>(sealed, Base64)</Password>
//     <SelectedMountpoint>RTCM3EPH</SelectedMountpoint>
//     <Mountpoints>
//       <Mountpoint><Name>..</Name> ... <Misc>..</Misc></Mountpoint>   (18 children)
//     </Mountpoints>
//   </CORS>
//
// The password is stored sealed (platform/secret); a clear value of an
// older file is read as the password itself and the file is written back
// with it sealed at once (left as it is when sealing fails); a sealed value
// that does not open is treated as missing (empty password,
// `passwordUnreadable` set).
#pragma once

#include <string>
#include <vector>

#include "corrections/MountpointInfo.h"
#include "platform/wintypes.h"

struct NtripSettings {
    std::u16string server;  // numeric IP address text
    int32_t port = 0;
    std::u16string user;
    std::u16string password;
    std::u16string selectedMountpoint;
    std::vector<MountpointInfo> mountpoints;  // source-table order

    // The record whose Name equals the selected mountpoint exactly; null
    // when the selection is empty or not in the list.
    const MountpointInfo* SelectedRecord() const;
    // True unless the selected record's authentication field, trimmed, is
    // "N" (any case). No record: false.
    bool NeedsAuthentication() const;
    // The selected record's NMEA field, trimmed, is exactly "1".
    bool SendNMEA() const;
    // The selected record's Format ("" when none).
    std::u16string SelectedFormat() const;
};

struct NtripSettingsLoad {
    bool ok = false;                  // the file was read
    bool passwordUnreadable = false;  // a sealed password that did not open
};

// Writes the whole file; false when it could not be written or the
// password could not be sealed (nothing is written then).
bool SaveCorsXml(const NtripSettings& settings, const WCHAR* path);
// Reads the file; on failure `settings` is left as it was, and a file that
// is there but cannot be read is kept as a damaged copy (platform/files.h:
// `<path>.bad`, then `<path>.bad.1` ...), so nothing is left at `path`
// unless the copy could not be made.
NtripSettingsLoad LoadCorsXml(NtripSettings& settings, const WCHAR* path);
