// SDP service records as BlueZ takes them: the record's attribute sequence
// (big-endian SDP data elements) decoded into the attributes of a
// QBluetoothServiceInfo.
//
//   element    decoded as
//   UINT8/16/32/64   quint8 / quint16 / quint32 / quint64
//   INT8/16/32/64    qint8 / qint16 / qint32 / qint64
//   UUID16/32/128    QBluetoothUuid
//   TEXT, URL        QString (UTF-8) / QUrl
//   BOOL             bool
//   sequence         QBluetoothServiceInfo::Sequence
//   alternative      QBluetoothServiceInfo::Alternative
#pragma once

#include <QBluetoothServiceInfo>
#include <cstddef>
#include <cstdint>

namespace tessary {
namespace bt {

// The record must be one sequence of (UINT16 attribute id, value) pairs
// that fills `length` exactly; false (and `info` unchanged) otherwise.
bool DecodeServiceRecord(const uint8_t* record, size_t length, QBluetoothServiceInfo& info);

}  // namespace bt
}  // namespace tessary
