// The forwarding serial port: opened for writing receiver frames to another
// device, 8N1 at the receiver link's speed.
//
// Open, Close and Write share one lock: "结束" closes the port on the
// interface thread while the parser thread may be writing, and a frame
// must never go to a descriptor that a later open reused.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

class CSerialOutPort {
public:
    // Write time-outs: 100 ms plus 10 ms per byte.
    static constexpr DWORD kWriteMultiplierMs = 10;
    static constexpr DWORD kWriteConstantMs = 100;

    CSerialOutPort() = default;
    ~CSerialOutPort();
    CSerialOutPort(const CSerialOutPort&) = delete;
    CSerialOutPort& operator=(const CSerialOutPort&) = delete;

    // Opens `name` ("COM3:") for reading and writing, not shared; TRUE when the
    // port is open afterwards (also when it was open already). A port that is
    // missing, busy or refuses the settings gives FALSE and stays closed.
    BOOL Open(int reserved, const std::u16string& name, DWORD baud, BYTE parity, BYTE byteSize, BYTE stopBits);
    void Close();
    // One synchronous write of all bytes; TRUE when the port is open (the byte
    // count written is not looked at), FALSE when closed.
    BOOL Write(const void* data, DWORD length);
    BOOL IsOpen() const { return m_open.load() ? TRUE : FALSE; }

private:
    void CloseLocked();

    mutable std::mutex m_lock;  // the handle
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_open{false};
};
