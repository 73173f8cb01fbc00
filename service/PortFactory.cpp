/*
 * Makes a serial or replay port by kind, opens it, and keeps the last one opened as the
 * process-wide current port in an atomic pointer. Destroying a port clears the current port only
 * when it is that port, and SetBaud acts only on a current serial port.
 */
#include "service/PortFactory.h"

#include <atomic>
#include <new>

#include "service/CommPort_File.h"
#include "service/CommPort_Serial.h"

using Tessary2011::VnComm::CommPort;
using Tessary2011::VnComm::CommPort_File;
using Tessary2011::VnComm::CommPort_Serial;

namespace {
std::atomic<CommPort*> g_current{nullptr};
}

DWORD CreatePortInstance(int32_t kind, const void* parameter, CommPort*& port)
{
    CommPort* created = nullptr;
    switch (kind) {
    case Tessary2011::VnComm::PortKind_Serial:
    // Bluetooth uses the serial class too; Open receives the PARAM_BT record as the parameter.
    case Tessary2011::VnComm::PortKind_Bluetooth: created = new (std::nothrow) CommPort_Serial; break;
    case Tessary2011::VnComm::PortKind_File: created = new (std::nothrow) CommPort_File; break;
    default: return Tessary2011::VnComm::PortResult_UnknownKind;
    }
    if (!created)
        return Tessary2011::VnComm::PortResult_NoMemory;
    DWORD result = created->Open(parameter);
    if (result != Tessary2011::VnComm::PortResult_Ok) {
        delete created;
        // A failed open clears the current port even when an earlier port is still open.
        g_current = nullptr;
        return result;
    }
    g_current = created;
    port = created;
    return result;
}

void ExitPortInstance(CommPort** port)
{
    if (!port || !*port)
        return;
    CommPort* doomed = *port;
    CommPort* expected = doomed;
    // Compare-exchange so that a port created after this one stays current.
    g_current.compare_exchange_strong(expected, nullptr);
    delete doomed;
    *port = nullptr;
}

void SetBaud(DWORD baud)
{
    // A replay port casts to null, so the baud change is skipped.
    auto* serial = dynamic_cast<CommPort_Serial*>(g_current.load());
    if (!serial)
        return;
    serial->SetBaudRate(baud);
    serial->ApplySettings();  // on failure the port keeps whatever it has
}

namespace Tessary2011 {
namespace VnComm {
CommPort* CurrentPort() { return g_current.load(); }
}  // namespace VnComm
}  // namespace Tessary2011
