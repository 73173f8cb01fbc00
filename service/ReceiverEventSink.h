// How the receiver state reports changes. The COM object implements it and
// turns each call into its events; the state's default sink does nothing
// (used while the device goes down). Calls arrive on the thread that made
// the change, with the state mutex held.
#pragma once

#include "engine/Em_Records.h"
#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

class ReceiverEventSink {
public:
    using Time_Str = Tessary2011::VnParse::Time_Str;
    using Dops = Tessary2011::VnParse::Dops;
    using SATLLITE_STR = Tessary2011::VnParse::SATLLITE_STR;

    // Latitude, longitude [deg], height [m].
    virtual void Event_Pos(double latitude, double longitude, double height) = 0;
    virtual void Event_QualityIndicator(DWORD posType) = 0;
    // Horizontal (already scaled) and vertical precision [m].
    virtual void Event_Precision(double horizontal, double vertical) = 0;
    virtual void Event_GpsTime(Time_Str time) = 0;
    virtual void Event_DOPS(Dops dops) = 0;
    // `count` entries of `table`, valid during the call only.
    virtual void Event_SAT_INFO(DWORD count, const SATLLITE_STR* table, ReceiverGNSSType& system) = 0;
    // Zero-terminated GGA sentence, 8-bit text.
    virtual void Event_GPGGA(const char* gga) = 0;
    // Stores the status in the state, then reports it.
    virtual void Event_GPSStatus(ReceiverGPSStatus status) = 0;
    virtual void Event_DGPSStatus(ReceiverDGPSStatus status) = 0;
    virtual void Event_GPSErrorCode(ReceiverErrorCode code, LPCWSTR text) = 0;
    // Course [deg], speed as the engine gives it.
    virtual void Event_CourseAndSpeed(double course, double speed) = 0;

protected:
    ~ReceiverEventSink() = default;
};

// The sink that reports nothing.
class NullReceiverEventSink final : public ReceiverEventSink {
public:
    void Event_Pos(double, double, double) override {}
    void Event_QualityIndicator(DWORD) override {}
    void Event_Precision(double, double) override {}
    void Event_GpsTime(Time_Str) override {}
    void Event_DOPS(Dops) override {}
    void Event_SAT_INFO(DWORD, const SATLLITE_STR*, ReceiverGNSSType&) override {}
    void Event_GPGGA(const char*) override {}
    void Event_GPSStatus(ReceiverGPSStatus) override {}
    void Event_DGPSStatus(ReceiverDGPSStatus) override {}
    void Event_GPSErrorCode(ReceiverErrorCode, LPCWSTR) override {}
    void Event_CourseAndSpeed(double, double) override {}
};
