// A recording receiver for the correction source and session tests: every
// call a source or its session makes is kept in order as one line, the
// forwarded bytes as they came.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corrections/CorrectionHost.h"
#include "platform/text.h"
#include "tests/support/Wait.h"

// Waits until `done` holds; false after `ms` (the shared bounded wait).
inline bool WaitUntil(const std::function<bool()>& done, int ms = tessary::test::kDefaultWaitMs)
{
    return tessary::test::WaitFor(done, std::chrono::milliseconds(ms));
}

class RecordingHost final : public CorrectionHost {
public:
    std::atomic<bool> portOpen{true};
    ReceiverDGPSSource source = InternetDGPSSource;
    // Runs after an error event is noted, on the thread that reported it
    // (an event handler of the client).
    std::function<void(ReceiverErrorCode)> onError;

    void SetGGA(const std::string& gga)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_gga = gga;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    std::string Data()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_data;
    }
    size_t Blocks()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_blocks;
    }
    // Waits (bounded) until a call line equal to `line` has been made.
    bool WaitFor(const std::string& line, int ms = tessary::test::kDefaultWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const std::string& c : m_calls)
                if (c == line)
                    return true;
            return false;
        });
    }
    bool WaitForBlocks(size_t count, int ms = tessary::test::kDefaultWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_blocks >= count; });
    }
    // Only the event lines ("status ..." and "error ...").
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        for (const std::string& c : Calls())
            if (c.rfind("status ", 0) == 0 || c.rfind("error ", 0) == 0)
                events.push_back(c);
        return events;
    }
    // The events without the progress reports, whose timing depends on
    // the process-wide block counter that earlier streams left.
    std::vector<std::string> EventsWithoutProgress()
    {
        std::vector<std::string> events;
        for (const std::string& e : Events())
            if (e.rfind("error 10 ", 0) != 0)
                events.push_back(e);
        return events;
    }
    size_t Count(const std::string& line)
    {
        size_t n = 0;
        for (const std::string& c : Calls())
            n += c == line;
        return n;
    }

    bool IsPortOpen() override { return portOpen; }
    ReceiverDGPSSource GetDGPSSource() override { return source; }
    std::vector<std::u16string> CorrectionFormats() override { return {u"RTCM3"}; }
    void SetReadData(bool on) override { Note(on ? "read on" : "read off"); }
    void SendCorrectionCommands(std::u16string_view format) override
    {
        Note("commands " + tessary::Utf16ToUtf8(format));
    }
    void SendDiffData(const BYTE* data, DWORD length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_data.append(reinterpret_cast<const char*>(data), length);
        ++m_blocks;
        m_changed.notify_all();
    }
    void SendAutonomousCommands() override { Note("autonomous"); }
    std::string GetLatestGGA() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_gga;
    }
    void WriteDebugLog(std::u16string_view text) override { Note("log " + tessary::Utf16ToUtf8(text)); }
    void Event_DGPSStatus(ReceiverDGPSStatus status) override { Note("status " + std::to_string(status)); }
    void Event_GPSErrorCode(ReceiverErrorCode code, std::u16string_view text) override
    {
        Note("error " + std::to_string(code) + (code == UpdataData ? " " + tessary::Utf16ToUtf8(text) : ""));
        if (onError)
            onError(code);
    }
    std::u16string GetErrorCodeString(ReceiverErrorCode code) override
    {
        return code == UpdataData ? u"Received %d bytes, 100% %s" : u"text";
    }

private:
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(line);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::string m_gga;
    std::string m_data;
    size_t m_blocks = 0;
};
