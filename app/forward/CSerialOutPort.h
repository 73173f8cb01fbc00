// The forwarding serial port: opened for writing receiver frames to another
// device, 8N1 at the receiver link's speed.
//
// Open, Close and Write share one lock: "结束" closes the port on the
// interface thread while the parser thread may be writing, and a frame
// must never go to a descriptor that a later open reused.
//
// A write has 100 ms plus 10 ms per byte in all (its last wait may end a
// slice later), but the port itself waits at most kWriteSliceMs at a time:
// between two waits the write looks at Close and at a stop of the worker it
// runs on, so a close (the interface thread's "结束", the program's end) or
// a stop of that worker never waits out a port that takes nothing. A close
// stays asked for until the next Open.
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
    // The longest the port waits at a time within one write.
    static constexpr DWORD kWriteSliceMs = 50;

    CSerialOutPort() = default;
    ~CSerialOutPort();
    CSerialOutPort(const CSerialOutPort&) = delete;
    CSerialOutPort& operator=(const CSerialOutPort&) = delete;

    // Opens `name` ("COM3:") for reading and writing, not shared; TRUE when the
    // port is open afterwards (also when it was open already). A port that is
    // missing, busy or refuses the settings gives FALSE and stays closed.
    BOOL Open(int reserved, const std::u16string& name, DWORD baud, BYTE parity, BYTE byteSize, BYTE stopBits);
    // Closes the port; a write in progress ends within kWriteSliceMs.
    void Close();
    // One synchronous write of all bytes, ended early by the time-out, an
    // error, Close or a stop of the calling worker; TRUE when the port is
    // open (the byte count written is not looked at), FALSE when closed.
    BOOL Write(const void* data, DWORD length);
    BOOL IsOpen() const { return m_open.load() ? TRUE : FALSE; }

private:
    void CloseLocked();

    mutable std::mutex m_lock;  // the handle
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_closing{false};  // set by Close, cleared by Open
};
