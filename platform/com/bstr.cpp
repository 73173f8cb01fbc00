/*
 * Implements the length-prefixed string calls and the owning CComBSTR wrapper, with one malloc
 * block per string holding a 32-bit byte count, the bytes, then zero padding. Every allocator goes
 * through AllocBytes, and every length query reads that prefix back through BlockOf. So a pointer
 * passed in must be one that AllocBytes returned. CComBSTR members build the new string before
 * freeing the old one, so a source that points into the held string can still be read while it is
 * copied.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/text.h"

namespace {

// The byte length must fit the 32-bit prefix with room for the prefix and
// the terminator; longer requests are refused before anything is allocated.
constexpr uint32_t kMaxBytes = 0x7FFFFFF0u;

// With null `data` the body is zero-filled. The trailing zeros cover the terminator plus one pad
// byte for an odd count. For example, 5 bytes give a 12-byte block whose body bytes 5 to 7 are
// zero, so the unit at body offset 6 ends the string.
BSTR AllocBytes(const void* data, uint32_t bytes)
{
    if (bytes > kMaxBytes)
        return nullptr;
    const size_t total = sizeof(uint32_t) + bytes + sizeof(OLECHAR) + (bytes & 1u);
    auto* block = static_cast<char*>(std::malloc(total));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    char* body = block + sizeof(uint32_t);
    if (data)
        std::memcpy(body, data, bytes);
    else
        std::memset(body, 0, bytes);
    std::memset(body + bytes, 0, sizeof(OLECHAR) + (bytes & 1u));
    return reinterpret_cast<BSTR>(body);
}

// Steps back from the character pointer to the prefix, so it only works on a BSTR that came from
// AllocBytes.
char* BlockOf(BSTR bstr) { return reinterpret_cast<char*>(bstr) - sizeof(uint32_t); }

}  // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(tessary::WideLength(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Caps the unit count so that the byte count below, at most 0x7FFFFFF0, cannot overflow 32
    // bits.
    if (length > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return AllocBytes(text, length * static_cast<uint32_t>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return AllocBytes(bytes, length); }

INT SysReAllocString(BSTR* bstr, const OLECHAR* text)
{
    return SysReAllocStringLen(bstr, text, text ? static_cast<UINT>(tessary::WideLength(text)) : 0);
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length)
{
    if (!bstr)
        return FALSE;
    // The source may lie inside the old string: copy before freeing.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh)
        return FALSE;
    SysFreeString(*bstr);
    *bstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, BlockOf(bstr), sizeof bytes);
    return bytes;
}

// Integer division: an odd byte count from SysAllocStringByteLen, such as 5, reports 2 units.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// ---------------------------------------------------------------------------

CComBSTR& CComBSTR::operator=(const CComBSTR& other)
{
    if (this != std::addressof(other)) {
        BSTR copy = other.Copy();
        SysFreeString(m_str);
        m_str = copy;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept
{
    if (this != std::addressof(other)) {
        SysFreeString(m_str);
        m_str = other.m_str;
        other.m_str = nullptr;
    }
    return *this;
}

CComBSTR& CComBSTR::operator=(const OLECHAR* text)
{
    BSTR copy = SysAllocString(text);
    SysFreeString(m_str);
    m_str = copy;
    return *this;
}

// Copies by byte length rather than unit count, so a byte string of odd length keeps its last
// byte. An allocated empty string gives a new empty string, not nullptr.
BSTR CComBSTR::Copy() const
{
    if (!m_str)
        return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str));
}

HRESULT CComBSTR::CopyTo(BSTR* out) const
{
    if (!out)
        return E_POINTER;
    *out = Copy();
    // Failure is reported only when there was something to copy and the allocation returned
    // nullptr.
    return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
}

void CComBSTR::Attach(BSTR src)
{
    if (src != m_str) {
        SysFreeString(m_str);
        m_str = src;
    }
}

BSTR CComBSTR::Detach()
{
    BSTR s = m_str;
    m_str = nullptr;
    return s;
}

void CComBSTR::Empty()
{
    SysFreeString(m_str);
    m_str = nullptr;
}

HRESULT CComBSTR::Append(const OLECHAR* text, UINT length)
{
    if (!text && length)
        return E_POINTER;
    const UINT have = Length();
    // Written as a subtraction so that have + length cannot wrap. This holds because have came
    // from a stored prefix and is at most kMaxBytes / 2.
    if (length > kMaxBytes / sizeof(OLECHAR) - have)
        return E_OUTOFMEMORY;
    // Null text gives a zeroed body of the joined size, which the two copies fill. Text may lie
    // inside m_str, because the old string is freed only after both copies.
    BSTR joined = SysAllocStringLen(nullptr, have + length);
    if (!joined)
        return E_OUTOFMEMORY;
    if (have)
        std::memcpy(joined, m_str, have * sizeof(OLECHAR));
    if (length)
        std::memcpy(joined + have, text, length * sizeof(OLECHAR));
    SysFreeString(m_str);
    m_str = joined;
    return S_OK;
}
