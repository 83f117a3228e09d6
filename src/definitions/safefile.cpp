/*
 * Opens, reads and writes regular files with checks that refuse directories, pipes and devices,
 * and turns failures into French phrases for the user. A whole-file replacement goes through
 * AtomicWriter: open() creates a temporary file beside the target, write() fills it through a
 * buffer, and commit() syncs it and moves it over the target. Until that move the target is not
 * touched, and leaving without a commit removes the temporary. Each temporary is also listed in a
 * process-wide table that a signal handler reads, and its name carries the process number so that
 * a later clean-up can tell which ones were abandoned.
 */
#include "definitions/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kal {

namespace {

// Bytes kept before they go to the disk.
constexpr qsizetype WriteBufferSize = 64 * 1024;

// The name starts with a dot, so directory listings hide it by default. The pattern in
// isProgramTemporary() spells out this prefix and suffix again: change them together, or leftovers
// are no longer recognised.
const QString TemporaryPrefix = QStringLiteral(".kalimbre-");
const QString TemporarySuffix = QStringLiteral(".tmp");

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString nativeName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString fileTypeName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("c'est un dossier");
    if (S_ISFIFO(mode))
        return QStringLiteral("c'est un tube nommé (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("c'est un périphérique");
    if (S_ISSOCK(mode))
        return QStringLiteral("c'est une socket");
    return QStringLiteral("ce n'est pas un fichier ordinaire");
}

int retryClose(int fd)
{
    // close() is not retried on EINTR (the descriptor is gone either way).
    return ::close(fd) == 0 ? 0 : errno;
}

// The temporary files being written, for the signal handler: it may only
// read memory and call unlink(), so each path is copied here in advance.
// This table is the process's, like the signal dispositions it serves.
struct PendingTemporary {
    // A slot goes Free, Filling, Armed and back to Free. The path may be read only while the slot
    // is Armed, because during Filling it can be half copied.
    std::atomic<int> state{0}; // Free, Filling, or Armed: removed on a signal
    char path[PATH_MAX];
};
enum : int { Free = 0, Filling = 1, Armed = 2 };
// A signal handler may use atomics only when they are lock-free; one built on a lock could
// deadlock against the thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);
constexpr int PendingSlots = 64;
PendingTemporary pendingTemporaries[PendingSlots];

// The slot now holding path, or -1 (no room, or a path too long: the file is
// then left to the clean-up of the next start).
int armTemporary(const QByteArray& path)
{
    // A path of exactly PATH_MAX bytes is refused too, since the copy below needs one more byte
    // for the closing NUL.
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < PendingSlots; ++i) {
        int expected = Free;
        PendingTemporary& t = pendingTemporaries[i];
        // The exchange claims a slot in one step, so two threads arming at once cannot get the
        // same one. A slot that is not Free is passed over.
        if (!t.state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel))
            continue;
        std::memcpy(t.path, path.constData(), std::size_t(path.size()) + 1);
        // The release store pairs with the acquire load in the handler: whoever sees Armed also
        // sees the whole path.
        t.state.store(Armed, std::memory_order_release);
        return i;
    }
    return -1;
}

void disarmTemporary(int slot)
{
    // Accepts the -1 that armTemporary() gives when it found no room, so callers need not test for
    // it.
    if (slot >= 0)
        pendingTemporaries[slot].state.store(Free, std::memory_order_release);
}

extern "C" void removeTemporariesAndEnd(int sig)
{
    // Only memory reads, unlink() and raise() are used here, which are allowed in a signal
    // handler. Nothing that allocates or locks may be added, QString and QFile included.
    for (PendingTemporary& t : pendingTemporaries)
        if (t.state.load(std::memory_order_acquire) == Armed)
            ::unlink(t.path);
    // The handler was reset on entry (SA_RESETHAND): the signal, raised
    // again, ends the process as it would have without it once this returns.
    ::raise(sig);
}

