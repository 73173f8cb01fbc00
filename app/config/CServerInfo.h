// One stored correction server (caster) of the server list: seven texts,
// the port among them.
#pragma once

#include <string>

struct CServerInfo {
    std::u16string Name;
    std::u16string Protocol;  // "Ntrip" or "CORS"
    std::u16string IP;
    std::u16string Port;    // decimal text
    std::u16string Source;  // mountpoint
    std::u16string UserName;
    std::u16string Password;  // clear in memory, sealed in the file

    // Empties all seven texts.
    void Clear();
};

// The seven elements of a CORSInfo element, in file order.
struct CServerInfoField {
    const char16_t* element;
    std::u16string CServerInfo::*field;
};
extern const CServerInfoField kServerInfoFields[7];
