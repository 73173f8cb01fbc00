#include "platform/bluetooth/ServiceRecord.h"

#include <QBluetoothUuid>
#include <QUrl>
#include <utility>
#include <vector>

namespace tessary {
namespace bt {
namespace {

// SDP element types (upper five bits of the descriptor byte).
enum ElementType : uint8_t {
    kNil = 0,
    kUnsigned = 1,
    kSigned = 2,
    kUuid = 3,
    kText = 4,
    kBool = 5,
    kSequence = 6,
    kAlternative = 7,
    kUrl = 8,
};

// Nesting deeper than this is refused.
constexpr int kMaxDepth = 16;

class Reader {
public:
    Reader(const uint8_t* data, size_t length) : m_data(data), m_end(length) {}

    bool AtEnd() const { return m_pos == m_end; }

    bool Element(QVariant& out, int depth)
    {
        if (depth > kMaxDepth || m_pos >= m_end)
            return false;
        const uint8_t descriptor = m_data[m_pos++];
        const uint8_t type = descriptor >> 3;
        const uint8_t sizeIndex = descriptor & 7;
        size_t size = 0;
        if (!DataSize(type, sizeIndex, size) || size > m_end - m_pos)
            return false;
        const uint8_t* p = m_data + m_pos;
        switch (type) {
        case kNil: out = QVariant(); break;
        case kUnsigned:
            if (!Unsigned(p, size, out))
                return false;
            break;
        case kSigned:
            if (!Signed(p, size, out))
                return false;
            break;
        case kUuid:
            if (size == 2)
                out = QVariant::fromValue(QBluetoothUuid(static_cast<quint16>(BigEndian(p, 2))));
            else if (size == 4)
                out = QVariant::fromValue(QBluetoothUuid(static_cast<quint32>(BigEndian(p, 4))));
            else if (size == 16)
                out = QVariant::fromValue(QBluetoothUuid(QUuid::fromRfc4122(QByteArrayView(p, 16))));
            else
                return false;
            break;
        case kText: out = QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(size)); break;
        case kUrl: out = QUrl(QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(size))); break;
        case kBool:
            if (size != 1)
                return false;
            out = p[0] != 0;
            break;
        case kSequence:
        case kAlternative: {
            Reader inner(p, size);
            QList<QVariant> items;
            while (!inner.AtEnd()) {
                QVariant item;
                if (!inner.Element(item, depth + 1))
                    return false;
                items.append(item);
            }
            if (type == kSequence)
                out = QVariant::fromValue(QBluetoothServiceInfo::Sequence(items));
            else
                out = QVariant::fromValue(QBluetoothServiceInfo::Alternative(items));
            break;
        }
        default: return false;
        }
        m_pos += size;
        return true;
    }

private:
    static uint64_t BigEndian(const uint8_t* p, size_t n)
    {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Size of the element's data; a length field after the descriptor is
    // read and stepped over here.
    bool DataSize(uint8_t type, uint8_t sizeIndex, size_t& size)
    {
        if (type == kNil)
            return sizeIndex == 0 ? (size = 0, true) : false;
        if (sizeIndex <= 4) {
            if (type == kText || type == kSequence || type == kAlternative || type == kUrl)
                return false;
            size = size_t{1} << sizeIndex;
            return true;
        }
        const size_t field = size_t{1} << (sizeIndex - 5);  // 1, 2 or 4 bytes of length
        if (type != kText && type != kSequence && type != kAlternative && type != kUrl)
            return false;
        if (field > m_end - m_pos)
            return false;
        size = static_cast<size_t>(BigEndian(m_data + m_pos, field));
        m_pos += field;
        return true;
    }

    static bool Unsigned(const uint8_t* p, size_t size, QVariant& out)
    {
        switch (size) {
        case 1: out = QVariant::fromValue(static_cast<quint8>(p[0])); return true;
        case 2: out = QVariant::fromValue(static_cast<quint16>(BigEndian(p, 2))); return true;
        case 4: out = QVariant::fromValue(static_cast<quint32>(BigEndian(p, 4))); return true;
        case 8: out = QVariant::fromValue(static_cast<quint64>(BigEndian(p, 8))); return true;
        default: return false;  // 128-bit integers have no attribute type here
        }
    }

    static bool Signed(const uint8_t* p, size_t size, QVariant& out)
    {
        switch (size) {
        case 1: out = QVariant::fromValue(static_cast<qint8>(p[0])); return true;
        case 2: out = QVariant::fromValue(static_cast<qint16>(BigEndian(p, 2))); return true;
        case 4: out = QVariant::fromValue(static_cast<qint32>(BigEndian(p, 4))); return true;
        case 8: out = QVariant::fromValue(static_cast<qint64>(BigEndian(p, 8))); return true;
        default: return false;
        }
    }

    const uint8_t* m_data;
    size_t m_end;
    size_t m_pos = 0;
};

}  // namespace

bool DecodeServiceRecord(const uint8_t* record, size_t length, QBluetoothServiceInfo& info)
{
    if (!record)
        return false;
    Reader reader(record, length);
    QVariant whole;
    if (!reader.Element(whole, 0) || !reader.AtEnd() ||
        whole.metaType() != QMetaType::fromType<QBluetoothServiceInfo::Sequence>())
        return false;
    const QBluetoothServiceInfo::Sequence items = whole.value<QBluetoothServiceInfo::Sequence>();
    if (items.size() % 2 != 0)
        return false;
    std::vector<std::pair<quint16, QVariant>> attributes;
    for (qsizetype i = 0; i < items.size(); i += 2) {
        if (items[i].metaType() != QMetaType::fromType<quint16>())
            return false;
        attributes.emplace_back(items[i].value<quint16>(), items[i + 1]);
    }
    for (const auto& [id, value] : attributes)
        info.setAttribute(id, value);
    return true;
}

}  // namespace bt
}  // namespace tessary
