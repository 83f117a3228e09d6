#include "definitions/definitionlist.h"

#include "definitions/safefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kal {

const QString ListTitle = QStringLiteral(" Listes des courbes ou surfaces");

// ---------------------------------------------------------------------------
// Windows-1252

namespace {

// Bytes 0x80..0x9F. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// number, so that every byte has exactly one character and back: any file
// reads and writes unchanged.
constexpr std::array<char16_t, 32> HighHalfTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// The byte for a character, or -1 when Windows-1252 has none.
int cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (HighHalfTable[i] == c)
            return 0x80 + i;
    return -1;
}

QString characterRefusal(const QString& text, qsizetype i)
{
    // Show the whole character, surrogate pair included.
    QString shown = text.mid(i, 1);
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        shown = text.mid(i, 2);
    return QStringLiteral("Le caractère « %1 » (position %2) ne peut pas être enregistré dans une "
                          "liste de définitions : il n'existe pas dans le jeu de caractères "
                          "Windows-1252.")
        .arg(shown)
        .arg(i + 1);
}

} // namespace

QString decodeCp1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        o[i] = QChar(b >= 0x80 && b < 0xA0 ? HighHalfTable[b - 0x80] : char16_t(b));
    }
    return out;
}

std::optional<QByteArray> encodeCp1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = cp1252Byte(text.at(i).unicode());
        if (b < 0)
            return std::nullopt;
        out[i] = static_cast<char>(b);
    }
    return out;
}

// ---------------------------------------------------------------------------
// ListRecord

