/*
 * Empties a stored server and lists its seven text members with their element names, in CORSInfo
 * file order, for a field-by-field read or write.
 */
#include "app/config/CServerInfo.h"

void CServerInfo::Clear() { *this = CServerInfo{}; }

const CServerInfoField kServerInfoFields[7] = {
    {u"Name", &CServerInfo::Name},
    {u"Protocol", &CServerInfo::Protocol},
    {u"IP", &CServerInfo::IP},
    {u"Port", &CServerInfo::Port},
    {u"Source", &CServerInfo::Source},
    {u"UserName", &CServerInfo::UserName},
    {u"Password", &CServerInfo::Password},
};
