// The Bluetooth forwarding server: a serial-port service on an RFCOMM
// channel that any number of nearby devices may connect to (up to a cap);
// every forwarded receiver frame is copied to every connected client.
//
// Made with the first frame forwarded over Bluetooth and kept until the main
// window ends (DestroyInstance), never in static destruction. At creation the
// adapter's host mode is read and kept, and the adapter is made
// discoverable; at the end the mode found is set back.
//
// Threads: the receiver's parser thread forwards frames (ForwardFrame:
// create, start, broadcast), the server thread (a WorkerThread) listens and
// accepts, every client has its own send thread (CBtConnection). The
// server's end asks its thread to stop and closes the host, which ends the
// wait for a client; it waits for no lock that the parser thread holds.
//
// Settings (registry HKLM\Software\Tessary\Kestrun\Bluetooth):
//   Security    DWORD 0 lowest link security the platform allows (default),
//               1 encrypted (clients must be paired)
//   MaxClients  DWORD clients served at once (default 16); a further client
//               is closed as soon as it is accepted
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/bluetooth/BtServiceHost.h"
#include "platform/thread.h"

class CBtConnectionList;

class CBtSerialServer {
public:
    // The serial-port service record (SDP attribute sequence) and where the
    // bound RFCOMM channel goes in it; the stored channel is a placeholder.
    static constexpr size_t kRecordLength = 79;
    static constexpr size_t kChannelOffset = 40;
    static const uint8_t kServiceRecord[kRecordLength];

    struct Settings {
        tessary::bt::LinkSecurity security = tessary::bt::LinkSecurity::Lowest;
        uint32_t maxClients = 16;
    };
    // The settings in the registry, defaults where absent.
    static Settings ReadSettings();

    using HostFactory = std::function<std::unique_ptr<tessary::bt::BtServiceHost>()>;
    using Logger = std::function<void(const std::u16string& text)>;

    // The program's Bluetooth host and its log; without a factory no server is
    // made and frames go nowhere.
    static void SetHostFactory(HostFactory factory);
    static void SetLogger(Logger logger);

    // The process's server, made on first use; null without a host factory or
    // after DestroyInstance.
    static CBtSerialServer* GetInstance();
    // The forwarding callback's step: server made when needed, started (the
    // first time only) and the frame broadcast. False when no client got it.
    static bool ForwardFrame(const uint8_t* data, uint32_t length);
    // Ends the process's server (main window's end): no server is made again.
    static void DestroyInstance();
    // Allows a new server after DestroyInstance (tests).
    static void ResetForTests();

    CBtSerialServer(std::unique_ptr<tessary::bt::BtServiceHost> host, CBtConnectionList& list, const Settings& settings,
                    Logger logger = Logger());
    // Ends the server: the host closed (accept ends, the record withdrawn), the
    // server thread joined, every client closed and freed, the host mode set
    // back to the one found at creation.
    ~CBtSerialServer();
    CBtSerialServer(const CBtSerialServer&) = delete;
    CBtSerialServer& operator=(const CBtSerialServer&) = delete;

    // Starts the server thread the first time; false afterwards and when the
    // thread could not be started.
    bool Start();
    bool Broadcast(const uint8_t* data, uint32_t length);

    // The server thread's body; its result is 0 or the host's error code.
    int Run();
    int Listen(const uint8_t* record, size_t length, size_t channelOffset);
    int AcceptLoop();

    uint32_t HostModeAtCreation() const { return m_modeAtCreation; }
    bool HostModeKnown() const { return m_modeKnown; }
    // The server thread's result once it ended; -1 while it runs or before.
    int Result() const { return m_result.load(); }

private:
    std::unique_ptr<tessary::bt::BtServiceHost> m_host;
    CBtConnectionList& m_list;
    const Settings m_settings;
    Logger m_logger;
    uint32_t m_modeAtCreation = tessary::bt::kHostOff;
    bool m_modeKnown = false;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_result{-1};
    tessary::WorkerThread m_server;
};