QByteArray ListRecord::toBytes() const
{
    QByteArray out(RecordSize, ' ');
    const auto code16 = static_cast<std::uint16_t>(code);
    out[0] = static_cast<char>(code16 & 0xFF);
    out[1] = static_cast<char>(code16 >> 8);
    const qsizetype n = std::min<qsizetype>(text.size(), RecordTextSize);
    for (qsizetype i = 0; i < n; ++i) {
        const int b = cp1252Byte(text.at(i).unicode());
        out[2 + i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::optional<ListRecord> ListRecord::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() < RecordSize)
        return std::nullopt;
    ListRecord r;
    const auto lo = static_cast<unsigned char>(bytes[0]);
    const auto hi = static_cast<unsigned char>(bytes[1]);
    r.code = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    r.text = decodeCp1252(bytes.mid(2, RecordTextSize));
    return r;
}

bool ListRecord::checkText(const QString& text, QString* err)
{
    if (text.size() > RecordTextSize) {
        if (err)
            *err = QStringLiteral("La définition compte %1 caractères : une fiche de la liste en "
                                  "contient au plus %2. Raccourcissez-la.")
                       .arg(text.size())
                       .arg(RecordTextSize);
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (cp1252Byte(text.at(i).unicode()) < 0) {
            if (err)
                *err = characterRefusal(text, i);
            return false;
        }
    }
    return true;
}

bool ListRecord::setText(const QString& t, QString* err)
{
    if (!checkText(t, err))
        return false;
    text = t;
    if (text.size() < RecordTextSize)
        text.append(QString(RecordTextSize - text.size(), QLatin1Char(' ')));
    return true;
}

// ---------------------------------------------------------------------------
// DefinitionList

// ---------------------------------------------------------------------------
// The lock of a list

namespace {

// The name of the program a process runs, from /proc; empty when it cannot
// be known (a process of another user).
QString processName(qint64 pid)
{
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    return QFileInfo(exe).fileName();
}

// What a lock file says: the process that took it and where. The lines are
// those QLockFile writes (pid, program, host name, machine id, boot id), so
// that any copy, of any version, reads the lock of any other.
struct LockOwner {
    qint64 pid = 0;
    QString program;
    QString host;
    QByteArray machine;
    QByteArray boot;

    static std::optional<LockOwner> from(const QByteArray& bytes)
    {
        const QList<QByteArray> lines = bytes.split('\n');
        if (lines.size() < 4) // three lines at least, each ended
            return std::nullopt;
        LockOwner o;
        bool ok = false;
        o.pid = lines[0].toLongLong(&ok);
        if (!ok || o.pid <= 0)
            return std::nullopt;
        o.program = QString::fromUtf8(lines[1]);
        o.host = QString::fromUtf8(lines[2]);
        if (lines.size() > 4)
            o.machine = lines[3];
        if (lines.size() > 5)
            o.boot = lines[4];
        return o;
    }

    static QByteArray ours()
    {
        const qint64 pid = ::getpid();
        return QByteArray::number(pid) + '\n' + processName(pid).toUtf8() + '\n'
               + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId()
               + '\n' + QSysInfo::bootUniqueId() + '\n';
    }

    bool thisMachine() const
    {
        if (!machine.isEmpty() && !QSysInfo::machineUniqueId().isEmpty())
            return machine == QSysInfo::machineUniqueId();
        return host.isEmpty() || host == QSysInfo::machineHostName();
    }

    // The owner has gone: it ran on this machine, and either the machine has
    // started again since, or no process of that number runs that program.
    bool gone() const
    {
        if (!thisMachine())
            return false;
        if (!boot.isEmpty() && boot != QSysInfo::bootUniqueId())
            return true;
        if (pid > std::numeric_limits<pid_t>::max())
            return true;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
        const QString running = processName(pid);
        return !running.isEmpty() && running != QFileInfo(program).fileName();
    }

    QString description() const
    {
        QString d = QStringLiteral("le processus %1").arg(pid);
        if (!program.isEmpty())
            d += QStringLiteral(" (%1)").arg(program);
        if (!thisMachine() && !host.isEmpty())
            d += QStringLiteral(" sur la machine %1").arg(host);
        return d;
    }
};

// A lock file no process has finished writing yet looks damaged: it is only
// taken for a leftover once it is older than this.
constexpr qint64 LockWritingMs = 5000;

// The lock beside a list, taken as QLockFile takes it (the file created
// exclusively, the owner's lines written in it, an flock held on it while
// it is held) and taken over by the same rules when its owner has gone. It
// is also taken over when it cannot be read (empty, damaged) and nobody
// holds it. Every file is opened without blocking and only a regular file is
// ever read: a FIFO, a directory or a device at its name is reported.
class ListLock {
public:
    // Unmade: the lock file could not be created or written (a folder the
    // user may not write, a full disk); errorNumber() tells why.
    enum class Result { Taken, HeldByOther, Refused, Unmade };

    explicit ListLock(QString path) : path_(std::move(path)) {}
    ~ListLock() { unlock(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    // Taken, or why not: found says what is at the lock's name (a French
    // sentence, empty when nothing more is to be said).
    Result tryLock(QString* found)
    {
        const QByteArray p = QFile::encodeName(path_);
        const QString lockName = QDir::toNativeSeparators(path_);
        for (int attempt = 0; attempt < 3; ++attempt) {
            int fd;
            do {
                fd = ::open(p.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
            } while (fd < 0 && errno == EINTR);
            if (fd >= 0)
                return write(fd, found);
            if (errno != EEXIST) {
                errno_ = errno;
                *found = QStringLiteral("Le verrou %1 ne peut pas être créé : %2.")
                             .arg(lockName, systemErrorReason(errno_));
                return Result::Unmade;
            }
            struct stat st {};
            if (::lstat(p.constData(), &st) != 0)
                continue; // gone meanwhile
            if (!S_ISREG(st.st_mode)) {
                *found = QStringLiteral("Le verrou %1 n'est pas un fichier ordinaire (%2) : il "
                                        "ne peut pas être repris.")
                             .arg(lockName, S_ISLNK(st.st_mode)
                                              ? QStringLiteral("c'est un lien symbolique")
                                              : notRegularFileReason(path_));
                return Result::Refused;
            }
            const Result r = takeOverIfStale(found);
            if (r != Result::Taken)
                return r;
            // Removed: created again on the next turn.
        }
        *found = QStringLiteral("Le verrou %1 change sans cesse.").arg(lockName);
        return Result::HeldByOther;
    }

    // Why the lock file could not be made (after Unmade).
    int errorNumber() const { return errno_; }

    void unlock()
    {
        if (fd_ < 0)
            return;
        // Removed while the flock is still held: nobody takes it meanwhile.
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
        fd_ = -1;
    }

private:
    Result write(int fd, QString* found)
    {
        ::flock(fd, LOCK_EX | LOCK_NB);
        const QByteArray lines = LockOwner::ours();
        int e = 0;
        if (!writeAllAt(fd, 0, lines.constData(), lines.size(), &e)) {
            ::unlink(QFile::encodeName(path_).constData());
            ::close(fd);
            errno_ = e;
            *found = QStringLiteral("Le verrou %1 ne peut pas être écrit : %2.")
                         .arg(QDir::toNativeSeparators(path_), systemErrorReason(e));
            return Result::Unmade;
        }
        ::fsync(fd);
        fd_ = fd;
        return Result::Taken;
    }

    // Taken: the stale lock was removed. Otherwise found says whose it is.
    Result takeOverIfStale(QString* found)
    {
        const QByteArray p = QFile::encodeName(path_);
        const QString lockName = QDir::toNativeSeparators(path_);
        int fd;
        do {
            fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == ENOENT)
                return Result::Taken; // gone meanwhile: try again
            *found = QStringLiteral("Le verrou %1 ne peut pas être lu : %2.")
                         .arg(lockName, systemErrorReason(errno));
            return Result::Refused;
        }
        const auto done = [fd](Result r) {
            ::close(fd);
            return r;
        };
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *found = QStringLiteral("Le verrou %1 n'est pas un fichier ordinaire : il ne peut pas "
                                    "être repris.")
                         .arg(lockName);
            return done(Result::Refused);
        }
        // The copy that holds the lock holds its flock too.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        QByteArray bytes(4096, Qt::Uninitialized);
        const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
        bytes.resize(n > 0 ? n : 0);
        const std::optional<LockOwner> owner = LockOwner::from(bytes);
        if (held) {
            *found = owner ? QStringLiteral("Le verrou %1 est tenu par %2.")
                                 .arg(lockName, owner->description())
                           : QString();
            return done(Result::HeldByOther);
        }
        QString what;
        if (owner) {
            if (!owner->gone()) {
                *found = QStringLiteral("Le verrou %1 est tenu par %2.")
                             .arg(lockName, owner->description());
                return done(Result::HeldByOther);
            }
            what = QStringLiteral("il a été laissé par %1, qui ne tourne plus")
                       .arg(owner->description());
        } else {
            const qint64 age = QDateTime::currentMSecsSinceEpoch()
                               - (qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
            if (age >= 0 && age < LockWritingMs) {
                *found = QStringLiteral("Le verrou %1 est en train d'être pris.").arg(lockName);
                return done(Result::HeldByOther);
            }
            what = bytes.isEmpty() ? QStringLiteral("il est vide")
                                   : QStringLiteral("son contenu est illisible");
        }
        // Still the file that was read (not one taken meanwhile): removed.
        struct stat now {};
        if (::lstat(p.constData(), &now) != 0 || now.st_ino != st.st_ino
            || now.st_dev != st.st_dev)
            return done(Result::Taken);
        if (::unlink(p.constData()) != 0 && errno != ENOENT) {
            *found = QStringLiteral("Le verrou %1 est périmé (%2), mais il ne peut pas être "
                                    "supprimé : %3.")
                         .arg(lockName, what, systemErrorReason(errno));
            return done(Result::Refused);
        }
        return done(Result::Taken);
    }

    QString path_;
    int fd_ = -1;
    int errno_ = 0;
};

// Every copy that writes a list also holds an flock on the list file itself.
// It needs no room and no right on the folder: where the lock file cannot be
// made, it alone keeps two copies from writing the same list. False when
// another copy holds it.
bool lockListFile(QFile& file)
{
    const int fd = file.handle();
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

} // namespace

struct DefinitionList::Impl {
    QFile file;
    std::unique_ptr<ListLock> lock;
    QString path;
    QString readOnlyReason;
    bool open = false;
    bool readOnly = false;
    std::int32_t recordCount = 0;
    std::function<void(const RecordWrite&)> onRecordWrite;
};

DefinitionList::DefinitionList() : d(std::make_unique<Impl>()) {}

DefinitionList::~DefinitionList()
{
    close();
}

QString DefinitionList::lockPath(const QString& listPath)
{
    // A hidden file beside the list, e.g. ".Lisurf.lsu.lck": it never shows in
    // the directory listings of "*.lsu" files.
    const QFileInfo fi(listPath);
    return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".lck"));
}

void DefinitionList::close()
{
    if (d->file.isOpen())
        d->file.close();
    if (d->lock) {
        d->lock->unlock();
        d->lock.reset();
    }
    d->open = false;
    d->readOnly = false;
    d->readOnlyReason.clear();
    d->recordCount = 0;
}

std::optional<std::int32_t> DefinitionList::open(const QString& path, QString* err, Access access)
{
    close();
    d->path = path;
    const QString nativeName = QDir::toNativeSeparators(path);

    // The lock says that this copy of the program writes the list. The list
    // stays open for hours, so a lock is never stale by age, only when the
    // copy that made it has gone, or when nobody holds a lock file that
    // cannot be read (it is then taken over).
    // Taking it writes the lock file through to the disk: a list that is
    // only read takes none.
    const bool reading = access == Access::Reading;
    auto lock = reading ? nullptr : std::make_unique<ListLock>(lockPath(path));
    QString found;
    const ListLock::Result locked = lock ? lock->tryLock(&found) : ListLock::Result::Refused;
    // A lock file that cannot be made (a full disk, a folder the user may
    // not write) keeps nobody out by itself: the list is still written when
    // the list file allows it, the flock on the list file alone keeping the
    // other copies out. Only a list that is there is opened so: where the
    // lock file cannot be made, neither can the list (or it would be made
    // empty on a full disk, in place of the examples a later start gives it).
    const bool lockUnmade = locked == ListLock::Result::Unmade;
    bool writable = locked == ListLock::Result::Taken || lockUnmade;
    bool lockedByOther = locked == ListLock::Result::HeldByOther;
    if (!found.isEmpty())
        found.prepend(QLatin1Char(' '));
    const QString heldByOther = QStringLiteral("La liste %1 est ouverte par un autre exemplaire "
                                               "du programme : elle est ouverte en lecture seule.")
                                    .arg(nativeName);
    if (locked == ListLock::Result::Taken) {
        d->lock = std::move(lock);
    } else if (reading) {
        d->readOnlyReason = QStringLiteral("La liste %1 est ouverte pour être lue seulement.")
                                .arg(nativeName);
    } else if (lockedByOther) {
        d->readOnlyReason = heldByOther + found;
    } else if (!lockUnmade) {
        d->readOnlyReason = QStringLiteral("La liste %1 ne peut pas être verrouillée : elle est "
                                           "ouverte en lecture seule.")
                                .arg(nativeName)
                            + found;
    }

    // Only a regular file is a list: a directory, a FIFO or a device is
    // refused before it is opened (opening a FIFO would wait for a writer).
    QString why;
    int errnum = 0;
    const QString notRegular = notRegularFileReason(path);
    // Unbuffered: a record goes to the file in one write, or not at all; no
    // part of a failed record waits in a buffer.
    const auto mode = QIODevice::Unbuffered;
    bool ok = false;
    if (!notRegular.isEmpty()) {
        writable = false;
    } else if (lockUnmade && !QFileInfo::exists(path)) {
        if (err)
            *err = QStringLiteral("La liste %1 ne peut pas être créée : %2.")
                       .arg(nativeName, systemErrorReason(lock->errorNumber()));
        d->readOnlyReason.clear();
        return std::nullopt;
    } else if (writable) {
        ok = openRegularFile(d->file, path, QIODevice::ReadWrite | mode, &why, &errnum); // creates it
        if (ok && !lockListFile(d->file)) {
            // Another copy writes it, one that could not make its lock file.
            writable = false;
            lockedByOther = true;
            d->readOnlyReason = heldByOther;
        } else if (!ok && QFileInfo::exists(path) && notRegularFileReason(path).isEmpty()) {
            const int writeErrno = errnum;
            ok = openRegularFile(d->file, path, QIODevice::ReadOnly | mode, &why, &errnum);
            if (ok) {
                writable = false;
                d->readOnlyReason =
                    writeErrno == EACCES || writeErrno == EPERM
                        ? QStringLiteral("La liste %1 est protégée en écriture : elle est "
                                         "ouverte en lecture seule.")
                              .arg(nativeName)
                        : QStringLiteral("La liste %1 ne peut pas être ouverte pour être "
                                         "écrite (%2) : elle est ouverte en lecture seule.")
                              .arg(nativeName, systemErrorReason(writeErrno));
            }
        }
    } else {
        ok = openRegularFile(d->file, path, QIODevice::ReadOnly | mode, &why, &errnum);
        if (!ok && lockedByOther && !QFileInfo::exists(path)) {
            // Nothing to read yet: an empty list, for reading only.
            d->open = true;
            d->readOnly = true;
            d->recordCount = 0;
        }
    }

    if (!ok && !d->open) {
        if (err) {
            if (!notRegular.isEmpty())
                *err = QStringLiteral("La liste %1 n'est pas un fichier ordinaire (%2) : elle "
                                      "n'est pas ouverte.")
                           .arg(nativeName, notRegular);
            else
                *err = (reading ? QStringLiteral("La liste %1 ne peut pas être lue : %2")
                                : QStringLiteral("La liste %1 ne peut être ni ouverte ni créée : %2"))
                           .arg(nativeName, errnum ? systemErrorReason(errnum) + QLatin1Char('.') : why);
        }
        if (d->lock) {
            d->lock->unlock();
            d->lock.reset();
        }
        d->readOnlyReason.clear();
        return std::nullopt;
    }

    if (ok) {
        const qint64 count = d->file.size() / RecordSize;
        if (count > MaxRecords) {
            // Not a list the dialogs could ever have written; reading it
            // would only exhaust the memory.
            if (err)
                *err = QStringLiteral("Le fichier %1 compterait %2 fiches : une liste de "
                                      "définitions en compte au plus %3. Ce n'est sans doute "
                                      "pas une liste ; il n'est pas ouvert.")
                           .arg(nativeName)
                           .arg(count)
                           .arg(MaxRecords);
            close();
            return std::nullopt;
        }
        d->open = true;
        d->readOnly = !writable;
        d->recordCount = static_cast<std::int32_t>(count);
    }
    if (!d->readOnly) {
        d->readOnlyReason.clear();
    } else if (d->lock) {
        d->lock->unlock();
        d->lock.reset();
    }

    return d->recordCount;
}

bool DefinitionList::isOpen() const
{
    return d->open;
}

bool DefinitionList::readOnly() const
{
    return d->readOnly;
}

const QString& DefinitionList::readOnlyReason() const
{
    return d->readOnlyReason;
}

const QString& DefinitionList::path() const
{
    return d->path;
}

std::int32_t DefinitionList::NbFiches() const
{
    return d->recordCount;
}

bool DefinitionList::lisfiche(std::int32_t n)
{
    auto r = readRecord(n);
    if (!r)
        return false;
    record = std::move(*r);
    return true;
}

std::optional<ListRecord> DefinitionList::readRecord(std::int32_t n) const
{
    if (!d->open || !d->file.isOpen() || n < 1 || n > d->recordCount)
        return std::nullopt;
    const qint64 pos = qint64(n - 1) * RecordSize;
    if (!d->file.seek(pos))
        return std::nullopt;
    // The file may have shrunk: fewer bytes, nothing.
    return ListRecord::fromBytes(d->file.read(RecordSize));
}

std::vector<std::int32_t> DefinitionList::recordsWithCode(std::int16_t code) const
{
    std::vector<std::int32_t> numbers;
    forEachRecordWithCode(code, [&numbers](std::int32_t n) { numbers.push_back(n); });
    return numbers;
}

void DefinitionList::forEachRecordWithCode(std::int16_t code,
                                           const std::function<void(std::int32_t n)>& found) const
{
    if (!d->open || !d->file.isOpen() || !d->file.seek(0))
        return;
    // Whole records at a time, a few hundred kilobytes each.
    constexpr qint64 perBlock = 1024;
    QByteArray block(perBlock * RecordSize, Qt::Uninitialized);
    std::int32_t n = 0;
    while (n < d->recordCount) {
        const qint64 want = std::min<qint64>(perBlock, d->recordCount - n) * RecordSize;
        const qint64 got = d->file.read(block.data(), want);
        if (got <= 0)
            break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        for (qint64 at = 0; at + RecordSize <= got; at += RecordSize) {
            ++n;
            const auto c = std::int16_t(std::uint16_t(bytes[at]) | std::uint16_t(bytes[at + 1]) << 8);
            if (c == code)
                found(n);
        }
        if (got < want)
            break;
    }
}

bool DefinitionList::ecritfiche(std::int32_t n, QString* err)
{
    auto fail = [err](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    const QString nativeName = QDir::toNativeSeparators(d->path);
    if (!d->open || !d->file.isOpen())
        return fail(QStringLiteral("Aucune liste de définitions n'est ouverte : la définition "
                                   "n'est pas enregistrée."));
    if (d->readOnly)
        return fail(d->readOnlyReason + QStringLiteral(" La définition n'est pas enregistrée."));
    if (n < 1 || n > d->recordCount + 1)
        return fail(QStringLiteral("La fiche %1 n'existe pas dans la liste %2, qui en compte %3 : "
                                   "la définition n'est pas enregistrée.")
                        .arg(n)
                        .arg(nativeName)
                        .arg(d->recordCount));
    QString why;
    if (!ListRecord::checkText(record.text, &why))
        return fail(why);

    if (n > MaxRecords)
        return fail(QStringLiteral("La liste %1 compte déjà %2 fiches, le plus qu'une liste "
                                   "puisse tenir : la définition n'est pas enregistrée.")
                        .arg(nativeName)
                        .arg(MaxRecords));

    const qint64 pos = qint64(n - 1) * RecordSize;
    const qint64 oldSize = d->file.size();
    if (pos > oldSize)
        return fail(QStringLiteral("La liste %1 a été raccourcie depuis son ouverture : "
                                   "la définition n'est pas enregistrée.")
                        .arg(nativeName));
    // One write straight to the file (it is opened unbuffered): nothing of a
    // failed record stays behind in a buffer to be written later.
    const QByteArray bytes = record.toBytes();
    const int fd = d->file.handle();
    QByteArray before;
    if (pos < oldSize && d->file.seek(pos))
        before = d->file.read(RecordSize);
    int errnum = 0;
    if (fd < 0 || !writeAllAt(fd, pos, bytes.constData(), RecordSize, &errnum)) {
        QString text = QStringLiteral("La fiche %1 n'a pas pu être écrite dans la liste %2 : %3.")
                           .arg(n)
                           .arg(nativeName, systemErrorReason(errnum));
        if (pos >= oldSize) {
            // An append is whole or nothing: the part that reached the file
            // is cut off again.
            if (::ftruncate(fd, oldSize) == 0)
                text += QStringLiteral(" La liste est gardée telle qu'elle était.");
            else
                text += QStringLiteral(" La liste n'a pas pu être remise à sa longueur (%1) : "
                                       "sa dernière fiche est incomplète.")
                            .arg(systemErrorReason(errno));
        } else if (before.size() == RecordSize) {
            // An overwrite puts the former record back.
            int again = 0;
            if (writeAllAt(fd, pos, before.constData(), RecordSize, &again))
                text += QStringLiteral(" La fiche garde sa définition précédente.");
        }
        return fail(text);
    }
    if (n == d->recordCount + 1)
        ++d->recordCount; // a second append before the next opening goes after this one
    if (d->onRecordWrite)
        d->onRecordWrite({d->path, n, pos < oldSize ? before : QByteArray(), bytes});
    return true;
}

void DefinitionList::setOnRecordWrite(std::function<void(const RecordWrite&)> f)
{
    d->onRecordWrite = std::move(f);
}

bool DefinitionList::removeLast(std::int32_t n, QString* err)
{
    auto fail = [err](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    const QString nativeName = QDir::toNativeSeparators(d->path);
    if (!d->open || !d->file.isOpen())
        return fail(QStringLiteral("Aucune liste de définitions n'est ouverte."));
    if (d->readOnly)
        return fail(d->readOnlyReason);
    if (n < 1 || n != d->recordCount)
        return fail(QStringLiteral("La fiche %1 n'est pas la dernière de la liste %2, qui en "
                                   "compte %3.")
                        .arg(n)
                        .arg(nativeName)
                        .arg(d->recordCount));
    const int fd = d->file.handle();
    if (fd < 0 || ::ftruncate(fd, qint64(n - 1) * RecordSize) != 0)
        return fail(QStringLiteral("La liste %1 n'a pas pu être raccourcie : %2.")
                        .arg(nativeName, systemErrorReason(errno)));
    --d->recordCount;
    return true;
}

bool DefinitionList::replaceAll(const QByteArray& content, QString* err)
{
    const QString nativeName = QDir::toNativeSeparators(d->path);
    auto fail = [err](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    if (!d->open)
        return fail(QStringLiteral("Aucune liste de définitions n'est ouverte."));
    if (d->readOnly)
        return fail(d->readOnlyReason);
    if (content.size() % RecordSize != 0)
        return fail(QStringLiteral("Le contenu donné pour la liste %1 n'est pas fait de fiches "
                                   "entières.")
                        .arg(nativeName));
    QString why;
    if (!writeFileAtomically(d->path, content, &why))
        return fail(QStringLiteral("La liste %1 n'a pas pu être récrite : %2").arg(nativeName, why));
    // The file under the name is a new one: it is opened again (the lock
    // stays this copy's, taken again at once).
    const QString openPath = d->path;
    if (!open(openPath, &why))
        return fail(why);
    return true;
}

ListContent ListContent::of(const QString& path)
{
    ListContent c;
    const std::optional<QByteArray> b =
        readRegularFile(path, qint64(MaxRecords) * RecordSize + RecordSize);
    if (!b)
        return c;
    c.read = true;
    c.size = b->size();
    c.digest = QCryptographicHash::hash(*b, QCryptographicHash::Sha256);
    return c;
}

void DefinitionList::videfiche()
{
    record.code = 0;
    record.text = QString(RecordTextSize, QLatin1Char(' '));
}

QStringList DefinitionList::chargeliste()
{
    QStringList lines;
    lines.append(ListTitle);
    if (d->path.isEmpty())
        return lines;
    if (!open(d->path))
        return lines;
    for (std::int32_t n = 1; n <= d->recordCount; ++n) {
        if (!lisfiche(n))
            break; // the file shrank under us: show what could be read
        lines.append(listLine(n, record));
    }
    return lines;
}

// ---------------------------------------------------------------------------

QString listLine(std::int32_t n, const ListRecord& r)
{
    const int code = r.code;
    QString codeText = QStringLiteral("%1").arg(code < 0 ? -code : code, 2, 10, QLatin1Char('0'));
    if (code < 0)
        codeText.prepend(QLatin1Char('-'));
    return listLineHead(n) + r.text + QLatin1Char('[') + codeText;
}

QString listLineHead(std::int32_t n)
{
    return QStringLiteral("%1]").arg(n, 4, 10, QLatin1Char('0'));
}

std::int32_t numerofiche(int selectedLine, int lineCount)
{
    if (selectedLine <= 0)
        return lineCount;
    return selectedLine;
}

} // namespace kal
