/*
 * Passes each frame from the receiver client's callback to one process-wide forwarding object.
 * Forward drops the frame unless forwarding is started and the frame's NMEA test matches the
 * format. It then writes the frame to the serial port or the Bluetooth server and adds its length
 * to the counter. OpenSerialPort sets the started flag, and Stop clears it before closing the
 * port.
 */
#include "app/forward/CDataForwarding.h"

#include "app/forward/CBtSerialServer.h"
#include "platform/serial.h"

bool IsNmeaData(const BYTE* data, UINT length)
{
    if (!data || length < 3 || data[0] != '$')
        return false;
    return data[1] == 'G' || (data[1] == 'B' && data[2] == 'D') || (data[1] == 'P' && data[2] == 'T');
}

void TransDataCallback(const BYTE* frame, uintptr_t length, intptr_t messageId, const void* context)
{
    (void)messageId;
    (void)context;
    // The length arrives as uintptr_t, and anything above UINT32_MAX would be cut short by the
    // cast to UINT, so such a frame is dropped.
    if (!frame || length == 0 || length > UINT32_MAX)
        return;
    CDataForwarding::GetInstance().Forward(frame, static_cast<UINT>(length));
}

CDataForwarding& CDataForwarding::GetInstance()
{
    static CDataForwarding forwarding;
    return forwarding;
}

void CDataForwarding::SetSettings(int transType, int transFormat)
{
    m_transType.store(transType);
    m_transFormat.store(transFormat);
}

bool CDataForwarding::OpenSerialPort(const std::u16string& name, DWORD baud)
{
    if (m_port.IsOpen())
        return false;
    if (!m_port.Open(0, name + u":", baud, NOPARITY, 8, ONESTOPBIT))
        return false;
    m_started.store(true);
    return true;
}

bool CDataForwarding::WriteSerial(const BYTE* data, UINT length) { return m_port.Write(data, length) != FALSE; }

void CDataForwarding::Stop()
{
    m_started.store(false);
    m_port.Close();
    m_count.store(0);
}

void CDataForwarding::Forward(const BYTE* data, UINT length)
{
    if (!m_started.load())
        return;
    const bool nmea = IsNmeaData(data, length);
    const int format = m_transFormat.load();
    if ((format == kFormatNmea && !nmea) || (format == kFormatBinary && nmea))
        return;

    const int type = m_transType.load();
    if (type == kTransSerial) {
        if (m_port.IsOpen())
            WriteSerial(data, length);
    } else if (type == kTransBluetooth) {
        CBtSerialServer::ForwardFrame(data, length);
    }
    // The count grows even when the type is neither serial nor Bluetooth, or the port was closed
    // and nothing went out.
    m_count.fetch_add(length);
}