// The process of that number is running (or exists and is not ours to
// signal); false only when there is none.
bool processRunning(qint64 pid)
{
    // Zero and negative numbers make kill() address process groups, and a number above INT_MAX
    // would change value in the cast to pid_t. Neither names a single process.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 sends nothing and only asks whether the process can be reached. EPERM means that it
    // exists under another user, so ESRCH alone counts as absent.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

QString systemErrorReason(int errnum)
{
    // The phrases have no capital and no final stop because callers place them inside a sentence,
    // usually after a colon.
    switch (errnum) {
    case 0:
        return QStringLiteral("erreur inconnue");
    case ENOSPC:
        return QStringLiteral("le disque est plein");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("le quota de disque est dépassé");
#endif
    case EFBIG:
        return QStringLiteral("le fichier dépasse la taille permise");
    case EACCES:
    case EPERM:
        return QStringLiteral("accès refusé");
    case EROFS:
        return QStringLiteral("le disque est en lecture seule");
    case EIO:
        return QStringLiteral("erreur d'entrée-sortie du disque");
    case ENOENT:
        return QStringLiteral("le fichier ou le dossier n'existe pas");
    case ENOTDIR:
        return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EISDIR:
        return QStringLiteral("c'est un dossier");
    case ENAMETOOLONG:
        return QStringLiteral("le nom est trop long");
    case ELOOP:
        return QStringLiteral("trop de liens symboliques");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers ouverts");
    case ENOMEM:
        return QStringLiteral("mémoire insuffisante");
    case EEXIST:
        return QStringLiteral("le fichier existe déjà");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("le fichier est occupé");
    case EXDEV:
        return QStringLiteral("le fichier provisoire n'est pas sur le même disque");
    case EINVAL:
        return QStringLiteral("nom ou opération invalide");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("périphérique absent");
    case EAGAIN:
        return QStringLiteral("ressource momentanément indisponible");
    case EINTR:
        return QStringLiteral("opération interrompue");
    default:
        return QStringLiteral("erreur système n° %1").arg(errnum);
    }
}

QString notRegularFileReason(const QString& path)
{
    // stat() follows links, so a link to a directory is described as a directory. An empty result
    // means either a regular file or a path that cannot be examined; it does not prove that the
    // file exists.
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return {};
    if (S_ISREG(st.st_mode))
        return {};
    return fileTypeName(st.st_mode);
}

// Follows the links by hand, one per turn, to say why a path cannot be reached. It gives an empty
// string when links are not the cause, and openRegularFile() then falls back to the plain system
// error.
QString brokenLinkReason(const QString& path)
{
    // The system follows at most 40 links; a longer chain is as unreachable.
    constexpr int MaxLinks = 40;
    QStringList chain;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int step = 0; step <= MaxLinks; ++step) {
        struct stat st {};
        if (::lstat(encoded(current).constData(), &st) != 0) {
            if (errno == ELOOP)
                return QStringLiteral("un dossier du chemin %1 est une boucle de liens "
                                      "symboliques")
                    .arg(nativeName(current));
            // With an empty chain the path itself is missing, which is an ordinary absent file and
            // not a broken link.
            if (errno == ENOENT && !chain.isEmpty())
                return QStringLiteral("c'est un lien symbolique vers %1, qui n'existe pas")
                    .arg(nativeName(current));
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            // The last element is not a link, yet the full path may still fail with ELOOP because
            // of a folder on the way.
            struct stat target {};
            if (::stat(encoded(path).constData(), &target) != 0 && errno == ELOOP)
                return QStringLiteral("un dossier du chemin est une boucle de liens symboliques");
            return {};
        }
        // The search comes before the append, so a hit means that this link was already passed.
        // With a → b → a the chain is [a, b] when a returns: seen is 0, and the message shows a →
        // b → a. Links passed before the loop begins are left out by mid(seen).
        const qsizetype seen = chain.indexOf(current);
        chain.append(current);
        if (seen >= 0) {
            QStringList loop = chain.mid(seen);
            for (QString& l : loop)
                l = nativeName(l);
            return QStringLiteral("c'est une boucle de liens symboliques : %1")
                .arg(loop.join(QStringLiteral(" → ")));
        }
        QByteArray bytes(PATH_MAX, Qt::Uninitialized);
        // readlink() writes no closing NUL, so the length it returns sets the size. A failure
        // gives -1, hence an empty target and no reason.
        const ssize_t n = ::readlink(encoded(current).constData(), bytes.data(), size_t(bytes.size()));
        bytes.resize(n > 0 ? n : 0);
        const QString target = QFile::decodeName(bytes);
        if (target.isEmpty())
            return {};
        // A relative target is taken from the folder that holds the link, not from the program's
        // current directory; an absolute one is kept as it is.
        current = QDir::cleanPath(QDir(QFileInfo(current).absolutePath()).absoluteFilePath(target));
    }
    return QStringLiteral("c'est une chaîne de plus de %1 liens symboliques").arg(MaxLinks);
}

