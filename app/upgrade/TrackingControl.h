// What the firmware upgrade needs of the receiver client: tracking stopped
// before it takes the serial port. There is deliberately no way back: the
// handheld is restarted after an upgrade, so tracking is never restarted.
#pragma once

class ITrackingControl {
public:
    virtual ~ITrackingControl() = default;
    virtual void StopTracking() = 0;
};

// Stops tracking through the program's receiver client (nothing happens
// when there is no client).
class CReceiverClientTracking : public ITrackingControl {
public:
    void StopTracking() override;
};
