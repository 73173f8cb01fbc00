#include "corrections/SourceReceiverHost.h"

#include "service/CReceiverCore.h"
#include "service/ReceiverTexts.h"

bool SourceReceiverHost::IsPortOpen() { return m_owner.Host().IsPortOpen(); }

ReceiverDGPSSource SourceReceiverHost::GetDGPSSource() { return m_owner.Host().SelectedSource(); }

void SourceReceiverHost::SetReadData(bool on)
{
    if (CReceiverCore* core = CReceiverCore::Current.load())
        core->SetReadData(on);
}

void SourceReceiverHost::SendCorrectionCommands(std::u16string_view format)
{
    if (CReceiverCore* core = CReceiverCore::Current.load())
        core->SendCorrectionCommands(format);
}

void SourceReceiverHost::SendDiffData(const BYTE* data, DWORD length)
{
    if (CReceiverCore* core = CReceiverCore::Current.load())
        core->SendDiffData(data, length);
}

void SourceReceiverHost::SendAutonomousCommands() { m_owner.Host().SendAutonomousCommands(); }

std::string SourceReceiverHost::GetLatestGGA()
{
    std::string text;
    if (CReceiverCore* core = CReceiverCore::Current.load())
        core->State().GetLatestGGA(text);
    return text;
}

void SourceReceiverHost::WriteDebugLog(std::u16string_view text)
{
    if (CReceiverCore* core = CReceiverCore::Current.load())
        core->State().WriteDebugLog(text);
}

void SourceReceiverHost::DGPSStatus(ReceiverDGPSStatus status) { m_owner.Host().Event_DGPSStatus(status); }

void SourceReceiverHost::GPSErrorCode(ReceiverErrorCode code, std::u16string_view text)
{
    const std::u16string copy(text);
    m_owner.Host().Event_GPSErrorCode(code, copy.c_str());
}

std::u16string SourceReceiverHost::ErrorCodeText(ReceiverErrorCode code)
{
    std::u16string text;
    GetErrorCodeString(text, code);
    return text;
}
