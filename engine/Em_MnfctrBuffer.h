// The input buffer: 20480 bytes into which the reader thread appends what the
// receiver sends and out of which the parser thread cuts frames.
//
//   0 <= consumed <= read <= write <= 20480
//   consumed: start of the bytes no finished frame has used yet
//   read:     where the framing step reads next
//   write:    end of the valid bytes
//
// Every index update and every copy in or out happens under the buffer's
// lock; the lock is never held while a frame is decoded or a callback runs.
// A framing step therefore remembers only how many bytes it took and the
// buffer's generation (bumped whenever the buffer is emptied), and commits
// them afterwards: moving the bytes to the front in between shifts all three
// indexes alike and changes nothing for it.
#pragma once

#include <cstdint>

#include "engine/Em_Critcal_Section.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

class Em_MnfctrBuffer {
public:
    static constexpr int32_t kSize = 20480;
    // The framing step moves the unconsumed bytes to the front once the
    // write index passes this (2000 bytes before the end).
    static constexpr int32_t kCompactAbove = 18480;

    enum class Append {
        Appended,   // copied at the write index
        Compacted,  // copied after moving the unconsumed bytes to the front
        Dropped,    // would not fit even then: the buffer was emptied and the block dropped
        Ignored,    // null pointer or no bytes
    };

    Em_MnfctrBuffer();
    ~Em_MnfctrBuffer();
    Em_MnfctrBuffer(const Em_MnfctrBuffer&) = delete;
    Em_MnfctrBuffer& operator=(const Em_MnfctrBuffer&) = delete;

    // The reader thread's append. A block that does not fit at the write
    // index first makes room by moving the unconsumed bytes to the front;
    // only a block that still does not fit empties the buffer.
    Append Write(const BYTE* data, DWORD length);
    // Sets all three indexes to 0.
    void Clear();
    // Moves the unconsumed bytes to the front when the write index is above
    // `above` and some bytes were consumed.
    void CompactIfAbove(int32_t above = kCompactAbove);

    // A view of the unconsumed bytes, valid only inside Inspect's callback,
    // which runs under the lock. The read index is set to the consumed index.
    struct View {
        const BYTE* data;
        DWORD length;
        uint32_t generation;
    };
    template <class F>
    auto Inspect(F&& f)
    {
        Em_CrtSect_Lock lock(&m_lock);
        m_read = m_consumed;
        return f(View{m_data + m_consumed, static_cast<DWORD>(m_write - m_consumed), m_generation});
    }

    // Marks `count` bytes after the consumed index as used, unless the buffer
    // was emptied since `generation` was read.
    void Consume(DWORD count, uint32_t generation);

    // Bytes a Write takes now without emptying the buffer (after moving the
    // unconsumed bytes to the front).
    DWORD Room() const;

    int32_t ReadIndex() const;
    int32_t WriteIndex() const;
    int32_t ConsumedIndex() const;

private:
    void CompactLocked();
    void ClearLocked();

    mutable Em_Critcal_Section m_lock;
    BYTE* m_data;
    int32_t m_read = 0;
    int32_t m_write = 0;
    int32_t m_consumed = 0;
    uint32_t m_generation = 0;
};

}  // namespace VnParse
}  // namespace Tessary2011
