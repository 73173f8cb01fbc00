// The receiver side of a correction source's worker: port state, the
// selected source, the autonomous commands and the events through the
// source's host; correction commands, correction bytes, the latest GGA
// sentence and the debug log through the newest receiver core.
#pragma once

#include "corrections/CorrectionSource.h"
#include "corrections/NtripStream.h"

class SourceReceiverHost final : public ntrip::NtripHost {
public:
    explicit SourceReceiverHost(CorrectionSource& owner) : m_owner(owner) {}

    bool IsPortOpen() override;
    ReceiverDGPSSource GetDGPSSource() override;
    void SetReadData(bool on) override;
    void SendCorrectionCommands(std::u16string_view format) override;
    void SendDiffData(const BYTE* data, DWORD length) override;
    void SendAutonomousCommands() override;
    std::string GetLatestGGA() override;
    void WriteDebugLog(std::u16string_view text) override;
    void DGPSStatus(ReceiverDGPSStatus status) override;
    void GPSErrorCode(ReceiverErrorCode code, std::u16string_view text) override;
    std::u16string ErrorCodeText(ReceiverErrorCode code) override;

private:
    CorrectionSource& m_owner;
};
