// The receiver as the correction sources and their sessions see it: the
// port state, the selected source, the board's correction commands and
// correction bytes, the autonomous command list, the latest GGA sentence,
// the debug log, the DGPS status and error events, the texts of the error
// codes and the device profile's correction formats.
//
// The one implementation, ReceiverCorrectionHost(), works on the newest
// receiver core (CReceiverCore::Current) and its state holder; without a
// core each call does nothing or answers the empty value (port closed, no
// source selected). Its events go to the registered sink when one is set,
// else to the newest receiver's client sink. Tests give a source a
// recording host of their own (CorrectionSource::SetHost).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"
#include "service/ReceiverEventSink.h"
#include "service/ReceiverTypes.h"

class CorrectionHost {
public:
    virtual bool IsPortOpen() = 0;
    virtual ReceiverDGPSSource GetDGPSSource() = 0;
    // false pauses, true resumes the reading of the board's port.
    virtual void SetReadData(bool on) = 0;
    // The correction-input commands of a format to the board.
    virtual void SendCorrectionCommands(std::u16string_view format) = 0;
    virtual void SendDiffData(const BYTE* data, DWORD length) = 0;
    virtual void SendAutonomousCommands() = 0;
    // The latest GGA sentence as narrow text (possibly empty).
    virtual std::string GetLatestGGA() = 0;
    virtual void WriteDebugLog(std::u16string_view text) = 0;
    virtual void Event_DGPSStatus(ReceiverDGPSStatus status) = 0;
    // `text` is used for UpdataData only; other codes carry their own text.
    virtual void Event_GPSErrorCode(ReceiverErrorCode code, std::u16string_view text) = 0;
    // The resource text of an error code.
    virtual std::u16string GetErrorCodeString(ReceiverErrorCode code) = 0;
    // The keys of the device profile's correction-format table, in key
    // order (the formats the UDP and TCP sources offer).
    virtual std::vector<std::u16string> CorrectionFormats() = 0;
    // Whether the calling thread holds a lock that a session may need
    // before it can end (the receiver's state, held while its events are
    // fired): a stop asked for there must not wait for the session.
    virtual bool CallerHoldsSessionLocks() { return false; }

protected:
    ~CorrectionHost() = default;
};

// The host over the newest receiver core and the registered event sink.
TESSARY_EXPORT CorrectionHost& ReceiverCorrectionHost();
// The sink that receives the correction events (the Receiver object);
// nullptr: the newest receiver's client sink (none: dropped). Set before any source starts, cleared only
// after every source has stopped.
TESSARY_EXPORT void SetCorrectionEventSink(ReceiverEventSink* sink);
// Clears the registration only while it still names `sink` (a receiver
// that goes does not clear a newer one's).
TESSARY_EXPORT void ClearCorrectionEventSink(ReceiverEventSink* sink);
