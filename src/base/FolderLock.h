#pragma once
#include <QString>

// An exclusive lock on a folder, held while the object lives, so that processes that
// change files of one folder take turns. The kernel drops it with the process, however
// that ends. Without the right to read the folder nothing is held (held() says so).
class FolderLock
{
public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};
