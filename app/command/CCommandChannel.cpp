/*
 * Forwards each channel call to CReceiverClient::GetInstance() when that returns a client. When it
 * returns none, the calls are dropped and GetOEMType gives 0.
 */
#include "app/command/CCommandChannel.h"

#include "app/client/CReceiverClient.h"

// A function-local static, built on first use and shared by every sender that has no injected
// channel.
CReceiverClientChannel& CReceiverClientChannel::Instance()
{
    static CReceiverClientChannel channel;
    return channel;
}

void CReceiverClientChannel::SendGnssUnlogData()
{
    if (CReceiverClient* client = CReceiverClient::GetInstance())
        client->SendGnssUnlogData();
}

void CReceiverClientChannel::SetGnssBin(BOOL on)
{
    if (CReceiverClient* client = CReceiverClient::GetInstance())
        client->SetGnssBin(on);
}

void CReceiverClientChannel::SendCommand(const std::u16string& text, BOOL hex)
{
    if (CReceiverClient* client = CReceiverClient::GetInstance())
        client->SendCommand(text, hex);
}

int CReceiverClientChannel::GetOEMType()
{
    CReceiverClient* client = CReceiverClient::GetInstance();
    return client ? client->GetOEMType() : 0;
}
