#include "app/forward/CBtConnectionList.h"

#include <algorithm>

#include "app/forward/CBtConnection.h"

CBtConnectionList& CBtConnectionList::GetInstance()
{
    static CBtConnectionList list;
    return list;
}

CBtConnectionList::~CBtConnectionList() { CloseAll(); }

void CBtConnectionList::Add(std::unique_ptr<CBtConnection> connection)
{
    FreeEnded();
    if (!connection)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_live.push_back(std::move(connection));
}

bool CBtConnectionList::Remove(CBtConnection* connection)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find_if(m_live.begin(), m_live.end(), [connection](const std::unique_ptr<CBtConnection>& c) {
        return c.get() == connection;
    });
    if (it == m_live.end())
        return false;
    m_ended.push_back(std::move(*it));
    m_live.erase(it);
    return true;
}

bool CBtConnectionList::Broadcast(const uint8_t* data, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_live.empty())
        return false;
    for (const std::unique_ptr<CBtConnection>& connection : m_live)
        connection->Write(data, length);
    return true;
}

void CBtConnectionList::CloseAll()
{
    std::vector<std::unique_ptr<CBtConnection>> all;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        all.swap(m_live);
        for (auto& c : m_ended)
            all.push_back(std::move(c));
        m_ended.clear();
    }
    for (auto& c : all)
        c->Close();
    all.clear();  // each destructor joins its send thread
}

size_t CBtConnectionList::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_live.size();
}

void CBtConnectionList::FreeEnded()
{
    std::vector<std::unique_ptr<CBtConnection>> ended;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ended.swap(m_ended);
    }
}
