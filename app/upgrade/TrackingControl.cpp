#include "app/upgrade/TrackingControl.h"

#include "app/client/CReceiverClient.h"

void CReceiverClientTracking::StopTracking()
{
    if (CReceiverClient* client = CReceiverClient::GetInstance())
        client->StopTracking();
}
