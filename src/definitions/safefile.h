#pragma once
// Reading and writing the program's files without losing them.
//
// Every file the program writes (pictures, parameters files, definition
// lists, figures) goes through AtomicWriter: the content is written into a
// temporary file beside the target, every write and the final flush are
// checked, the data is synced to the disk, and only then is the temporary
// file renamed over the target. Any failure cancels the write: the old file
// stays whole and the reason is given in French ("le disque est plein").
//
// Every file the program reads is opened through openRegularFile or
// readRegularFile: only regular files are read, and opening never blocks (a
// FIFO, a device or a socket is refused with "n'est pas un fichier
// ordinaire").
//
// The temporary files are named ".kalimbre-<pid>-<random>-<name>.tmp": a
// name no user gives a file, that says which process made it. Only such
// files whose process is gone are ever removed as leftovers, and a process
// ended by SIGINT, SIGTERM or SIGHUP removes those it was writing (see
// removeTemporariesOnSignals).

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace kal {

// The French reason for a system error number (errno), as a phrase without
// capital or full stop: "le disque est plein" for ENOSPC.
QString systemErrorReason(int errnum);

// Why path cannot be read or written as a regular file, as a phrase
// ("c'est un dossier", "c'est un tube nommé (FIFO)"...), or empty when it is
// a regular file (symbolic links followed) or does not exist.
QString notRegularFileReason(const QString& path);

// When path cannot be reached because of a symbolic link, why, as a phrase
// naming the links: "c'est une boucle de liens symboliques : /d/a → /d/b →
// /d/a", or "c'est un lien symbolique vers /d/x, qui n'existe pas". Empty
// when path is reached, or is missing with no link leading to it.
QString brokenLinkReason(const QString& path);

// Opens path in file (ReadOnly, or ReadWrite creating it when missing;
// Unbuffered may be added) only when it is a regular file, without ever
// blocking on a FIFO or a device. False with a French sentence in err
// otherwise; a failed open() also gives its errno in errnum (0 for a file
// that is not regular).
bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode,
                     QString* err = nullptr, int* errnum = nullptr);

// The first maxBytes bytes of a regular file; nothing (French sentence in
// err) when it is missing, not a regular file or unreadable.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes,
                                          QString* err = nullptr);

// Writes n bytes at offset pos of an open file descriptor, the whole of them
// or fails (errno in *errnum).
bool writeAllAt(int fd, qint64 pos, const char* data, qint64 n, int* errnum);

// A file replaced atomically. Usage:
//
//     AtomicWriter w(path);
//     if (!w.open(&err)) ...;
//     w.write(bytes);            // or hand &w to a QSvgGenerator, a QPdfWriter...
//     if (!w.commit(&err)) ...;  // the old file is whole, err says why
//
// The target is path itself, or the regular file a symbolic link at path
// points to; the temporary file is made beside the target (on its disk, so
// that the rename can be done). A directory, FIFO, device or socket (or a
// link to one) is refused by open(), before anything is produced, and so is
// an existing file the user may not write: a write-protected file is never
// replaced (writeProtected() then tells). Writes are buffered; the
// first failed write is remembered, later writes fail at once, and commit()
// reports it. Dropping the writer without commit() removes the temporary
// file and leaves the target untouched.
class AtomicWriter : public QIODevice {
public:
    explicit AtomicWriter(const QString& path);
    ~AtomicWriter() override;

    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // The name the temporary file carries after the program's prefix
    // instead of the target's own (e.g. "LIBI.lcs" for the compaction of a
    // list). Set before open().
    void setTemporaryLabel(const QString& label);
    // Only creates: commit() fails, leaving the existing file as it is, when
    // the target exists by then. Set before open().
    void setCreateOnly(bool createOnly);

    bool open(QString* err = nullptr);
    // The same as open() for a write-only mode; reading is refused.
    bool open(OpenMode mode) override;
    // Flushes, checks, syncs and renames. False, with the French sentence in
    // err, when anything failed; the temporary file is then removed.
    bool commit(QString* err = nullptr);
    // Drops what was written; the target stays as it was.
    void cancel();

    // Whether the write was refused because the existing target is
    // protected against the user's writes (the sentence of
    // writeProtectedPhrase is then the error).
    bool writeProtected() const { return writeProtected_; }
    // Whether a write has failed (commit() will then fail).
    bool failed() const { return errno_ != 0 || !failReason_.isEmpty(); }
    // The reason of the failure as a phrase ("le disque est plein").
    QString reason() const;
    const QString& path() const { return path_; }
    // The file that is replaced (path, or the target of a symbolic link).
    const QString& targetPath() const { return target_; }
    const QString& temporaryPath() const { return temporary_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool flushBuffer();
    bool targetProtected() const;
    void forgetTemporary();
    void fail(int errnum);
    void discard();

    QString path_;
    QString target_;
    QString temporary_;
    QString label_;
    int slot_ = -1; // in the table of files removed on a signal
    bool writeProtected_ = false;
    bool createOnly_ = false;
    bool targetExisted_ = false;
    int fd_ = -1;
    int errno_ = 0;
    QString failReason_;
    QByteArray buffer_;
    qint64 flushedBytes_ = 0;
};

// Writes bytes to path through an AtomicWriter. False with the French
// sentence in err when the file could not be written (old file kept).
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* err = nullptr,
                         bool createOnly = false);

// "Le fichier <path> est protégé en écriture : il n'a pas été remplacé."
QString writeProtectedPhrase(const QString& path);

// The temporary file's name for a file called label in dir (an absolute
// directory): ".kalimbre-<pid>-<8 random letters or digits>-<label>.tmp",
// the label cut when the name would be too long for the disk.
QString temporaryNameIn(const QString& dir, const QString& label);

// Whether a file name is one of the program's temporary files; *pid then
// holds the number of the process that made it.
bool isProgramTemporary(const QString& fileName, qint64* pid = nullptr);
// Removes the program's temporary files left in dir by processes that are
// no longer running (regular files only; everything else stays, whatever
// its name). Problems (French) are appended to problems.
void removeLeftoverTemporaries(const QString& dir, QStringList* problems = nullptr);

// From now on, SIGINT, SIGTERM and SIGHUP first remove the temporary files
// of the writers open at that moment, then end the process as they would
// have (a signal the process ignores stays ignored). Called once by each
// program at its start; calling it again changes nothing.
void removeTemporariesOnSignals();

} // namespace kal
