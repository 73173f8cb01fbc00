// The live clients of the Bluetooth forwarding server, in the order they
// were accepted. The list owns its connections.
//
// One lock guards the list; Broadcast holds it while it copies a frame into
// every client's ring (never waiting for a client). A send thread that ends
// takes its connection out of the live list; the connection is freed
// (its thread joined) by the next Add or by CloseAll, never by the thread
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CBtConnection;

class CBtConnectionList {
public:
    // The process's list, made on first use.
    static CBtConnectionList& GetInstance();

    CBtConnectionList() = default;
    ~CBtConnectionList();
    CBtConnectionList(const CBtConnectionList&) = delete;
    CBtConnectionList& operator=(const CBtConnectionList&) = delete;

    void Add(std::unique_ptr<CBtConnection> connection);
    // True when `connection` was live; it is then kept until freed.
    bool Remove(CBtConnection* connection);
    // Copies the frame to every live client; false (nothing stored) without one.
    bool Broadcast(const uint8_t* data, uint32_t length);
    // Closes every client and frees it after its send thread ended.
    void CloseAll();
    size_t Count() const;

private:
    // Frees the connections whose send threads ended on their own.
    void FreeEnded();

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CBtConnection>> m_live;
    std::vector<std::unique_ptr<CBtConnection>> m_ended;
};