// The type is checked twice: by path before opening, and on the descriptor afterwards, since the
// path may name something else by then. errnum stays 0 when the refusal is not a failed open(),
// which tells the caller to use the sentence in err instead.
bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* err,
                     int* errnum)
{
    if (errnum)
        *errnum = 0;
    // ReadWrite contains the WriteOnly bit, so either mode leads to a read-write opening that
    // creates a missing file. There is no O_TRUNC: existing content stays.
    const bool write = mode & QIODevice::WriteOnly;
    const auto refuse = [&](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    const QByteArray p = encoded(path);
    struct stat st {};
    // A failing stat() is not an error here, because the file may be about to be created. The
    // open() below reports any real problem.
    if (::stat(p.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return refuse(QStringLiteral("%1 n'est pas un fichier ordinaire (%2) : il n'est pas lu.")
                         .arg(nativeName(path), fileTypeName(st.st_mode)));
    // O_NONBLOCK: a FIFO put there since the check must not hold the program.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= write ? (O_RDWR | O_CREAT) : O_RDONLY;
    int fd;
    do {
        fd = ::open(p.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        if (errnum)
            *errnum = e;
        const QString link = e == ENOENT || e == ELOOP ? brokenLinkReason(path) : QString();
        if (!link.isEmpty())
            return refuse(QStringLiteral("Le fichier %1 ne peut pas être ouvert : %2.")
                             .arg(nativeName(path), link));
        if (e == ENOENT && !write)
            return refuse(QStringLiteral("Le fichier %1 est introuvable.").arg(nativeName(path)));
        return refuse(QStringLiteral("Le fichier %1 ne peut pas être ouvert : %2.")
                         .arg(nativeName(path), systemErrorReason(e)));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString notRegular = fileTypeName(st.st_mode);
        ::close(fd);
        return refuse(QStringLiteral("%1 n'est pas un fichier ordinaire (%2) : il n'est pas lu.")
                         .arg(nativeName(path), notRegular));
    }
    // O_NONBLOCK was needed only for the opening, so it is taken off before the descriptor is
    // handed over.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    QIODevice::OpenMode qmode = write ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    // Only the Unbuffered flag is carried over from the caller's mode; flags such as Append or
    // Truncate have no effect.
    qmode |= mode & QIODevice::Unbuffered;
    // With AutoCloseHandle the QFile closes the descriptor itself. If open() fails it has not
    // taken it, so it is closed by hand.
    if (!file.open(fd, qmode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("Le fichier %1 ne peut pas être ouvert : %2.")
                         .arg(nativeName(path), file.errorString()));
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* err)
{
    QFile f;
    if (!openRegularFile(f, path, QIODevice::ReadOnly, err))
        return std::nullopt;
    // Reads at most maxBytes. A longer file gives its beginning with no error, so a caller that
    // must notice an oversized file has to ask for more than it accepts.
    QByteArray bytes = f.read(maxBytes);
    if (f.error() != QFileDevice::NoError) {
        if (err)
            *err = QStringLiteral("Le fichier %1 ne peut pas être lu : %2.")
                       .arg(nativeName(path), f.errorString());
        return std::nullopt;
    }
    return bytes;
}

// pwrite() takes its own position and leaves the descriptor's offset alone. A short write is
// continued: if 100 of 300 bytes go out at position 0, the next turn writes 200 at position 100.
// On failure some bytes may already be in the file, and undoing them is the caller's business.
bool writeAllAt(int fd, qint64 pos, const char* data, qint64 n, int* errnum)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, size_t(n), off_t(pos));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errnum)
                *errnum = errno;
            return false;
        }
        // No progress and no error would loop for ever, so it is reported as a full disk.
        if (w == 0) {
            if (errnum)
                *errnum = ENOSPC;
            return false;
        }
        data += w;
        pos += w;
        n -= w;
    }
    return true;
}

