/*
 * Sends each power request through a freshly opened driver, closed again afterwards; FALSE without
 * sending when it cannot be opened.
 */
#include "app/device/CGnssPowerSwitch.h"

#include "platform/gnsspower.h"

BOOL CGnssPowerSwitch::Request(DWORD code)
{
    tessary::GnssPowerDriver driver;
    if (!driver.Open("BAR1:"))
        return FALSE;
    BOOL result = driver.IoControl(code);
    driver.Close();
    return result;
}

BOOL CGnssPowerSwitch::PowerOff() { return Request(tessary::kGnssPowerOffRequest); }

BOOL CGnssPowerSwitch::PowerOn() { return Request(tessary::kGnssPowerOnRequest); }
