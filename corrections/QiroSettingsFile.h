// Settings of the UDP correction service source and the XML file that
// keeps them.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Qiro>
//     <ServerIP>192.168.1.20</ServerIP>
//     <ServerPort>9902</ServerPort>
//     <LocalID>HANDHELD01</LocalID>
//     <BaseID>BASE7</BaseID>
//     <Station>R</Station>
//     <SourceType>RTCM3</SourceType>
//     <LoginKey>(sealed, Base64)</LoginKey>      optional
//   </Qiro>
//
// The login key is kept only when a file named one: without it the
// service's default key is sent. It is stored sealed (platform/secret) as
// the NTRIP password is; a clear value is read as the key itself; a sealed
// value that does not open sends no login and is written back as it stood.
// Saves replace the file atomically.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct QiroLoginKey {
    enum class Kind { Default, Set, Unreadable };
    Kind kind = Kind::Default;
    // Set: the key; Unreadable: the stored text as it stood in the file.
    std::u16string value;
};

struct QiroSettings {
    std::u16string server;  // numeric IP address text
    uint16_t port = 0;
    std::u16string localId;
    std::u16string baseId;
    char station = 'R';     // one narrow character
    std::u16string format;  // the selected correction format (SourceType)
    QiroLoginKey loginKey;
};

// Writes the whole file; false when it could not be written or the key
// could not be sealed (nothing is written then).
bool SaveQiroXml(const QiroSettings& settings, const WCHAR* path);
// Reads the file; false and `settings` left as it was when it cannot be
// read. An element that is missing keeps the value held so far.
bool LoadQiroXml(QiroSettings& settings, const WCHAR* path);
