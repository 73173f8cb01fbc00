#include "app/forward/CBtSerialServer.h"

#include <mutex>

#include "app/forward/CBtConnection.h"
#include "app/forward/CBtConnectionList.h"
#include "platform/registry.h"
#include "platform/stream_socket.h"
#include "platform/text.h"

using tessary::bt::BtServiceHost;

// Serial-port service record, SDP data elements (big-endian).
const uint8_t CBtSerialServer::kServiceRecord[kRecordLength] = {
    0x35, 0x4D,                                      // sequence, 77 bytes
    0x09, 0x00, 0x01,                                // attribute 0x0001 service class ID list
    0x35, 0x11,                                      //   sequence, 17 bytes
    0x1C, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10,  //   UUID128 00001101-0000-1000-
    0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34,  //   8000-00805F9B34FB (serial port)
    0xFB,                                            //
    0x09, 0x00, 0x04,                                // attribute 0x0004 protocol descriptor list
    0x35, 0x0C,                                      //   sequence, 12 bytes
    0x35, 0x03, 0x19, 0x01, 0x00,                    //   L2CAP (UUID16 0x0100)
    0x35, 0x05, 0x19, 0x00, 0x03, 0x08, 0x1A,        //   RFCOMM (UUID16 0x0003), channel (UINT8, placeholder)
    0x09, 0x00, 0x06,                                // attribute 0x0006 language base attribute ID list
    0x35, 0x09, 0x09, 0x65, 0x6E, 0x09, 0x00, 0x6A,  //   "en", UTF-8 (0x006A),
    0x09, 0x01, 0x00,                                //   base 0x0100
    0x09, 0x00, 0x09,                                // attribute 0x0009 profile descriptor list
    0x35, 0x08, 0x35, 0x06, 0x19, 0x11, 0x05, 0x09,  //   UUID16 0x1105,
    0x01, 0x00,                                      //   version 0x0100
    0x09, 0x01, 0x00,                                // attribute 0x0100 service name
    0x25, 0x06, 0x53, 0x65, 0x72, 0x69, 0x61, 0x6C,  //   text, 6 bytes: "Serial"
};

namespace {

constexpr const char16_t* kSettingsKey = u"Software\\Tessary\\Kestrun\\Bluetooth";

std::mutex g_instanceLock;  // the instance, its factory and logger
CBtSerialServer::HostFactory g_factory;
CBtSerialServer::Logger g_logger;
std::unique_ptr<CBtSerialServer> g_server;
bool g_destroyed = false;

std::u16string HostErrorText(int code)
{
    switch (code) {
    case tessary::bt::kNoAdapter: return u"no Bluetooth adapter";
    case tessary::bt::kListenFailed: return u"RFCOMM listen failed";
    case tessary::bt::kRegisterFailed: return u"service registration refused";
    case tessary::bt::kHostClosed: return u"closed";
    case tessary::bt::kRecordInvalid: return u"service record invalid";
    default: return u"error";
    }
}

}  // namespace

CBtSerialServer::Settings CBtSerialServer::ReadSettings()
{
    Settings settings;
    DWORD value = 0;
    if (tessary::RegGetDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"Security", value) && value == 1)
        settings.security = tessary::bt::LinkSecurity::Encrypted;
    if (tessary::RegGetDword(HKEY_LOCAL_MACHINE, kSettingsKey, u"MaxClients", value))
        settings.maxClients = value;
    return settings;
}

void CBtSerialServer::SetHostFactory(HostFactory factory)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_factory = std::move(factory);
}

void CBtSerialServer::SetLogger(Logger logger)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_logger = std::move(logger);
}

namespace {

CBtSerialServer* InstanceLocked()
{
    if (g_server || g_destroyed || !g_factory)
        return g_server.get();
    std::unique_ptr<BtServiceHost> host = g_factory();
    if (!host)
        return nullptr;
    g_server = std::make_unique<CBtSerialServer>(
        std::move(host), CBtConnectionList::GetInstance(), CBtSerialServer::ReadSettings(), g_logger);
    return g_server.get();
}

}  // namespace

CBtSerialServer* CBtSerialServer::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return InstanceLocked();
}

bool CBtSerialServer::ForwardFrame(const uint8_t* data, uint32_t length)
{
    // Held throughout, so the server cannot end between the look-up and the
    // broadcast; a broadcast only copies into the clients' rings.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    CBtSerialServer* server = InstanceLocked();
    if (!server)
        return false;
    server->Start();
    return server->Broadcast(data, length);
}

void CBtSerialServer::DestroyInstance()
{
    std::unique_ptr<CBtSerialServer> server;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        g_destroyed = true;
        server = std::move(g_server);
    }
    server.reset();  // outside the lock: the parser thread never waits for the joins
}

void CBtSerialServer::ResetForTests()
{
    DestroyInstance();
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_destroyed = false;
}

CBtSerialServer::CBtSerialServer(std::unique_ptr<BtServiceHost> host, CBtConnectionList& list, const Settings& settings,
                                 Logger logger)
    : m_host(std::move(host)), m_list(list), m_settings(settings), m_logger(std::move(logger))
{
    if (m_host && m_host->ReadHostMode(m_modeAtCreation)) {
        m_modeKnown = true;
        if (m_modeAtCreation != tessary::bt::kHostDiscoverable)
            m_host->SetHostMode(tessary::bt::kHostDiscoverable);
    }
}

CBtSerialServer::~CBtSerialServer()
{
    m_server.RequestStop();
    if (m_host)
        m_host->Close();
    m_server.Stop();
    m_list.CloseAll();
    if (m_host && m_modeKnown)
        m_host->SetHostMode(m_modeAtCreation);
}

bool CBtSerialServer::Start()
{
    if (m_started.exchange(true))
        return false;
    return m_server.Start([this] { m_result.store(Run()); });
}

bool CBtSerialServer::Broadcast(const uint8_t* data, uint32_t length) { return m_list.Broadcast(data, length); }

int CBtSerialServer::Run()
{
    const int result = Listen(kServiceRecord, kRecordLength, kChannelOffset);
    // Forwarding goes on counting frames; the server is not started again.
    if (m_logger)
        m_logger(u"Bluetooth forwarding server ended: " + HostErrorText(result) + u" (" +
                 tessary::Utf8ToUtf16(std::to_string(result)) + u")");
    return result;
}

int CBtSerialServer::Listen(const uint8_t* record, size_t length, size_t channelOffset)
{
    if (!m_host)
        return tessary::bt::kNoAdapter;
    const int listened = m_host->Listen(record, length, channelOffset, m_settings.security);
    if (listened != tessary::bt::kHostOk)
        return listened;
    // The host withdraws the record when it is closed.
    return AcceptLoop();
}

int CBtSerialServer::AcceptLoop()
{
    for (;;) {
        int socket = -1;
        const int accepted = m_host->Accept(socket);
        if (accepted != tessary::bt::kHostOk)
            return accepted;
        if (m_list.Count() >= m_settings.maxClients) {
            tessary::CloseDescriptor(socket);  // over the cap: closed at once
            continue;
        }
        // Listed before its send thread runs, so a client that is gone at once
        // still takes itself out of the list.
        auto connection = std::make_unique<CBtConnection>(socket, &m_list);
        CBtConnection* added = connection.get();
        m_list.Add(std::move(connection));
        if (!added->Start())
            m_list.Remove(added);  // freed with its socket by the next Add
    }
}
