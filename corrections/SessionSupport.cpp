#include "corrections/SessionSupport.h"

#include <Poco/Net/IPAddress.h>

#include "platform/hostname.h"
#include "platform/text.h"

namespace corrections {

bool ParseServerAddress(std::u16string_view server, Poco::Net::IPAddress& address)
{
    std::string canonical;
    return tessary::CanonicalAddress(server, &canonical) && Poco::Net::IPAddress::tryParse(canonical, address);
}

std::u16string FormatCount(std::u16string_view pattern, int32_t value)
{
    const size_t at = pattern.find(u"%d");
    if (at == std::u16string_view::npos)
        return std::u16string(pattern);
    std::u16string text(pattern.substr(0, at));
    text += tessary::Utf8ToUtf16(std::to_string(value));
    text += pattern.substr(at + 2);
    return text;
}

void ReportReceivedBytes(CorrectionHost& host, int32_t bytes)
{
    host.Event_GPSErrorCode(UpdataData, FormatCount(host.GetErrorCodeString(UpdataData), bytes));
}

}  // namespace corrections
