// The port layer: a byte stream to the receiver, over a serial port of the
// handheld (a cable or a Bluetooth virtual serial port) or, for replaying
// recorded data, a file.
//
// Ports are made and destroyed with the plain-name functions of
// PortFactory.h (CreatePortInstance, ExitPortInstance, SetBaud); the
// device layer then reads on its reader thread and writes on its writer
// thread, both at once.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnComm {

// Serial port parameters, handed to CreatePortInstance and copied whole.
// Natural alignment; the layout is part of the component's interface.
struct PARAM_COM {
    BYTE Port;       // n: the port is COMn                       (device layer default 1)
    DWORD BaudRate;  // [bit/s]                                   (9600)
    BYTE DataBits;   // 5..8                                      (8)
    BYTE Parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space    (0)
    BYTE StopBits;   // 0 one, 1 one and a half, 2 two            (0)
    DWORD RxQueue;   // size of the receive queue [bytes]         (1024)
    DWORD TxQueue;   // size of the send queue [bytes]            (1024)
};
static_assert(sizeof(PARAM_COM) == 20, "PARAM_COM layout");
static_assert(offsetof(PARAM_COM, BaudRate) == 4 && offsetof(PARAM_COM, DataBits) == 8 &&
                  offsetof(PARAM_COM, StopBits) == 10 && offsetof(PARAM_COM, RxQueue) == 12 &&
                  offsetof(PARAM_COM, TxQueue) == 16,
              "PARAM_COM offsets");

// A Bluetooth virtual serial port: the same fields as PARAM_COM.
struct PARAM_BT {
    BYTE Port;
    DWORD BaudRate;
    BYTE DataBits;
    BYTE Parity;
    BYTE StopBits;
    DWORD RxQueue;
    DWORD TxQueue;
};
static_assert(sizeof(PARAM_BT) == sizeof(PARAM_COM) && offsetof(PARAM_BT, BaudRate) == 4 &&
                  offsetof(PARAM_BT, DataBits) == 8 && offsetof(PARAM_BT, StopBits) == 10 &&
                  offsetof(PARAM_BT, RxQueue) == 12 && offsetof(PARAM_BT, TxQueue) == 16,
              "PARAM_BT has the layout of PARAM_COM");

// A socket link; named for the interface, not served by the port layer.
struct PARAM_SOCK {
    DWORD Address;
    DWORD Port;
    DWORD Option;
};
static_assert(sizeof(PARAM_SOCK) == 12, "PARAM_SOCK layout");

// Kinds of port, as CreatePortInstance takes them and GetKind reports them.
enum PortKind : int32_t {
    PortKind_Serial = 0,
    PortKind_Bluetooth = 1,  // a serial port as well
    PortKind_Socket = 2,     // refused
    PortKind_File = 3,       // replay of a recorded file
};

// Results of Open and CreatePortInstance. A serial port whose settings
// cannot be applied returns the platform's error code instead.
enum PortResult : DWORD {
    PortResult_Ok = 0,
    PortResult_FileNotOpened = 1,  // replay file cannot be opened
    PortResult_UnknownKind = 2,
    PortResult_NoMemory = 3,
    PortResult_NoDevice = 4,  // null record, or a device that cannot be opened
};

// The port interface (operations in this order).
class TESSARY_EXPORT CommPort {
public:
    // 0 on success, an error code otherwise. The parameter is a PARAM_COM
    // or PARAM_BT record for a serial port, a NUL-terminated path for a file.
    virtual DWORD Open(const void* parameter) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // At most n bytes that are available now; 0 when none. Never throws:
    // every failure reads 0 bytes.
    virtual DWORD Read(BYTE* buffer, DWORD n) = 0;
    // Writes n bytes; the count written, 0 on failure.
    virtual DWORD Write(const BYTE* data, DWORD n) = 0;
    virtual DWORD GetKind() = 0;
    virtual bool SetBreak() = 0;
    virtual bool ClearBreak() = 0;

    virtual ~CommPort();

    // Waits until bytes are there to read, at most ms; true when they are.
    // A port that cannot tell (the replay file) waits the whole time and
    // answers true, so that it is read once per wait.
    virtual bool WaitReadable(DWORD ms);
    // True when the device or the line behind the open port is gone (hung
    // up, unplugged): it will never read anything again.
    virtual bool IsLost() { return false; }
    // Everything queued for the device has been written (a drain before the
    // close completed): the next Close lets the bytes the port still holds go
    // out rather than discarding them, unless the line is lost by then. Open
    // forgets it. A port without an output queue of its own ignores it.
    virtual void KeepOutputAtClose() {}
};

}  // namespace VnComm
}  // namespace Tessary2011
