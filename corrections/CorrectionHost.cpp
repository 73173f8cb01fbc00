#include "corrections/CorrectionHost.h"

#include <atomic>

#include "service/CReceiverCore.h"
#include "service/ReceiverTexts.h"

namespace {

std::atomic<ReceiverEventSink*> g_sink{nullptr};

// The newest receiver core, its state holder and the registered sink.
class ReceiverHost final : public CorrectionHost {
public:
    bool IsPortOpen() override
    {
        CReceiverCore* core = CReceiverCore::Current.load();
        return core && core->IsPortOpen();
    }
    ReceiverDGPSSource GetDGPSSource() override
    {
        CReceiverCore* core = CReceiverCore::Current.load();
        return core ? core->State().GetDGPSSource() : NoneDGPSSource;
    }
    void SetReadData(bool on) override
    {
        if (CReceiverCore* core = CReceiverCore::Current.load())
            core->SetReadData(on);
    }
    void SendCorrectionCommands(std::u16string_view format) override
    {
        if (CReceiverCore* core = CReceiverCore::Current.load())
            core->SendCorrectionCommands(format);
    }
    void SendDiffData(const BYTE* data, DWORD length) override
    {
        if (CReceiverCore* core = CReceiverCore::Current.load())
            core->SendDiffData(data, length);
    }
    void SendAutonomousCommands() override
    {
        if (CReceiverCore* core = CReceiverCore::Current.load())
            core->SendAutonomousCommands();
    }
    bool CallerHoldsSessionLocks() override
    {
        CReceiverCore* core = CReceiverCore::Current.load();
        return core && core->State().HeldByCaller();
    }
    std::string GetLatestGGA() override
    {
        std::string text;
        if (CReceiverCore* core = CReceiverCore::Current.load())
            core->State().GetLatestGGA(text);
        return text;
    }
    void WriteDebugLog(std::u16string_view text) override
    {
        if (CReceiverCore* core = CReceiverCore::Current.load())
            core->State().WriteDebugLog(text);
    }
    void Event_DGPSStatus(ReceiverDGPSStatus status) override
    {
        if (ReceiverEventSink* sink = Sink())
            sink->Event_DGPSStatus(status);
    }
    void Event_GPSErrorCode(ReceiverErrorCode code, std::u16string_view text) override
    {
        if (ReceiverEventSink* sink = Sink()) {
            const std::u16string copy(text);  // the sink takes a terminated text
            sink->Event_GPSErrorCode(code, copy.c_str());
        }
    }
    std::u16string GetErrorCodeString(ReceiverErrorCode code) override
    {
        std::u16string text;
        ::GetErrorCodeString(text, code);
        return text;
    }
    std::vector<std::u16string> CorrectionFormats() override
    {
        std::vector<std::u16string> keys;
        if (CReceiverCore* core = CReceiverCore::Current.load())
            for (const auto& entry : core->Profile().correctionCommands)
                keys.push_back(entry.first);
        return keys;
    }

private:
    // A registered sink wins; otherwise the newest receiver's client sink.
    static ReceiverEventSink* Sink()
    {
        if (ReceiverEventSink* sink = g_sink.load())
            return sink;
        CReceiverCore* core = CReceiverCore::Current.load();
        return core ? core->EventSink() : nullptr;
    }
};

}  // namespace

CorrectionHost& ReceiverCorrectionHost()
{
    static ReceiverHost host;
    return host;
}

void SetCorrectionEventSink(ReceiverEventSink* sink) { g_sink.store(sink); }

void ClearCorrectionEventSink(ReceiverEventSink* sink)
{
    ReceiverEventSink* expected = sink;
    g_sink.compare_exchange_strong(expected, nullptr);
}
