// What a screen or a value label implements to hear from the receiver.
//
// Every operation has an empty body: a listener overrides only what it
// shows. Calls arrive on the receiver component's threads (position,
// status and satellite events on its parser thread, DGPS status and error
// events on the running correction source's worker thread, raw bytes on
// its reader thread), never on the user-interface thread: a listener
// copies what it needs and posts it to the interface (PostToUi), it never
// waits for the interface thread.
//
// The BSTR and IDispatch arguments belong to the caller and are valid only
// during the call.
//
//   slot  operation            fed by
//   0     OnPosition           NewPosition (latitude, longitude [deg], height [m])
//   1     OnConstellation      NewConstellationInformation (IGPSConstellation)
//   2     OnCourseAndSpeed     NewCourseAndSpeed (course [deg], speed)
//   3     OnHDOP               NewHDOP
//   4     OnVDOP               NewVDOP
//   5     OnHRMS               NewHRMS, or HDOP x 3 while the receiver reports none
//   6     OnVRMS               NewVRMS, or VDOP x 3 while the receiver reports none
//   7     OnQualityIndicator   NewQualityIndicator (ReceiverQualityIndicator, text)
//   8     OnGPSStatus          NewGPSStatus (ReceiverGPSStatus, text)
//   9     OnDGPSStatus         NewDGPSStatus (ReceiverDGPSStatus, text)
//   10    OnGPSErrorCode       NewGPSErrorCode (ReceiverErrorCode, text)
//   11    OnGPSTime            NewGPSTime (days since 1899-12-30)
//   12    OnGPGGA              NewGPGGA (the sentence)
//   13    OnRawData            every block of bytes read from the receiver port
#pragma once

#include "platform/com/com.h"
#include "platform/wintypes.h"

class CReceiverListener {
public:
    virtual void OnPosition(double /*latitude*/, double /*longitude*/, double /*height*/) {}
    virtual void OnConstellation(IDispatch* /*constellation*/) {}
    virtual void OnCourseAndSpeed(double /*course*/, double /*speed*/) {}
    virtual void OnHDOP(double /*hdop*/) {}
    virtual void OnVDOP(double /*vdop*/) {}
    virtual void OnHRMS(double /*hrms*/) {}
    virtual void OnVRMS(double /*vrms*/) {}
    virtual void OnQualityIndicator(LONG /*value*/, BSTR /*text*/) {}
    virtual void OnGPSStatus(LONG /*value*/, BSTR /*text*/) {}
    virtual void OnDGPSStatus(LONG /*value*/, BSTR /*text*/) {}
    virtual void OnGPSErrorCode(LONG /*code*/, BSTR /*text*/) {}
    virtual void OnGPSTime(DATE /*time*/) {}
    virtual void OnGPGGA(BSTR /*sentence*/) {}
    virtual void OnRawData(const BYTE* /*data*/, UINT /*length*/) {}

protected:
    // Listeners are owned by their screens, never deleted through this
    // interface.
    ~CReceiverListener() = default;
};