// ---------------------------------------------------------------------------
// AtomicWriter

AtomicWriter::AtomicWriter(const QString& path) : path_(path), target_(path) {}

AtomicWriter::~AtomicWriter()
{
    // After a successful commit() fd_ is -1, so nothing is unlinked here. A writer dropped before
    // its commit loses its temporary and leaves the target as it was.
    discard();
}

void AtomicWriter::setTemporaryLabel(const QString& label)
{
    label_ = label;
}

bool AtomicWriter::targetProtected() const
{
    // What the user may do, as the system sees it (root writes anyway, an
    // immutable file is refused to root too).
    return ::faccessat(AT_FDCWD, encoded(target_).constData(), W_OK, AT_EACCESS) != 0
           && (errno == EACCES || errno == EPERM);
}

void AtomicWriter::forgetTemporary()
{
    // Setting slot_ to -1 makes a second call harmless; without it, that call could free a slot
    // since taken by another writer.
    disarmTemporary(slot_);
    slot_ = -1;
}

void AtomicWriter::setCreateOnly(bool createOnly)
{
    createOnly_ = createOnly;
}

QString AtomicWriter::reason() const
{
    if (!failReason_.isEmpty())
        return failReason_;
    return errno_ ? systemErrorReason(errno_) : QString();
}

void AtomicWriter::fail(int errnum)
{
    // The first failure is kept, as later ones are often only its consequences. An error number of
    // 0 becomes EIO so that errno_ still records a failure.
    if (!failed())
        errno_ = errnum ? errnum : EIO;
}

void AtomicWriter::discard()
{
    // An open descriptor means that the temporary still exists under its own name. It is unlinked
    // before its slot is freed, so a signal arriving in between still finds it in the table.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(encoded(temporary_).constData());
    }
    forgetTemporary();
    buffer_.clear();
    if (isOpen())
        QIODevice::close();
}

