// One client of the Bluetooth forwarding server: its socket, a fixed ring of
// the bytes still to go and a send thread that writes them out in chunks.
//
// The producer (CBtConnectionList::Broadcast) only copies into the ring and
// sets the wake-up event: it never waits for the client. A frame that does
// not fit in the ring's free space is dropped whole for this client.
//
// The send thread, in a loop:
//   ring empty   clear the wake-up event, look at the ring again, then sleep
//                until the event is set or the peer goes away (a write that
//                races the decision to sleep sets the event after the
//                clear, so it is never lost)
//   bytes held   read up to one chunk and send it all (waiting while the
//                socket takes nothing), then the next chunk
// It ends when the peer goes away, a send fails or Close() is called; then
// it takes the connection out of its list (which frees it later, never on
// this thread). What the peer sends is never read.
//
// Close() asks the send thread (a WorkerThread) to stop, shuts the socket
// down and sets the wake-up event: whichever wait the thread is in ends at
// once, and the stop and the shut-down socket stay so, so no later wait
// can miss them.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/forward/CBtRingBuffer.h"
#include "platform/stream_socket.h"
#include "platform/thread.h"

class CBtConnectionList;

class CBtConnection {
public:
    static constexpr int kSendChunk = 128;
    static constexpr uint32_t kRingSize = 32768;

    // Takes the connected `socket`; a chunk size of 0 or below means 128.
    CBtConnection(int socket, CBtConnectionList* list, int sendChunk = kSendChunk, uint32_t ringSize = kRingSize);
    // Closes, waits for the send thread and closes the socket. Never called on
    // the send thread itself.
    ~CBtConnection();
    CBtConnection(const CBtConnection&) = delete;
    CBtConnection& operator=(const CBtConnection&) = delete;

    // Starts the send thread; false when it could not be started, was
    // started before, or Close() came first.
    bool Start();
    // Producer: the bytes taken (all of them, or 0 when they did not fit).
    uint32_t Write(const uint8_t* data, uint32_t length);
    // Shuts the socket down and wakes the send thread, which then ends.
    void Close();

    bool Ended() const { return m_ended.load(); }
    uint32_t Held() const { return m_ring.Held(); }
    uint64_t Dropped() const { return m_dropped.load(); }

private:
    void SendThreadProc();
    // Sends all `length` bytes; false when the client went away or Close() was called.
    bool SendAll(const uint8_t* data, size_t length);

    const int m_socket;
    CBtConnectionList* const m_list;
    const int m_chunk;
    CBtRingBuffer m_ring;
    tessary::WakeEvent m_wake;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ended{false};
    std::atomic<uint64_t> m_dropped{0};
    tessary::WorkerThread m_sender;
};
