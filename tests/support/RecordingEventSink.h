// The receiver core's client side for the tests: every event with its
// values, text and thread, in order. Optionally it stores the statuses back
// into the state, as the Receiver object does (the state takes the board's
// updates only while a sink keeps them).
//
// Header only: the programs that use it link the service layer.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "service/CReceiverState.h"
#include "service/ReceiverEventSink.h"

namespace tessary::test {

struct RecordedEvent {
    std::string name;
    std::vector<double> values = {};
    std::string text = {};
    std::thread::id thread = {};
};

class RecordingEventSink : public ReceiverEventSink {
public:
    RecordingEventSink() = default;
    // Stores every GPS status into `state`; with `dgpsToo` the DGPS status too.
    explicit RecordingEventSink(CReceiverState& state, bool dgpsToo = false) : m_state(&state), m_dgpsToo(dgpsToo) {}

    void Event_Pos(double lat, double lon, double h) override
    {
        Add({"Pos", {lat, lon, h}});
        if (onPosition)
            onPosition();
    }
    void Event_QualityIndicator(DWORD type) override { Add({"Quality", {double(type)}}); }
    void Event_Precision(double h, double v) override { Add({"Precision", {h, v}}); }
    void Event_GpsTime(Time_Str) override { Add({"Time", {}}); }
    void Event_DOPS(Dops d) override { Add({"Dops", {d.pdop, d.hdop, d.vdop, d.tdop, d.gdop}}); }
    void Event_SAT_INFO(DWORD count, const SATLLITE_STR*, ReceiverGNSSType& system) override
    {
        Add({"Sat", {double(count), double(system)}});
    }
    void Event_GPGGA(const char* gga) override
    {
        Add({"Gga", {}, gga});
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handler = m_onGga;
        }
        if (handler)
            handler();
    }
    void Event_GPSStatus(ReceiverGPSStatus status) override
    {
        if (m_state)
            m_state->SetGPSStatus(status);
        Add({"GPSStatus", {double(status)}});
    }
    void Event_DGPSStatus(ReceiverDGPSStatus status) override
    {
        if (m_state && m_dgpsToo)
            m_state->SetDGPSStatus(status);
        Add({"DGPSStatus", {double(status)}});
    }
    void Event_GPSErrorCode(ReceiverErrorCode code, LPCWSTR text) override
    {
        Add({"Error", {double(code)}, tessary::Utf16ToUtf8(text ? std::u16string(text) : std::u16string())});
    }
    void Event_CourseAndSpeed(double course, double speed) override { Add({"Course", {course, speed}}); }

    std::vector<RecordedEvent> All() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<RecordedEvent> Named(const std::string& name) const
    {
        std::vector<RecordedEvent> out;
        for (auto& e : All())
            if (e.name == name)
                out.push_back(e);
        return out;
    }
    size_t Count(const std::string& name) const { return Named(name).size(); }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

    std::function<void()> onPosition;  // runs on the parser thread
    // A handler of the GGA event (on the parser thread, inside the
    // receiver's state lock); may be set while the receiver runs.
    void SetOnGga(std::function<void()> handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onGga = std::move(handler);
    }

private:
    void Add(RecordedEvent r)
    {
        r.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(r));
    }

    CReceiverState* m_state = nullptr;
    bool m_dgpsToo = false;
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
    std::function<void()> m_onGga;
};

}  // namespace tessary::test