bool AtomicWriter::open(QString* err)
{
    // Every refusal: the phrase in reason(), the sentence in err.
    const auto refuse = [&](const QString& why) {
        failReason_ = why;
        if (err)
            *err = QStringLiteral("Le fichier %1 ne peut pas être écrit : %2.").arg(nativeName(path_), why);
        return false;
    };
    if (fd_ >= 0 || isOpen())
        return refuse(QStringLiteral("il est déjà en cours d'écriture"));
    // The state of an earlier attempt is cleared, so the same writer can be opened again after a
    // commit, a cancel or a refusal.
    errno_ = 0;
    failReason_.clear();
    writeProtected_ = false;
    if (path_.isEmpty())
        return refuse(QStringLiteral("aucun nom de fichier n'est donné"));
    flushedBytes_ = 0;

    // What is replaced: the file itself, or the one a symbolic link names.
    target_ = path_;
    struct stat st {};
    const QByteArray p = encoded(path_);
    mode_t permissions = 0;
    targetExisted_ = false;
    // lstat() looks at the link itself, so that a link and its target can be told apart. When
    // nothing is there, targetExisted_ stays false and a new file will be made.
    if (::lstat(p.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            struct stat targetStat {};
            if (::stat(p.constData(), &targetStat) == 0) {
                if (!S_ISREG(targetStat.st_mode))
                    return refuse(QStringLiteral("ce n'est pas un fichier ordinaire (%1)")
                                     .arg(fileTypeName(targetStat.st_mode)));
                // The rename must land on the file behind the link. Renaming over path_ would
                // replace the link with a regular file and leave the real one unchanged.
                const QString canon = QFileInfo(path_).canonicalFilePath();
                target_ = canon.isEmpty() ? path_ : canon;
                targetExisted_ = true;
                permissions = targetStat.st_mode & 07777;
            } else {
                // A link to nothing yet: the file it names is created.
                target_ = QFileInfo(path_).symLinkTarget();
                if (target_.isEmpty())
                    return refuse(systemErrorReason(errno));
            }
        } else if (!S_ISREG(st.st_mode)) {
            return refuse(QStringLiteral("ce n'est pas un fichier ordinaire (%1)")
                             .arg(fileTypeName(st.st_mode)));
        } else {
            targetExisted_ = true;
            permissions = st.st_mode & 07777;
        }
    }
    if (targetExisted_ && createOnly_)
        return refuse(QStringLiteral("il existe déjà ; il est gardé tel quel"));
    if (targetExisted_ && targetProtected()) {
        // The rename would replace it whatever its permissions say.
        writeProtected_ = true;
        failReason_ = QStringLiteral("il est protégé en écriture");
        if (err)
            *err = writeProtectedPhrase(path_);
        return false;
    }

    const QFileInfo ti(target_);
    // The temporary lives in the target's own folder because rename() and link() do not work
    // across file systems.
    const QString dir = ti.absolutePath();
    const QString label = label_.isEmpty() ? ti.fileName() : label_;
    int e = 0;
    // Only a name already taken is worth another draw; any other error would come back with each
    // new name and ends the loop.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = temporaryNameIn(dir, label);
        do {
            // O_EXCL guarantees that this call created the file, so a file or link already present
            // under that name is never written through.
            fd_ = ::open(encoded(temporary_).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            e = errno;
            if (e != EEXIST)
                break;
        }
    }
    if (fd_ < 0)
        return refuse(systemErrorReason(e));
    // Armed only once the file is known to be this writer's, so the handler cannot unlink a file
    // that someone else made.
    slot_ = armTemporary(encoded(temporary_));
    if (targetExisted_)
        ::fchmod(fd_, permissions); // the new file keeps the old one's permissions
    buffer_.clear();
    buffer_.reserve(WriteBufferSize);
    // Unbuffered, because buffer_ already does the gathering, and flushBuffer() can then tie each
    // write error to this writer.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

bool AtomicWriter::open(OpenMode mode)
{
    // ReadWrite also contains the ReadOnly bit and is refused. The other flags are ignored, and
    // the reason for a failed opening is read from reason().
    if (mode & QIODevice::ReadOnly)
        return false;
    return open(static_cast<QString*>(nullptr));
}

bool AtomicWriter::flushBuffer()
{
    if (failed())
        return false;
    if (buffer_.isEmpty())
        return true;
    int e = 0;
    // flushedBytes_ is both the amount written and the position of the next write, so it advances
    // only after the whole buffer is out. On failure the buffer is dropped, and the recorded error
    // blocks later writes and the commit.
    if (!writeAllAt(fd_, flushedBytes_, buffer_.constData(), buffer_.size(), &e)) {
        fail(e);
        buffer_.clear();
        return false;
    }
    flushedBytes_ += buffer_.size();
    buffer_.clear();
    return true;
}

qint64 AtomicWriter::writeData(const char* data, qint64 len)
{
    if (fd_ < 0 || failed())
        return -1;
    // Small pieces gather in buffer_. With 60000 bytes waiting, 10000 more would pass 65536: the
    // 60000 are written and the 10000 wait. A piece of 65536 bytes or more arriving at that point
    // goes straight to the file, after the flush so that the order is kept. Success may mean only
    // that the bytes are buffered; a disk error can appear as late as commit().
    if (buffer_.size() + len > WriteBufferSize) {
        if (!flushBuffer())
            return -1;
        if (len >= WriteBufferSize) {
            int e = 0;
            if (!writeAllAt(fd_, flushedBytes_, data, len, &e)) {
                fail(e);
                return -1;
            }
            flushedBytes_ += len;
            return len;
        }
    }
    buffer_.append(data, len);
    return len;
}

bool AtomicWriter::commit(QString* err)
{
    // A call with 0 means that the cause is already recorded. The reason is read before discard(),
    // which then removes what is left of the temporary.
    const auto refuse = [&](int e) {
        fail(e);
        const QString why = reason();
        if (err && writeProtected_) {
            *err = writeProtectedPhrase(path_);
        } else if (err) {
            *err = QStringLiteral("Le fichier %1 n'a pas pu être écrit : %2.").arg(nativeName(path_), why);
            if (targetExisted_)
                *err += QStringLiteral(" Son contenu précédent est gardé.");
        }
        discard();
        return false;
    };
    if (fd_ < 0) {
        if (!failed())
            failReason_ = QStringLiteral("le fichier n'a pas été ouvert");
        return refuse(0);
    }
    if (!flushBuffer())
        return refuse(0);
    // The data must be on the disk before the name changes; otherwise a power cut could leave the
    // target's name on an incomplete file. EINVAL and EROFS are let through as the answer of a
    // file that does not support syncing.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return refuse(errno);
    // close() can still report a delayed write error, so its result counts. From here on fd_ is -1
    // and discard() no longer unlinks, which is why each later failure removes the temporary
    // itself.
    const int c = retryClose(fd_);
    fd_ = -1;
    if (c != 0) {
        ::unlink(encoded(temporary_).constData());
        return refuse(c);
    }
    // Skipped for createOnly_, where an existing target is not replaced anyway.
    if (!createOnly_ && targetProtected()) {
        // Protected since the writer was opened.
        writeProtected_ = true;
        failReason_ = QStringLiteral("il est protégé en écriture");
        ::unlink(encoded(temporary_).constData());
        return refuse(0);
    }
    const QByteArray from = encoded(temporary_), to = encoded(target_);
    bool placed = false;
    int e = 0;
    if (createOnly_) {
        // Never over a file that appeared meanwhile: a hard link fails when
        // the name exists.
        if (::link(from.constData(), to.constData()) == 0) {
            placed = true;
            ::unlink(from.constData());
        } else {
            e = errno;
            // The plain rename is tried only when the target is confirmed absent, because rename()
            // would silently replace an existing file.
            if (e != EEXIST && ::access(to.constData(), F_OK) != 0 && errno == ENOENT) {
                // No hard links on this file system: a plain rename.
                placed = ::rename(from.constData(), to.constData()) == 0;
                e = placed ? 0 : errno;
            }
        }
        if (e == EEXIST)
            failReason_ = QStringLiteral("un fichier de ce nom est apparu entre-temps ; il est "
                                         "gardé tel quel");
    } else {
        // rename() swaps the name in one step: another program opening the target finds either the
        // old content or the new, never a mixture.
        placed = ::rename(from.constData(), to.constData()) == 0;
        e = placed ? 0 : errno;
    }
    if (!placed) {
        ::unlink(from.constData());
        return refuse(e);
    }
    // The temporary name is gone, so its slot goes back to the table for another writer.
    forgetTemporary();
    // The rename itself reaches the disk with its directory.
    const int dfd = ::open(encoded(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already in place, so a failure to open or sync the folder is not reported as a
    // failed commit.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    buffer_.clear();
    QIODevice::close();
    return true;
}

void AtomicWriter::cancel()
{
    discard();
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* err,
                         bool createOnly)
{
    AtomicWriter w(path);
    w.setCreateOnly(createOnly);
    if (!w.open(err))
        return false;
    // The result needs no test: a failed write is remembered by the writer, and commit() then
    // refuses and gives the reason.
    w.write(bytes);
    return w.commit(err);
}

QString writeProtectedPhrase(const QString& path)
{
    return QStringLiteral("Le fichier %1 est protégé en écriture : il n'a pas été remplacé.")
        .arg(nativeName(path));
}

// ---------------------------------------------------------------------------
// Temporary files and leftovers

QString temporaryNameIn(const QString& dir, const QString& label)
{
    static const char alnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random;
    // Eight draws from the 62 characters above. The count and the character set are also fixed in
    // the pattern of isProgramTemporary().
    for (int i = 0; i < 8; ++i)
        random += QLatin1Char(alnum[QRandomGenerator::global()->bounded(62)]);
    const QString head = TemporaryPrefix + QString::number(::getpid()) + QLatin1Char('-') + random
                         + QLatin1Char('-');
    // The label is only a help to the reader and is shortened if need be, since the prefix,
    // process number and suffix must survive whole. The limit counts encoded bytes, so accented
    // letters may use more than one. A label of 200 characters first loses 25, then 21, and so on;
    // at 8 or fewer it loses one at a time, and the last one stays.
    QString leaf = label.isEmpty() ? QStringLiteral("x") : label;
    // A file name holds at most NAME_MAX bytes.
    while (leaf.size() > 1 && encoded(head + leaf + TemporarySuffix).size() > NAME_MAX)
        leaf.chop(leaf.size() > 8 ? leaf.size() / 8 : 1);
    return dir + QLatin1Char('/') + head + leaf + TemporarySuffix;
}

bool isProgramTemporary(const QString& fileName, qint64* pid)
{
    // Process 123 writing a.lsu gives a name like .kalimbre-123-Ab3dE6gH-a.lsu.tmp, from which 123
    // is captured. Ten digits at most always fit in a qint64.
    static const QRegularExpression ours(
        QStringLiteral("^\\.kalimbre-([1-9][0-9]{0,9})-[A-Za-z0-9]{8}-.+\\.tmp$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = ours.match(fileName);
    if (!m.hasMatch())
        return false;
    if (pid)
        *pid = m.captured(1).toLongLong();
    return true;
}

void removeLeftoverTemporaries(const QString& dir, QStringList* problems)
{
    const QDir d(dir);
    // QDir::Hidden is required: without it, names starting with a dot are not listed.
    const QStringList names = d.entryList({TemporaryPrefix + QLatin1Char('*')},
                                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        qint64 pid = 0;
        // Files of this process or of one still running may be in use. If a dead writer's number
        // now belongs to another process, its file waits for a later clean-up.
        if (!isProgramTemporary(name, &pid) || pid == ::getpid() || processRunning(pid))
            continue;
        const QString path = d.filePath(name);
        struct stat st {};
        if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // ENOENT is not a problem: another copy cleaning the same folder may have removed the file
        // first.
        if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT && problems)
            problems->append(QStringLiteral("Le fichier provisoire %1 ne peut pas être "
                                            "supprimé : %2.")
                                 .arg(nativeName(path), systemErrorReason(errno)));
    }
}

void removeTemporariesOnSignals()
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // The current disposition is read without changing it, and the handler is installed only
        // where the default one stands. A second call therefore changes nothing.
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) != 0)
            continue;
        // Ignored (nohup), or handled by someone else: left as it is.
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction sa {};
        sa.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&sa.sa_mask);
        // SA_RESETHAND restores the default action on entry, which lets the raise() in the handler
        // end the process instead of calling the handler again.
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace kal
