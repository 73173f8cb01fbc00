// The receiver calls the command composer and the output command file make:
// the program uses CReceiverClientChannel over the process-wide receiver
// client; tests put a recording fake in its place.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CCommandChannel {
public:
    virtual ~CCommandChannel() = default;

    // Stops the board's output on the connection port.
    virtual void SendGnssUnlogData() = 0;
    // The component's binary raw-data mode on or off.
    virtual void SetGnssBin(BOOL on) = 0;
    // One command: text, or hexadecimal digits when `hex` is set.
    virtual void SendCommand(const std::u16string& text, BOOL hex) = 0;
    // The board type of the component's device profile (0 without one).
    virtual int GetOEMType() = 0;
};

// The calls on CReceiverClient::GetInstance(); without a client every call
// does nothing and GetOEMType answers 0.
class CReceiverClientChannel : public CCommandChannel {
public:
    static CReceiverClientChannel& Instance();

    void SendGnssUnlogData() override;
    void SetGnssBin(BOOL on) override;
    void SendCommand(const std::u16string& text, BOOL hex) override;
    int GetOEMType() override;
};
