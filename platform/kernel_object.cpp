/*
 * Keeps the one handle table that all waitable objects share: a map from handle value to object,
 * guarded by the same mutex and condition variable that waiters use.
 */
#include "platform/kernel_object.h"

#include <unordered_map>

namespace tessary {
namespace detail {

namespace {
struct Table {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Values start here and grow by 4, so the first object is 0x1000 and the next 0x1004. A
    // removed value is never handed out again.
    uintptr_t next = 0x1000;
};

Table& TheTable()
{
    // Because the table is never freed, it has no destructor to run at exit, so calls made from
    // other static destructors still find it.
    static Table* table = new Table;  // lives to the very end of the process
    return *table;
}
}  // namespace

std::mutex& WaitLock() { return TheTable().lock; }

std::condition_variable& WaitCondition() { return TheTable().changed; }

void NotifyWaiters() { TheTable().changed.notify_all(); }

HANDLE RegisterObject(std::shared_ptr<KernelObject> object)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindObject(HANDLE handle)
{
    auto& objects = TheTable().objects;
    // Takes no lock of its own. The caller must already hold WaitLock(), which is table.lock.
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

bool RemoveObject(HANDLE handle)
{
    Table& table = TheTable();
    // Declared before the guard, so it is destroyed after the guard unlocks. The object's
    // destructor therefore never runs with WaitLock() held.
    std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end())
        return false;
    doomed = std::move(it->second);
    table.objects.erase(it);
    return true;
}

}  // namespace detail
}  // namespace tessary
