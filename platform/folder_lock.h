// A lock on a folder shared with other processes: an advisory lock on the
// file `.lock` in it (made when missing), held for the object's life.
// Shared locks go together; an exclusive one waits for every other holder.
// A lock that cannot be taken (the folder cannot be written) is held by
// nobody: the caller goes on unguarded, as it would without the lock.
#pragma once

#include <string>

namespace tessary {

class FolderLock {
public:
    FolderLock(const std::string& folder, bool exclusive);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace tessary
