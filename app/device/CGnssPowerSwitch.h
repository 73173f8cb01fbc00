// The GNSS module's power switch of the handheld: off (request 0x220548) and
// on (request 0x220544) through the power driver "BAR1:", opened for one
// request and closed again. Without a switch both requests give FALSE.
#pragma once

#include "platform/wintypes.h"

class CGnssPowerSwitch {
public:
    virtual ~CGnssPowerSwitch() = default;
    virtual BOOL PowerOff();
    virtual BOOL PowerOn();

private:
    static BOOL Request(DWORD code);
};
