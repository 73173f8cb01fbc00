// The NTRIP caster login as the caster login screen hands it to the
// receiver client: server name or address, port, user, password and the
// selected mountpoint. Empty texts and port 0 mean "leave the component's
// value as it is" when the record is written.
#pragma once

#include <string>

struct CCorsLoginInfo {
    std::u16string server;
    int port = 0;
    std::u16string user;
    std::u16string password;
    std::u16string mountpoint;
};
