#include "corrections/QiroPacket.h"

#include <algorithm>
#include <cstring>

#include <Poco/Net/IPAddress.h>

#include "corrections/SessionSupport.h"

namespace qiro {

namespace {

constexpr BYTE kStart = 0x24;  // '$'
constexpr BYTE kLoginType = 3;
constexpr BYTE kCorrectionsType = 6;
constexpr BYTE kStation = 0x52;  // 'R'
const BYTE kKeepAlive[kKeepAliveBytes] = {
    0x24, 0x07, 0xF8, 0x08, 0x00, 'Q', 'u', 'i', 'l', 'l', 'm', 'a', 'r', 0x00, 0x0D, 0x0A};

// The first up to 16 bytes of `text`, zero-filled.
void PutField(std::string& packet, std::string_view text)
{
    const size_t used = std::min(text.size(), kFieldBytes);
    packet.append(text.data(), used);
    packet.append(kFieldBytes - used, '\0');
}

// The address as a 32-bit value in host order (first octet most
// significant), written little-endian: the octets last first.
void PutAddress(std::string& packet, std::u16string_view server)
{
    Poco::Net::IPAddress address;
    if (!corrections::ParseServerAddress(server, address) || address.family() != Poco::Net::IPAddress::IPv4) {
        packet.append(4, '\xFF');
        return;
    }
    BYTE octets[4];
    std::memcpy(octets, address.addr(), sizeof octets);  // network order
    for (int i = 3; i >= 0; --i)
        packet += static_cast<char>(octets[i]);
}

bool IsServiceType(BYTE b) { return b == 2 || b == 4 || b == 6 || b == 8; }

}  // namespace

BYTE QiroChecksum(const BYTE* bytes, size_t count)
{
    BYTE x = 0;
    for (size_t i = 0; i < count; ++i)
        x ^= bytes[i];
    return x;
}

std::string BuildQiroLogin(const LoginFields& login)
{
    std::string packet = {static_cast<char>(kStart),
                          static_cast<char>(kLoginType),
                          static_cast<char>(0xFF - kLoginType),
                          static_cast<char>(kLoginBytes - 8),
                          0};
    PutField(packet, login.localId);
    PutField(packet, login.loginKey);
    PutAddress(packet, login.server);
    packet += static_cast<char>(login.port & 0xFF);
    packet += static_cast<char>(login.port >> 8);
    packet.append(2, '\0');
    packet += static_cast<char>(kStation);
    PutField(packet, login.baseId);
    packet += static_cast<char>(QiroChecksum(reinterpret_cast<const BYTE*>(packet.data()), packet.size()));
    packet += "\r\n";
    return packet;
}

std::string BuildQiroKeepAlive() { return std::string(reinterpret_cast<const char*>(kKeepAlive), kKeepAliveBytes); }

int BuildQiroPacket(int kind, const LoginFields& login, BYTE* buffer, size_t& length)
{
    std::string packet;
    switch (kind) {
    case LoginPacket: packet = BuildQiroLogin(login); break;
    case KeepAlivePacket: packet = BuildQiroKeepAlive(); break;
    default: return -1;
    }
    const size_t capacity = length;
    length = packet.size();
    if (!buffer || capacity < packet.size())
        return 2;
    std::memcpy(buffer, packet.data(), packet.size());
    return 0;
}

Datagram ParseQiroPacket(const BYTE* data, size_t count)
{
    enum class State { Start, Type, Complement, LengthLow, LengthHigh, Payload, Cr, Lf };
    Datagram result;
    if (!data)
        return result;
    State state = State::Start;
    BYTE candidate = 0;
    BYTE x = 0;
    BYTE low = 0;
    size_t length = 0;
    size_t taken = 0;
    size_t payloadAt = 0;
    for (size_t i = 0; i < count; ++i) {
        const BYTE b = data[i];
        switch (state) {
        case State::Start:
            if (b == kStart) {
                x = b;
                state = State::Type;
            }
            break;
        case State::Type:
            if (IsServiceType(b)) {
                candidate = b;
                x ^= b;
                state = State::Complement;
            } else {
                state = State::Start;
            }
            break;
        case State::Complement:
            if (candidate + b == 0xFF) {
                result.type = candidate;  // reported as soon as the header agrees
                x ^= b;
                state = State::LengthLow;
            } else {
                state = State::Start;
            }
            break;
        case State::LengthLow:
            low = b;
            x ^= b;
            state = State::LengthHigh;
            break;
        case State::LengthHigh:
            length = low + 256u * b;
            x ^= b;
            taken = 0;
            payloadAt = i + 1;
            // A declared length beyond the store drops the packet.
            state = length > kStoreBytes ? State::Start : State::Payload;
            break;
        case State::Payload:
            if (taken < length) {
                x ^= b;
                ++taken;
            } else {
                state = b == x ? State::Cr : State::Start;
            }
            break;
        case State::Cr: state = b == '\r' ? State::Lf : State::Start; break;
        case State::Lf:
            if (b == '\n') {  // other bytes are skipped until the LF
                result.type = candidate;
                if (candidate == kCorrectionsType) {
                    result.corrections.append(reinterpret_cast<const char*>(data + payloadAt), length);
                    ++result.correctionPackets;
                }
                state = State::Start;
            }
            break;
        }
    }
    return result;
}

}  // namespace qiro
