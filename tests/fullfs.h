#pragma once
// A directory on a disk that fills up, for the tests of the writers.
//
// As root (the CI), a tmpfs of a few KiB is mounted on a temporary directory
// and filled by a filler file: any write that needs a new block fails with
// ENOSPC, as on a full disk. Where mounting is not allowed, the file size
// limit of the process (RLIMIT_FSIZE) plays the full disk: a write past the
// limit fails (EFBIG), after writing what fits.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kaltest {

class FullDisk {
public:
    FullDisk()
    {
        const QByteArray d = QFile::encodeName(base_.path());
        tmpfs_ = geteuid() == 0
                 && ::mount("kalimbre-test", d.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=64k,mode=0755")
                        == 0;
        ::getrlimit(RLIMIT_FSIZE, &saved_);
    }
    ~FullDisk()
    {
        release();
        if (tmpfs_)
            ::umount2(QFile::encodeName(base_.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString path() const { return base_.path(); }
    QString filePath(const QString& name) const { return base_.filePath(name); }
    // Whether the disk really is a small tmpfs (the errors are then ENOSPC).
    bool tmpfs() const { return tmpfs_; }

    // From now on a file can take at most `room` more bytes past `size`
    // bytes (with a tmpfs: whatever is left in the blocks already
    // allocated, whatever room and size are).
    void fill(qint64 size = 0, qint64 room = 0)
    {
        if (tmpfs_) {
            const QByteArray f = QFile::encodeName(filePath(QStringLiteral(".filler")));
            const int fd = ::open(f.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            static const char block[4096] = {};
            for (qint64 chunk : {4096, 1})
                while (::write(fd, block, size_t(chunk)) > 0) {
                }
            ::close(fd);
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r = saved_;
            r.rlim_cur = rlim_t(size + room);
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        full_ = true;
    }
    // Room again.
    void release()
    {
        if (!full_)
            return;
        if (tmpfs_)
            QFile::remove(filePath(QStringLiteral(".filler")));
        else
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        full_ = false;
    }

private:
    QTemporaryDir base_;
    bool tmpfs_ = false;
    bool full_ = false;
    rlimit saved_{};
};

// The whole content of a file, or "<absent>".
inline QByteArray contentOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<absent>");
    return f.readAll();
}

} // namespace kaltest
