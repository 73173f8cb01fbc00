// Data forwarding: every frame the receiver component cuts out of the
// receiver's stream, filtered by kind, goes byte for byte to the forwarding
// serial port or to every client of the Bluetooth forwarding server.
//
//   TransType    0 serial port, 1 Bluetooth, other: sent nowhere (counted)
//   TransFormat  0 NMEA frames only, 1 every frame but NMEA, other: all
//
// The state lives as long as the process: forwarding goes on after the
// forwarding screen closes. TransDataCallback runs on the component's
// parser thread and reads the started flag, the type and the format
// (atomics, copied from the configuration whenever it is stored); the
// counter grows there and is reset on the interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/forward/CSerialOutPort.h"
#include "platform/wintypes.h"

// True for an NMEA sentence: at least 3 bytes, "$" and then "G", "BD" or "PT".
bool IsNmeaData(const BYTE* data, UINT length);

// The receiver client's frame callback (CReceiverClient::SetFrameCallback):
// only the frame and its length are read.
void TransDataCallback(const BYTE* frame, uintptr_t length, intptr_t messageId, const void* context);

class CDataForwarding {
public:
    static constexpr int kTransSerial = 0;
    static constexpr int kTransBluetooth = 1;
    static constexpr int kFormatNmea = 0;
    static constexpr int kFormatBinary = 1;

    // The process's forwarding state.
    static CDataForwarding& GetInstance();

    // The TransType and TransFormat the callback uses.
    void SetSettings(int transType, int transFormat);
    int TransType() const { return m_transType.load(); }
    int TransFormat() const { return m_transFormat.load(); }

    void SetStarted(bool started) { m_started.store(started); }
    bool IsStarted() const { return m_started.load(); }

    // Bytes of the frames passed while forwarding runs (wraps at 2^32).
    uint32_t Count() const { return m_count.load(); }
    void ResetCount() { m_count.store(0); }

    // Opens the forwarding port ("COM3" -> "COM3:") 8N1 at `baud` and sets the
    // started flag; false when it cannot be opened or is open already.
    bool OpenSerialPort(const std::u16string& name, DWORD baud);
    // Writes to the forwarding port when it is open; false when closed.
    bool WriteSerial(const BYTE* data, UINT length);
    CSerialOutPort& SerialPort() { return m_port; }

    // Forwarding stopped: started flag cleared, port closed, counter 0.
    void Stop();

    // One frame (the callback's work).
    void Forward(const BYTE* data, UINT length);

private:
    std::atomic<bool> m_started{false};
    std::atomic<int> m_transType{kTransSerial};
    std::atomic<int> m_transFormat{kFormatNmea};
    std::atomic<uint32_t> m_count{0};
    CSerialOutPort m_port;
};
