#pragma once
// A small file system of its own (a tmpfs on a temporary folder, 300 KB unless given) that a
// test fills to its last page, or lets a write fill, to see what the write does when the disk
// is full. Mounting needs root, as the tests have here and in CI; elsewhere isValid() is false
// and error() says why.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk
{
public:
    explicit FullDisk(int kilobytes = 300)
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        if (::geteuid() != 0) {
            m_error = QStringLiteral("mounting a small file system needs root");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_error = QStringLiteral("tmpfs not mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Takes every page left with a file of its own; answers false when the disk did not fill.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'x');
        int err = 0;
        for (qsizetype size = chunk.size(); size > 0;) {
            if (::write(fd, chunk.constData(), static_cast<size_t>(size)) < 0) {
                err = errno;
                if (err != ENOSPC)
                    break;
                size /= 2; // the last page, to its last byte
            }
        }
        ::close(fd);
        return err == ENOSPC;
    }
    // Lists the folder's files other than the filler.
    QStringList files() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

private:
    QTemporaryDir m_dir;
    QString m_error;
    bool m_mounted = false;
};
