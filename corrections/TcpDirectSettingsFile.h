// Settings of the plain TCP correction source and the XML file that keeps
// them (saves replace the file atomically):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <TCPDirect>
//     <ServerIP>192.168.1.20</ServerIP>
//     <ServerPort>2101</ServerPort>
//     <SourceType>RTCM3</SourceType>
//   </TCPDirect>
#pragma once

#include <string>

#include "platform/wintypes.h"

struct TcpDirectSettings {
    std::u16string server;  // numeric IP address text
    int32_t port = 0;
    std::u16string format;  // the selected correction format (SourceType)
};

// Writes the whole file; false when it could not be written.
bool SaveTcpDirectXml(const TcpDirectSettings& settings, const WCHAR* path);
// Reads the file; false and `settings` left as it was when it cannot be
// read. An element that is missing keeps the value held so far.
bool LoadTcpDirectXml(TcpDirectSettings& settings, const WCHAR* path);
